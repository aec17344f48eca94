/*
 * Checks that a Word document reaches a line text part by two routes: the dialog, which converts
 * on a worker and signals the end, and the glintctl program, which writes a project file that is
 * decoded here. The fixture prepares its documents once for the suite in a temporary folder: a
 * formatted two-line text saved as RTF and converted by LibreOffice, and plain text under a Word
 * file name. Both routes must deliver the same text with CR LF between the lines.
 */
#include "area/ui/CLineTextDlg.h"
#include "project/ProjectFile.h"
#include "project/ProjectFixtures.h"
#include "richtext/Rtf.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// A Word document of two lines in a large bold face, written by LibreOffice.
class LineWordImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        dir_ = new QTemporaryDir;
        {
            // Written before the early return below, so the refusal test can run on a machine
            // without LibreOffice.
            QFile fake(dir_->filePath(QStringLiteral("fake.doc")));
            if (fake.open(QIODevice::WriteOnly))
                fake.write("just text, not a Word document");
        }
        if (soffice_.isEmpty())
            return;
        QTextDocument doc;
        QTextCursor c(&doc);
        // Size, weight and colour differ from what the panel uses, so formatting carried over by
        // the import would be noticed.
        QTextCharFormat big;
        big.setFontPointSize(24);
        big.setFontWeight(QFont::Bold);
        big.setForeground(QColor(0, 0, 255));
        c.insertText(QStringLiteral("第一行"), big);
        c.insertBlock();
        c.insertText(QStringLiteral("第二行"), big);
        const QString rtf = dir_->filePath(QStringLiteral("lines.rtf"));
        QFile f(rtf);
        if (f.open(QIODevice::WriteOnly))
            f.write(richtext::writeRtf(doc));
        f.close();
        QProcess p;
        // A private profile folder keeps the run apart from the user's own settings and from an
        // instance that is already open.
        p.start(soffice_, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir_->filePath("profile")).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                           QStringLiteral("--outdir"), dir_->path(), rtf});
        p.waitForFinished(180000);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static QString doc() { return dir_->filePath(QStringLiteral("lines.doc")); }
    void requireWord()
    {
        if (soffice_.isEmpty() || !QFileInfo::exists(doc()))
            GTEST_SKIP() << "LibreOffice is not installed or could not write the document";
    }
    static QString soffice_;
    static QTemporaryDir* dir_;
};
QString LineWordImport::soffice_;
QTemporaryDir* LineWordImport::dir_ = nullptr;

ScreenConfig kv1200_3()
{
    ScreenConfig s;
    s.model = 2;
    s.width = 64;
    s.height = 48;
    return s;
}

} // namespace

TEST_F(LineWordImport, PanelConvertsOnAWorkerAndKeepsItsOwnFormat)
{
    requireWord();
    QStringList told;
    setMessageSink([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    LineTextPart part;
    part.colorIndex = 1;
    CLineTextDlg dlg(part, kv1200_3());
    // The spy is in place before the import starts, so the finish signal cannot be missed.
    QSignalSpy done(&dlg, &CLineTextDlg::importFinished);
    // For a Word document true means only that the conversion has started; the text arrives with
    // importFinished.
    ASSERT_TRUE(dlg.importFile(doc()));
    // The conversion runs while the panel stays live; a second one does not start.
    EXPECT_TRUE(dlg.isImporting());
    EXPECT_FALSE(dlg.control(CLineTextDlg::IdAddFile)->isEnabled());
    EXPECT_FALSE(dlg.importFile(doc()));
    // wait() runs an event loop, which lets the worker's result reach the dialog; the limit is
    // three minutes.
    ASSERT_TRUE(done.wait(180000));
    EXPECT_TRUE(done.first().at(0).toBool()) << told.join(' ').toStdString();
    EXPECT_TRUE(dlg.control(CLineTextDlg::IdAddFile)->isEnabled());
    EXPECT_EQ(part.text, QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(part.colorIndex, 1);
    EXPECT_EQ(part.bold, 0);
    QTextCursor c(dlg.textEdit()->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().font().pixelSize(), 16);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    // Each line has three characters of 16 pixels, 48 in all, and fits the 64 columns, so two
    // lines give two pages.
    EXPECT_EQ(part.pages.size(), 2u);
    setMessageSink({});
}

TEST_F(LineWordImport, NamedLikeWordButNotWordIsRefused)
{
    QStringList told;
    setMessageSink([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    LineTextPart part;
    part.text = QStringLiteral("kept");
    CLineTextDlg dlg(part, kv1200_3());
    // The refusal comes back at once from importFile(), with no worker to wait for.
    EXPECT_FALSE(dlg.importFile(dir_->filePath(QStringLiteral("fake.doc"))));
    EXPECT_EQ(part.text, QStringLiteral("kept"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("fake.doc")));
    setMessageSink({});
}

TEST_F(LineWordImport, GlintctlTakesTheSameDocument)
{
    requireWord();
    if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
        GTEST_SKIP() << "glintctl is not built";
    const QString settings = dir_->filePath(QStringLiteral("KV1300_LedSetup.ini"));
    ASSERT_TRUE(SettingsFile::save(makeTable({{2, 64, 48}}), settings).ok);
    const QString project = dir_->filePath(QStringLiteral("w.kvl"));
    // Runs glintctl with the test's own settings file and configuration folder, and returns its
    // exit code, or -1 if it crashed.
    auto ctl = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{"--settings", settings} + args);
        p.waitForFinished(180000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    ASSERT_EQ(ctl({"project", "new", project}), 0);
    ASSERT_EQ(ctl({"line", "set", project, "--screen", "1", "--doc", doc()}), 0);
    // Exit code 2 marks the refused document. The text checked at the end shows that this attempt
    // left the earlier one in the project.
    EXPECT_EQ(ctl({"line", "set", project, "--screen", "1", "--doc", dir_->filePath(QStringLiteral("fake.doc"))}), 2);
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ProgramModel model;
    model.syncWithTable(makeTable({{2, 64, 48}}));
    ASSERT_TRUE(decodeProjectInto(model, f.readAll()).ok());
    // Screen 1 on the command line is node 0 in the model.
    EXPECT_EQ(model.node(0).graphicEntry()->lineText->text, QStringLiteral("第一行\r\n第二行"));
}
