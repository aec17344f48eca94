/*
 * Checks the text editor dialog: which controls each mode enables, how files are opened and saved,
 * and what each way of leaving it keeps. CStripTextDlg works on the caller's StripPageSet and on a
 * document file whose path it is given, so tests build a second dialog on the same path to see
 * what the first one left there. Adding stores text, settings and new pages; closing the window
 * stores the text only; cancelling stores nothing. Messages are collected instead of shown, so a
 * refusal can be told from a silent success.
 */
#include "StripUiFixtures.h"
#include "widgets/MessageSink.h"
#include "richtext/Rtf.h"
#include "strip/ui/CStripTextDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;
using glint::testing::configure;
using glint::testing::MessageCatcher;
using glint::testing::makePage;

namespace {

// The controls that are enabled in graphics mode and disabled in font library mode. Line spacing
// is left out because it also depends on the single-line box.
const int kGraphicsOnly[] = {CStripTextDlg::IdFace, CStripTextDlg::IdSize, CStripTextDlg::IdEffectKind,
                             CStripTextDlg::IdEffectColor, CStripTextDlg::IdSingleLine};

// Tries a radio button first and takes the control for a check box otherwise, so the id must
// belong to one of these two types.
bool checked(const CStripTextDlg& dlg, int id)
{
    if (auto* radio = qobject_cast<QRadioButton*>(dlg.control(id)))
        return radio->isChecked();
    return qobject_cast<QCheckBox*>(dlg.control(id))->isChecked();
}

// Font library mode as a whole: the graphics controls and the line spacing are disabled, and the
// single-line box is unchecked as well as disabled. The where text tells which step of a test
// failed.
void expectFontLibraryState(const CStripTextDlg& dlg, const std::string& where)
{
    EXPECT_TRUE(checked(dlg, CStripTextDlg::IdFontMode)) << where;
    EXPECT_FALSE(checked(dlg, CStripTextDlg::IdGraphicsMode)) << where;
    EXPECT_FALSE(checked(dlg, CStripTextDlg::IdSingleLine)) << where;
    for (int id : kGraphicsOnly)
        EXPECT_FALSE(dlg.control(id)->isEnabled()) << where << " control " << id;
    EXPECT_FALSE(dlg.control(CStripTextDlg::IdLineSpacing)->isEnabled()) << where;
}

// Graphics mode enables all its controls, while line spacing is enabled only with single line off,
// as one line has nothing to be spaced from.
void expectGraphicsState(const CStripTextDlg& dlg, bool singleLine, const std::string& where)
{
    EXPECT_TRUE(checked(dlg, CStripTextDlg::IdGraphicsMode)) << where;
    EXPECT_EQ(checked(dlg, CStripTextDlg::IdSingleLine), singleLine) << where;
    for (int id : kGraphicsOnly)
        EXPECT_TRUE(dlg.control(id)->isEnabled()) << where << " control " << id;
    EXPECT_EQ(dlg.control(CStripTextDlg::IdLineSpacing)->isEnabled(), !singleLine) << where;
}

// Gives each test its own directory and a message catcher. Both are members, so they outlive the
// dialogs a test creates as locals.
class TextDialog : public ::testing::Test {
protected:
    QString documentPath() const { return dir.filePath(QStringLiteral("KvLineTemp1.kvl~")); }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // An expectation and not an assertion, as an ASSERT can only be used in a function
        // returning void. The file is closed when the function returns, so the caller can open it
        // at once.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Typed through the edit, so the insertion format applies (keyClicks knows only ASCII).
    void type(CStripTextDlg& dlg, const QString& text) { dlg.textEdit()->insertPlainText(text); }

    QTemporaryDir dir;
    MessageCatcher messages;
};

} // namespace

// A screen and the mode its first text dialog must open in; graphics is false for the font
// library.
struct NewSetCase {
    int model;
    int height;
    bool graphics;
};

class TextDialogNewSet : public ::testing::TestWithParam<NewSetCase> {};

// Calls applyNewSetEditorDefaults after the screen is set, since the mode follows from the
// screen's height. The dialog is built last, because it shows the settings it finds.
TEST_P(TextDialogNewSet, OpensInTheModeOfANewSet)
{
    const NewSetCase& c = GetParam();
    StripPageSet set;
    configure(set, c.model, 128, c.height);
    set.applyNewSetEditorDefaults();
    QTemporaryDir dir;
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("doc.kvl~")));
    const std::string where = "model " + std::to_string(c.model) + " height " + std::to_string(c.height);
    if (c.graphics)
        expectGraphicsState(dlg, true, where);
    else
        expectFontLibraryState(dlg, where);
    // Opening selects red (the sets are mono: yellow only on bicolour screens), 12 points
    // and the default face.
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdColor))->currentText(), QStringLiteral("红色"));
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdSize))->currentText(), QStringLiteral("12"));
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdFace))->currentText(), QStringLiteral("宋体"));
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.control(CStripTextDlg::IdStatus))->text(), QStringLiteral("状态：编辑"));
    // The editor wraps at the width of the screen in dots, not at the width of its window.
    EXPECT_EQ(dlg.textEdit()->lineWrapColumnOrWidth(), 128);
}

// The height decides, not the model: 16 rows give the font library on models 0, 1 and 3, while 24,
// 32 and 64 give graphics.
INSTANTIATE_TEST_SUITE_P(Table, TextDialogNewSet,
                         ::testing::Values(NewSetCase{0, 16, false}, NewSetCase{1, 16, false}, NewSetCase{3, 16, false},
                                           NewSetCase{0, 32, true}, NewSetCase{1, 24, true}, NewSetCase{3, 32, true},
                                           NewSetCase{3, 64, true}));

// Clicks through the modes in one dialog, because the result of a click depends on the state
// before it: choosing graphics checks single line again even after the user has unchecked it.
TEST_F(TextDialog, ModeClicksFollowTheRules)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.applyNewSetEditorDefaults();
    CStripTextDlg dlg(set, documentPath());
    expectFontLibraryState(dlg, "opened");

    // Graphics with "处理为单行" unchecked checks it and disables the line spacing.
    qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdGraphicsMode))->click();
    expectGraphicsState(dlg, true, "graphics");
    qobject_cast<QCheckBox*>(dlg.control(CStripTextDlg::IdSingleLine))->click();
    expectGraphicsState(dlg, false, "single line off");
    // Choosing graphics again turns single line back on; once on, a further click leaves
    // the spacing list disabled, as the check box says.
    qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdGraphicsMode))->click();
    expectGraphicsState(dlg, true, "graphics again");
    qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdGraphicsMode))->click();
    expectGraphicsState(dlg, true, "graphics a third time");
    qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdFontMode))->click();
    expectFontLibraryState(dlg, "font again");
    // Single line was still checked in graphics mode. Going back to the font library clears it,
    // and the settings read 0 for both.
    EXPECT_EQ(dlg.currentSettings().singleLine, 0);
    EXPECT_EQ(dlg.currentSettings().textMode, 0);
}

TEST_F(TextDialog, StoredSettingsAreShown)
{
    StripPageSet set;
    configure(set, 3, 128, 32, 1); // bicolour: green is offered
    // In order: graphics mode, effect kind 1, effect colour 2, line spacing 5, single line off.
    // The last one keeps the spacing list enabled.
    set.editor = StripEditorSettings{1, 1, 2, 5, 0};
    CStripTextDlg dlg(set, documentPath());
    expectGraphicsState(dlg, false, "stored");
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdEffectKind))->currentIndex(), 1);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdEffectColor))->currentIndex(), 2);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdLineSpacing))->currentIndex(), 5);
    EXPECT_EQ(dlg.currentSettings(), set.editor);
    auto* spacing = qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdLineSpacing));
    // The default entry comes first and moves the numbers by one, so index 64 reads 63. The stored
    // spacing is the index in this list, not the number shown.
    ASSERT_EQ(spacing->count(), 65);
    EXPECT_EQ(spacing->itemText(0), QStringLiteral("缺省"));
    EXPECT_EQ(spacing->itemText(64), QStringLiteral("63"));
}

TEST_F(TextDialog, DamagedStoredIndexesStayInsideTheLists)
{
    StripPageSet set;
    configure(set, 3, 128, 32);
    // Three values outside their lists: 9 comes back as the last effect kind, 1, then -3 as the
    // first colour, 0, and 400 as the last spacing, 64.
    set.editor = StripEditorSettings{1, 9, -3, 400, 0};
    CStripTextDlg dlg(set, documentPath());
    const StripEditorSettings s = dlg.currentSettings();
    EXPECT_EQ(s.effectKind, 1);
    EXPECT_EQ(s.effectColor, 0);
    EXPECT_EQ(s.lineSpacing, 64);
}

TEST_F(TextDialog, PlainTextFileIsShownInYellow)
{
    StripPageSet set;
    configure(set, 0, 64, 16, 1); // bicolour: typed text is yellow there
    CStripTextDlg dlg(set, documentPath());
    // Braces in a text file are text: only "{\\rtf" at the start makes rich text.
    const QString path = writeFile(QStringLiteral("note.rtf"), QStringLiteral("{第一行}\n第二行").toUtf8());
    ASSERT_TRUE(dlg.openFile(path));
    const QTextDocument* doc = dlg.textEdit()->document();
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("{第一行}\n第二行"));
    // Counts the pieces of text checked; without it a document with no text at all would pass the
    // colour loop.
    int fragments = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            ++fragments;
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(255, 255, 0));
        }
    EXPECT_GT(fragments, 0);
}

TEST_F(TextDialog, RtfFileIsReadAsRichTextWhateverTheCaseOfItsName)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    CStripTextDlg dlg(set, documentPath());
    // The text is the GBK byte pair ba ec, which the code page and the font's character set turn
    // into 红. Colour 1 is the red entry, as the table starts with an empty one. The upper-case
    // file name must make no difference.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                           "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\cf1\\fs24 \\'ba\\'ec\\par}";
    ASSERT_TRUE(dlg.openFile(writeFile(QStringLiteral("RED.RTF"), rtf)));
    const QTextDocument* doc = dlg.textEdit()->document();
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("红")));
    EXPECT_EQ(doc->begin().begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
}

// The content decides, as in glintctl: RTF named .txt is rich text; a file named .doc that
// is no Word document is refused with the text left as it was.
TEST_F(TextDialog, FilesAreReadByWhatTheyHold)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    CStripTextDlg dlg(set, documentPath());
    const QByteArray rtf = "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}\\cf1 AB\\par}";
    ASSERT_TRUE(dlg.openFile(writeFile(QStringLiteral("rich.txt"), rtf)));
    EXPECT_EQ(dlg.textEdit()->toPlainText().trimmed(), QStringLiteral("AB"));
    EXPECT_EQ(dlg.textEdit()->document()->begin().begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(messages.texts.isEmpty());

    // The text loaded before stays in the editor, which is why the earlier file is opened first:
    // an emptied editor would show.
    EXPECT_FALSE(dlg.openFile(writeFile(QStringLiteral("fake.docx"), "plain words")));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("不是Word文档"))) << messages.texts[0].toStdString();
    EXPECT_EQ(dlg.textEdit()->toPlainText().trimmed(), QStringLiteral("AB"));

    // A Word signature with LibreOffice missing: the message says what to install.
    richtext::WordConverterOptions absent;
    // A path at which nothing exists, so the conversion fails in the same way whether or not the
    // machine has LibreOffice.
    absent.program = dir.filePath(QStringLiteral("no-soffice"));
    dlg.setWordConverter(absent);
    QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Fills the file up to 512 bytes behind the 8-byte signature; there is no document in it to
    // convert.
    ole2.append(QByteArray(504, '\0'));
    // The conversion runs on a worker: openFile returns at once with the window disabled.
    QSignalSpy opened(&dlg, &CStripTextDlg::fileOpened);
    ASSERT_TRUE(dlg.openFile(writeFile(QStringLiteral("real.doc"), ole2)));
    // Checked before the event loop runs again, so the outcome cannot have been delivered yet and
    // the dialog is still in its opening state.
    EXPECT_TRUE(dlg.isOpening());
    EXPECT_FALSE(dlg.isEnabled());
    EXPECT_FALSE(dlg.openFile(writeFile(QStringLiteral("second.txt"), "x"))) << "one file at a time";
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_FALSE(opened.last().at(0).toBool());
    EXPECT_FALSE(dlg.isOpening());
    // One message came from the false .docx and one from the missing converter, so the file
    // refused while another was opening added none.
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts[1].contains(QStringLiteral("LibreOffice"))) << messages.texts[1].toStdString();
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_EQ(dlg.textEdit()->toPlainText().trimmed(), QStringLiteral("AB"));
}

// The typed text must survive a file that cannot be read: one message, and the editor unchanged.
TEST_F(TextDialog, MissingFileIsReported)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    CStripTextDlg dlg(set, documentPath());
    type(dlg, QStringLiteral("keep"));
    EXPECT_FALSE(dlg.openFile(dir.filePath(QStringLiteral("absent.txt"))));
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(dlg.textEdit()->toPlainText(), QStringLiteral("keep"));
}

TEST_F(TextDialog, SaveWritesRtfThatReadsBack)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    CStripTextDlg dlg(set, documentPath());
    type(dlg, QStringLiteral("Hello"));
    const QString path = dir.filePath(QStringLiteral("out.rtf"));
    ASSERT_TRUE(dlg.saveFile(path));
    EXPECT_FALSE(dlg.textEdit()->document()->isModified());
    // Typing leaves nothing selected, so a selection of the whole text comes from saving.
    EXPECT_EQ(dlg.textEdit()->textCursor().selectedText(), QStringLiteral("Hello"));
    // Read back through the loader into a separate document, so the check depends on the file and
    // not on the editor's own state.
    QTextDocument back;
    ASSERT_TRUE(richtext::loadDocumentFile(path, back).ok);
    EXPECT_EQ(back.toPlainText().trimmed(), QStringLiteral("Hello"));
}

struct FaceCase {
    int model;
    bool wholeText;
};

class TextDialogFace : public ::testing::TestWithParam<FaceCase> {};

TEST_P(TextDialogFace, FaceAndSizeReachTheWholeTextOnlyOnKv1200)
{
    const FaceCase& c = GetParam();
    StripPageSet set;
    configure(set, c.model, 128, 32);
    // Graphics mode, where the face and size controls are enabled. It is set before the dialog is
    // built, which takes its mode from the set.
    set.editor.textMode = 1;
    QTemporaryDir dir;
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("d.kvl~")));
    QTest::keyClicks(dlg.textEdit(), QStringLiteral("abcdef"));
    QTextCursor cursor = dlg.textEdit()->textCursor();
    cursor.setPosition(0);
    // Selects "ab" only. What happens to the other four letters is the difference between the
    // models.
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    dlg.textEdit()->setTextCursor(cursor);
    dlg.applySize(24);
    dlg.applyFace(QStringLiteral("WenQuanYi Zen Hei"));

    QTextCursor probe(dlg.textEdit()->document());
    // A cursor reports the format of the character before it, so position 1 stands for "a", inside
    // the selection, and position 5 for "e", outside it.
    probe.setPosition(1);
    EXPECT_EQ(probe.charFormat().fontPointSize(), 24);
    EXPECT_EQ(probe.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("WenQuanYi Zen Hei"));
    probe.setPosition(5);
    EXPECT_EQ(probe.charFormat().fontPointSize(), c.wholeText ? 24 : 12);
    EXPECT_EQ(probe.charFormat().fontFamilies().toStringList().value(0),
              c.wholeText ? QStringLiteral("WenQuanYi Zen Hei") : QStringLiteral("宋体"));
}

INSTANTIATE_TEST_SUITE_P(Table, TextDialogFace,
                         ::testing::Values(FaceCase{0, true}, FaceCase{1, true}, FaceCase{2, true}, FaceCase{3, false}));

TEST_F(TextDialog, BoldTogglesOnTheWholeSelection)
{
    StripPageSet set;
    configure(set, 3, 128, 32);
    CStripTextDlg dlg(set, documentPath());
    type(dlg, QStringLiteral("abcd"));
    QTextEdit* edit = dlg.textEdit();
    auto select = [&](int from, int to) {
        QTextCursor c = edit->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    };
    // Looks at the character before the position: 1 is "a", 3 is "c" and 4 is "d".
    auto boldAt = [&](int pos) {
        QTextCursor c(edit->document());
        c.setPosition(pos);
        return c.charFormat().fontWeight() > QFont::Normal;
    };
    select(0, 2);
    dlg.toggleBold(); // "ab" bold
    EXPECT_TRUE(boldAt(1));
    EXPECT_FALSE(boldAt(3));
    select(0, 4);
    dlg.toggleBold(); // mixed selection: set on all
    EXPECT_TRUE(boldAt(1));
    EXPECT_TRUE(boldAt(4));
    // The selection of all four letters is still in place, so this works on the same text, which
    // is now bold throughout.
    dlg.toggleBold(); // all bold: cleared
    EXPECT_FALSE(boldAt(1));
    EXPECT_FALSE(boldAt(4));
}

// Cancelling must leave three things alone: the document file, the pages and the set's changed
// state. A document is stored beforehand, so there is something that could be overwritten.
TEST_F(TextDialog, CancelKeepsTheDocumentAndThePages)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("OLD")));
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("before"));
        ASSERT_TRUE(richtext::saveRtfFile(documentPath(), doc).ok);
    }
    // Keeps the raw bytes, as comparing texts would miss a file that was written again with the
    // same words.
    const QByteArray stored = [&] {
        QFile f(documentPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        CStripTextDlg dlg(set, documentPath());
        EXPECT_EQ(dlg.textEdit()->toPlainText().trimmed(), QStringLiteral("before"));
        // A loaded document has its cursor at the start; moving it to the end makes the typed
        // words follow the stored ones.
        dlg.textEdit()->moveCursor(QTextCursor::End);
        type(dlg, QStringLiteral(" and after"));
        qobject_cast<QPushButton*>(dlg.control(CStripTextDlg::IdCancel))->click();
        EXPECT_FALSE(dlg.changedSet());
    }
    QFile f(documentPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored);
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].count, 3);
    CStripTextDlg again(set, documentPath());
    EXPECT_EQ(again.textEdit()->toPlainText().trimmed(), QStringLiteral("before"));
}

TEST_F(TextDialog, ClosingTheWindowKeepsTheTextWithoutConverting)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("OLD")));
    const StripEditorSettings settings = set.editor;
    {
        CStripTextDlg dlg(set, documentPath());
        type(dlg, QStringLiteral("kept"));
        // Changes the mode too, so that the settings check below has something to catch: closing
        // keeps the text but drops this choice.
        qobject_cast<QRadioButton*>(dlg.control(CStripTextDlg::IdGraphicsMode))->click();
        dlg.show();
        dlg.close();
        // True here, unlike after cancelling, although pages and settings are the same: the
        // document's text has changed.
        EXPECT_TRUE(dlg.changedSet());
    }
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].count, 3);
    EXPECT_EQ(set.editor, settings);
    CStripTextDlg again(set, documentPath());
    EXPECT_EQ(again.textEdit()->toPlainText().trimmed(), QStringLiteral("kept"));
}

// --- "添 加" -----------------------------------------------------------------------------

namespace {
// A file that cannot be opened gives an empty result, the same as an empty file; the caller treats
// both as a failure.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(TextDialog, AddConvertsIntoFontLibraryPagesAndKeepsTheText)
{
    StripPageSet set;
    configure(set, 0, 64, 16, 1); // bicolour: typed text is yellow (colour 3)
    set.applyNewSetEditorDefaults(); // font library on a 16-dot screen
    // Effect 5, speed 6 and dwell 70 on the page to be replaced, so that the new pages can be seen
    // to inherit them.
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("OLD"), 3, 5, 6, 70));
    set.appendPage(makePage(StripPageKind::TemperaturePage, QStringLiteral("TTT")));
    set.temperature.enabled = 1;
    // The temperature line is set up with flag, template and page together, and its page must
    // still come last after the conversion.
    set.temperatureTemplate.count = 3;
    for (int i = 0; i < 3; ++i)
        set.temperatureTemplate.words[size_t(i)] = 'T';

    CStripTextDlg dlg(set, documentPath());
    type(dlg, QStringLiteral("ABCDEFGHIJ"));
    qobject_cast<QPushButton*>(dlg.control(CStripTextDlg::IdAdd))->click();

    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.changedSet());
    ASSERT_GE(set.pages().size(), 3u);
    const StripPage& first = set.pages()[0];
    const StripPage& second = set.pages()[1];
    EXPECT_EQ(first.pageKind(), StripPageKind::FontTextPage);
    EXPECT_EQ(first.count, 8);
    // The high byte is the colour, 3 for yellow, and the low byte the character: 0x41 is "A" and
    // word 7 is "H", 0x48. With 8 dots a character, eight fill the 64-dot page, so "I" and "J" go
    // to the second one.
    EXPECT_EQ(first.word(0), 0x0341);
    EXPECT_EQ(first.word(7), 0x0348);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.word(1), 0x034A);
    // The old text page is gone; the new ones take its attributes.
    EXPECT_EQ(first.effect, 5);
    EXPECT_EQ(second.dwell, 70);
    EXPECT_EQ(set.pages().back().pageKind(), StripPageKind::TemperaturePage);
    EXPECT_EQ(set.editor.textMode, 0);

    // The text went to the document file, and the next opening shows it.
    EXPECT_FALSE(readAll(documentPath()).isEmpty());
    CStripTextDlg again(set, documentPath());
    EXPECT_EQ(again.textEdit()->toPlainText().trimmed(), QStringLiteral("ABCDEFGHIJ"));
}

TEST_F(TextDialog, AddStoresTheSettingsShownAndMakesImagePages)
{
    StripPageSet set;
    configure(set, 3, 64, 16, 1);
    set.editor = StripEditorSettings{1, 0, 0, 0, 0};
    CStripTextDlg dlg(set, documentPath());
    type(dlg, QStringLiteral("测试"));
    // Changed in the dialog only; the set still holds 0 for both until the conversion stores what
    // is shown.
    qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdEffectKind))->setCurrentIndex(1);
    qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdEffectColor))->setCurrentIndex(2);
    dlg.convertAndClose();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << messages.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(set.editor, (StripEditorSettings{1, 1, 2, 0, 0}));
    ASSERT_FALSE(set.pages().empty());
    for (const StripPage& page : set.pages()) {
        EXPECT_EQ(page.pageKind(), StripPageKind::GraphicTextPage);
        EXPECT_EQ(page.hasImage, 1);
        // 1024 dots at two bits each make 256 bytes, and the size recorded in the page must agree
        // with the data it holds.
        EXPECT_EQ(page.imageSize, 64 * 16 / 4);
        EXPECT_EQ(page.imageData.size(), 64 * 16 / 4);
    }
}

TEST_F(TextDialog, RefusedConversionKeepsTheDialogOpenAndThePages)
{
    StripPageSet set;
    configure(set, 0, 4096, 16); // wider than a font-library page can hold
    set.editor = StripEditorSettings{0, 0, 0, 0, 0};
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("OLD")));
    CStripTextDlg dlg(set, documentPath());
    // With 8 dots a character one page would have to take 512 characters, and 600 are enough to
    // fill it.
    type(dlg, QString(600, QLatin1Char('x')));
    dlg.convertAndClose();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_FALSE(dlg.changedSet());
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.control(CStripTextDlg::IdStatus))->text(), QStringLiteral("状态：编辑"));
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].count, 3);
    // The document is not written either. A refusal leaves the dialog open for editing with
    // nothing stored, so the user can correct the text or cancel.
    EXPECT_FALSE(QFile::exists(documentPath()));
}
