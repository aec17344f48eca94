/*
 * Drives the text line dialog through its own widgets and checks that edits land in the
 * LineTextPart it was given by reference. Input goes in by key events, combo signals, triggered
 * actions or importFile(); the tests then read the part, the editor and the images of
 * previewChanged. Line ends differ between the two sides: the part holds CR LF, the editor a plain
 * newline. Where Messages is used it is declared before the dialog, so it outlives it and catches
 * what the dialog says.
 */
#include "area/LineTextPages.h"
#include "area/ui/CLineTextDlg.h"
#include "core/TextCodec.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace glint;

namespace {

ScreenConfig kv1200_3(int width, int height)
{
    ScreenConfig s;
    s.model = 2;
    s.width = width;
    s.height = height;
    s.colorMode = 1; // bicolour: the lists offer every colour
    return s;
}

// Message boxes are collected instead of shown.
struct Messages {
    // The sink holds a pointer to this object, so it must stay where it was built; the destructor
    // takes the sink out before the list goes.
    QStringList texts;
    Messages()
    {
        setMessageSink([this](const UiMessage& m) {
            texts << m.text;
            // Answers at once, so a message does not stop the test to wait for a click.
            return MessageAnswer::Ok;
        });
    }
    ~Messages() { setMessageSink({}); }
};

// Sets just the face; the other fields keep their defaults, which the first test checks through
// the controls (speed shows 4).
LineTextPart unifont()
{
    LineTextPart p;
    p.fontFace = QStringLiteral("Unifont");
    return p;
}

} // namespace

TEST(LineTextDlg, TypingGoesIntoThePartAndRedrawsTheStrip)
{
    Messages msgs;
    LineTextPart part = unifont();
    CLineTextDlg dlg(part, kv1200_3(64, 48));
    QSignalSpy changed(&dlg, &CLineTextDlg::partChanged);
    QSignalSpy preview(&dlg, &CLineTextDlg::previewChanged);
    // A y of 32 on a screen 48 high leaves 16 rows for the strip, as high as the 16 pixel font.
    EXPECT_EQ(dlg.previewOrigin(), QPoint(0, 32));
    // qobject_cast gives null for a control of another type, and the ASSERT below ends the test
    // before such a pointer is used.
    auto* face = qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdFace));
    auto* speed = qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdSpeed));
    auto* color = qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdColor));
    ASSERT_TRUE(face && speed && color);
    EXPECT_EQ(face->currentText(), QStringLiteral("Unifont"));
    EXPECT_EQ(speed->count(), 30);
    EXPECT_EQ(speed->currentText(), QStringLiteral("4"));
    EXPECT_EQ(color->itemText(0), QStringLiteral("黄色"));
    // isHidden() tells a control hidden on purpose from one that is merely not on screen; the test
    // does not show the dialog, so isVisible() would prove nothing.
    EXPECT_TRUE(dlg.control(CLineTextDlg::IdEffect)->isHidden());
    EXPECT_TRUE(dlg.control(CLineTextDlg::IdDwell)->isHidden());
    EXPECT_TRUE(dlg.control(CLineTextDlg::IdToPicture)->isHidden());
    EXPECT_EQ(dlg.textEdit()->palette().color(QPalette::Base), QColor(Qt::black));

    dlg.textEdit()->setFocus();
    QTest::keyClicks(dlg.textEdit(), QStringLiteral("AB"));
    QTest::keyClick(dlg.textEdit(), Qt::Key_Return);
    QTest::keyClicks(dlg.textEdit(), QStringLiteral("CD"));
    EXPECT_EQ(part.text, QStringLiteral("AB\r\nCD"));
    // Four letters and one Return are five edits; a key may signal more than once, hence the lower
    // bound.
    EXPECT_GE(changed.count(), 5);
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_EQ(preview.last().at(0).value<QImage>(), lineTextStripPreview(part, 64));
    // The line break makes the second page: neither "AB" nor "CD" fills the width of 64.
    EXPECT_EQ(renderLinePages(part, 64).size(), 2u);
    EXPECT_TRUE(msgs.texts.isEmpty());

    // Colour and styles apply to the whole text and land in the part.
    color->setCurrentIndex(2);
    // Qt emits activated() for a user's choice, not for setCurrentIndex(), so the test has to send
    // it itself.
    Q_EMIT color->activated(2);
    EXPECT_EQ(part.colorIndex, 2);
    dlg.command(CLineTextDlg::CmdUnderline)->trigger();
    dlg.command(CLineTextDlg::CmdBold)->trigger();
    EXPECT_EQ(part.underline, 1);
    EXPECT_EQ(part.bold, 1);
    EXPECT_EQ(part.italic, 0);
    EXPECT_TRUE(dlg.command(CLineTextDlg::CmdBold)->isChecked());
    QTextCursor c(dlg.textEdit()->document());
    // A cursor's charFormat() describes the character before it. Position 4 in "AB", break, "CD"
    // lies after the C, so this shows that the second line was styled too.
    c.setPosition(4);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 255, 0));
    EXPECT_TRUE(c.charFormat().fontUnderline());
    speed->setCurrentIndex(17);
    Q_EMIT speed->activated(17);
    EXPECT_EQ(part.speed, 17);
}

TEST(LineTextDlg, TooLongTextIsToldAndCut)
{
    Messages msgs;
    LineTextPart part = unifont();
    CLineTextDlg dlg(part, kv1200_3(64, 48));
    // 96 Chinese characters are 192 bytes in GBK. 191 letters stay one byte below that, so no
    // message comes yet.
    dlg.textEdit()->setPlainText(QString(191, QLatin1Char('a')));
    EXPECT_TRUE(msgs.texts.isEmpty());
    // setPlainText() leaves the cursor at the start; the next character has to go in at the end.
    dlg.textEdit()->moveCursor(QTextCursor::End);
    // Two more bytes make 193. Just one would fit, so the whole character is dropped and 191
    // letters stay.
    dlg.textEdit()->insertPlainText(QStringLiteral("中"));
    ASSERT_EQ(msgs.texts.size(), 1);
    EXPECT_EQ(msgs.texts[0], QStringLiteral("单行文本最多允许输入96个汉字!"));
    EXPECT_EQ(part.text, QString(191, QLatin1Char('a')));
    EXPECT_EQ(dlg.textEdit()->toPlainText(), part.text);

    // A character GBK cannot hold shows as the "?" the record will hold.
    dlg.textEdit()->setPlainText(QStringLiteral("AB"));
    dlg.textEdit()->moveCursor(QTextCursor::Start);
    // This character takes two UTF-16 units, so the check below accepts one "?" or more before
    // "AB".
    dlg.textEdit()->insertPlainText(QStringLiteral("\U0001F600"));
    EXPECT_TRUE(isGbkEncodable(part.text));
    EXPECT_TRUE(part.text.startsWith(QLatin1Char('?')) && part.text.endsWith(QStringLiteral("?AB")));
    EXPECT_EQ(dlg.textEdit()->toPlainText(), part.text);
    // Replacing a character is not announced: the one message is still the one about the length.
    EXPECT_EQ(msgs.texts.size(), 1);
}

TEST(LineTextDlg, ImportReplacesTheText)
{
    Messages msgs;
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    {
        // The inner scope closes the file, so its bytes are written before the dialog opens it by
        // name.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toGbk(QStringLiteral("第一行\r\n第二行")));
    }
    const QString rtf = dir.filePath(QStringLiteral("b.rtf"));
    {
        QFile f(rtf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two escaped bytes are the GBK code of 中, and the blank after \b ends the control
        // word and is no text. What remains is 中X, a paragraph break and Y.
        f.write("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\fs48 \\'d6\\'d0\\b X\\par Y}");
    }
    LineTextPart part = unifont();
    // Set to a colour other than the default 0, so an import that reset the colour would show.
    part.colorIndex = 1;
    CLineTextDlg dlg(part, kv1200_3(64, 32));
    ASSERT_TRUE(dlg.importFile(txt));
    EXPECT_EQ(part.text, QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(dlg.textEdit()->toPlainText(), QStringLiteral("第一行\n第二行"));
    ASSERT_TRUE(dlg.importFile(rtf));
    EXPECT_EQ(part.text, QStringLiteral("中X\r\nY"));
    // The line keeps its own font and colour: the file's 24 points and bold are not taken.
    EXPECT_EQ(part.colorIndex, 1);
    EXPECT_EQ(part.bold, 0);
    QTextCursor c(dlg.textEdit()->document());
    // The character before position 2 is the X, which the file makes bold.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(c.charFormat().font().pixelSize(), 16);
    EXPECT_TRUE(msgs.texts.isEmpty());
    // A failed import returns false, tells the user once and leaves the text as it was.
    EXPECT_FALSE(dlg.importFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(msgs.texts.size(), 1);
    EXPECT_EQ(part.text, QStringLiteral("中X\r\nY"));
}

TEST(LineTextDlg, PreviewPlaysAndStops)
{
    Messages msgs;
    LineTextPart part = unifont();
    // Five characters of 16 pixels are 80, more than the width of 64: four go on the first page
    // and one on the second.
    part.text = QStringLiteral("中文字符串");
    part.speed = 0;
    part.dwell = 0;
    CLineTextDlg dlg(part, kv1200_3(64, 48));
    auto* button = qobject_cast<QPushButton*>(dlg.control(CLineTextDlg::IdPreview));
    EXPECT_EQ(button->text(), QStringLiteral("预览"));
    // Attached after the dialog is built, so the count below covers the playing alone.
    QSignalSpy preview(&dlg, &CLineTextDlg::previewChanged);
    button->click();
    EXPECT_TRUE(dlg.isPreviewing());
    EXPECT_EQ(button->text(), QStringLiteral("停止"));
    EXPECT_EQ(part.pages.size(), 2u);
    // Two pages of 64 steps and one more each, after the blanked strip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isPreviewing(); }, 60000)) << "the preview ran to its end";
    EXPECT_EQ(button->text(), QStringLiteral("预览"));
    // 1 + 2 * 65 = 131 images, the last of them the second page in full.
    EXPECT_EQ(preview.count(), 1 + 2 * 65);
    EXPECT_EQ(preview.last().at(0).value<QImage>(), part.pages[1]);

    part.speed = 29;
    // The part was changed behind the dialog's back; refresh() makes the dialog take the values
    // over.
    dlg.refresh();
    button->click();
    EXPECT_TRUE(dlg.isPreviewing());
    // While the preview plays, the same button stops it.
    button->click();
    EXPECT_FALSE(dlg.isPreviewing());
    EXPECT_EQ(button->text(), QStringLiteral("预览"));
}

TEST(LineTextDlg, RefreshShowsARecordReadBack)
{
    LineTextPart part;
    part.fontFace = QStringLiteral("某个没有安装的字体");
    part.text = QStringLiteral("AB\r\nCD");
    part.colorIndex = 1;
    part.italic = 1;
    part.speed = 9;
    CLineTextDlg dlg(part, kv1200_3(128, 64));
    auto* face = qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdFace));
    // A face that is not installed must still be shown by its name, or the user would see a font
    // the record does not hold.
    EXPECT_EQ(face->currentText(), part.fontFace);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdSpeed))->currentText(), QStringLiteral("9"));
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CLineTextDlg::IdColor))->currentIndex(), 1);
    EXPECT_TRUE(dlg.command(CLineTextDlg::CmdItalic)->isChecked());
    EXPECT_FALSE(dlg.command(CLineTextDlg::CmdBold)->isChecked());
    EXPECT_EQ(dlg.textEdit()->toPlainText(), QStringLiteral("AB\nCD"));
    // Showing the record changes nothing in it.
    LineTextPart same;
    same.fontFace = part.fontFace;
    same.text = part.text;
    same.colorIndex = 1;
    same.italic = 1;
    same.speed = 9;
    // Comparing the written bytes also covers stored fields that this test does not name.
    ArchiveWriter a, b;
    part.write(a);
    same.write(b);
    EXPECT_EQ(a.data(), b.data());
}
