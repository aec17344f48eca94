#include "core/TextCodec.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/MessageSink.h"

#include <QAbstractTextDocumentLayout>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// The lines the editor shows, as text, in order.
QStringList editorLines(QTextEdit* edit)
{
    QTextDocument* doc = edit->document();
    doc->documentLayout()->documentSize(); // lay out everything
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        if (!layout || layout->lineCount() == 0) {
            lines << QString();
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            lines << b.text().mid(l.textStart(), l.textLength());
        }
    }
    return lines;
}

// The characters of a KV1200 font-library page.
QString pageText(const StripPage& p)
{
    QByteArray bytes;
    for (int i = 0; i < p.count; ++i)
        bytes += char(p.word(i) & 0xFF);
    return fromGbk(bytes);
}

} // namespace

// In font-library mode an editor line is exactly a card line: the cells of W / 8 per
// line, a Chinese character taking two, cut anywhere (not at word boundaries), whatever
// face and size the text has.
TEST(StripTextEditorGrid, FontLibraryLinesAreTheCardLines)
{
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    const QString texts[] = {
        QStringLiteral("Visit www.example.com/Glintboard/2024 today"),
        QStringLiteral("abcdefg中文字符Latin并排ABCDEFGHIJKLMNOP"),
        QStringLiteral("第一行\n第二行 words wrap here\n\nlast"),
    };
    for (int width : {64, 128, 136}) {
        for (const QString& text : texts) {
            QTemporaryDir dir;
            StripPageSet set;
            set.setScreen(0, width, 16, 0);
            set.applyNewSetEditorDefaults(); // font library on a 16-dot screen
            CStripTextDlg dlg(set, dir.filePath(QStringLiteral("t.kvl~")));
            dlg.resize(width + 400, 400);
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            ASSERT_TRUE(qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdFontMode))->isChecked());
            QTextCursor c(dlg.textEdit()->document());
            QTextCharFormat f;
            f.setFontFamilies({QStringLiteral("DejaVu Serif")}); // not the card's font: it must not matter
            f.setFontPointSize(20);
            f.setForeground(QColor(255, 255, 0));
            c.insertText(text, f);

            Result<TextPagesResult> built = buildTextPages(set, *dlg.textEdit()->document(), dlg.currentSettings());
            ASSERT_TRUE(built.ok());
            QStringList pages;
            for (const StripPage& p : built->pages)
                pages << pageText(p);
            // One difference the layout engine imposes: a space that would start a card line
            // hangs at the end of the editor line before it (it never wraps before a space).
            QStringList shown = editorLines(dlg.textEdit());
            for (qsizetype i = 0; i + 1 < shown.size() && i + 1 < pages.size(); ++i)
                if (shown[i].endsWith(QLatin1Char(' ')) && pages[i + 1].startsWith(QLatin1Char(' '))
                    && shown[i].size() == pages[i].size() + 1) {
                    shown[i].chop(1);
                    shown[i + 1].prepend(QLatin1Char(' '));
                }
            EXPECT_EQ(shown, pages) << "width " << width << ": " << text.toStdString();
        }
    }
    setMessageSink({});
}

// Graphics mode wraps by the LED faces again: back at word boundaries.
TEST(StripTextEditorGrid, GraphicsModeWrapsLikeTheConversion)
{
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    QTemporaryDir dir;
    StripPageSet set;
    set.setScreen(3, 128, 32, 0);
    set.editor = StripEditorSettings{1, 0, 0, 0, 0};
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("t.kvl~")));
    dlg.show();
    QTextCursor c(dlg.textEdit()->document());
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(QStringLiteral("Visit www.example.com/Glintboard/2024 today 欢迎光临本店"), f);
    const QStringList lines = editorLines(dlg.textEdit());
    ASSERT_GE(lines.size(), 3);
    for (const QString& l : lines)
        EXPECT_FALSE(l.trimmed().startsWith(QStringLiteral("024"))) << "no cut inside a word";
    // The conversion's lines (one KV1300 page holds two 16-dot lines).
    Result<TextPagesResult> built = buildTextPages(set, *dlg.textEdit()->document(), dlg.currentSettings());
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(int(built->pages.size()), (int(lines.size()) + 1) / 2);
    setMessageSink({});
}
