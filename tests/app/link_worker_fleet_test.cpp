// The window's work of many screens through the link worker: every line at once, each
// screen's mark as it finishes, one closing status that names the screens not done, and
// nothing else starts while it runs.
#include "app/AppSession.h"
#include "app/CommandIds.h"
#include "app/LinkWorker.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace glint;

namespace {

// Builds a page with one word for each character, 1 in the high byte and the character code in the
// low one: "HI" gives 0x0148 and 0x0149 with a count of 2. The cast to uint8_t keeps a negative
// char from spreading its sign into the high byte.
StripPage fontPage(const char* text)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    const int n = int(strlen(text));
    p.count = int16_t(n);
    for (int i = 0; i < n; ++i)
        p.setWord(i, uint16_t(1 << 8 | uint8_t(text[i])));
    return p;
}

} // namespace

// Runs a send over two lines at once, one with a silent card, and follows it through the signals,
// the cards and the final outcome. Afterwards a single command proves that the worker can be used
// again.
TEST(LinkWorkerFleet, SendAllMarksEachScreenAndNamesTheOnesNotSent)
{
    // Screens 1 and 3 on COM1, screen 2 on COM2, whose card is silent.
    std::map<int, std::unique_ptr<emu::VirtualCardSet>> lines;
    // The first number of each card is its address, so this line carries addresses 0 and 2.
    // state() is asked by address as well, hence state(2) on a line of two cards.
    lines[1] = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(),
                                                     std::vector<emu::CardSpec>{{0, 0, {}}, {2, 0, {}}});
    emu::CardSpec silent{1, 0, {}};
    lines[2] = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(), std::vector<emu::CardSpec>{silent});
    emu::CardFaults quiet;
    quiet.silent = true;
    lines[2]->setFaults(quiet);
    ScreenTable table;
    // Screens 0 and 2 get COM1 and screen 1 gets COM2, matching the card addresses above.
    for (int com : {1, 2, 1})
        table.addScreen(com, 0, 57600);

    // The factory looks up the line by port number. The lines are declared first, so they outlive
    // the worker that uses them.
    LinkWorker worker([&](int com) { return std::make_unique<BusSerialPort>(com, lines.at(com)->line()); },
                      SteadyClock::instance());
    worker.setScreens(table);
    // One program for each of the three screens, each holding one set with a single page.
    std::vector<std::vector<StripPageSet>> programs(3);
    for (auto& sets : programs) {
        sets.resize(1);
        sets[0].appendPage(fontPage("HI"));
    }
    worker.setPrograms(std::move(programs));

    std::vector<std::pair<int, int>> marks;
    std::vector<int> visited;
    bool finishedBeforeMarks = false;
    bool ended = false;
    // If a mark arrives after jobFinished was seen, the flag becomes true and stays so, whatever
    // follows.
    QObject::connect(&worker, &LinkWorker::screenMarked, [&](int s, int m) {
        finishedBeforeMarks = finishedBeforeMarks || ended;
        marks.push_back({s, m});
    });
    QObject::connect(&worker, &LinkWorker::screenVisited, [&](int s) { visited.push_back(s); });
    QSignalSpy finished(&worker, &LinkWorker::jobFinished);
    QObject::connect(&worker, &LinkWorker::jobFinished, [&] { ended = true; });

    const auto run = AppSession::fleetRunFor(cmd::SendAll, 0, table);
    ASSERT_TRUE(run);
    ASSERT_TRUE(worker.startFleet(*run));
    EXPECT_TRUE(worker.busy());
    // Both ways of starting must be refused while the fleet run is under way.
    EXPECT_FALSE(worker.start([](LinkWorker::Tools&) { return std::vector<CommandResult>{}; }))
        << "one thing at a time";
    EXPECT_FALSE(worker.startFleet(*run));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(worker.busy());

    EXPECT_FALSE(finishedBeforeMarks) << "the tree is marked as each screen ends, not after";
    // A map built from pairs keeps the first value of a repeated key, so this checks the first
    // mark each screen received.
    std::map<int, int> markOf(marks.begin(), marks.end());
    EXPECT_EQ(markOf[0], int(ScreenMark::Success));
    EXPECT_EQ(markOf[1], int(ScreenMark::Error));
    EXPECT_EQ(markOf[2], int(ScreenMark::Success));
    // The lines work in parallel and the order of visits is not fixed. Sorting removes the order
    // but keeps duplicates, so a screen visited twice would still fail.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(lines[1]->state(0).programs, 1);
    EXPECT_EQ(lines[1]->state(2).programs, 1);

    const auto results = finished.at(0).at(0).value<std::vector<CommandResult>>();
    const AppSession::Outcome out = AppSession::outcomeOf(results);
    EXPECT_EQ(out.status, QStringLiteral("状态: 2号显示屏未发送成功"));
    ASSERT_EQ(out.marks.size(), 3u);
    // The marks in the outcome are in screen order here, though the signals may have come in
    // another.
    EXPECT_EQ(out.marks[1].screen, 1);
    EXPECT_EQ(out.marks[1].mark, ScreenMark::Error);
    EXPECT_TRUE(out.messages.empty());

    // The worker's own link is free again for the next command.
    QSignalSpy again(&worker, &LinkWorker::jobFinished);
    // A job is any function that takes the worker's tools and returns results. This one switches
    // screen 0 off, which its card must show below. The new spy counts only this second job.
    ASSERT_TRUE(worker.start([](LinkWorker::Tools& t) { return std::vector<CommandResult>{t.commands.switchScreen(0, false)}; }));
    ASSERT_TRUE(again.wait(30000));
    EXPECT_FALSE(lines[1]->state(0).powerOn);
}
