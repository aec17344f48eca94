// The session's jobs and what their results mean, without a window.
#include "app/AppSession.h"
#include "transmit/ScreenLink.h"
#include "app/CommandIds.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "fleet/FleetRunner.h"

#include <gtest/gtest.h>

using namespace glint;

// Takes jobs straight from AppSession::jobFor() and calls them on this thread with tools built by
// hand, so neither the worker nor a window is involved.
TEST(AppSession, JobsRunOnALinkWithoutAWindow)
{
    VirtualClock clock;
    emu::VirtualCardSet cards(clock, {{0, 0, {}}, {1, 1, {}}});
    ControllerLink link([&](int n) { return std::make_unique<BusSerialPort>(n, cards.line()); }, clock);
    AppSession session;
    session.screens().addScreen(1, 0, 9600);
    session.screens().addScreen(1, 0, 9600);
    session.screens().at(1).model = 1;
    // The fixed time makes the clock written to the card predictable, so it can be compared
    // exactly below.
    ControllerCommands commands(link, [] { return QDateTime(QDate(2011, 5, 6), QTime(7, 8, 9)); });
    // No job in this test sends pages, so the page source returns an empty list.
    ProgramSender sender(link, [](int) { return std::vector<const StripPageSet*>{}; });
    sender.setScreens(session.screens());
    LinkWorker::Tools tools{link, commands, sender, {}};

    struct Case {
        int command;
        int screen;
        size_t results;
    };
    for (const Case c : {Case{cmd::SetClock, 1, 1}, Case{cmd::OnCurrent, 0, 1}, Case{cmd::OffCurrent, 1, 1}}) {
        SCOPED_TRACE(c.command);
        const LinkWorker::Job job = AppSession::jobFor(c.command, c.screen);
        // A command that is no card job yields an empty job, and calling that would throw, so the
        // loop stops here.
        ASSERT_TRUE(bool(job));
        const auto results = job(tools);
        ASSERT_EQ(results.size(), c.results);
        for (const CommandResult& r : results)
            EXPECT_TRUE(r.ok) << r.status.toStdString();
    }
    // Looks at the emulated card itself, since a job could report ok without having changed
    // anything. Card 1 received both the clock and the switch-off.
    EXPECT_TRUE(cards.state(1).clockSet);
    EXPECT_EQ(cards.state(1).clock, QDateTime(QDate(2011, 5, 6), QTime(7, 8, 9)));
    EXPECT_FALSE(cards.state(1).powerOn);
    EXPECT_FALSE(bool(AppSession::jobFor(cmd::ScreenSettings, 0))) << "a dialog, not a card job";
    EXPECT_FALSE(bool(AppSession::jobFor(cmd::OffAll, 0))) << "the work of many screens goes to the fleet";
}

// Checks the plan made for three commands, then carries out only the switch-off, on three emulated
// cards sharing a line.
TEST(AppSession, TheAllFormsRunOnEveryLine)
{
    VirtualClock clock;
    emu::VirtualCardSet cards(clock, {{0, 0, {}}, {1, 1, {}}, {2, 0, {}}});
    ScreenTable table;
    for (int i = 0; i < 3; ++i)
        table.addScreen(1, 0, 9600);
    // Sets screen 1 apart for the group case below: started from screen 2, the group send takes
    // screens 0 and 2 and leaves 1 out.
    table.at(1).model = 1;
    FleetRunner runner([&](int n) { return std::make_unique<BusSerialPort>(n, cards.line()); }, clock, {});
    runner.setScreens(table);

    struct Case {
        int command;
        int current;
        std::vector<int> screens;
        LinkWorker::FleetRun::Visit visit;
    };
    using Visit = LinkWorker::FleetRun::Visit;
    // The current screen does not narrow the two all-screen commands: SendAll with screen 1
    // current still takes 0, 1 and 2. It is also the only case here that expects a visit on start.
    for (const Case& c : {Case{cmd::OffAll, 0, {0, 1, 2}, Visit::None}, Case{cmd::SendAll, 1, {0, 1, 2}, Visit::OnStart},
                          Case{cmd::GroupSend, 2, {0, 2}, Visit::None}}) {
        SCOPED_TRACE(c.command);
        const auto run = AppSession::fleetRunFor(c.command, c.current, table);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->screens, c.screens);
        EXPECT_EQ(run->visit, c.visit);
        EXPECT_EQ(run->send, c.command != cmd::OffAll);
    }
    FleetJob job;
    // Only the screens and the work are carried over from the plan into the job the runner takes.
    const auto off = AppSession::fleetRunFor(cmd::OffAll, 0, table);
    job.screens = off->screens;
    job.work = off->work;
    const FleetSummary s = runner.run(std::move(job));
    EXPECT_TRUE(s.allOk());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(cards.state(i).powerOn) << i;
    EXPECT_FALSE(AppSession::fleetRunFor(cmd::SendCurrent, 0, table)) << "one screen's work stays on the worker's link";
}

// Feeds three hand-made results through outcomeOf() to pin down how they merge: marks and messages
// are collected, while the status text comes from the last result alone.
TEST(AppSession, OutcomeOfResults)
{
    CommandResult sent;
    sent.screen = 0;
    sent.ok = true;
    sent.mark = ScreenMark::Success;
    sent.status = QStringLiteral("状态: 发送完成");
    // Its ok is left at the default, which the check on messages[0] expects to be false.
    CommandResult failed;
    failed.screen = 2;
    failed.mark = ScreenMark::Error;
    failed.message = QStringLiteral("KV1300版本号:X");
    failed.status = QStringLiteral("状态: 3号显示屏发送数据错误!");
    CommandResult quiet; // no screen, no text: changes nothing
    const auto out = AppSession::outcomeOf({sent, failed, quiet});
    // Two marks from three results, in the order given; the quiet one adds none.
    ASSERT_EQ(out.marks.size(), 2u);
    EXPECT_EQ(out.marks[0].screen, 0);
    EXPECT_EQ(out.marks[0].mark, ScreenMark::Success);
    EXPECT_EQ(out.marks[1].screen, 2);
    EXPECT_EQ(out.marks[1].mark, ScreenMark::Error);
    // Only the failed result carries a message text. The successful one has a status but no
    // message, so it adds nothing here.
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_FALSE(out.messages[0].ok);
    // The quiet result comes last and its status is empty, so the failure's text before it does
    // not show.
    EXPECT_TRUE(out.status.isEmpty()) << "the last result sets the status text";
    // Same rule with the order turned: the success is last, so its text wins over the failure's.
    EXPECT_EQ(AppSession::outcomeOf({failed, sent}).status, QStringLiteral("状态: 发送完成"));
}
