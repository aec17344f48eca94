// The runner drives every line on a worker of its own: screens of different lines at the
// same time, screens of one line in the job's order with the gap, one job after another on
// a line, and every screen's result with its code.
#include "emulator/VirtualCardSet.h"
#include "fleet/FleetJobs.h"
#include "fleet/FleetResults.h"
#include "link/FakeCard.h"
#include "link/SerialPort.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace glint;

namespace {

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

// Screens with the COM port of each; a line of virtual cards behind every COM port.
class Fleet {
public:
    Fleet(std::vector<int> comOfScreen, std::vector<int> models = {})
    {
        std::map<int, std::vector<emu::CardSpec>> perPort;
        for (size_t i = 0; i < comOfScreen.size(); ++i) {
            table.addScreen(comOfScreen[i], 0, 57600);
            table.at(int(i)).model = models.empty() ? 0 : models[i];
            emu::CardSpec spec;
            spec.address = int(i);
            spec.model = table.at(int(i)).model;
            perPort[comOfScreen[i]].push_back(spec);
            sets[int(i)].resize(1);
            sets[int(i)][0].appendPage(fontPage("HELLO"));
        }
        for (auto& [com, specs] : perPort)
            lines[com] = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(), specs);
        runner = std::make_unique<FleetRunner>(
            [this](int com) -> std::unique_ptr<SerialPort> {
                const auto it = lines.find(com);
                if (it == lines.end())
                    return nullptr;
                return std::make_unique<BusSerialPort>(com, it->second->line());
            },
            SteadyClock::instance(), FleetRunner::LineKey{});
        runner->setScreens(table);
    }

    FleetJob sendJob(std::vector<int> screens)
    {
        FleetJob job;
        job.screens = std::move(screens);
        job.work = sendEachWork();
        job.programs = [this](int s) {
            std::vector<const StripPageSet*> v;
            for (const StripPageSet& set : sets[s])
                v.push_back(&set);
            return v;
        };
        return job;
    }

    emu::CardState state(int screen) { return lines.at(table.at(screen).comPort)->state(screen); }

    ScreenTable table;
    std::map<int, std::vector<StripPageSet>> sets;
    std::map<int, std::unique_ptr<emu::VirtualCardSet>> lines;
    std::unique_ptr<FleetRunner> runner;
};

const ScreenResult& resultOf(const FleetSummary& s, int screen)
{
    for (const ScreenResult& r : s.results)
        if (r.screen == screen)
            return r;
    static ScreenResult none;
    ADD_FAILURE() << "no result for screen " << screen;
    return none;
}

} // namespace

TEST(FleetRunner, LinesRunAtOnceAndScreensOfALineInOrderWithTheGap)
{
    // Screens 1 and 3 on COM1, 2 and 4 on COM2.
    Fleet f({1, 2, 1, 2});
    FleetJob job = f.sendJob({0, 1, 2, 3});

    // The first screen of each line waits for the other line's first screen: run one line
    // after the other and this never happens (the wait gives up and says so).
    std::mutex m;
    std::condition_variable cv;
    int firstsStarted = 0;
    bool overlapped = true;
    std::map<int, std::thread::id> threadOf;
    std::vector<int> order;
    job.callbacks.started = [&](int s) {
        std::unique_lock lock(m);
        threadOf[s] = std::this_thread::get_id();
        order.push_back(s);
        if (s == 0 || s == 1) {
            ++firstsStarted;
            cv.notify_all();
            if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return firstsStarted == 2; }))
                overlapped = false;
        }
    };
    const FleetSummary sum = f.runner->run(std::move(job));

    EXPECT_TRUE(overlapped) << "the second line waited for the first";
    ASSERT_EQ(sum.results.size(), 4u);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sum.results[size_t(s)].screen, s) << "results come in the job's order";
        EXPECT_TRUE(sum.results[size_t(s)].result.ok) << sum.results[size_t(s)].result.status.toStdString();
        EXPECT_EQ(f.state(s).pages.size(), 1u);
        EXPECT_GT(sum.results[size_t(s)].bytes, 0);
    }
    EXPECT_TRUE(sum.allOk());
    // One worker per line.
    EXPECT_EQ(threadOf[0], threadOf[2]);
    EXPECT_EQ(threadOf[1], threadOf[3]);
    EXPECT_NE(threadOf[0], threadOf[1]);
    EXPECT_EQ(resultOf(sum, 0).line, QStringLiteral("COM1"));
    EXPECT_EQ(resultOf(sum, 3).line, QStringLiteral("COM2"));
    // On each line the table's order, and the bus gets its second between two screens.
    for (auto [a, b] : {std::pair{0, 2}, std::pair{1, 3}}) {
        const auto ia = std::find(order.begin(), order.end(), a);
        const auto ib = std::find(order.begin(), order.end(), b);
        EXPECT_LT(ia, ib);
        const ScreenResult& ra = resultOf(sum, a);
        const ScreenResult& rb = resultOf(sum, b);
        EXPECT_GE(rb.startedMs, ra.startedMs + ra.elapsedMs + ProgramSender::kSendAllGapMs);
    }
    EXPECT_TRUE(f.runner->idle());
}

TEST(FleetRunner, JobsOfOneLineRunOneAfterTheOtherAndCancelLeavesTheRest)
{
    Fleet f({1, 1, 1});
    std::mutex m;
    std::vector<std::pair<int, int>> events; // (job, screen) as screens begin
    std::condition_variable cv;
    int finished = 0;
    FleetSummary first;
    FleetSummary second;

    FleetJob a;
    a.screens = {0, 1, 2};
    a.work = eachScreen(commandWork(CardCommand::Off), commandGapMs(CardCommand::Off));
    int jobA = 0;
    a.callbacks.started = [&](int s) {
        std::lock_guard lock(m);
        events.push_back({1, s});
    };
    a.callbacks.screenDone = [&](const ScreenResult& r) {
        if (r.screen == 0)
            f.runner->cancel(jobA);
    };
    a.callbacks.finished = [&](const FleetSummary& s) {
        std::lock_guard lock(m);
        first = s;
        ++finished;
        cv.notify_all();
    };
    FleetJob b;
    b.screens = {2};
    b.work = eachScreen(commandWork(CardCommand::Off), 0);
    b.callbacks.started = [&](int s) {
        std::lock_guard lock(m);
        events.push_back({2, s});
    };
    b.callbacks.finished = [&](const FleetSummary& s) {
        std::lock_guard lock(m);
        second = s;
        ++finished;
        cv.notify_all();
    };
    {
        // Both are queued before either can end: the line takes b only after a.
        std::lock_guard lock(m);
        jobA = f.runner->submit(std::move(a));
        f.runner->submit(std::move(b));
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 2; }));

    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 2}}));
    ASSERT_EQ(first.results.size(), 3u);
    EXPECT_TRUE(first.cancelled);
    EXPECT_TRUE(first.results[0].result.ok);
    for (int s : {1, 2}) {
        EXPECT_FALSE(first.results[size_t(s)].result.ok);
        EXPECT_EQ(first.results[size_t(s)].code, QStringLiteral("cancelled"));
    }
    EXPECT_EQ(first.notDone(), (std::vector<int>{1, 2}));
    EXPECT_EQ(notDoneText(first, false), QStringLiteral("状态: 2号显示屏、3号显示屏未完成"));
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_TRUE(second.results[0].result.ok);
    EXPECT_FALSE(f.state(0).powerOn);
    EXPECT_TRUE(f.state(1).powerOn) << "a cancelled screen is left alone";
    EXPECT_FALSE(f.state(2).powerOn);
}

TEST(FleetRunner, EveryScreenEndsWithItsCode)
{
    // Screen 1 answers; screen 2 has no card behind COM2; screen 3 is a KV1300-I screen
    // with nothing to send; screen 4's entry holds a width the rules refuse; screen 10 is
    // not in the table.
    Fleet f({1, 2, 3, 1}, {0, 0, 3, 0});
    f.lines.erase(2);
    f.sets[2].clear();
    f.table.at(3).width = 100000;
    f.runner->setScreens(f.table);
    const FleetSummary sum = f.runner->run(f.sendJob({0, 1, 2, 3, 9}));
    ASSERT_EQ(sum.results.size(), 5u);
    EXPECT_EQ(sum.results[0].code, QString());
    EXPECT_EQ(sum.results[1].code, QStringLiteral("no-port"));
    EXPECT_EQ(sum.results[2].code, QStringLiteral("no-content"));
    EXPECT_EQ(sum.results[3].code, QStringLiteral("invalid-settings"));
    EXPECT_TRUE(f.state(3).pages.empty());
    EXPECT_EQ(sum.results[4].code, QStringLiteral("no-screen"));
    EXPECT_EQ(sum.notDone(), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(notDoneText(sum, true), QStringLiteral("状态: 2号显示屏、3号显示屏、4号显示屏、10号显示屏未发送成功"));

    const QJsonObject done = resultJson(sum.results[0]);
    EXPECT_EQ(done.value(QStringLiteral("screen")).toInt(), 1);
    EXPECT_TRUE(done.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(done.value(QStringLiteral("code")).toString(), QString());
    EXPECT_EQ(done.value(QStringLiteral("message")).toString(), QStringLiteral("状态: 发送完成"));
    EXPECT_EQ(done.value(QStringLiteral("bytes")).toInt(), int(sum.results[0].bytes));
    EXPECT_GT(done.value(QStringLiteral("bytes")).toInt(), 0);
    EXPECT_EQ(done.value(QStringLiteral("line")).toString(), QStringLiteral("COM1"));
    EXPECT_DOUBLE_EQ(done.value(QStringLiteral("seconds")).toDouble(), sum.results[0].elapsedMs / 1000.0);

    const QJsonObject empty = resultJson(sum.results[2]);
    EXPECT_FALSE(empty.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(empty.value(QStringLiteral("message")).toString(), QStringLiteral("状态：当前显示屏没有节目内容！"));
    EXPECT_EQ(resultJson(sum.results[4]).value(QStringLiteral("message")).toString(), QStringLiteral("状态: 没有10号显示屏"));
}

TEST(FleetRunner, GroupSendReachesTheModelsScreensOnEveryLine)
{
    // Screens 1, 2, 4 are KV1200-1 screens on two lines; screen 3 is a KV1200-2.
    Fleet f({1, 2, 1, 2}, {0, 0, 1, 0});
    const std::vector<int> targets = groupScreens(f.table, 0);
    EXPECT_EQ(targets, (std::vector<int>{0, 1, 3}));
    FleetJob job = f.sendJob(targets);
    job.work = groupSendWork(0);
    f.sets[1][0] = StripPageSet();
    f.sets[3].clear(); // the program is screen 1's: the others' own do not matter
    const FleetSummary sum = f.runner->run(std::move(job));
    EXPECT_TRUE(sum.allOk()) << notDoneText(sum, true).toStdString();
    for (int s : {0, 1, 3}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(f.state(s).pages.size(), 1u);
        EXPECT_EQ(f.state(s).pages[0].content.left(2).toHex(), QByteArray("4801"));
    }
    EXPECT_TRUE(f.state(2).pages.empty());
}

// Switching every screen: on one line one after the other, the next card woken no sooner
// than 200 ms after the last byte for the one before (every card hears the whole line).
TEST(FleetRunner, SwitchingAllScreensOfALineWaits200msBetweenThem)
{
    VirtualClock clock(1000);
    VirtualLine line(clock);
    auto c0 = std::make_shared<test::FakeCard>(0, 0xC0);
    auto c1 = std::make_shared<test::FakeCard>(1, 0xC0);
    line.attach(c0);
    line.attach(c1);
    ScreenTable table;
    table.addScreen(1, 0, 9600);
    table.addScreen(1, 0, 9600);
    // One line: one worker, so the virtual clock moves on one thread only.
    FleetRunner runner([&](int n) { return std::make_unique<BusSerialPort>(n, line); }, clock, {});
    runner.setScreens(table);
    FleetJob job;
    job.screens = {0, 1};
    job.work = eachScreen(commandWork(CardCommand::On), commandGapMs(CardCommand::On));
    std::vector<int> started;
    job.callbacks.started = [&](int s) { started.push_back(s); };
    const FleetSummary sum = runner.run(std::move(job));
    ASSERT_EQ(sum.results.size(), 2u);
    EXPECT_TRUE(sum.allOk());
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    ASSERT_EQ(c1->wakeUps.size(), 1u);
    const auto& bytes = c0->bytes;
    size_t wake = 0;
    while (wake < bytes.size() && !(bytes[wake].parity == LineParity::Mark && bytes[wake].byte == 1))
        ++wake;
    ASSERT_GT(wake, 0u);
    ASSERT_LT(wake, bytes.size());
    EXPECT_GE(bytes[wake].at - bytes[wake - 1].at, ControllerCommands::kAllScreensPauseMs);
}
