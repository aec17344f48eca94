// The text editor types in the face its pages are drawn with, in every locale: the face
// list selects the default face, and the editor's lines are the pages' lines.
#include "core/Localize.h"
#include "richtext/Render.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/MessageSink.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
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

// Returns the editor's visual lines in order, so a wrapped paragraph gives one entry per layout
// line. Line offsets count from the start of their block, hence the cut from b.text() and not from
// the whole document.
QStringList editorLines(QTextEdit* edit)
{
    QTextDocument* doc = edit->document();
    // Called for its side effect: Qt lays a document out lazily, and asking for the size completes
    // the layout. Without it, lineCount() could miss lines.
    doc->documentLayout()->documentSize();
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            out << b.text().mid(b.layout()->lineAt(i).textStart(), b.layout()->lineAt(i).textLength());
    return out;
}

// The lines a page of the default face cuts the text into, at width dots.
QStringList pageLines(const QString& text, int width)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("宋体")});
    f.setFontPointSize(12);
    c.insertText(text, f);
    const richtext::DocumentRenderer r(doc, width);
    QStringList out;
    // The line offsets index straight into text, which holds because the sample texts are single
    // paragraphs inserted at position 0.
    for (int i = 0; i < r.lineCount(); ++i)
        out << text.mid(r.line(i).start, r.line(i).length);
    return out;
}

// Types text key by key, as a keyboard (or an input method) delivers it.
void type(QWidget* w, const QString& text)
{
    // The editor inserts the event's text, so the key code can stay unknown. Each event carries
    // one UTF-16 unit; a character outside the BMP would arrive as two events.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

TEST(StripTextEditorFace, TypedTextWrapsAsItsPagesInEveryLocale)
{
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    const QString texts[] = {QStringLiteral("Hello world, nice day"), QStringLiteral("欢迎光临 Welcome to our shop")};
    for (bool traditional : {false, true}) {
        // Set before the dialog is built, so that its face list is filled under this locale. The
        // flag is captured by value because the check outlives the loop pass.
        setTraditionalChineseCheck([traditional] { return traditional; });
        for (const QString& text : texts) {
            QTemporaryDir dir;
            StripPageSet set;
            set.setScreen(1, 64, 32, 1);
            set.editor = StripEditorSettings{1, 0, 0, 0, 0}; // graphics mode, wrapped lines
            CStripTextDlg dlg(set, dir.filePath(QStringLiteral("t.kvl~")));
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            auto* face = qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdFace));
            ASSERT_NE(face, nullptr);
            // A combo box without a selection has index -1.
            EXPECT_GE(face->currentIndex(), 0) << "traditional " << traditional;
            EXPECT_EQ(face->currentText(), LocalizeUiText(QStringLiteral("宋体"))) << "traditional " << traditional;
            dlg.textEdit()->setFocus();
            // No format is set first: the text must take the face the editor starts with.
            type(dlg.textEdit(), text);
            ASSERT_EQ(dlg.textEdit()->toPlainText(), text);
            const QStringList families = dlg.textEdit()->currentCharFormat().fontFamilies().toStringList();
            ASSERT_FALSE(families.isEmpty());
            EXPECT_EQ(richtext::ledFamily(families.front()), QString::fromLatin1(richtext::kLedDefaultFamily));
            const QStringList expected = pageLines(text, 64);
            // Guards the comparison below: a text that fits on one line would match without any
            // wrapping.
            ASSERT_GE(expected.size(), 2);
            EXPECT_EQ(editorLines(dlg.textEdit()), expected) << "traditional " << traditional << ": " << text.toStdString();
        }
    }
    // Both hooks are global, so they are reset for the tests that follow.
    setTraditionalChineseCheck([] { return false; });
    setMessageSink({});
}
