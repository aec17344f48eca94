// The service's parts without the network: access tokens, request fields, jobs on lines.
#include "service/AccessTokens.h"
#include "service/JobQueue.h"
#include "service/RefusalLog.h"
#include "service/RequestFields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace glint;
using namespace glint::service;

namespace {
// Replaces what the file held and leaves its mode to the umask, so callers that need a certain
// mode set it afterwards. The file is closed on return, which puts the bytes on disk before a test
// opens it. A failed ASSERT leaves only this function, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
} // namespace

// Neither conf nor conf/glintboard exists at first, so the call has to make the directories as
// well as the file. The later calls show that the secret comes from the file and is not made anew
// for each start.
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
    // 256 bits at 6 bits a character need 42.67 characters, so 43 when no padding is written.
    EXPECT_EQ(t.secret.size(), 43); // 32 random bytes, base64url

    // created still holds true from the first call, so this also checks that the flag is cleared
    // when the file was already there.
    const Result<AccessTokens> again = AccessTokens::loadOrCreate(path, &created);
    ASSERT_TRUE(again);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->tokens().front().secret, t.secret);
    // A second directory gets a token of its own.
    const Result<AccessTokens> other = AccessTokens::loadOrCreate(dir.filePath(QStringLiteral("b/tokens")));
    ASSERT_TRUE(other);
    EXPECT_NE(other->tokens().front().secret, t.secret);
}

// Only one of the starts can make the file; the others must return the token that ended up in it.
// If two starts each wrote a token of their own, the one whose file was replaced would hold a
// secret that no later start knows. Five rounds in fresh directories give the race more chances to
// show.
TEST(AccessTokens, StartsAtTheSameTimeEndWithOneFileAndItsToken)
{
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("glintboard/service-tokens"));
        constexpr int kStarts = 8;
        // Each thread writes its own element and the vector is read after the joins, so no lock is
        // needed. A start that fails leaves its element empty, which cannot equal the file's token
        // and so is reported below.
        std::vector<QByteArray> secrets(kStarts);
        std::atomic<int> ready{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.emplace_back([&, i] {
                // A gate: every thread counts itself and spins until all 8 are there, so the calls
                // begin close together. Without it the first thread could finish before the last
                // one exists.
                ++ready;
                while (ready < kStarts)
                    std::this_thread::yield();
                const Result<AccessTokens> t = AccessTokens::loadOrCreate(path);
                if (t)
                    secrets[size_t(i)] = t->tokens().front().secret;
            });
        for (std::thread& t : starts)
            t.join();
        const Result<AccessTokens> after = AccessTokens::loadOrCreate(path);
        ASSERT_TRUE(after) << after.error().toStdString();
        for (int i = 0; i < kStarts; ++i)
            EXPECT_EQ(secrets[size_t(i)], after->tokens().front().secret) << "round " << round << ", start " << i
                                                                           << " serves a token the file does not hold";
        // Hidden files are listed too, because a leftover temporary file may have a name that
        // starts with a dot.
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("glintboard"))).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "no temporary file is left";
    }
}

// Each case prepares the path in a fresh directory and then starts on it. A FIFO is the dangerous
// one: a plain open for reading waits until somebody opens it for writing, so the start would hang
// instead of refusing.
TEST(AccessTokens, WhatIsNoPrivateTokenFileOfThisUserIsRefusedWithoutBlocking)
{
    // Valid content, used in the group, size and link cases, so that a refusal there is due to the
    // file and not to its text.
    const QByteArray good = "default abcdefghijklmnopqrstuvwxyz\n";
    struct Case {
        const char* what;
        std::function<void(const QString& path, const QString& dir)> make;
        QString says; // empty: accepted
    } cases[] = {
        {"a FIFO", [](const QString& p, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         QStringLiteral("不是普通文件")},
        {"a directory", [](const QString& p, const QString&) { ASSERT_TRUE(QDir().mkpath(p)); }, QStringLiteral("不是普通文件")},
        {"readable by the group",
         [&](const QString& p, const QString&) {
             writeFile(p, good);
             ::chmod(QFile::encodeName(p).constData(), 0640);
         },
         QStringLiteral("可被其他用户读写")},
        {"oversized",
         [&](const QString& p, const QString&) {
             // The padding begins with # and so reads as a comment line, and the mode is 0600.
             // What remains wrong is the size, 70,035 bytes.
             writeFile(p, good + QByteArray(70000, '#'));
             ::chmod(QFile::encodeName(p).constData(), 0600);
         },
         QStringLiteral("过大")},
        {"a link to a private file of ours",
         [&](const QString& p, const QString& d) {
             // The link itself is no ground for refusal. Its target is a regular private file of
             // this user, and the token is read through it.
             const QString real = d + QStringLiteral("/elsewhere");
             writeFile(real, good);
             ::chmod(QFile::encodeName(real).constData(), 0600);
             ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(p).constData()), 0);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("service-tokens"));
        c.make(path, dir.path());
        // A start that blocks on what it opens is freed after a while, and fails the case.
        std::atomic<bool> done{false};
        // Watches the start from outside, because a blocked call cannot fail by itself. After 400
        // waits of 50 ms, 20 seconds, it records the failure and opens the write end, which
        // releases a reader waiting on the FIFO. O_NONBLOCK keeps this thread from blocking in its
        // turn: with no reader the open simply fails.
        std::thread breaker([&] {
            for (int i = 0; i < 400 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done) {
                ADD_FAILURE() << "the start blocked";
                const int w = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (w >= 0)
                    ::close(w);
            }
        });
        const Result<AccessTokens> t = AccessTokens::loadOrCreate(path);
        // Has to be set before the join. Otherwise the join would wait out the full 20 seconds and
        // a good start would be reported as blocked.
        done = true;
        breaker.join();
        if (c.says.isEmpty()) {
            ASSERT_TRUE(t) << t.error().toStdString();
            EXPECT_EQ(t->tokens().front().secret, QByteArray("abcdefghijklmnopqrstuvwxyz"));
        } else {
            ASSERT_FALSE(t);
            EXPECT_TRUE(t.error().contains(c.says)) << t.error().toStdString();
        }
    }
}

TEST(AccessTokens, AFileOfAnotherUserIsRefused)
{
    // Only root can give a file away, so other users skip the test rather than fail it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service-tokens"));
    writeFile(path, "default abcdefghijklmnopqrstuvwxyz\n");
    // With mode 0600 the permissions are in order, and the owner is the only reason left to
    // refuse. Root could read the file all the same, so the refusal has to come from a check of
    // the owner, not from a failed open.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    const Result<AccessTokens> t = AccessTokens::loadOrCreate(path);
    ASSERT_FALSE(t);
    EXPECT_TRUE(t.error().contains(QStringLiteral("属于另一个用户"))) << t.error().toStdString();
}

TEST(AccessTokens, MatchNamesTheTokenShownAndNothingElse)
{
    // The input also fixes what the format tolerates: a comment, two spaces between name and
    // secret, and empty lines.
    const Result<AccessTokens> t = AccessTokens::parse("# comment\nqueue  0123456789abcdefQ\ntill fedcba9876543210T\n\n");
    ASSERT_TRUE(t) << t.error().toStdString();
    EXPECT_EQ(t->match("0123456789abcdefQ"), QStringLiteral("queue"));
    EXPECT_EQ(t->match("fedcba9876543210T"), QStringLiteral("till"));
    // Near misses of the first secret: nothing, one character short, one too many, a different
    // case at the end, and the token's name in place of its secret.
    for (const char* wrong : {"", "0123456789abcdef", "0123456789abcdefQQ", "0123456789abcdefq", "queue"})
        EXPECT_FALSE(t->match(wrong)) << wrong;
    // A file without a single token is an error, not an empty list. The others lack a secret, have
    // one that is too short, use a slash in the name, or hold three words on a line.
    for (const char* bad : {"", "# only a comment\n", "name\n", "name short\n", "bad/name 0123456789abcdefQ\n", "a b c\n"})
        EXPECT_FALSE(AccessTokens::parse(bad)) << bad;
}

TEST(AccessTokens, ConstantTimeEqualsComparesWholeContents)
{
    // The pair with a NUL inside differs only after it, so a comparison that stops at the NUL
    // would call the two equal. The explicit length 3 is needed because the literal would
    // otherwise be cut at the NUL. Unequal lengths are tried both ways round, and differences at
    // the first and at the last byte.
    struct Case {
        QByteArray a, b;
        bool equal;
    } cases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
                 {"ab", "abc", false}, {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false}, {"xbc", "abc", false}};
    for (const Case& c : cases)
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
}

// The reading calls are what tell RequestFields which names exist, so problem() is asked after
// them; asked earlier, it could not tell an unknown field from one not read yet. An absent field
// gives no value and is no problem.
TEST(RequestFields, TypesRangesAndUnknownFields)
{
    {
        RequestFields f(R"({"n":5,"b":true,"s":"文字"})");
        EXPECT_EQ(f.integer("n", 1, 9), 5);
        EXPECT_EQ(f.boolean("b"), true);
        // The limit counts characters, not bytes: these two take 6 bytes in UTF-8 and still fit
        // into 4.
        EXPECT_EQ(f.string("s", 4), QStringLiteral("文字"));
        EXPECT_FALSE(f.integer("absent", 0, 1));
        EXPECT_TRUE(f.problem().isEmpty()) << f.problem().toStdString();
    }
    // One thing is wrong in each body. 1e300 and -9.3e18 are whole numbers beyond 64 bits, whose
    // lowest value is about -9.22e18, so they must be refused by range while still floating point;
    // converting them first would be undefined.
    struct Case {
        const char* body;
        QString problem;
    } cases[] = {
        {R"({"n":10})", QStringLiteral("字段n必须在1和9之间")},
        {R"({"n":2.5})", QStringLiteral("字段n应为整数")},
        {R"({"n":1e300})", QStringLiteral("字段n必须在1和9之间")},
        {R"({"n":-9.3e18})", QStringLiteral("字段n必须在1和9之间")},
        {R"({"n":"5"})", QStringLiteral("字段n应为整数")},
        {R"({"b":1})", QStringLiteral("字段b应为true或false")},
        {R"({"s":"12345"})", QStringLiteral("字段s最多4个字符")},
        {R"({"x":1})", QStringLiteral("未知字段x")},
        {R"([1])", QStringLiteral("请求内容应为JSON对象")},
    };
    // The same three reads run on each body, even on the array, where they must neither fail nor
    // replace the first complaint.
    for (const Case& c : cases) {
        RequestFields f(c.body);
        f.integer("n", 1, 9);
        f.boolean("b");
        f.string("s", 4);
        EXPECT_EQ(f.problem(), c.problem) << c.body;
    }
    RequestFields broken("{");
    // Only the beginning is compared, as the JSON parser's own detail may follow it.
    EXPECT_TRUE(broken.problem().startsWith(QStringLiteral("请求内容不是有效的JSON"))) << broken.problem().toStdString();
}

namespace {

// Fills in only what the caller of add decides. The id, state, times and version are the queue's
// to set.
JobInfo on(const QString& line, std::vector<int> screens)
{
    JobInfo j;
    j.kind = QStringLiteral("send");
    j.line = line;
    j.screens = std::move(screens);
    j.who = QStringLiteral("test");
    return j;
}

// The screen number is set in both the outer and the inner result. The code is empty for a
// success, and a failure uses "no-answer".
ScreenResult result(int screen, bool ok)
{
    ScreenResult r;
    r.screen = screen;
    r.result.screen = screen;
    r.result.ok = ok;
    r.result.status = ok ? QStringLiteral("状态: 发送完成") : QStringLiteral("状态: 通讯失败");
    r.code = ok ? QString() : QStringLiteral("no-answer");
    return r;
}

FleetSummary summary(std::vector<ScreenResult> results)
{
    FleetSummary s;
    s.results = std::move(results);
    return s;
}

} // namespace

// The test reports the steps itself, in the place of a worker. The job's percentage is the
// finished screens plus the current one's share, over all its screens: with two screens, 50% of
// the first is 25, the first done is 50, and 40% of the second is (100 + 40) / 2 = 70.
TEST(JobQueue, AJobGoesFromQueuedThroughRunningToItsEndAndTheBarRunsOverAllItsScreens)
{
    JobQueue q;
    const uint64_t id = q.add(on(QStringLiteral("/dev/ttyA"), {0, 1}));
    EXPECT_EQ(q.job(id)->state, JobState::Queued);
    EXPECT_TRUE(q.job(id)->queuedAt.isValid());
    EXPECT_FALSE(q.job(id)->startedAt.isValid());
    q.screenStarted(id, 0);
    EXPECT_EQ(q.job(id)->state, JobState::Running);
    q.progress(id, 0, 50, QStringLiteral("状态: 正在发送 50%"));
    EXPECT_EQ(q.job(id)->percent, 25);
    EXPECT_EQ(q.job(id)->status, QStringLiteral("状态: 正在发送 50%"));
    q.screenDone(id, result(0, true));
    EXPECT_EQ(q.job(id)->percent, 50);
    q.screenStarted(id, 1);
    q.progress(id, 1, 40, QString());
    EXPECT_EQ(q.job(id)->percent, 70);
    q.screenDone(id, result(1, false));
    q.finish(id, summary({result(0, true), result(1, false)}));
    const JobInfo j = *q.job(id);
    EXPECT_EQ(j.state, JobState::Failed) << "one screen failed";
    EXPECT_EQ(j.results.size(), 2u);
    EXPECT_LE(j.startedAt, j.finishedAt);
    // A finished job changes no more.
    const uint64_t v = j.version;
    q.progress(id, 1, 90, QStringLiteral("late"));
    q.finish(id, summary({result(0, true), result(1, true)}));
    EXPECT_EQ(q.job(id)->version, v);
    EXPECT_EQ(q.job(id)->state, JobState::Failed);

    const uint64_t ok = q.add(on(QStringLiteral("/dev/ttyB"), {2}));
    q.screenStarted(ok, 2);
    q.finish(ok, summary({result(2, true)}));
    EXPECT_EQ(q.job(ok)->state, JobState::Done);
    EXPECT_EQ(q.job(ok)->percent, 100);
    // Goes from queued straight to its end, with no screen started and no results. An empty list
    // contains no failure, so success cannot be decided by looking for failures alone.
    const uint64_t none = q.add(on(QStringLiteral("/dev/ttyB"), {2}));
    q.finish(none, summary({}));
    EXPECT_EQ(q.job(none)->state, JobState::Failed) << "a job that did nothing did not succeed";
    // The newest job comes first, and the limit of 2 leaves out the oldest, which was the first
    // one here.
    const std::vector<JobInfo> recent = q.recent(2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, none);
    EXPECT_EQ(recent[1].id, ok);
    // All three jobs have ended, so this has to return at once; a job still counted as open would
    // hang the test here.
    q.waitIdle();
}

TEST(JobQueue, WaitForChangeWakesOnProgressAndTheFinishedCallbackComesFirst)
{
    JobQueue q;
    std::vector<QString> seenAtFinish;
    const uint64_t id = q.add(on(QStringLiteral("L"), {0}));
    // The callback asks the queue for the same job, so finish must not hold a lock that job()
    // needs while it runs. The copy passed in already says done while the queue still says
    // running, hence the "running/done" expected below.
    q.onFinished([&](const JobInfo& j) {
        // Readers cannot see the end yet while the callback records it.
        seenAtFinish.push_back(jobStateName(q.job(j.id)->state) + QLatin1Char('/') + jobStateName(j.state));
    });
    // Read before the worker starts. The wait compares against this version, so a change made
    // before the waiting begins is still noticed and not slept through.
    const uint64_t seen = q.job(id)->version;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        q.screenStarted(id, 0);
        q.progress(id, 0, 60, QStringLiteral("p"));
        q.finish(id, summary({result(0, true)}));
    });
    auto j = q.waitForChange(id, seen, std::chrono::seconds(5));
    ASSERT_TRUE(j);
    EXPECT_GT(j->version, seen);
    // One wake-up may cover several steps, so the loop goes on from the version it last saw until
    // the job has ended, rather than counting wake-ups.
    while (!j->finished())
        j = q.waitForChange(id, j->version, std::chrono::seconds(5));
    worker.join();
    EXPECT_EQ(j->state, JobState::Done);
    ASSERT_EQ(seenAtFinish.size(), 1u);
    EXPECT_EQ(seenAtFinish[0], QStringLiteral("running/done"));
    // Running out of time is not an error: the unchanged job comes back. Only an unknown id gives
    // an empty result.
    const auto quiet = q.waitForChange(id, j->version, std::chrono::milliseconds(30));
    EXPECT_EQ(quiet->version, j->version);
    EXPECT_FALSE(q.waitForChange(id + 100, 0, std::chrono::milliseconds(10)));
}

TEST(RefusalLog, AFloodIsToldFirstOneByOneThenAsACountPerWindow)
{
    std::vector<QString> lines;
    // The clock is a variable that the log reads through its last argument, so a minute passes
    // without waiting. lines is declared outside the inner scope because the log still writes to
    // it when it is destroyed.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    {
        // Three lines per 60-second window are told one by one. Of the first 10 refusals 3 are
        // written and 7 counted, and the one at 59 seconds makes it 8.
        RefusalLog log([&](const QString& l) { lines.push_back(l); }, 3, std::chrono::seconds(60), [&] { return now; });
        for (int i = 0; i < 10; ++i)
            log.refused(QStringLiteral("401 10.0.0.%1 GET /").arg(i));
        EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("401 10.0.0.0 GET /"), QStringLiteral("401 10.0.0.1 GET /"),
                                               QStringLiteral("401 10.0.0.2 GET /")}));
        now += std::chrono::seconds(59);
        log.refused(QStringLiteral("still the same minute"));
        EXPECT_EQ(lines.size(), 3u);
        // Exactly 60 seconds already belong to the next window. The old count is written only when
        // the next refusal arrives, and ahead of it, so the log stays in order: two new lines,
        // five in all.
        now += std::chrono::seconds(1);
        // A header's bytes are the client's: no line of theirs can forge one of ours.
        log.refused(QStringLiteral("403 (主机名a\nglintboard-service: job 1 done\x1b[2J) GET /"));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], QStringLiteral("另有8个被拒绝的请求未逐一记录"));
        // The line break and the escape character each become a question mark, while the Chinese
        // text stays as it is.
        EXPECT_EQ(lines[4], QStringLiteral("403 (主机名a?glintboard-service: job 1 done?[2J) GET /"));
        for (int i = 0; i < 4; ++i)
            log.refused(QStringLiteral("x"));
    }
    // What was still counted is told when the service stops.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.back(), QStringLiteral("另有2个被拒绝的请求未逐一记录"));
}
