// KV1200-3 screens sent from the window: the worker sends the copy of the parts taken when
// the command started, and a send never ends on a success for a screen it passed over.
#include "app/AppSession.h"
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "app/LinkWorker.h"
#include "area/LineTextPages.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "screens/SettingsFile.h"
#include "transmit/GraphicTextImage.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Shared by the table entry, the drawn page and the expected payloads, so screen and data agree.
// The line text set in composeParts() must still cut into at least two segments at this width.
constexpr int kWidth = 128;
constexpr int kHeight = 64;

// Fills the three parts of a graphic-text screen of the model as the editors would.
void composeParts(ProgramModel& model, int screen)
{
    // The parts have to exist before the fields below are written through their pointers. A failed
    // ASSERT in a void helper leaves only the helper; the calling test runs on.
    for (ChildKind k : {ChildKind::TimeTemp, ChildKind::Area, ChildKind::LineText})
        ASSERT_TRUE(model.addPart(screen, k).has_value());
    // A reference into the model, so everything set below changes the stored entry itself.
    ProgramEntry& e = *model.node(screen).graphicEntry();
    AreaPage p;
    p.width = kWidth;
    p.height = 32;
    p.effect = 4;
    p.speed = 6;
    p.clearFirst = 1;
    p.dwell = 35;
    p.image = QImage(kWidth, 32, QImage::Format_RGB32);
    p.image.fill(Qt::black);
    // Draws red diagonals two dots wide on the black page: x = 0 and 1 light row 0, x = 63 lights
    // row 31, and x = 64 starts again at row 0. A shifted or swapped row or column therefore
    // changes the bytes compared later.
    for (int x = 0; x < kWidth; ++x)
        p.image.setPixel(x, (x / 2) % 32, qRgb(255, 0, 0));
    e.area->appendPage(p);
    e.lineText->text = QStringLiteral("窗口发送的单行文本 WINDOW LINE TEXT");
    e.lineText->speed = 8;
    e.lineText->dwell = 20;
    e.lineText->colorIndex = 2;
    e.timeTemp->fixedText = QStringLiteral("AB");
    e.timeTemp->second = 0;
    // Thirteen characters at 8 dots each give the 104 dots, so the line fits the screen width.
    e.timeTemp->year = e.timeTemp->weekday = 0; // "ABMM-DD hh:mm": 104 of the 128 dots
    // The fields were written directly through the entry, past any setter of the model, so the
    // change is reported by hand.
    model.markModified();
}

// What the card must hold after the parts were sent.
void expectPartsOnCard(const emu::CardState& st, const ProgramEntry& e)
{
    // All three parts were added by composeParts(), and 7 is binary 111.
    EXPECT_EQ(st.partMask, 7);
    // The expected bytes come from the program's own builders. This proves that the card received
    // what was built, not that the format itself is right.
    EXPECT_EQ(st.programData, buildAreaImage(e.area->pages, kWidth, e.partMask.value).bytes);
    EXPECT_EQ(st.timeTempData, buildTimeTempPayload(*e.timeTemp, kWidth).bytes);
    const std::vector<QImage> segments = cutLineTextPages(*e.lineText, kWidth);
    // At least two segments are demanded so that the comparison below covers text longer than one
    // screen width.
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(st.lineTextData, buildLineTextPayload(*e.lineText, segments, kWidth));
}

// Gives each test its own directory for program and user settings, collects message texts instead
// of showing them, and prepares a table whose screen 0 is the graphic-text screen and screen 1 a
// default one.
class GraphicTextSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The overrides and the sink are global to the process, so whatever is set here is undone
        // in TearDown().
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // The sink captures this fixture and has to be removed before the fixture is destroyed.
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::Ok;
        });
        // A KV1200-3 screen and a strip screen.
        table_.addScreen();
        table_.addScreen();
        table_.at(0).model = 2;
        table_.at(0).width = kWidth;
        table_.at(0).height = kHeight;
        table_.at(0).colorMode = 1;
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    // Describes a card that matches a table entry in address, model and geometry, so that the
    // virtual card and the worker's screen table agree.
    static emu::CardSpec cardOf(const ScreenConfig& c)
    {
        emu::CardSpec s;
        s.address = c.address;
        s.model = c.model;
        s.options.width = c.width;
        s.options.height = c.height;
        s.options.colorMode = c.colorMode;
        return s;
    }

    QTemporaryDir dir_;
    QStringList messages_;
    ScreenTable table_;
};

} // namespace

// Takes the snapshot, starts the send, then edits the same parts at once. The card must end up
// with the content from before the edits, and the other card must stay untouched.
TEST_F(GraphicTextSendTest, WorkerSendsTheCopyTakenWhenTheCommandStarted)
{
    ProgramModel model;
    model.syncWithTable(table_);
    composeParts(model, 0);
    // Copying the entry copies only its shared pointers to the parts. The line text and the area
    // are therefore copied by value too, as the edits below would otherwise change the expectation
    // along with the model. The time part is not edited and can stay shared.
    const ProgramEntry sent = *model.node(0).graphicEntry();
    const LineTextPart sentLine = *sent.lineText;
    const AreaContent sentArea = *sent.area;

    // Declared before the worker, so it is destroyed after it: the worker's ports use this
    // object's line.
    emu::VirtualCardSet cards(SteadyClock::instance(), {cardOf(table_.at(0)), cardOf(table_.at(1))});
    LinkWorker worker([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); }, SteadyClock::instance());
    worker.setScreens(table_);
    // The snapshot must be handed over before start(); the next test shows what happens without
    // it.
    worker.setGraphicText(AppSession::graphicTextSnapshot(model));
    // The spy has to be connected before the job starts, or an early finish could be missed.
    QSignalSpy finished(&worker, &LinkWorker::jobFinished);
    ASSERT_TRUE(worker.start(AppSession::jobFor(cmd::SendCurrent, 0)));
    // The editors go on while the card is busy: the send is not changed by that.
    model.node(0).graphicEntry()->lineText->text = QStringLiteral("CHANGED");
    // Empties the very area object the model holds. A snapshot that only shared the pointer would
    // lose its pages here.
    model.node(0).graphicEntry()->area->pages.clear();
    ASSERT_TRUE(finished.wait(20000));

    // First emission of the signal, first argument: the list of command results.
    const auto results = finished.at(0).at(0).value<std::vector<CommandResult>>();
    const AppSession::Outcome out = AppSession::outcomeOf(results);
    EXPECT_EQ(out.status, QStringLiteral("状态: 发送完成"));
    ASSERT_EQ(out.marks.size(), 1u);
    EXPECT_EQ(out.marks[0].screen, 0);
    EXPECT_EQ(out.marks[0].mark, ScreenMark::Success);
    EXPECT_TRUE(out.messages.empty());
    // Puts the value copies back into the entry, replacing the pointers whose targets were edited.
    ProgramEntry expected = sent;
    expected.lineText = std::make_shared<LineTextPart>(sentLine);
    expected.area = std::make_shared<AreaContent>(sentArea);
    expectPartsOnCard(cards.state(0), expected);
    EXPECT_EQ(cards.state(0).trailers, 2);
    // The command was for screen 0 alone, so the second card must not even have been selected.
    EXPECT_EQ(cards.state(1).selections, 0);
}

// Here setGraphicText() is left out on purpose. The run over all screens must skip screen 0 before
// touching its card, still send screen 1, and report the skipped one instead of a plain success.
TEST_F(GraphicTextSendTest, WorkerWithoutACopyPassesTheScreenOverAndSaysSo)
{
    emu::VirtualCardSet cards(SteadyClock::instance(), {cardOf(table_.at(0)), cardOf(table_.at(1))});
    LinkWorker worker([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); }, SteadyClock::instance());
    worker.setScreens(table_);
    QSignalSpy finished(&worker, &LinkWorker::jobFinished);
    const auto all = AppSession::fleetRunFor(cmd::SendAll, 0, table_);
    // The run is optional and is dereferenced below, so it has to be present.
    ASSERT_TRUE(all);
    ASSERT_TRUE(worker.startFleet(*all));
    ASSERT_TRUE(finished.wait(20000));
    const auto results = finished.at(0).at(0).value<std::vector<CommandResult>>();
    const AppSession::Outcome out = AppSession::outcomeOf(results);
    // Screen 2 (a strip screen without pages) is sent; screen 1 is named.
    EXPECT_EQ(out.status, QStringLiteral("状态: 1号显示屏未发送成功"));
    // The index counts from 0 and the status text from 1: card 0 is the screen the status calls
    // number 1.
    EXPECT_EQ(cards.state(0).selections, 0) << "a screen without its parts is never cleared";
    EXPECT_EQ(cards.state(1).trailers, 2);
}

// Models 0 to 3 can be sent; 7 stands for a model outside that range.
TEST_F(GraphicTextSendTest, SendCommandsFollowTheSessionsRule)
{
    for (int model = 0; model <= 3; ++model) {
        ScreenConfig c;
        c.model = model;
        EXPECT_TRUE(AppSession::canSend(c)) << model;
    }
    ScreenConfig unknown;
    unknown.model = 7;
    EXPECT_FALSE(AppSession::canSend(unknown));
}

// The window itself. Until the window takes the send rule and the parts' copy from the
// session, its KV1200-3 screen must at least never end a send on a success it did not earn.
TEST_F(GraphicTextSendTest, WindowSendOfAGraphicTextScreenReachesTheVirtualCard)
{
    // The window gets no settings path in its options, so the table must lie at the default path
    // before the window is constructed.
    ASSERT_TRUE(SettingsFile::save(table_, SettingsFile::defaultPath()).ok);
    CLedMainDlg::Options o;
    o.virtualLine = true;
    o.showVirtualDisplay = false;
    CLedMainDlg w(o);
    ASSERT_NE(w.virtualCards(), nullptr);
    w.show();
    // Composed after construction, because the parts go into the window's own model.
    composeParts(w.programModel(), 0);
    w.selectScreen(0);
    // Runs the event loop until the window is idle and gives false after 60 seconds, so a hung
    // send fails the test instead of blocking it.
    auto waitIdle = [&] { return QTest::qWaitFor([&] { return !w.isBusy(); }, 60000); };

    // Send all: the graphic-text screen is sent whole.
    w.runCommand(cmd::SendAll);
    ASSERT_TRUE(waitIdle());
    // Taken as a copy, so the checks below look at one fixed moment.
    const emu::CardState afterAll = w.virtualCards()->state(0);
    ASSERT_GE(afterAll.partMask, 0);
    expectPartsOnCard(afterAll, *w.programModel().node(0).graphicEntry());
    EXPECT_EQ(afterAll.trailers, 2);
    EXPECT_EQ(w.screenMark(0), ScreenMark::Success);
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("状态: 发送完成"));

    w.selectScreen(0);
    ASSERT_TRUE(w.action(cmd::SendCurrent)->isEnabled());
    // The counter runs on over several sends: it stands at 2 after the first one, so the second
    // send is judged by the difference, 2 to 4.
    const int before = w.virtualCards()->state(0).trailers;
    w.runCommand(cmd::SendCurrent);
    ASSERT_TRUE(waitIdle());
    const emu::CardState st = w.virtualCards()->state(0);
    EXPECT_EQ(st.trailers, before + 2);
    expectPartsOnCard(st, *w.programModel().node(0).graphicEntry());
    EXPECT_EQ(w.screenMark(0), ScreenMark::Success);
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("状态: 发送完成"));
    // Neither send may have raised a message; if one did, its text is printed with the failure.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}
