/*
 * Drives the real main window through its commands, tree and dialogs, then checks the tree, the
 * right pane, the files on disk and the virtual cards' state. The fixture points the program's
 * paths into a temporary directory and replaces message boxes with a sink that records texts and
 * answers questions from a queue. A test writes its screen table first and constructs the window
 * afterwards. Callbacks set on the window stand in for path prompts, passwords, dialogs and
 * external programs, so no step waits for a person. Opening, saving and sending finish
 * asynchronously, so results are read only after a wait.
 */
#include "TreeImageCheck.h"
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "widgets/CPasswordDlg.h"
#include "widgets/MessageSink.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "emulator/VirtualCardSet.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "project/ProjectFile.h"
#include "project/ui/CProgramTreeDlg.h"
#include "project/ui/ProjectDialogs.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CStripPageDlg.h"
#include "strip/ui/CStripTextDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <gtest/gtest.h>

using namespace glint;
using glint::test::showsTreeImage;

namespace {

// Open and Save run their file work on a worker: wait until the window has it back.
void settleProject(const QWidget& w)
{
    // qWaitFor keeps processing events while it polls, so the window can take the worker's result
    // in the meantime; a plain sleep would block that. After 30 seconds this records a failure,
    // but the calling test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !projectTaskRunning(&w); }, 30000));
}


// Runs action on the modal dialog that the next step opens, once it is up.
template <typename Dialog, typename F>
void whenModalOpens(F action)
{
    // The zero timer fires at the next pass of an event loop, and with a modal dialog that pass
    // happens inside the dialog's own loop. So this has to be called directly before the step that
    // opens the dialog: if events were processed in between, the action would run with no dialog
    // up.
    QTimer::singleShot(0, [action] {
        // The cast gives null both when no modal widget is up and when one of another type is, so
        // the check below also proves that the expected kind of dialog opened.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

// A file that cannot be opened gives the same empty array as an empty file, so the round-trip test
// asserts that it read something before it compares bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text a KV1200 font-library page carries: the low bytes of its content words.
QString pageText(const emu::DecodedPage& page)
{
    // Each content word takes two bytes, low byte first, so the loop steps by two and stops after
    // count words or before an incomplete last word. With count 2 it takes the bytes at 0 and 2.
    // The bytes are joined before decoding because a two-byte GBK character is spread over two
    // words. Trimming drops blanks around the text.
    QByteArray bytes;
    for (int i = 0; i + 1 < page.content.size() && i / 2 < page.count; i += 2)
        bytes.append(page.content[i]);
    return fromGbk(bytes).trimmed();
}

// Isolates each test from the user's own files and from real message boxes. The members are the
// script for the window's questions and the record of what it asked; a test fills the queues
// before it triggers a command and reads the counters afterwards.
class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test body be skipped, so no window is ever built on
        // an invalid directory.
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // Every message is recorded, questions included, but only questions are counted and take
        // an answer from the queue. Plain messages return Ok and leave the queue as it is.
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            if (m.askYesNo) {
                ++questions_;
                if (!answers_.empty()) {
                    const MessageAnswer a = answers_.front();
                    answers_.pop_front();
                    return a;
                }
                // A question that no test has prepared for is cancelled, so the command behind it
                // is held back and the question still shows up in the counter.
                return MessageAnswer::Cancel;
            }
            return MessageAnswer::Ok;
        });
    }
    void TearDown() override
    {
        // The sink captured the fixture's address, so it has to go before the fixture does; a
        // message arriving later would otherwise write into a destroyed object.
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }

    // Saves a table with one screen per entry of models, to be read by a window constructed
    // afterwards. Model 2 gets 128x64; the others are 16 high and 64 + 32 * index wide, so {0, 2}
    // gives 64x16 and 128x64, and three strip screens are 64, 96 and 128 wide. A failed ASSERT
    // leaves this helper only, not the calling test.
    void writeScreens(const std::vector<int>& models)
    {
        ScreenTable t;
        for (size_t i = 0; i < models.size(); ++i) {
            ASSERT_TRUE(t.addScreen());
            t.at(int(i)).model = models[i];
            t.at(int(i)).width = models[i] == 2 ? 128 : 64 + 32 * int(i);
            t.at(int(i)).height = models[i] == 2 ? 64 : 16;
        }
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    // For tests that send nothing: the window comes up without a link, and only the project, the
    // tree and the editors are exercised.
    static CLedMainDlg::Options shellOnly()
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        return o;
    }
    // For tests that send: transfers go to virtual cards whose state can be read back, while the
    // display window stays away.
    static CLedMainDlg::Options virtualCards()
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }
    // Project paths answered from a queue; every prompt is counted.
    void answerPaths(CLedMainDlg& w)
    {
        // Paths are handed out in the order in which the window prompts, whether for saving or
        // opening, so a command that first saves and then opens needs the save path queued first.
        // The prompt is counted before the queue is looked at, so one that finds no path left
        // still counts.
        w.setProjectPathPrompt([this](QWidget*, bool save) {
            (save ? savePrompts_ : openPrompts_)++;
            if (paths_.empty())
                return QString();
            const QString p = paths_.front();
            paths_.pop_front();
            return p;
        });
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // A page set at the end of a screen, added as "增加页面" adds it; its page list.
    static CStripPageDlg* addPageSet(CLedMainDlg& w, int screen)
    {
        // Relies on the new page set becoming the tree's current child. The result is null when
        // that child has no page list as its editor, which callers check before they use the
        // pointer.
        w.selectScreen(screen);
        w.programTree()->addPage();
        const uint64_t id = w.programTree()->currentChild();
        return qobject_cast<CStripPageDlg*>(w.programTree()->editorOf(id));
    }
    // Types text into the text editor opened by "添加文字" and converts it.
    static void addText(CStripPageDlg& list, const QString& text)
    {
        // The handler is armed before the button is clicked, because the click opens the modal
        // editor and the handler must already be waiting in the event queue by then.
        whenModalOpens<CStripTextDlg>([text](CStripTextDlg& editor) {
            editor.textEdit()->insertPlainText(text);
            qobject_cast<QPushButton*>(editor.control(CStripTextDlg::IdAdd))->click();
        });
        qobject_cast<QPushButton*>(list.control(CStripPageDlg::IdAddText))->click();
    }
    // One number per top-level item, in tree order: {2, 1} means two children under the first
    // screen and one under the second. It reads the tree widget and not the model, so it also
    // shows that the tree has followed the model.
    static std::vector<int> childCounts(const CLedMainDlg& w)
    {
        std::vector<int> out;
        for (int i = 0; i < w.tree()->topLevelItemCount(); ++i)
            out.push_back(w.tree()->topLevelItem(i)->childCount());
        return out;
    }
    // Processes events until the window's job is over and returns false if that takes longer than
    // ms, so callers assert the result before they look at a card.
    static bool waitIdle(CLedMainDlg& w, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return !w.isBusy(); }, ms);
    }

    // The directory and all files in it are removed when the fixture is destroyed, so each test
    // starts without screens or projects from another.
    QTemporaryDir dir_;
    QStringList messages_;
    int questions_ = 0;
    // Taken from the front, one per question. Answers that were not used stay for the next
    // question, so a test that loops over cases assigns the queue anew in each round.
    std::deque<MessageAnswer> answers_;
    std::deque<QString> paths_;
    int openPrompts_ = 0;
    int savePrompts_ = 0;
};

} // namespace

// Saves, empties, reopens and saves again, comparing the tree after each load and the file bytes
// after each save. Byte equality covers what the child counts cannot show, such as the text in the
// pages.
TEST_F(ProgramWindowTest, ProjectOfTwoScreensRoundTripsThroughTheMenuCommands)
{
    writeScreens({0, 3});
    CLedMainDlg w(shellOnly());
    answerPaths(w);
    CStripPageDlg* first = addPageSet(w, 0);
    ASSERT_NE(first, nullptr);
    addText(*first, QStringLiteral("AB12"));
    ASSERT_NE(addPageSet(w, 0), nullptr);
    CStripPageDlg* kv13 = addPageSet(w, 1);
    ASSERT_NE(kv13, nullptr);
    addText(*kv13, QStringLiteral("XYZ"));
    ASSERT_EQ(childCounts(w), (std::vector<int>{2, 1}));
    // Remembered so that the reopened project can be checked for the same number of pages, not
    // just the same number of page sets.
    const size_t pages0 = w.programModel().node(0).pageSets()[0]->pages().size();
    ASSERT_GT(pages0, 0u);
    EXPECT_TRUE(w.project().isModified());

    // "另存为": a name without the extension gets it.
    paths_ = {path("two")};
    w.action(cmd::FileSaveAs)->trigger();
    settleProject(w);
    const QString saved = path("two.kvl");
    EXPECT_EQ(w.project().path(), saved);
    EXPECT_FALSE(w.project().isModified());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Glintboard - two.kvl"));
    const QByteArray bytes = readFile(saved);
    ASSERT_FALSE(bytes.isEmpty());
    // The count is stored with its low byte first, so 2 reads as 02 00 00 00.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("02000000")) << "two screens";

    // "新建" empties every screen and forgets the path, without a question (nothing changed).
    w.action(cmd::FileNew)->trigger();
    EXPECT_EQ(questions_, 0);
    EXPECT_EQ(childCounts(w), (std::vector<int>{0, 0}));
    EXPECT_TRUE(w.project().path().isEmpty());

    // "打开" brings both screens back as they were.
    paths_ = {saved};
    w.action(cmd::FileOpen)->trigger();
    settleProject(w);
    EXPECT_EQ(questions_, 0);
    // The sink records questions as well as plain messages, so an empty list means that the window
    // said nothing at all up to here.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(childCounts(w), (std::vector<int>{2, 1}));
    EXPECT_EQ(w.programModel().node(0).pageSets()[0]->pages().size(), pages0);
    EXPECT_EQ(w.project().path(), saved);

    // "保存" writes the same path again, and a second name gets the same bytes.
    QFile::remove(saved);
    // The file has just been deleted, so the equal bytes below can only come from a fresh write
    // and not from the earlier save.
    w.action(cmd::FileSave)->trigger();
    settleProject(w);
    // The one prompt counted is that of the first save under a new name; saving again must not add
    // a second.
    EXPECT_EQ(savePrompts_, 1) << "a project with a path is saved without asking";
    EXPECT_EQ(readFile(saved), bytes);
    paths_ = {path("copy.kvl.bak")};
    w.action(cmd::FileSaveAs)->trigger();
    settleProject(w);
    EXPECT_EQ(readFile(path("copy.kvl.bak")), bytes) << "a name containing .kvl stays as it is";
}

// The child counts tell the outcomes apart: the project on disk has two page sets, a changed
// window has one, and an emptied window has none. So 2 means the other project was opened, 1 that
// the changes are still there, and 0 that the program was cleared.
TEST_F(ProgramWindowTest, UnsavedChangesAreAskedAboutBeforeNewOpenAndClose)
{
    writeScreens({0});
    // A project on disk with two page sets, to open over the window's changes.
    const QString other = path("other.kvl");
    {
        CLedMainDlg w(shellOnly());
        answerPaths(w);
        addPageSet(w, 0);
        addPageSet(w, 0);
        paths_ = {other};
        w.action(cmd::FileSaveAs)->trigger();
        settleProject(w);
        ASSERT_FALSE(readFile(other).isEmpty());
    }
    enum class Command { New, Open, Close };
    // One command given to a fresh window. The answer is queued even where no question is
    // expected; if one came after all, the counter would show it.
    struct Case {
        const char* name;
        Command command;
        bool modified;
        MessageAnswer answer;
        bool asked;
        std::vector<int> children; // screen 0's page sets afterwards
        bool savedFirst;
        bool windowOpen;
    };
    // Take "open, yes": the window has one page set, is asked once, saves to first.kvl and then
    // opens other.kvl. That gives one save prompt, one open prompt and two children. With "open,
    // cancel" neither prompt appears and the single page set stays.
    const Case cases[] = {
        {"new, unchanged", Command::New, false, MessageAnswer::Cancel, false, {0}, false, true},
        {"new, no", Command::New, true, MessageAnswer::No, true, {0}, false, true},
        {"new, cancel", Command::New, true, MessageAnswer::Cancel, true, {1}, false, true},
        {"new, yes", Command::New, true, MessageAnswer::Yes, true, {0}, true, true},
        {"open, unchanged", Command::Open, false, MessageAnswer::Cancel, false, {2}, false, true},
        {"open, no", Command::Open, true, MessageAnswer::No, true, {2}, false, true},
        {"open, cancel", Command::Open, true, MessageAnswer::Cancel, true, {1}, false, true},
        {"open, yes", Command::Open, true, MessageAnswer::Yes, true, {2}, true, true},
        {"close, cancel", Command::Close, true, MessageAnswer::Cancel, true, {1}, false, true},
        {"close, no", Command::Close, true, MessageAnswer::No, true, {1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString firstSave = path("first.kvl");
        // An earlier "yes" row may have left this file behind, and the existence check below would
        // then pass or fail for the wrong reason.
        QFile::remove(firstSave);
        CLedMainDlg w(shellOnly());
        w.show();
        answerPaths(w);
        questions_ = 0;
        savePrompts_ = openPrompts_ = 0;
        if (c.modified)
            addPageSet(w, 0);
        // Confirms the starting point: a new window counts as unchanged, and adding an empty page
        // set is enough to mark the project.
        ASSERT_EQ(w.project().isModified(), c.modified);
        answers_ = {c.answer};
        paths_.clear();
        if (c.answer == MessageAnswer::Yes)
            paths_.push_back(firstSave); // the save the answer asks for
        // Queued after the save path because the window saves before it opens. The other way
        // round, the save would overwrite the project that is to be opened.
        if (c.command == Command::Open)
            paths_.push_back(other);
        switch (c.command) {
        case Command::New: w.action(cmd::FileNew)->trigger(); break;
        case Command::Open:
            w.action(cmd::FileOpen)->trigger();
            // Only opening is waited for. New and close are checked as soon as the call returns,
            // so a save requested by the answer to New has to be finished by then.
            settleProject(w);
            break;
        case Command::Close: w.close(); break;
        }
        EXPECT_EQ(questions_, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(messages_.contains(QStringLiteral("是否保存对项目的修改?")));
        }
        EXPECT_EQ(childCounts(w), c.children);
        EXPECT_EQ(QFile::exists(firstSave), c.savedFirst);
        // The open prompt is reached when no question was needed or when it was answered with
        // anything but cancel.
        const bool opens = c.command == Command::Open && (!c.asked || c.answer != MessageAnswer::Cancel);
        EXPECT_EQ(openPrompts_, opens ? 1 : 0);
        EXPECT_EQ(savePrompts_, c.savedFirst ? 1 : 0);
        if (c.savedFirst) {
            // What was saved is the program before the command dropped it: one page set.
            CLedMainDlg check(shellOnly());
            // This second window shares the fixture's path queue and counters, so it is used only
            // after the prompt counts of the command under test have been checked.
            answerPaths(check);
            paths_ = {firstSave};
            check.action(cmd::FileOpen)->trigger();
            settleProject(check);
            EXPECT_EQ(childCounts(check), std::vector<int>{1});
        }
        EXPECT_EQ(w.isVisible(), c.windowOpen);
        // From here on the window can no longer take a path from the queue, and a late question
        // would be answered with no. The next row sets up both again.
        w.setProjectPathPrompt({});
        answers_ = {MessageAnswer::No};
    }
}

// Follows the right pane through selections on a strip screen and on a graphic-text screen.
// Editors are compared by address, which shows that a page set keeps its own page list while
// others are on show.
TEST_F(ProgramWindowTest, SelectionShowsThePageListOrTheSendPanelInTheRightPane)
{
    writeScreens({0, 2});
    CLedMainDlg w(shellOnly());
    w.resize(1000, 640);
    // A child widget reports itself visible only when its window is shown, so the visibility
    // checks below need this.
    w.show();
    CStripPageDlg* list = addPageSet(w, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(w.rightPaneWidget(), list);
    EXPECT_TRUE(list->isVisible());
    // The pane edits the model's own page set, told the screen's settings.
    EXPECT_EQ(&list->pageSet(), w.programModel().node(0).pageSets()[0]);
    // The width that writeScreens gives the screen at index 0: 64 + 32 * 0.
    EXPECT_EQ(list->pageSet().width, 64);
    EXPECT_FALSE(list->control(CStripPageDlg::IdTemperature)->isEnabled()) << "temperature is for KV1300-I only";
    EXPECT_EQ(w.statusInfo()->text(), QStringLiteral("显示信息:单色,横向64点-纵向16点"));

    w.selectScreen(0);
    EXPECT_EQ(w.rightPaneWidget(), w.sendPanel());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(w.sendPanel()->isVisible());

    // A second page set shows its own list; the first comes back when its item is chosen.
    CStripPageDlg* second = addPageSet(w, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, list);
    EXPECT_EQ(w.rightPaneWidget(), second);
    w.programTree()->selectChild(w.programModel().node(0).children[0].id);
    // The same object as before, so choosing an item brings back its existing editor instead of
    // building another.
    EXPECT_EQ(w.rightPaneWidget(), list);
    EXPECT_EQ(w.currentScreen(), 0);

    // A graphic-text screen's part shows its panel; the screen item the send panel.
    w.selectScreen(1);
    EXPECT_EQ(w.rightPaneWidget(), w.sendPanel());
    EXPECT_EQ(w.previewWindow()->screenSize(), QSize(128, 64));
    w.programTree()->addPart(ChildKind::Area);
    QWidget* area = w.rightPaneWidget();
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area, w.sendPanel());
    // The pane and the tree must agree on the editor: what is shown is what the tree holds for the
    // selected child.
    EXPECT_EQ(area, w.programTree()->editorOf(w.programTree()->currentChild()));
    EXPECT_EQ(w.currentScreen(), 1);

    // Deleting the shown page list leaves no editor behind in the pane.
    w.programTree()->selectChild(w.programModel().node(0).children[1].id);
    w.programTree()->deleteSelected();
    // The pointer is compared as an address only, because the editor it points to may be gone
    // after the delete.
    EXPECT_NE(w.rightPaneWidget(), second);
    // Screen 0 keeps its first page set, and screen 1 keeps the area added above.
    EXPECT_EQ(childCounts(w), (std::vector<int>{1, 1}));
}

TEST_F(ProgramWindowTest, DeletingAPartLeavesItsScreenSelectedWithTheSendPanel)
{
    // Clicking the item that is selected already changes nothing, so the pane must match
    // the selection the delete leaves, or the send panel cannot be reached from there.
    writeScreens({2});
    CLedMainDlg w(shellOnly());
    w.resize(1000, 640);
    w.show();
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::Area);
    w.programTree()->addPart(ChildKind::LineText);
    // The number of parts left after each delete. The part added last goes first; the second round
    // removes the remaining one, so the pane is checked both with and without other parts on the
    // screen.
    for (int left : {1, 0}) {
        SCOPED_TRACE(left);
        ASSERT_NE(w.programTree()->currentChild(), 0u);
        w.programTree()->deleteSelected();
        EXPECT_EQ(w.tree()->topLevelItem(0)->childCount(), left);
        // An id of 0 means that no child is selected.
        EXPECT_EQ(w.programTree()->currentChild(), 0u) << "the screen item is selected";
        EXPECT_EQ(w.currentScreen(), 0);
        EXPECT_EQ(w.rightPaneWidget(), w.sendPanel());
        EXPECT_TRUE(w.sendPanel()->isVisible());
        // The delete has moved the selection to the screen item, so the remaining part is selected
        // again to give the next round something to delete.
        if (left)
            w.programTree()->selectChild(w.programModel().node(0).children[0].id);
    }
}

TEST_F(ProgramWindowTest, PageListDrawsTheSelectedPageIntoThePreviewAndMarksTheProject)
{
    writeScreens({0});
    CLedMainDlg w(shellOnly());
    w.show();
    CStripPageDlg* list = addPageSet(w, 0);
    ASSERT_NE(list, nullptr);
    // Adding the page set has already marked the project. Clearing the mark makes the next check
    // depend on the text alone.
    w.programModel().setModified(false);
    addText(*list, QStringLiteral("HI"));
    EXPECT_TRUE(w.project().isModified()) << "the page list's change marks the project";
    ASSERT_GT(list->pageList()->rowCount(), 0);
    list->pageList()->selectRow(0);
    // Draws by a direct call, so the picture can be read at once without processing events first.
    list->showSelectedPage();
    const QImage shown = w.previewWindow()->picture();
    EXPECT_EQ(shown.size(), QSize(64, 16));
    EXPECT_EQ(w.previewWindow()->screenSize(), QSize(64, 16));
    // Counts the dots that are not black among the 64 * 16 = 1024 of the picture. The low limit
    // only tells a drawn text from an empty picture; it does not check the shapes.
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            lit += QColor(shown.pixel(x, y)) != QColor(Qt::black);
    EXPECT_GT(lit, 10) << "the text's dots are drawn";
}

// Shows that a transfer works on the program as it stood when the send began: the pages are
// removed from the model while the card is still receiving, and the card must end up with the text
// all the same.
TEST_F(ProgramWindowTest, SendingATextPageLeavesItOnTheVirtualCardAndMarksTheNode)
{
    writeScreens({0, 0});
    CLedMainDlg w(virtualCards());
    ASSERT_NE(w.virtualCards(), nullptr);
    w.show();
    CStripPageDlg* list = addPageSet(w, 0);
    ASSERT_NE(list, nullptr);
    addText(*list, QStringLiteral("HELLO"));
    ASSERT_EQ(w.programModel().node(0).pageSets()[0]->pages().size(), 1u);

    // A slow card keeps the transfer going while the page set is changed under it.
    emu::CardFaults slow;
    slow.replyDelayMs = 20;
    w.virtualCards()->setFaults(slow);
    w.selectScreen(0);
    QTest::mouseClick(w.sendPanel()->sendButton(), Qt::LeftButton);
    // The job has to be running still, otherwise the pages would be removed after the transfer and
    // the test would prove nothing.
    ASSERT_TRUE(w.isBusy());
    // The editor changes its set during the transfer.
    list->pageSet().removePagesIf([](const StripPage&) { return true; });
    list->refresh();
    ASSERT_TRUE(waitIdle(w));

    // Read only once the window is idle, because until then the card may have received just part
    // of the program.
    const emu::CardState card = w.virtualCards()->state(0);
    EXPECT_EQ(card.programs, 1);
    EXPECT_TRUE(card.programError.isEmpty()) << card.programError.toStdString();
    ASSERT_EQ(card.pages.size(), 1u) << "the card got the page as it was when the send started";
    EXPECT_EQ(pageText(card.pages[0]), QStringLiteral("HELLO"));
    EXPECT_EQ(w.screenMark(0), ScreenMark::Success);
    EXPECT_TRUE(showsTreeImage(w, 0, 4));
    EXPECT_FALSE(showsTreeImage(w, 1, 4)) << "the other screen keeps its picture";
    EXPECT_EQ(w.virtualCards()->state(1).programs, 0);
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("状态: 发送完成"));
}

// Each screen carries its own number as text, so a card shows not only that a program arrived but
// also whose program it was. The transfer counts show the screens that had to be left alone.
TEST_F(ProgramWindowTest, SendCommandsReachTheirScreens)
{
    // The vectors run in screen order with one entry per screen, and current is the index of the
    // screen selected when the command starts.
    struct Case {
        const char* name;
        int command;
        int current;
        std::vector<int> models;
        std::vector<int> programs; // transfers each card received
        std::vector<ScreenMark> marks;
    };
    // In "group send" screen 0 is current and has model 0. Screen 2 has the same model and gets
    // the program too, while screen 1 with model 1 is passed over, giving {1, 0, 1}. Card 2 then
    // holds "S1", not its own "S3".
    const Case cases[] = {
        {"send current", cmd::SendCurrent, 1, {0, 0, 1}, {0, 1, 0}, {ScreenMark::None, ScreenMark::Success, ScreenMark::None}},
        {"send data menu", cmd::SendData, 2, {0, 0, 1}, {0, 0, 1}, {ScreenMark::None, ScreenMark::None, ScreenMark::Success}},
        {"send all", cmd::SendAll, 2, {0, 0, 1}, {1, 1, 1}, {ScreenMark::Success, ScreenMark::Success, ScreenMark::Success}},
        {"group send", cmd::GroupSend, 0, {0, 1, 0}, {1, 0, 1}, {ScreenMark::Success, ScreenMark::None, ScreenMark::Success}},
        {"group send KV1300", cmd::GroupSend, 1, {3, 3, 0}, {1, 1, 0}, {ScreenMark::Success, ScreenMark::Success, ScreenMark::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the table of the previous row, so it has to come before the window is
        // constructed.
        writeScreens(c.models);
        CLedMainDlg w(virtualCards());
        ASSERT_NE(w.virtualCards(), nullptr);
        w.show();
        // Every screen has a text, its own number.
        for (int i = 0; i < int(c.models.size()); ++i) {
            CStripPageDlg* list = addPageSet(w, i);
            ASSERT_NE(list, nullptr);
            addText(*list, QStringLiteral("S%1").arg(i + 1));
        }
        std::vector<int> visited;
        QObject::connect(w.programTree(), &CProgramTreeDlg::currentScreenChanged,
                         [&](int screen) { visited.push_back(screen); });
        w.selectScreen(c.current);
        // Selecting the starting screen may itself have been reported. Clearing here leaves only
        // the selections made by the command.
        visited.clear();
        w.runCommand(c.command);
        ASSERT_TRUE(w.isBusy());
        ASSERT_TRUE(waitIdle(w));
        for (int i = 0; i < int(c.models.size()); ++i) {
            const emu::CardState card = w.virtualCards()->state(i);
            EXPECT_EQ(card.programs, c.programs[size_t(i)]) << i;
            EXPECT_EQ(w.screenMark(i), c.marks[size_t(i)]) << i;
            // pageText reads KV1200 font-library pages, so for model 3 only the transfer count and
            // the mark are checked.
            if (card.programs > 0 && !card.pages.empty() && c.models[size_t(i)] != 3) {
                // A group send carries the current screen's program.
                const int from = c.command == cmd::GroupSend ? c.current : i;
                EXPECT_EQ(pageText(card.pages[0]), QStringLiteral("S%1").arg(from + 1)) << i;
            }
        }
        if (c.command == cmd::SendAll) {
            EXPECT_EQ(visited, (std::vector<int>{0, 1, 2})) << "each screen's node is selected in turn";
        }
        if (c.command == cmd::GroupSend && c.models[size_t(c.current)] == 3) {
            // Screen 1 is current at the start, yet 0 is reported first: the selection follows the
            // order of the targets, not the starting screen.
            EXPECT_EQ(visited, (std::vector<int>{0, 1})) << "each KV1300 target's node after its transfer";
        }
    }
}

// The size limit is met when the program is sent, not when pages are added: all pages go into the
// model, and the refusal has to reach the user while the card stays untouched.
TEST_F(ProgramWindowTest, RefusedProgramIsShownInAMessageBox)
{
    writeScreens({0});
    CLedMainDlg w(virtualCards());
    w.show();
    // A page set whose page announces more content than a card program can hold.
    addPageSet(w, 0);
    // The pages are appended to the model's set directly, since the editor is not needed to build
    // content of this size.
    StripPageSet& set = *w.programModel().node(0).pageSetOf(w.programModel().node(0).children[0].id);
    StripPage big;
    big.kind = uint16_t(StripPageKind::GraphicTextPage);
    big.hasImage = 1;
    big.imageSize = 60000;
    // Two bytes for each unit of imageSize. Eight such pages come to 960000 bytes.
    big.imageData = QByteArray(120000, char(0x11));
    for (int i = 0; i < 8; ++i)
        set.appendPage(big);
    w.selectScreen(0);
    w.runCommand(cmd::SendCurrent);
    ASSERT_TRUE(waitIdle(w));
    EXPECT_TRUE(messages_.contains(QStringLiteral("发送内容过大！"))) << messages_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.virtualCards()->state(0).programs, 0);
}

// Checks that a refused password leaves no trace: no settings dialog, the same tree, the same
// number of screens and an unchanged settings file. Only then is the accepted password tried, to
// show that the command does work behind it.
TEST_F(ProgramWindowTest, ScreenSettingsWithAWrongPasswordDoNothing)
{
    writeScreens({0, 0});
    CLedMainDlg w(shellOnly());
    w.show();
    addPageSet(w, 0);
    int dialogs = 0;
    // The password dialog does not pass through this runner. It opens in every round below while
    // the count stays at 0, so the count stands for the dialogs behind the password.
    w.setDialogRunner([&](QDialog& d) {
        ++dialogs;
        return d.exec();
    });
    const QByteArray settingsBefore = readFile(SettingsFile::defaultPath());
    // Typed into the real password dialog: each is refused, then the dialog is cancelled.
    for (const char* typed : {"", "861", "4830", "48"}) {
        SCOPED_TRACE(typed);
        messages_.clear();
        whenModalOpens<CPasswordDlg>([typed](CPasswordDlg& dlg) {
            dlg.passwordEdit()->setText(QString::fromUtf8(typed));
            dlg.onOk();
            EXPECT_TRUE(dlg.isVisible()) << "a wrong password keeps the dialog open";
            // Ends the dialog's modal loop. A refused password keeps it open, so runCommand would
            // otherwise not return.
            dlg.reject();
        });
        w.runCommand(cmd::ScreenSettings);
        EXPECT_EQ(dialogs, 0);
        // Comparing the whole list shows that there was exactly one message: cancelling after the
        // refusal adds none.
        EXPECT_EQ(messages_, QStringList{QStringLiteral("输入密码错误，请重新输入！")});
        EXPECT_EQ(childCounts(w), (std::vector<int>{1, 0}));
        EXPECT_EQ(w.screens().size(), 2);
    }
    EXPECT_EQ(readFile(SettingsFile::defaultPath()), settingsBefore);

    // The right one opens the editor.
    whenModalOpens<CPasswordDlg>([](CPasswordDlg& dlg) {
        dlg.passwordEdit()->setText(QStringLiteral("483"));
        dlg.onOk();
    });
    // Looks at the type of the dialog and returns as if it had been cancelled, without ever
    // showing it.
    w.setDialogRunner([&](QDialog& d) {
        ++dialogs;
        EXPECT_NE(qobject_cast<CScreenSettingsDlg*>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    w.runCommand(cmd::ScreenSettings);
    EXPECT_EQ(dialogs, 1);
}

// Changes the model of one screen in the settings and follows the effect through the table in
// memory, the file, the tree, the editors and the virtual cards. The second screen is the control:
// its pages, its editor and its sending must survive the change.
TEST_F(ProgramWindowTest, ScreenSettingsEditorChangesReachTreeEditorsAndLink)
{
    writeScreens({0, 0});
    CLedMainDlg w(virtualCards());
    w.show();
    addText(*addPageSet(w, 0), QStringLiteral("AA"));
    CStripPageDlg* kept = addPageSet(w, 1);
    ASSERT_NE(kept, nullptr);
    addText(*kept, QStringLiteral("BB"));
    w.programTree()->selectChild(w.programModel().node(1).children[0].id);
    // Returning a value lets the command pass, as if the password had been accepted; an empty
    // optional would refuse it.
    w.setPasswordPrompt([](QWidget*, int mode) -> std::optional<int> {
        EXPECT_EQ(mode, CPasswordDlg::ModeSettings);
        return 0;
    });
    // Both flags start with the opposite of what is expected, so the checks fail if the runner is
    // never called.
    bool busyInside = false;
    bool sendEnabledInside = true;
    w.setDialogRunner([&](QDialog& d) {
        auto* dlg = qobject_cast<CScreenSettingsDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return int(QDialog::Rejected);
        // The link is the dialog's while it is open: nothing else may start.
        busyInside = w.isBusy();
        sendEnabledInside = w.action(cmd::SendCurrent)->isEnabled();
        // Screen 1 becomes a KV1200-2.
        dlg->selectEntry(0);
        qobject_cast<QComboBox*>(dlg->control(CScreenSettingsDlg::IdModel))->setCurrentIndex(1);
        // The dialog is operated without being shown. onReturn stores the table and sets the
        // result, which is then handed back as a real run of the dialog would do.
        dlg->onReturn();
        return dlg->result();
    });
    w.runCommand(cmd::ScreenSettings);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(sendEnabledInside);
    EXPECT_FALSE(w.isBusy());
    ASSERT_EQ(w.screens().size(), 2);
    EXPECT_EQ(w.screens().at(0).model, 1);
    // Loaded again from disk, so this checks the file and not the window's own table.
    EXPECT_EQ(SettingsFile::load(SettingsFile::defaultPath()).table.at(0).model, 1) << "saved on 返 回";
    // The changed screen lost its pages; the other kept its page set and list.
    EXPECT_EQ(childCounts(w), (std::vector<int>{0, 1}));
    EXPECT_TRUE(w.programModel().node(0).pageSets().empty());
    // The same object as before the change, so the editor of the untouched screen was kept and the
    // pointer may still be used below.
    EXPECT_EQ(w.programTree()->editorOf(w.programModel().node(1).children[0].id), kept);
    EXPECT_EQ(kept->pageSet().pages().size(), 1u);

    // The link works with the new table: screen 2 still receives its program.
    w.selectScreen(1);
    w.runCommand(cmd::SendCurrent);
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(w.virtualCards()->state(1).programs, 1);
    EXPECT_EQ(w.screenMark(1), ScreenMark::Success);

    // Screen 1's virtual card follows its new model, and a program for it arrives.
    ASSERT_NE(w.virtualCards()->cardAt(0), nullptr);
    EXPECT_EQ(w.virtualCards()->cardAt(0)->model(), 1);
    addText(*addPageSet(w, 0), QStringLiteral("CC"));
    w.selectScreen(0);
    w.runCommand(cmd::SendCurrent);
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(w.screenMark(0), ScreenMark::Success);
    // Exactly one, because this is the only program sent to screen 0 in this test.
    EXPECT_EQ(w.virtualCards()->state(0).programs, 1);
}

// Unlike a change of model, a change of size keeps the pages. The page set, the open page list and
// the preview all have to take on the new width.
TEST_F(ProgramWindowTest, ScreenSizeChangeIsToldToThePageLists)
{
    writeScreens({0});
    CLedMainDlg w(shellOnly());
    CStripPageDlg* list = addPageSet(w, 0);
    ASSERT_NE(list, nullptr);
    addText(*list, QStringLiteral("KEEP"));
    w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return 0; });
    w.setDialogRunner([&](QDialog& d) {
        auto* dlg = qobject_cast<CScreenSettingsDlg*>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        auto* spin = qobject_cast<QSpinBox*>(dlg->control(CScreenSettingsDlg::IdWidthSpin));
        EXPECT_NE(spin, nullptr);
        if (spin)
            spin->stepUp(); // one step: 16 dots wider
        dlg->onReturn();
        return dlg->result();
    });
    w.runCommand(cmd::ScreenSettings);
    ASSERT_EQ(w.screens().size(), 1);
    // 64 from writeScreens plus one step of 16.
    EXPECT_EQ(w.screens().at(0).width, 80);
    EXPECT_EQ(list->pageSet().width, 80) << "the page list knows the new width";
    EXPECT_EQ(childCounts(w), std::vector<int>{1}) << "a size change keeps the pages";
    ASSERT_FALSE(list->pageSet().pages().empty());
    // Its preview is drawn at the new size.
    QImage drawn;
    // Connected only now, so the picture checked below comes from the selection that follows and
    // not from an earlier drawing.
    QObject::connect(list, &CStripPageDlg::previewChanged, [&](const QImage& image) { drawn = image; });
    list->pageList()->selectRow(0);
    list->showSelectedPage();
    EXPECT_EQ(drawn.size(), QSize(80, 16));
}

// On a model 3 screen both commands lead to the hardware dialog inside the program. No external
// configurator may be started, and the password may be asked for only once per command.
TEST_F(ProgramWindowTest, OutdoorConfigurationOfAKv1300ScreenOpensItsHardwareDialogAfterOnePassword)
{
    writeScreens({3});
    CLedMainDlg w(virtualCards());
    w.show();
    w.selectScreen(0);
    std::vector<int> modes;
    w.setPasswordPrompt([&](QWidget*, int mode) -> std::optional<int> {
        modes.push_back(mode);
        return 0;
    });
    std::vector<QString> started;
    w.setProgramStarter([&](const QString& p, const QStringList&) {
        started.push_back(p);
        return true;
    });
    int hardwareDialogs = 0;
    w.setDialogRunner([&](QDialog& d) {
        // Adds one only if the dialog is of the expected type, so a different dialog would leave
        // the count behind.
        hardwareDialogs += qobject_cast<CHardwareParamDlg*>(&d) != nullptr;
        EXPECT_TRUE(w.isBusy()) << "no link job while the dialog has the line";
        return int(QDialog::Rejected);
    });
    for (int command : {cmd::OutdoorConfig, cmd::HardwareAddress}) {
        SCOPED_TRACE(command);
        modes.clear();
        const int before = hardwareDialogs;
        EXPECT_TRUE(w.action(command)->isEnabled());
        w.runCommand(command);
        // Comparing the whole list catches a second prompt as well as a wrong mode.
        EXPECT_EQ(modes, std::vector<int>{CPasswordDlg::ModeTools}) << "asked once";
        EXPECT_EQ(hardwareDialogs, before + 1);
        EXPECT_TRUE(started.empty());
        EXPECT_FALSE(w.isBusy());
    }
    // A refused password opens nothing.
    w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return std::nullopt; });
    w.runCommand(cmd::HardwareAddress);
    // Still 2, one for each of the two commands in the loop above.
    EXPECT_EQ(hardwareDialogs, 2);
}

// Walks the path of a first-time user with as few shortcuts as possible: the toolbar action, the
// text editor, the send button and finally the pixels of the virtual display.
TEST_F(ProgramWindowTest, NewcomerComposesATextAndSeesItOnTheVirtualDisplay)
{
    // What run.sh starts without hardware: one screen on the virtual line.
    ScreenTable t;
    // The screen keeps the defaults of the table, unlike those from writeScreens, because this is
    // about the state a new user finds.
    ASSERT_TRUE(t.addScreen());
    ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    CLedMainDlg::Options o;
    o.virtualLine = true;
    CLedMainDlg w(o);
    w.resize(1000, 640);
    w.show();
    // The window is grabbed as a picture later on, so it has to be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(w.virtualDisplay(), nullptr);
    EXPECT_TRUE(w.virtualDisplay()->isVisible());
    EXPECT_EQ(w.currentScreen(), 0) << "the screen is selected from the start";

    // "增加页面" on the tree's toolbar, then "添加文字" in the page list.
    QAction* addPage = nullptr;
    // The action is found by the command id in its data, so the test does not depend on the
    // wording of its caption.
    for (QAction* a : w.programTree()->findChildren<QAction*>())
        if (a->data().toInt() == CProgramTreeDlg::kCmdAddPage)
            addPage = a;
    ASSERT_NE(addPage, nullptr);
    addPage->trigger();
    auto* list = qobject_cast<CStripPageDlg*>(w.rightPaneWidget());
    ASSERT_NE(list, nullptr);
    // Mixes Latin letters with a Chinese character, so both kinds of glyph pass through conversion
    // and sending.
    addText(*list, QStringLiteral("Glint板"));
    ASSERT_GT(list->pageList()->rowCount(), 0);
    list->pageList()->selectRow(0);
    list->showSelectedPage();
    // Gives pending layout and paint events time to run before the window is grabbed.
    QTest::qWait(50);
    const QImage composed = w.grab().toImage();

    // "发  送" on the screen's panel.
    w.selectScreen(0);
    QTest::mouseClick(w.sendPanel()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(w.screenMark(0), ScreenMark::Success);
    ASSERT_FALSE(w.virtualCards()->state(0).pages.empty());
    QTest::qWait(50);
    const QImage display = w.virtualDisplay()->grab().toImage();
    // The pictures are written only if this variable names a directory; an ordinary run leaves no
    // files behind.
    if (const QByteArray out = qgetenv("GLINT_SCREENSHOT_DIR"); !out.isEmpty()) {
        composed.save(QString::fromLocal8Bit(out) + QStringLiteral("/composed.png"));
        display.save(QString::fromLocal8Bit(out) + QStringLiteral("/virtual_display.png"));
        w.grab().toImage().save(QString::fromLocal8Bit(out) + QStringLiteral("/sent.png"));
    }
    // The virtual display draws lit dots (bright) besides the dark ones.
    int lit = 0;
    for (int y = 0; y < display.height(); ++y)
        for (int x = 0; x < display.width(); ++x) {
            // A pixel counts as lit when red or green is above 200: (255, 0, 0) does, (60, 0, 0)
            // does not. Dark dots and the background thus stay out of the count.
            const QColor c(display.pixel(x, y));
            lit += c.red() > 200 || c.green() > 200;
        }
    EXPECT_GT(lit, 50);
    // The page list on show in the composed window lists the page.
    const QPoint row = list->pageList()->mapTo(&w, QPoint(5, 5));
    EXPECT_TRUE(QRect(QPoint(0, 0), composed.size()).contains(row));
}

// Builds one good project, derives damaged ones from its bytes and opens each over the good one.
// What is left in the tree then shows how far the loading got before it stopped.
TEST_F(ProgramWindowTest, OpeningABadProjectSaysWhatIsWrong)
{
    writeScreens({0, 0});
    const QString good = path("good.kvl");
    QByteArray bytes;
    {
        CLedMainDlg w(shellOnly());
        answerPaths(w);
        addText(*addPageSet(w, 0), QStringLiteral("ONE"));
        addText(*addPageSet(w, 1), QStringLiteral("TWO"));
        paths_ = {good};
        w.action(cmd::FileSaveAs)->trigger();
        settleProject(w);
        bytes = readFile(good);
        // Makes sure that there is enough content for the changes below, which alter byte 4 and
        // cut 7 bytes from the end.
        ASSERT_GT(bytes.size(), 40);
    }
    // Returns the path so that it can be used right inside the table of cases. The file is closed
    // when the lambda ends, so its content is on disk before a window opens it.
    auto write = [&](const char* name, const QByteArray& content) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    };
    QByteArray otherModel = bytes;
    // Byte 4 is the first one after the four-byte screen count.
    otherModel[4] = 1; // screen 1 saved as a KV1200-2
    struct Case {
        const char* name;
        QString file;
        const char* messageStart;
        std::vector<int> children;
        bool pathKept;
    };
    // The cut file loses its last 7 bytes, which belong to screen 2, so screen 1 is still loaded:
    // {1, 0}. A different model empties both screens but keeps the new path. A missing file leaves
    // the open project as it was, with its children and its old path.
    const Case cases[] = {
        {"ends inside screen 2", write("cut.kvl", bytes.left(bytes.size() - 7)), "项目文件已损坏（第2号显示屏部分）", {1, 0}, false},
        {"model differs", write("model.kvl", otherModel), "1号显示屏的节目和控制卡的型号不一致,请重新编辑!", {0, 0}, true},
        {"missing", path("nowhere.kvl"), "无法打开项目文件", {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLedMainDlg w(shellOnly());
        answerPaths(w);
        paths_ = {good};
        w.action(cmd::FileOpen)->trigger();
        settleProject(w);
        // Starting with one page set on each screen makes an untouched tree distinguishable from
        // an emptied one.
        ASSERT_EQ(childCounts(w), (std::vector<int>{1, 1}));
        messages_.clear();
        answers_ = {MessageAnswer::No};
        paths_ = {c.file};
        w.action(cmd::FileOpen)->trigger();
        settleProject(w);
        // Questions are recorded too, so a single message also means that the window did not ask
        // about saving first.
        ASSERT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages_[0].startsWith(QString::fromUtf8(c.messageStart))) << messages_[0].toStdString();
        EXPECT_EQ(childCounts(w), c.children);
        EXPECT_EQ(w.project().path() == c.file, c.pathKept);
    }
}

// The counterpart for a model 0 screen: here the same two commands start external programs, and no
// dialog goes through the runner. A refused password must start nothing.
TEST_F(ProgramWindowTest, ConfiguratorsStartFromTheProgramDirectoryAfterThePassword)
{
    writeScreens({0});
    // Stand-ins for the two configurators beside the program.
    const QString bin = path("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char* name : {"glintboard-address", "glintboard-outdoor"}) {
        QFile f(bin + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    setSiblingProgramDirectoryOverride(bin);
    struct Case {
        int command;
        bool password;
        const char* started; // empty: nothing
    };
    const Case cases[] = {
        {cmd::HardwareAddress, true, "glintboard-address"},
        {cmd::OutdoorConfig, true, "glintboard-outdoor"},
        {cmd::HardwareAddress, false, ""},
        {cmd::OutdoorConfig, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A window with a link is used because the outdoor command has to release the port before
        // it starts its program.
        CLedMainDlg w(virtualCards());
        w.selectScreen(0);
        std::vector<int> modes;
        w.setPasswordPrompt([&](QWidget*, int mode) -> std::optional<int> {
            modes.push_back(mode);
            return c.password ? std::optional<int>(0) : std::nullopt;
        });
        QStringList started;
        w.setProgramStarter([&](const QString& p, const QStringList& args) {
            EXPECT_TRUE(args.isEmpty());
            started << p;
            return true;
        });
        int dialogs = 0;
        // The comma expression counts the dialog and then returns the rejected result.
        w.setDialogRunner([&](QDialog&) { return ++dialogs, int(QDialog::Rejected); });
        ASSERT_TRUE(w.action(c.command)->isEnabled());
        w.runCommand(c.command);
        EXPECT_EQ(modes, std::vector<int>{CPasswordDlg::ModeTools});
        EXPECT_EQ(dialogs, 0);
        // The outdoor configurator starts once the link worker has let go of the port.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }, 10000));
        if (*c.started) {
            // Compares the full path in a list of one, which checks the directory and also that
            // the program was started only once.
            EXPECT_EQ(started, QStringList{bin + QLatin1Char('/') + QString::fromLatin1(c.started)});
        } else {
            EXPECT_TRUE(started.isEmpty());
        }
    }
    // TearDown does not touch this override, so the test clears it itself; otherwise later tests
    // would look for the configurators in a directory that has been removed.
    setSiblingProgramDirectoryOverride(QString());
}

// Closing the settings without a change still has to bring up the preview for the selected screen,
// and the status strip depends on the kind of screen.
TEST_F(ProgramWindowTest, ScreenSettingsShowThePreviewOfAGraphicTextScreen)
{
    writeScreens({0, 2});
    CLedMainDlg w(shellOnly());
    w.show();
    w.selectScreen(1);
    // Hidden beforehand, so that finding the preview visible afterwards can be put down to the
    // settings command.
    w.previewWindow()->hide();
    w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return 0; });
    w.setDialogRunner([](QDialog& d) {
        if (auto* dlg = qobject_cast<CScreenSettingsDlg*>(&d))
            dlg->onReturn();
        return d.result();
    });
    w.runCommand(cmd::ScreenSettings);
    EXPECT_TRUE(w.previewWindow()->isVisible());
    EXPECT_EQ(w.previewWindow()->screenSize(), QSize(128, 64));
    EXPECT_FALSE(w.statusStrip()->isVisible()) << "the strip indicator means nothing here";
    // A strip screen brings the status strip back.
    w.selectScreen(0);
    EXPECT_TRUE(w.statusStrip()->isVisible());
    // The preview follows the selection back to screen 0 and takes on its 64x16 again.
    EXPECT_EQ(w.previewWindow()->screenSize(), QSize(64, 16));
}
