/*
 * Runs importTextFile() on files written into temporary directories and compares the status, the
 * detected kind, the text and the colours with what went in. Word files pass through an outside
 * converter, while RTF and plain text are told apart by content. WordFixture makes real .doc and
 * .docx files once for its suite; the other tests use made-up bytes, absent programs and small
 * shell scripts, so they need no LibreOffice. A refused import must leave the document as it was,
 * so documents start with known text that is checked afterwards.
 */
#include "core/Paths.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::richtext;

namespace {

// Returns void because the ASSERT macros need it. A failure ends this helper but not the calling
// test, which goes on with a missing or short file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// charFormat() describes the character before the cursor, so one past the start of the match gives
// the colour of its first character. Text that is not found gives an invalid colour, whose RGB
// part is 0 and matches none of the colours expected here.
QColor colourAt(const QTextDocument& doc, const QString& text)
{
    const QTextCursor c = doc.find(text);
    if (c.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument*>(&doc));
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

// A document with red and green Chinese text, written by LibreOffice in the given format.
class WordFixture : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the conversions are paid for once. Without the
    // program dir_ stays null, and SetUp skips the test bodies that would use it.
    static void SetUpTestSuite()
    {
        soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice_.isEmpty())
            return;
        dir_ = new QTemporaryDir;
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat red;
        red.setForeground(QColor(255, 0, 0));
        red.setFontPointSize(12);
        c.insertText(QStringLiteral("红色文字"), red);
        QTextCharFormat green = red;
        green.setForeground(QColor(0, 255, 0));
        c.insertBlock();
        c.insertText(QStringLiteral("绿色文字"), green);
        const QString rtf = dir_->filePath(QStringLiteral("source.rtf"));
        writeFile(rtf, writeRtf(doc));
        for (const char* fmt : {"doc", "docx"}) {
            QProcess p;
            // A profile inside the temporary directory keeps this run apart from an office
            // instance that is already open on the user's default profile.
            p.start(soffice_, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir_->filePath("profile")).toString(),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"), QString::fromLatin1(fmt),
                               QStringLiteral("--outdir"), dir_->path(), rtf});
            // The conversions run one after the other because they share that profile. A file that
            // was not written shows up in the test's existence check.
            p.waitForFinished(180000);
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (soffice_.isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed";
    }
    static QString soffice_;
    static QTemporaryDir* dir_;
};
QString WordFixture::soffice_;
QTemporaryDir* WordFixture::dir_ = nullptr;

} // namespace

TEST_F(WordFixture, DocAndDocxKeepTextAndColours)
{
    for (const char* name : {"source.doc", "source.docx"}) {
        SCOPED_TRACE(name);
        const QString path = dir_->filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::exists(path)) << "LibreOffice did not write the fixture";
        EXPECT_NE(wordSignature(path), WordSignature::None);
        // The same file under an upper-case name in a folder with ".doc", a space and Chinese in its path.
        QDir(dir_->path()).mkpath(QStringLiteral("报告 a.doc.folder"));
        // For "source.doc" the section after the first dot is "doc", which gives "Report.DOC"; the
        // second pass gives "Report.DOCX" in the same folder.
        const QString renamed = dir_->filePath(QStringLiteral("报告 a.doc.folder/Report.") + QString::fromLatin1(name).section('.', 1).toUpper());
        // QFile::copy() does not overwrite, so a file of that name has to go first.
        QFile::remove(renamed);
        ASSERT_TRUE(QFile::copy(path, renamed));
        const QByteArray before = [&] { QFile f(renamed); f.open(QIODevice::ReadOnly); return f.readAll(); }();

        QTextDocument doc;
        doc.setPlainText(QStringLiteral("old"));
        TextFileKind kind{};
        const Status s = importTextFile(renamed, doc, {}, &kind);
        ASSERT_TRUE(s.ok) << s.message.toStdString();
        EXPECT_EQ(kind, TextFileKind::Word);
        EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("红色文字")));
        EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("绿色文字")));
        EXPECT_FALSE(doc.toPlainText().contains(QStringLiteral("old")));
        // The mask drops the alpha byte: opaque red 0xFFFF0000 becomes 0xFF0000.
        EXPECT_EQ(colourAt(doc, QStringLiteral("红色文字")).rgb() & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(colourAt(doc, QStringLiteral("绿色文字")).rgb() & 0xFFFFFF, 0x00FF00u);
        // The document is untouched and the RTF copy is gone from the private directory.
        QFile f(renamed);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_TRUE(QDir(PrivateTempDir()).entryList({QStringLiteral("word-*")}, QDir::Dirs).isEmpty());
    }
}

TEST(TextImport, NotWordDocumentsAreRefusedAndNothingChanges)
{
    QTemporaryDir dir;
    QByteArray random(4096, 0);
    // Repeatable bytes from 0 to 250, starting 13, 151, 38. As 251 is prime and does not divide
    // 7919, a run of 251 bytes holds each value once, zero included.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random.doc", random},
        {"letter.doc", QByteArray("Dear operator,\r\nthis is plain text.\r\n")},
        {"notes.DOCX", QByteArray("PK\x03\x04 not really a zip", 24)},
        {"binary.txt", random},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("保持不变"));
        // Cleared so that a modified flag seen afterwards comes from the import.
        doc.setModified(false);
        const Status s = importTextFile(path, doc);
        EXPECT_FALSE(s.ok);
        EXPECT_FALSE(s.message.isEmpty());
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("保持不变"));
        EXPECT_FALSE(doc.isModified());
    }
    EXPECT_TRUE(importTextFile(dir.filePath("random.doc"), *std::make_unique<QTextDocument>()).message.contains(QStringLiteral("不是Word文档")));
}

TEST(TextImport, MissingConverterSaysWhatToInstall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.doc"));
    // The content must pass as a Word file, or the import would be refused before the converter
    // matters.
    writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    for (const QString& program : {QStringLiteral("/nonexistent/soffice"), QStringLiteral("glint-no-such-office")}) {
        TextImportOptions opt;
        opt.word.program = program;
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("原文"));
        const Status s = importTextFile(path, doc, opt);
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(s.message.contains(QStringLiteral("libreoffice-writer"))) << s.message.toStdString();
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("原文"));
    }
}

TEST(TextImport, PlainTextAndRtfByContent)
{
    QTemporaryDir dir;
    // GBK text under an .rtf name, UTF-8 under .txt, and RTF under .txt: content decides.
    const QString gbk = dir.filePath(QStringLiteral("gbk.rtf"));
    // These bytes are not valid UTF-8: 0xD6 opens a two-byte sequence and 0xD0 cannot continue it.
    // The text expected below needs the GBK reading, and CR LF has to become a single break.
    writeFile(gbk, QByteArray("\xD6\xD0\xCE\xC4\r\nAB"));
    const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
    writeFile(utf8, QStringLiteral("中文\nCD").toUtf8());
    QTextDocument rtfDoc;
    QTextCursor(&rtfDoc).insertText(QStringLiteral("绿"), [] { QTextCharFormat f; f.setForeground(QColor(0, 255, 0)); return f; }());
    const QString rtf = dir.filePath(QStringLiteral("really-rtf.txt"));
    writeFile(rtf, writeRtf(rtfDoc));

    // One document takes the imports in turn, so text left over from an earlier file would show in
    // the next comparison.
    QTextDocument doc;
    TextFileKind kind{};
    ASSERT_TRUE(importTextFile(gbk, doc, {}, &kind).ok);
    EXPECT_EQ(kind, TextFileKind::PlainText);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("中文\nAB"));
    EXPECT_EQ(colourAt(doc, QStringLiteral("中")).rgb() & 0xFFFFFF, 0xFFFF00u);
    ASSERT_TRUE(importTextFile(utf8, doc, {}, &kind).ok);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("中文\nCD"));
    ASSERT_TRUE(importTextFile(rtf, doc, {}, &kind).ok);
    EXPECT_EQ(kind, TextFileKind::Rtf);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("绿"));
    EXPECT_EQ(colourAt(doc, QStringLiteral("绿")).rgb() & 0xFFFFFF, 0x00FF00u);

    EXPECT_FALSE(importTextFile(dir.filePath("missing.txt"), doc).ok);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("绿"));
}

// A text file as "echo 欢迎光临 > t.txt" writes it ends with a line break: it ends the last
// line and starts no empty paragraph. Breaks inside, and an empty last line the author
// typed, stay.
TEST(TextImport, AFinalLineBreakEndsTheLastLine)
{
    // One break at most is dropped: "AB\n\n" loses its last and keeps "AB" plus an empty
    // paragraph, which makes 2. "\n" alone gives an empty text that still counts 1, as a
    // QTextDocument has at least one block.
    const struct {
        QByteArray bytes;
        QString text;
        int paragraphs;
    } cases[] = {
        {QStringLiteral("欢迎光临\n").toUtf8(), QStringLiteral("欢迎光临"), 1},
        {QByteArray("\xBB\xB6\xD3\xAD\r\n"), QStringLiteral("欢迎"), 1}, // GBK, CR LF
        {QByteArray("AB\r"), QStringLiteral("AB"), 1},
        {QByteArray("AB"), QStringLiteral("AB"), 1},
        {QByteArray("AB\n\nCD\n"), QStringLiteral("AB\n\nCD"), 3},
        {QByteArray("AB\n\n"), QStringLiteral("AB\n"), 2},
        {QByteArray("\n"), QString(), 1},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        writeFile(path, c.bytes);
        QTextDocument doc;
        ASSERT_TRUE(importTextFile(path, doc).ok) << c.bytes.toHex().constData();
        EXPECT_EQ(doc.toPlainText(), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(doc.blockCount(), c.paragraphs) << c.bytes.toHex().constData();
    }
}

namespace {
// Writes an executable shell script that takes the converter's place and returns its path. EXPECT
// is used because ASSERT cannot leave a function that returns a value.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    // Closed before it is run: the body must have left the buffer, and Linux refuses to execute a
    // file still open for writing.
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

TEST(TextImport, ConverterTimeLimitAndSilentFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.doc"));
    writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    // A converter that hangs (with a child of its own) is ended at the limit.
    TextImportOptions slow;
    // The shell waits on a background sleep of 60 seconds, far beyond the limit of 1000 ms set
    // below, so the expected message means the import gave up on it.
    slow.word.program = script(dir, QStringLiteral("slow"), "sleep 60 & wait\n");
    slow.word.timeoutMs = 1000;
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("原文"));
    Status s = importTextFile(path, doc, slow);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QStringLiteral("未完成转换"))) << s.message.toStdString();
    // One that says it worked but wrote nothing.
    TextImportOptions silent;
    // Exit code 0 must not count as success when no output file appeared.
    silent.word.program = script(dir, QStringLiteral("silent"), "exit 0\n");
    s = importTextFile(path, doc, silent);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QStringLiteral("未能"))) << s.message.toStdString();
    // Its arguments: a private profile, the output directory and the absolute path, no shell.
    TextImportOptions echo;
    const QString argsFile = dir.filePath(QStringLiteral("args"));
    // Prints its arguments one to a line, so an argument with spaces stays in one piece. It
    // produces no document, so the status of the import is not looked at.
    echo.word.program = script(dir, QStringLiteral("echo"), "for a in \"$@\"; do echo \"$a\"; done > '" + argsFile.toUtf8() + "'\n");
    importTextFile(path, doc, echo);
    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(args.size(), 4);
    EXPECT_TRUE(args.front().startsWith(QStringLiteral("-env:UserInstallation=file://")));
    EXPECT_TRUE(args.contains(QStringLiteral("--headless")));
    EXPECT_EQ(args.back(), QFileInfo(path).absoluteFilePath());
    // If "--outdir" were missing, indexOf() would give -1 and the check would read argument 0, the
    // profile setting, and fail.
    EXPECT_TRUE(args.at(args.indexOf(QStringLiteral("--outdir")) + 1).startsWith(PrivateTempDir()));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("原文"));
}
