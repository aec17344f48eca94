// The service against virtual cards on ptys: what it sends is what glintctl sends for the
// same change, jobs on one line run in turn and lines at once, and card commands arrive.
#include "service_fixture.h"

#include <QDateTime>

using namespace glint;
using namespace glint::testing;

namespace {

// Runs the service against simulated cards and follows each change from the HTTP request through
// its job to what the card holds. A test writes the table and project, starts the simulators, then
// starts the service with a map from port number to pty. change() and post() return the jobs a
// request queued, idOf() picks an id from them, and waitJob() gives the job's outcome, after which
// the simulator's card is examined. Table, project and simulators have to come before the service,
// which is given the ptys at its start.
class Jobs : public ServiceFixture {
protected:
    // Screen 1 KV1200-1 128 × 16, 2 KV1300-I 64 × 16 bicolour, 3 KV1200-3 64 × 32; the
    // first two on COM1, the third on `thirdPort`.
    void table3(int thirdPort = 1)
    {
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        t.addScreen(1, 0, 9600);
        // Table indices run from 0 while screens count from 1, so at(1) is screen 2. The model is
        // an index as well, the same one the simulators take in the middle of their card
        // descriptions.
        t.at(1).model = 3;
        t.at(1).width = 64;
        t.at(1).colorMode = 1;
        t.at(1).name = QStringLiteral("显示屏IV");
        t.addScreen(thirdPort, 0, 9600);
        t.at(2).model = 2;
        t.at(2).width = 64;
        t.at(2).height = 32;
        t.at(2).name = QStringLiteral("图文屏");
        writeTable(t);
    }

    void newProject(const QString& file)
    {
        ASSERT_EQ(ctl({QStringLiteral("project"), QStringLiteral("new"), file}).exit, 0);
        // Screen 3 gets no page set: its text goes through the area commands and the area path,
        // which name no set.
        for (const char* s : {"1", "2"})
            ASSERT_EQ(ctl({QStringLiteral("strip"), QStringLiteral("add-set"), file, QStringLiteral("--screen"), QString::fromLatin1(s)}).exit, 0);
    }

    // PUT path body → the jobs it queued.
    QJsonArray change(const std::string& path, const QJsonObject& o)
    {
        // The body must hold "send": true. Without it the service saves the change and answers
        // 200, which fails the check for 202 below.
        httplib::Client c = client();
        const auto r = c.Put(path, jsonBody(o), "application/json");
        EXPECT_TRUE(r);
        // ASSERT_* cannot be used in a function that returns a value, so a request that got no
        // answer is recorded by EXPECT_TRUE and ends here with an empty array.
        if (!r)
            return {};
        EXPECT_EQ(r->status, 202) << r->body;
        return body(r).value(QStringLiteral("jobs")).toArray();
    }

    QJsonArray post(const std::string& path, const QJsonObject& o, int status = 202)
    {
        // Unlike change(), the expected status is a parameter, with 202 for the usual case of a
        // queued job.
        httplib::Client c = client();
        const auto r = c.Post(path, jsonBody(o), "application/json");
        EXPECT_TRUE(r);
        if (!r)
            return {};
        EXPECT_EQ(r->status, status) << r->body;
        return body(r).value(QStringLiteral("jobs")).toArray();
    }

    // An index past the end gives an undefined value in Qt, which turns into an empty object and
    // then id 0. A request that queued nothing therefore shows up as job 0 in the checks that
    // follow.
    static qint64 idOf(const QJsonArray& jobs, int i = 0) { return jobs.at(i).toObject().value(QStringLiteral("id")).toInteger(); }
    static QDateTime at(const QJsonObject& job, const char* key)
    {
        // The milliseconds matter: the tests order the starts and ends of jobs by these times, and
        // whole seconds would make close events look equal.
        return QDateTime::fromString(job.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
    }
};

// What a card holds of its program, without what changes with time.
QJsonObject program(const QJsonObject& card)
{
    QJsonObject o;
    // Inserting an undefined value leaves the key out, so two cards that both lack a key still
    // compare equal. Tests that rely on a key being there check it separately.
    for (const char* k : {"pages", "programs", "programBytes", "programError", "partMask", "graphicText"})
        o.insert(QLatin1String(k), card.value(QLatin1String(k)));
    return o;
}

TEST_F(Jobs, WhatTheServiceSendsIsWhatGlintctlSendsForTheSameChange)
{
    table3();
    // A card is described as number, model index and size, and has to match its table entry:
    // "3:2:64x32" is screen 3, model 2, 64 × 32. The second simulator gets the same three cards,
    // so a difference found later comes from what was sent.
    Sim& served = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16"), QStringLiteral("3:2:64x32")});
    Sim& byCtl = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16"), QStringLiteral("3:2:64x32")});
    newProject(project);
    const QString ctlProject = dir.filePath(QStringLiteral("ctl.kvl"));
    // The copy is made before either side changes anything, so the service and glintctl start from
    // the same bytes.
    ASSERT_TRUE(QFile::copy(project, ctlProject));
    ASSERT_TRUE(startService({{1, served.pty}}));

    const QString text1 = QStringLiteral("欢迎光临 Glintboard");
    const QString text2 = QStringLiteral("今日特价\n苹果 5元");
    const QString text3 = QStringLiteral("图文 区");
    QJsonArray jobs;
    const auto queue = [&](const QJsonArray& more) {
        for (const QJsonValue& j : more)
            jobs.append(j);
    };
    // Each request both edits the project and queues a send. They go out in screen order, so
    // jobs[0] belongs to screen 1 and jobs[2] to screen 3; the lastResult check near the end
    // counts on that.
    queue(change("/api/screens/1/sets/1/text", {{QStringLiteral("text"), text1}, {QStringLiteral("mode"), QStringLiteral("graphics")}, {QStringLiteral("send"), true}}));
    queue(change("/api/screens/2/sets/1/text", {{QStringLiteral("text"), text2}, {QStringLiteral("send"), true}}));
    queue(change("/api/screens/3/area/text", {{QStringLiteral("text"), text3}, {QStringLiteral("color"), 2}, {QStringLiteral("effect"), 3}, {QStringLiteral("send"), true}}));
    ASSERT_EQ(jobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject j = waitJob(idOf(jobs, i));
        EXPECT_EQ(j.value(QStringLiteral("state")).toString(), QStringLiteral("done")) << QJsonDocument(j).toJson().toStdString();
        EXPECT_EQ(j.value(QStringLiteral("line")).toString(), served.pty);
    }

    // glintctl uses the same table, where all three screens are on port 1; this map points that
    // port to the second simulator instead of the service's.
    const QMap<int, QString> b{{1, byCtl.pty}};
    auto run = [&](const QStringList& a) {
        const CtlRun r = ctl(a, b);
        EXPECT_EQ(r.exit, 0) << a.join(QLatin1Char(' ')).toStdString() << "\n" << (r.out + r.err).toStdString();
    };
    const QString s = QStringLiteral("--screen");
    run({QStringLiteral("strip"), QStringLiteral("add-text"), ctlProject, s, QStringLiteral("1"), QStringLiteral("--set"), QStringLiteral("1"),
         QStringLiteral("--text"), text1, QStringLiteral("--mode"), QStringLiteral("graphics")});
    // The JSON body carried a real line break. On the command line the same text is written with a
    // backslash and an n, so "今日特价", break, "苹果 5元" becomes one argument without a break in it.
    run({QStringLiteral("strip"), QStringLiteral("add-text"), ctlProject, s, QStringLiteral("2"), QStringLiteral("--set"), QStringLiteral("1"),
         QStringLiteral("--text"), QString(text2).replace(QLatin1Char('\n'), QStringLiteral("\\n"))});
    run({QStringLiteral("area"), QStringLiteral("add-text"), ctlProject, s, QStringLiteral("3"), QStringLiteral("--text"), text3,
         QStringLiteral("--color"), QStringLiteral("2"), QStringLiteral("--effect"), QStringLiteral("3")});
    // add-text changes the project file, and a send of its own is needed to bring each screen's
    // program to its card.
    for (const char* n : {"1", "2", "3"})
        run({QStringLiteral("send"), ctlProject, s, QString::fromLatin1(n)});

    for (int screen = 1; screen <= 3; ++screen) {
        SCOPED_TRACE(screen);
        const QJsonObject mine = program(served.card(screen));
        const QJsonObject theirs = program(byCtl.card(screen));
        EXPECT_EQ(mine, theirs) << QJsonDocument(mine).toJson().toStdString() << "\n---\n" << QJsonDocument(theirs).toJson().toStdString();
        // Two cards that received nothing would compare equal as well, so the program must also
        // have a size.
        EXPECT_GT(mine.value(QStringLiteral("programBytes")).toInt(), 0);
    }
    // Pictures travel as bitmaps: the sums are there to compare.
    const QJsonArray pages1 = served.card(1).value(QStringLiteral("pages")).toArray();
    ASSERT_FALSE(pages1.isEmpty());
    // Equal programs could both lack the checksum. This makes sure the comparison for screen 1,
    // sent in graphics mode, really covered the picture.
    EXPECT_FALSE(pages1.first().toObject().value(QStringLiteral("bitmapSha1")).toString().isEmpty());
    EXPECT_TRUE(served.card(2).value(QStringLiteral("pages")).toArray().first().toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("今日特价")));

    // The project the service saved reads as glintctl's does.
    const CtlRun mineShown = ctl({QStringLiteral("project"), QStringLiteral("show"), project, QStringLiteral("--json")});
    const CtlRun theirsShown = ctl({QStringLiteral("project"), QStringLiteral("show"), ctlProject, QStringLiteral("--json")});
    QJsonObject m = QJsonDocument::fromJson(mineShown.out.toUtf8()).object(), t = QJsonDocument::fromJson(theirsShown.out.toUtf8()).object();
    // If both outputs failed to parse, two empty objects would compare equal below.
    ASSERT_FALSE(m.isEmpty()) << mineShown.err.toStdString();
    // The two projects lie under different paths, and that is the one difference allowed.
    m.remove(QStringLiteral("file"));
    t.remove(QStringLiteral("file"));
    EXPECT_EQ(m, t);

    // Every screen's last result is the send's, and the log says who sent what.
    const QJsonArray screens = body(client().Get("/api/screens")).value(QStringLiteral("screens")).toArray();
    ASSERT_EQ(screens.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject last = screens[i].toObject().value(QStringLiteral("lastResult")).toObject();
        EXPECT_TRUE(last.value(QStringLiteral("ok")).toBool()) << i;
        EXPECT_EQ(last.value(QStringLiteral("job")).toInteger(), idOf(jobs, i));
        EXPECT_EQ(last.value(QStringLiteral("kind")).toString(), QStringLiteral("send"));
        // Each screen was changed once through this service, and each must report revision 2.
        EXPECT_EQ(screens[i].toObject().value(QStringLiteral("revision")).toInt(), 2);
        EXPECT_FALSE(screens[i].toObject().value(QStringLiteral("previews")).toArray().isEmpty());
    }
    stopService();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.contains(QStringLiteral("任务%1 send（local 发起，线路 %2）：done").arg(idOf(jobs, i)).arg(served.pty))) << log.toStdString();
}

TEST_F(Jobs, JobsOnOneLineRunInTurnAndTwoLinesAtOnce)
{
    // Screens 1 and 2 stay on port 1 and screen 3 moves to port 2, which gives one line with two
    // jobs to run in turn and a second line free to run beside it.
    table3(2);
    // Bytes take their time on these lines, so a send lasts long enough to overlap.
    Sim& line1 = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16")}, {QStringLiteral("--line-rate"), QStringLiteral("9600")});
    Sim& line2 = startSim({QStringLiteral("3:2:64x32")}, {QStringLiteral("--line-rate"), QStringLiteral("9600")});
    newProject(project);
    ASSERT_TRUE(startService({{1, line1.pty}, {2, line2.pty}}));
    httplib::Client c = client();
    // These edits carry no "send", so they answer 200 and queue nothing. With all texts saved
    // beforehand, the three sends below can be queued right after one another, which the overlap
    // check depends on.
    const auto put = [&](const std::string& path, const QJsonObject& o) {
        const auto r = c.Put(path, jsonBody(o), "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    };
    put("/api/screens/1/sets/1/text", {{QStringLiteral("text"), QStringLiteral("第一行 ABC")}, {QStringLiteral("mode"), QStringLiteral("graphics")}});
    put("/api/screens/2/sets/1/text", {{QStringLiteral("text"), QStringLiteral("第二屏")}});
    put("/api/screens/3/area/text", {{QStringLiteral("text"), QStringLiteral("第三屏的图文区")}});

    const qint64 a1 = idOf(post("/api/send", {{QStringLiteral("screen"), 1}}));
    const qint64 a2 = idOf(post("/api/send", {{QStringLiteral("screen"), 2}}));
    const qint64 b1 = idOf(post("/api/send", {{QStringLiteral("screen"), 3}}));

    // The first job's progress streams as server-sent events until it has finished.
    std::string stream;
    // Get() comes back once the server ends the stream, so from here on the first job has run its
    // course. The other two were queued before that and go on meanwhile.
    httplib::Client events = client();
    const auto r = events.Get(QStringLiteral("/api/jobs/%1/events").arg(a1).toStdString(),
                              [&](const char* data, size_t n) {
                                  stream.append(data, n);
                                  // Returning false here would make the client break off the
                                  // request.
                                  return true;
                              });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/event-stream");
    std::vector<QJsonObject> seen;
    for (const QString& block : QString::fromStdString(stream).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        if (!block.startsWith(QStringLiteral("event: job\ndata: ")))
            continue;
        // 17 is the length of the prefix just matched: 10 for "event: job", 1 for the line break,
        // 6 for "data: ". What remains is the job as JSON.
        seen.push_back(QJsonDocument::fromJson(block.mid(17).toUtf8()).object());
    }
    // The size is asserted first because back() on an empty vector is undefined.
    ASSERT_GE(seen.size(), 3u) << stream;
    EXPECT_EQ(seen.back().value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QJsonObject& j) {
        // A running state strictly between 0 and 100 shows that progress arrives while the job
        // works. A stream that told of the start and the end alone would fail here.
        const int p = j.value(QStringLiteral("percent")).toInt();
        return j.value(QStringLiteral("state")).toString() == QLatin1String("running") && p > 0 && p < 100;
    })) << stream;

    const QJsonObject j1 = waitJob(a1), j2 = waitJob(a2), k1 = waitJob(b1);
    for (const QJsonObject& j : {j1, j2, k1})
        EXPECT_EQ(j.value(QStringLiteral("state")).toString(), QStringLiteral("done")) << QJsonDocument(j).toJson().toStdString();
    EXPECT_EQ(j1.value(QStringLiteral("line")).toString(), line1.pty);
    EXPECT_EQ(k1.value(QStringLiteral("line")).toString(), line2.pty);
    // One line: the second job starts once the first has ended.
    EXPECT_GE(at(j2, "startedAt"), at(j1, "finishedAt"));
    // Two lines: the other line's job ran while the first did.
    EXPECT_LT(at(k1, "startedAt"), at(j1, "finishedAt"));
    // Two spans overlap when each starts before the other ends, so both comparisons are needed.
    // With job 1 running from 0 to 3 s and the other from 1 to 2 s, 1 < 3 and 0 < 2 hold; had the
    // other run from 4 to 5 s, the first would fail.
    EXPECT_LT(at(j1, "startedAt"), at(k1, "finishedAt"));
    // One program on each card: the events request and the waiting have not caused a second send.
    EXPECT_EQ(line1.card(1).value(QStringLiteral("programs")).toInt(), 1);
    EXPECT_EQ(line1.card(2).value(QStringLiteral("programs")).toInt(), 1);
    EXPECT_GT(line2.card(3).value(QStringLiteral("graphicText")).toObject().value(QStringLiteral("area")).toObject().value(QStringLiteral("pages")).toInt(), 0);

    // The whole project: one job per line, the screens of a line in table order.
    const QJsonArray all = post("/api/send", {{QStringLiteral("all"), true}});
    // Three screens on two ports make two jobs. The size is asserted because both entries are
    // indexed below.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject().value(QStringLiteral("screens")).toArray(), QJsonArray({1, 2}));
    EXPECT_EQ(all[1].toObject().value(QStringLiteral("screens")).toArray(), QJsonArray({3}));
    const QJsonObject whole = waitJob(idOf(all, 0));
    // A job that covers several screens reports one result for each, in the order of its "screens"
    // list.
    const QJsonArray results = whole.value(QStringLiteral("results")).toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toObject().value(QStringLiteral("screen")).toInt(), 1);
    EXPECT_EQ(results[1].toObject().value(QStringLiteral("screen")).toInt(), 2);
    EXPECT_EQ(waitJob(idOf(all, 1)).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
}

TEST_F(Jobs, CardCommandsReachTheCardAndRefusalsSendNothing)
{
    table3();
    Sim& sim = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16"), QStringLiteral("3:2:64x32")});
    newProject(project);
    ASSERT_TRUE(startService({{1, sim.pty}}));
    EXPECT_EQ(waitJob(idOf(post("/api/commands", {{QStringLiteral("command"), QStringLiteral("off")}, {QStringLiteral("screen"), 1}})))
                  .value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    // The inner lambda holds its own copies of the key pointer and the value, so the predicate
    // stays usable after is() has returned. The keys passed in are string literals, which live as
    // long as the program.
    const auto is = [](const char* key, const QJsonValue& v) { return [key, v](const QJsonObject& o) { return o.value(QLatin1String(key)) == v; }; };
    EXPECT_EQ(sim.cardWhen(1, is("power", QStringLiteral("off"))).value(QStringLiteral("power")).toString(), QStringLiteral("off"));
    const QJsonObject bright = waitJob(idOf(post("/api/commands", {{QStringLiteral("command"), QStringLiteral("brightness")}, {QStringLiteral("screen"), 3}, {QStringLiteral("level"), 5}})));
    EXPECT_EQ(bright.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    EXPECT_EQ(sim.cardWhen(3, is("brightness", 5)).value(QStringLiteral("brightness")).toInt(), 5);
    const QJsonArray clocks = post("/api/commands", {{QStringLiteral("command"), QStringLiteral("clock")}, {QStringLiteral("all"), true}});
    ASSERT_EQ(clocks.size(), 1); // one line
    const QJsonObject clock = waitJob(idOf(clocks));
    // A single job serves the whole line, and its results still count the three screens one by
    // one.
    EXPECT_EQ(clock.value(QStringLiteral("results")).toArray().size(), 3);
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(sim.cardWhen(s, is("clockSet", true)).value(QStringLiteral("clockSet")).toBool()) << s;

    httplib::Client c = client();
    const auto kv13 = c.Post("/api/commands", jsonBody({{QStringLiteral("command"), QStringLiteral("brightness")}, {QStringLiteral("screen"), 2}, {QStringLiteral("level"), 5}}), "application/json");
    ASSERT_TRUE(kv13);
    // Level 5 was accepted for screen 3 above, so it is the KV1300-I on screen 2 that cannot take
    // the command: 422. Level 17 on screen 1 is a bad value in itself and gets 400.
    EXPECT_EQ(kv13->status, 422);
    const auto level = c.Post("/api/commands", jsonBody({{QStringLiteral("command"), QStringLiteral("brightness")}, {QStringLiteral("screen"), 1}, {QStringLiteral("level"), 17}}), "application/json");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->status, 400);
    // The three jobs are the off, the brightness for screen 3 and the clock. Neither refused
    // request may appear in the list.
    EXPECT_EQ(body(c.Get("/api/jobs")).value(QStringLiteral("jobs")).toArray().size(), 3);
}

// Screen 3's entry holds a width the rules refuse: the service's card commands leave it
// alone with the reason and its code, and do the other screens of the line.
TEST_F(Jobs, CardCommandsRefuseAScreenWhoseEntryTheRulesRefuse)
{
    table3();
    Sim& sim = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16"), QStringLiteral("3:2:64x32")});
    newProject(project);
    // The project was created while the table was still good. The spoiled copy replaces the table
    // just before the service starts, so the service meets the bad width from the beginning.
    ScreenTable spoiled = table;
    spoiled.at(2).width = 100000;
    writeTable(spoiled);
    ASSERT_TRUE(startService({{1, sim.pty}}));
    const QString reason = QStringLiteral("3号显示屏的参数有误，未发送（横向点数为100000，超出KV1200-3的范围16..1024）");

    const QJsonObject off = waitJob(idOf(post("/api/commands", {{QStringLiteral("command"), QStringLiteral("off")}, {QStringLiteral("all"), true}})));
    // One refused screen is enough to fail the whole job, even though the other two were switched
    // off. Which screen failed has to be read from the results.
    EXPECT_EQ(off.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    const QJsonArray results = off.value(QStringLiteral("results")).toArray();
    ASSERT_EQ(results.size(), 3) << QJsonDocument(off).toJson().toStdString();
    // These are positions in the results, so 0 and 1 stand for screens 1 and 2. The loop over the
    // cards further down uses screen numbers.
    for (int s : {0, 1})
        EXPECT_TRUE(results[s].toObject().value(QStringLiteral("ok")).toBool()) << QJsonDocument(off).toJson().toStdString();
    const QJsonObject third = results[2].toObject();
    EXPECT_FALSE(third.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(third.value(QStringLiteral("code")).toString(), QStringLiteral("invalid-settings"));
    EXPECT_TRUE(third.value(QStringLiteral("message")).toString().contains(reason)) << QJsonDocument(off).toJson().toStdString();
    const auto is = [](const char* key, const QJsonValue& v) { return [key, v](const QJsonObject& o) { return o.value(QLatin1String(key)) == v; }; };
    for (int s : {1, 2})
        EXPECT_EQ(sim.cardWhen(s, is("power", QStringLiteral("off"))).value(QStringLiteral("power")).toString(), QStringLiteral("off")) << s;

    // post() expects 202 here as well: a bad table entry is found when the job runs and is
    // reported in its result, while a wrong model or level is refused by the request itself.
    const QJsonObject bright = waitJob(idOf(post("/api/commands", {{QStringLiteral("command"), QStringLiteral("brightness")}, {QStringLiteral("screen"), 3}, {QStringLiteral("level"), 5}})));
    EXPECT_EQ(bright.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    const QJsonObject refused = bright.value(QStringLiteral("results")).toArray().at(0).toObject();
    EXPECT_EQ(refused.value(QStringLiteral("code")).toString(), QStringLiteral("invalid-settings"));
    EXPECT_TRUE(refused.value(QStringLiteral("message")).toString().contains(reason)) << QJsonDocument(bright).toJson().toStdString();

    // The condition asks for the "link" member, whose counter is read below, and not for a certain
    // power state, which is what this test has to find out.
    const QJsonObject card3 = sim.cardWhen(3, [](const QJsonObject& o) { return o.contains(QStringLiteral("link")); });
    EXPECT_EQ(card3.value(QStringLiteral("power")).toString(), QStringLiteral("on"));
    // A missing counter would read as 0 by default and pass unnoticed. With -1 as the fallback it
    // fails.
    EXPECT_EQ(card3.value(QStringLiteral("link")).toObject().value(QStringLiteral("selections")).toInt(-1), 0) << "nothing on the line for it";
}

TEST_F(Jobs, SendsQueuedFasterThanTheLineTakesThemAreRefusedOnceTheQueueIsFull)
{
    ScreenTable t;
    t.addScreen(1, 0, 9600);
    writeTable(t);
    ASSERT_EQ(ctl({QStringLiteral("project"), QStringLiteral("new"), project}).exit, 0);
    ASSERT_EQ(ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")}).exit, 0);
    // A card that never answers: each send takes its retries' time.
    Sim& sim = startSim({QStringLiteral("1:0")}, {QStringLiteral("--silent")});
    ASSERT_TRUE(startService({{1, sim.pty}}));
    httplib::Client c = client();
    int accepted = 0;
    std::optional<httplib::Response> refused;
    // The loop ends at the first answer other than 202. The limit of 400 keeps the test finite if
    // the service never refuses.
    for (int i = 0; i < 400 && !refused; ++i) {
        auto r = c.Post("/api/send", jsonBody({{QStringLiteral("screen"), 1}}), "application/json");
        ASSERT_TRUE(r);
        if (r->status == 202)
            ++accepted;
        else
            refused = *r;
    }
    ASSERT_TRUE(refused) << accepted << " sends queued and none refused";
    EXPECT_EQ(refused->status, 503);
    // A refusal that comes too early is wrong as well: at least a hundred sends must have been
    // taken first.
    EXPECT_GE(accepted, 100);
    EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(refused->body)).object().value(QStringLiteral("error")).toString().contains(QStringLiteral("请稍后再试"))) << refused->body;
    const QJsonArray jobs = body(c.Get("/api/jobs")).value(QStringLiteral("jobs")).toArray();
    ASSERT_FALSE(jobs.isEmpty());
    // The list has the newest job first and ids count up from 1. If 120 sends were accepted, the
    // first entry must be job 120; an id used up by the refused send would go unseen here, but a
    // job made for it would show as 121.
    EXPECT_EQ(jobs.at(0).toObject().value(QStringLiteral("id")).toInteger(), accepted) << "the refused send made no job";
}

TEST_F(Jobs, WhileTheServiceSendsGlintctlFindsTheLineBusyAndIsToldWho)
{
    table3();
    Sim& sim = startSim({QStringLiteral("1:0:128x16"), QStringLiteral("2:3:64x16"), QStringLiteral("3:2:64x32")},
                        {QStringLiteral("--line-rate"), QStringLiteral("9600")});
    newProject(project);
    ASSERT_TRUE(startService({{1, sim.pty}}));
    // Twelve lines: twelve pages, seconds on a 9600 bit/s line.
    const QJsonArray jobs = change("/api/screens/1/sets/1/text",
                                   {{QStringLiteral("text"), QStringLiteral("一行文字\n").repeated(12)}, {QStringLiteral("mode"), QStringLiteral("graphics")}, {QStringLiteral("send"), true}});
    ASSERT_EQ(jobs.size(), 1);
    httplib::Client c = client();
    // Once the send is under way the service holds the line.
    bool sending = false;
    // Polls every 20 ms for at most 30 s. A percentage above 0 means the send has begun, whereas a
    // job that is merely queued may not hold the line yet.
    for (QDeadlineTimer deadline(30000); !sending && !deadline.hasExpired(); QThread::msleep(20))
        sending = body(c.Get(QStringLiteral("/api/jobs/%1").arg(idOf(jobs)).toStdString())).value(QStringLiteral("percent")).toInt() > 0;
    ASSERT_TRUE(sending) << "the service's send began";
    // glintctl addresses screen 2 while the service sends to screen 1. Both are on the same pty,
    // and it is the line that is busy, not the screen.
    const CtlRun r = ctl({QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("2")}, {{1, sim.pty}});
    EXPECT_EQ(r.exit, 1);
    const QString said = r.out + r.err;
    EXPECT_TRUE(said.contains(QStringLiteral("设备忙（glintboard-service，进程 %1 正在使用）").arg(service->processId()))) << said.toStdString();
    // The wait also orders the test: the second glintctl run needs the line, so it has to come
    // after the job's end.
    EXPECT_EQ(waitJob(idOf(jobs)).value(QStringLiteral("state")).toString(), QStringLiteral("done")) << "the service's send went on";
    // Once the send is over the line is free again.
    const CtlRun after = ctl({QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("2")}, {{1, sim.pty}});
    EXPECT_EQ(after.exit, 0) << (after.out + after.err).toStdString();
}

TEST_F(Jobs, AnAreaTextEditedThroughTheServiceIsWhatGlintctlEditSends)
{
    table3();
    // Both simulators carry card 3 alone, since screen 3 is the one screen this test sends to.
    Sim& served = startSim({QStringLiteral("3:2:64x32")});
    Sim& byCtl = startSim({QStringLiteral("3:2:64x32")});
    newProject(project);
    const QString ctlProject = dir.filePath(QStringLiteral("ctl.kvl"));
    ASSERT_TRUE(QFile::copy(project, ctlProject));
    ASSERT_TRUE(startService({{1, served.pty}}));
    httplib::Client c = client();
    const auto added = c.Put("/api/screens/3/area/text",
                             jsonBody({{QStringLiteral("text"), QStringLiteral("第一稿")}, {QStringLiteral("color"), 2}, {QStringLiteral("effect"), 4},
                                       {QStringLiteral("speed"), 7}, {QStringLiteral("background"), 3}, {QStringLiteral("center"), true}}),
                             "application/json");
    ASSERT_TRUE(added);
    // 200 and not 202: the first draft is saved without a send, so the card gets to see the edited
    // text alone.
    ASSERT_EQ(added->status, 200) << added->body;
    // Only the words change: the style and the page attributes stay the item's.
    const QJsonArray jobs = change("/api/screens/3/area/text", {{QStringLiteral("text"), QStringLiteral("第二稿 改")}, {QStringLiteral("item"), 1}, {QStringLiteral("send"), true}});
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(waitJob(idOf(jobs)).value(QStringLiteral("state")).toString(), QStringLiteral("done"));

    const QMap<int, QString> b{{1, byCtl.pty}};
    const QString s = QStringLiteral("--screen");
    // The three commands repeat the service's steps: add with all attributes, edit item 1 by its
    // words, send. The order matters, as edit-text needs the item to exist, and the ASSERT below
    // stops the test at the first one that fails.
    for (const QStringList& a : {QStringList{QStringLiteral("area"), QStringLiteral("add-text"), ctlProject, s, QStringLiteral("3"), QStringLiteral("--text"),
                                             QStringLiteral("第一稿"), QStringLiteral("--color"), QStringLiteral("2"), QStringLiteral("--effect"), QStringLiteral("4"),
                                             QStringLiteral("--speed"), QStringLiteral("7"), QStringLiteral("--background"), QStringLiteral("3"), QStringLiteral("--center")},
                                 QStringList{QStringLiteral("area"), QStringLiteral("edit-text"), ctlProject, s, QStringLiteral("3"), QStringLiteral("--item"),
                                             QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("第二稿 改")},
                                 QStringList{QStringLiteral("send"), ctlProject, s, QStringLiteral("3")}}) {
        const CtlRun r = ctl(a, b);
        ASSERT_EQ(r.exit, 0) << a.join(QLatin1Char(' ')).toStdString() << "\n" << (r.out + r.err).toStdString();
    }
    const QJsonObject mine = program(served.card(3)), theirs = program(byCtl.card(3));
    // The edit named no colour, effect, speed, background or centring. If the service reset one of
    // them that affects the program, its card would differ from glintctl's here.
    EXPECT_EQ(mine, theirs) << QJsonDocument(mine).toJson().toStdString() << "\n---\n" << QJsonDocument(theirs).toJson().toStdString();
    const QJsonArray pages = mine.value(QStringLiteral("pages")).toArray();
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first().toObject().value(QStringLiteral("effect")).toInt(), 3) << "effect 4 as listed is stored as 3";
    // The speed is stored as given, 7 for 7, unlike the effect, which is one lower on the card
    // than in the request.
    EXPECT_EQ(pages.first().toObject().value(QStringLiteral("speedIndex")).toInt(), 7);
}

} // namespace
