// The service's parts without the network: access tokens, request fields, jobs on lines.
#include "service/AccessTokens.h"
#include "service/JobQueue.h"
#include "service/RequestFields.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <sys/stat.h>

using namespace glint;
using namespace glint::service;

TEST(AccessTokens, TheFirstStartMakesAPrivateRandomTokenThatLaterStartsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf/glintboard/service-tokens"));
    bool created = false;
    const Result<AccessTokens> first = AccessTokens::loadOrCreate(path, &created);
    ASSERT_TRUE(first) << first.error().toStdString();
    EXPECT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(first->tokens().size(), 1u);
    const AccessToken t = first->tokens().front();
    EXPECT_EQ(t.name, QStringLiteral("default"));
    EXPECT_EQ(t.secret.size(), 43); // 32 random bytes, base64url

    const Result<AccessTokens> again = AccessTokens::loadOrCreate(path, &created);
    ASSERT_TRUE(again);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->tokens().front().secret, t.secret);
    // A second directory gets a token of its own.
    const Result<AccessTokens> other = AccessTokens::loadOrCreate(dir.filePath(QStringLiteral("b/tokens")));
    ASSERT_TRUE(other);
    EXPECT_NE(other->tokens().front().secret, t.secret);
}

TEST(AccessTokens, MatchNamesTheTokenShownAndNothingElse)
{
    const Result<AccessTokens> t = AccessTokens::parse("# comment\nqueue  0123456789abcdefQ\ntill fedcba9876543210T\n\n");
    ASSERT_TRUE(t) << t.error().toStdString();
    EXPECT_EQ(t->match("0123456789abcdefQ"), QStringLiteral("queue"));
    EXPECT_EQ(t->match("fedcba9876543210T"), QStringLiteral("till"));
    for (const char* wrong : {"", "0123456789abcdef", "0123456789abcdefQQ", "0123456789abcdefq", "queue"})
        EXPECT_FALSE(t->match(wrong)) << wrong;
    for (const char* bad : {"", "# only a comment\n", "name\n", "name short\n", "bad/name 0123456789abcdefQ\n", "a b c\n"})
        EXPECT_FALSE(AccessTokens::parse(bad)) << bad;
}

TEST(AccessTokens, ConstantTimeEqualsComparesWholeContents)
{
    struct Case {
        QByteArray a, b;
        bool equal;
    } cases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
                 {"ab", "abc", false}, {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false}, {"xbc", "abc", false}};
    for (const Case& c : cases)
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(RequestFields, TypesRangesAndUnknownFields)
{
    {
        RequestFields f(R"({"n":5,"b":true,"s":"文字"})");
        EXPECT_EQ(f.integer("n", 1, 9), 5);
        EXPECT_EQ(f.boolean("b"), true);
        EXPECT_EQ(f.string("s", 4), QStringLiteral("文字"));
        EXPECT_FALSE(f.integer("absent", 0, 1));
        EXPECT_TRUE(f.problem().isEmpty()) << f.problem().toStdString();
    }
    struct Case {
        const char* body;
        QString problem;
    } cases[] = {
        {R"({"n":10})", QStringLiteral("字段n必须在1和9之间")},
        {R"({"n":2.5})", QStringLiteral("字段n应为整数")},
        {R"({"n":"5"})", QStringLiteral("字段n应为整数")},
        {R"({"b":1})", QStringLiteral("字段b应为true或false")},
        {R"({"s":"12345"})", QStringLiteral("字段s最多4个字符")},
        {R"({"x":1})", QStringLiteral("未知字段x")},
        {R"([1])", QStringLiteral("请求内容应为JSON对象")},
    };
    for (const Case& c : cases) {
        RequestFields f(c.body);
        f.integer("n", 1, 9);
        f.boolean("b");
        f.string("s", 4);
        EXPECT_EQ(f.problem(), c.problem) << c.body;
    }
    RequestFields broken("{");
    EXPECT_TRUE(broken.problem().startsWith(QStringLiteral("请求内容不是有效的JSON"))) << broken.problem().toStdString();
}

namespace {

// A job that waits until it is let go, so a test decides when each one ends.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    std::vector<QString> events;
    std::set<QString> open;

    void note(const QString& e)
    {
        std::lock_guard l(m);
        events.push_back(e);
        cv.notify_all();
    }
    bool waitFor(const QString& e)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
    }
    void release(const QString& name)
    {
        std::lock_guard l(m);
        open.insert(name);
        cv.notify_all();
    }
    JobWork work(const QString& name, int screen, bool ok = true)
    {
        return [this, name, screen, ok](JobReporter& r) {
            note(name + QStringLiteral(" start"));
            r.progress(50, name);
            {
                std::unique_lock l(m);
                cv.wait_for(l, std::chrono::seconds(10), [&] { return open.count(name) > 0; });
            }
            CommandResult res;
            res.screen = screen;
            res.ok = ok;
            r.screenDone(res);
            note(name + QStringLiteral(" end"));
            return std::vector<CommandResult>{res};
        };
    }
};

JobInfo on(const QString& line, int screen)
{
    JobInfo j;
    j.kind = QStringLiteral("send");
    j.line = line;
    j.screens = {screen};
    j.who = QStringLiteral("test");
    return j;
}

} // namespace

TEST(JobQueue, JobsOnOneLineRunInTurnAndLinesAtOnce)
{
    Gate g;
    JobQueue q;
    const uint64_t a1 = q.submit(on(QStringLiteral("/dev/ttyA"), 0), g.work(QStringLiteral("a1"), 0));
    const uint64_t a2 = q.submit(on(QStringLiteral("/dev/ttyA"), 1), g.work(QStringLiteral("a2"), 1, false));
    const uint64_t b1 = q.submit(on(QStringLiteral("rfc2217://10.0.0.5:4001"), 2), g.work(QStringLiteral("b1"), 2));
    // b1 runs while a1 runs: another line.
    ASSERT_TRUE(g.waitFor(QStringLiteral("a1 start")));
    ASSERT_TRUE(g.waitFor(QStringLiteral("b1 start")));
    const auto a2Waiting = q.job(a2);
    ASSERT_TRUE(a2Waiting);
    EXPECT_EQ(a2Waiting->state, JobState::Queued);
    EXPECT_EQ(q.job(a1)->state, JobState::Running);
    EXPECT_EQ(q.job(a1)->percent, 50);
    g.release(QStringLiteral("a2")); // a2 may not start before a1 has ended
    g.release(QStringLiteral("b1"));
    ASSERT_TRUE(g.waitFor(QStringLiteral("b1 end")));
    g.release(QStringLiteral("a1"));
    q.waitIdle();
    const auto& e = g.events;
    const auto at = [&](const char* s) { return std::find(e.begin(), e.end(), QString::fromLatin1(s)) - e.begin(); };
    EXPECT_LT(at("a1 end"), at("a2 start"));
    EXPECT_LT(at("b1 start"), at("a1 end"));
    EXPECT_EQ(q.job(a1)->state, JobState::Done);
    EXPECT_EQ(q.job(a1)->percent, 100);
    EXPECT_EQ(q.job(a2)->state, JobState::Failed);
    EXPECT_EQ(q.job(b1)->state, JobState::Done);
    EXPECT_LE(q.job(a1)->finishedAt, q.job(a2)->startedAt);
    const std::vector<JobInfo> recent = q.recent(2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, b1);
    EXPECT_EQ(recent[1].id, a2);
}

TEST(JobQueue, WaitForChangeWakesOnProgressAndFinishedIsTheLastChange)
{
    Gate g;
    JobQueue q;
    std::vector<QString> finishedSeen;
    q.onFinished([&](const JobInfo& j) { finishedSeen.push_back(jobStateName(j.state)); });
    const uint64_t id = q.submit(on(QStringLiteral("/dev/ttyA"), 0), g.work(QStringLiteral("a"), 0));
    ASSERT_TRUE(g.waitFor(QStringLiteral("a start")));
    auto j = q.waitForChange(id, 0, std::chrono::seconds(5));
    ASSERT_TRUE(j);
    uint64_t seen = j->version;
    // Nothing changes while the job waits: the wait times out with the same version.
    for (int i = 0; i < 3 && j->percent < 50; ++i) {
        j = q.waitForChange(id, seen, std::chrono::seconds(5));
        seen = j->version;
    }
    EXPECT_EQ(j->percent, 50);
    const auto quiet = q.waitForChange(id, seen, std::chrono::milliseconds(50));
    EXPECT_EQ(quiet->version, seen);
    g.release(QStringLiteral("a"));
    while (!j->finished())
        j = q.waitForChange(id, j->version, std::chrono::seconds(5));
    EXPECT_EQ(j->state, JobState::Done);
    ASSERT_EQ(finishedSeen.size(), 1u) << "told before readers see the end";
    EXPECT_EQ(finishedSeen[0], QStringLiteral("done"));
    EXPECT_FALSE(q.waitForChange(id + 100, 0, std::chrono::milliseconds(10)));
}

TEST(JobQueue, AJobThatThrowsHasFailedAndTheLineGoesOn)
{
    JobQueue q;
    const uint64_t bad = q.submit(on(QStringLiteral("L"), 0), [](JobReporter&) -> std::vector<CommandResult> { throw 1; });
    const uint64_t next = q.submit(on(QStringLiteral("L"), 0), [](JobReporter&) {
        CommandResult r;
        r.screen = 0;
        r.ok = true;
        return std::vector<CommandResult>{r};
    });
    q.waitIdle();
    EXPECT_EQ(q.job(bad)->state, JobState::Failed);
    EXPECT_EQ(q.job(next)->state, JobState::Done);
}
