/*
 * Checks that the strip text dialog opens Word documents with text and colour intact. The suite
 * setup writes red text as RTF and has LibreOffice convert it to doc and docx in a shared
 * temporary directory. The test then opens both in a fresh dialog and inspects the resulting
 * QTextDocument. Without LibreOffice, or without a converted file, it is skipped rather than
 * failed.
 */
#include "StripUiFixtures.h"
#include "richtext/Rtf.h"
#include "strip/ui/CStripTextDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <gtest/gtest.h>

using namespace glint;
using glint::testing::configure;
using glint::testing::MessageCatcher;

namespace {

// A .doc and a .docx written by LibreOffice from red Chinese text, made once for the suite.
class StripWordOpen : public ::testing::Test {
protected:
    // Runs once before the first test, because starting LibreOffice is slow. On the early return
    // soffice_ stays empty, which the test takes as its reason to skip.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice_.isEmpty())
            return;
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat red;
        red.setForeground(QColor(255, 0, 0));
        c.insertText(QStringLiteral("红色文字"), red);
        const QString rtf = dir_->filePath(QStringLiteral("words.rtf"));
        QFile f(rtf);
        if (f.open(QIODevice::WriteOnly))
            f.write(richtext::writeRtf(doc));
        // Closing flushes the RTF to disk before another process reads it.
        f.close();
        for (const char* fmt : {"doc", "docx"}) {
            QProcess p;
            // A profile inside the temporary directory keeps the conversion apart from a
            // LibreOffice the user may have open, which could otherwise take over the request.
            p.start(soffice_, {QStringLiteral("-env:UserInstallation=") +
                                   QUrl::fromLocalFile(dir_->filePath(QStringLiteral("profile"))).toString(),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"), QString::fromLatin1(fmt),
                               QStringLiteral("--outdir"), dir_->path(), rtf});
            // Waits up to three minutes per format. The outcome is not checked here; a failed
            // conversion shows as a missing file in the test.
            p.waitForFinished(180000);
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the documents and the profile from disk.
        delete dir_;
        dir_ = nullptr;
    }
    // LibreOffice keeps the base name when converting, so words.rtf becomes words.doc and
    // words.docx.
    static QString word(const char* ext) { return dir_->filePath(QStringLiteral("words.") + QLatin1String(ext)); }

    static QString soffice_;
    static QTemporaryDir* dir_;
    // Not static, so a test starts with an empty list, and it is in place before any dialog is
    // built.
    MessageCatcher messages;
};
QString StripWordOpen::soffice_;
QTemporaryDir* StripWordOpen::dir_ = nullptr;

} // namespace

TEST_F(StripWordOpen, WordDocumentsOpenWithTheirTextAndColours)
{
    for (const char* ext : {"doc", "docx"}) {
        SCOPED_TRACE(ext);
        if (soffice_.isEmpty() || !QFileInfo::exists(word(ext)))
            GTEST_SKIP() << "LibreOffice is not installed or could not write the document";
        StripPageSet set;
        configure(set, 0, 64, 16);
        // Declared before the dialog and so destroyed after it, which keeps the directory of the
        // working file alive as long as the dialog.
        QTemporaryDir tmp;
        CStripTextDlg dlg(set, tmp.filePath(QStringLiteral("KvLineTemp1.kvl~")));
        ASSERT_TRUE(glint::testing::openAndWait(dlg, word(ext))) << messages.texts.join(' ').toStdString();
        EXPECT_TRUE(dlg.isEnabled());
        const QTextDocument* doc = dlg.textEdit()->document();
        // Trimmed because a converted document may end in an extra empty paragraph.
        EXPECT_EQ(doc->toPlainText().trimmed(), QStringLiteral("红色文字"));
        // Stays false if no fragment contains the character, so lost text fails the check as well
        // as a lost colour.
        bool sawRed = false;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(QStringLiteral("红")))
                    sawRed = it.fragment().charFormat().foreground().color() == QColor(255, 0, 0);
        EXPECT_TRUE(sawRed);
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(' ').toStdString();
    }
}
