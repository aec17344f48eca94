// The service's doors: a token on every listener but loopback, nothing from other sites,
// bounded bodies, and the library's own words for a refused value.
#include "service_fixture.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace glint;
using namespace glint::testing;

namespace {

// Gives the tests two screens in the saved settings before a service starts: screen 1 as addScreen
// makes it, and screen 2, at index 1, turned into a 64 × 32 graphics area. The cases depend on
// that difference, since the set paths work on screen 1 and the area paths on screen 2. No service
// is started here, because the tests differ in the address it listens on.
class Security : public ServiceFixture {
protected:
    void SetUp() override
    {
        // Must come first: it fills in the settings path that writeTable saves to.
        ServiceFixture::SetUp();
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        t.addScreen(1, 0, 9600);
        t.at(1).model = 2; // KV1200-3
        t.at(1).width = 64;
        t.at(1).height = 32;
        t.at(1).name = QStringLiteral("图文屏");
        writeTable(t);
    }

    // Reads the secret back from the file the service wrote, so it is of use only after a start
    // that made one. A line is a name, a space and the secret; "default " is 8 characters, hence
    // mid(8). Without such a line the result is empty, which the caller's size check turns into a
    // failure.
    QByteArray token()
    {
        QFile f(tokenFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("default "))
                return line.mid(8).trimmed();
        return {};
    }
};

// Each host gets 9 refusals: five pages without a token, two wrong tokens, a send, and a change
// with Basic credentials. The log is read only after the service has ended, when stopService has
// drained its stderr.
TEST_F(Security, ANonLoopbackListenerAnswers401WithoutTheTokenAndLogsIt)
{
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}, QStringLiteral("0.0.0.0")));
    // The token was made on this first start, for this user alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tokenFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray secret = token();
    ASSERT_GE(secret.size(), 40);

    // Every address the listener is reached on: loopback and, where the machine has one, a
    // non-loopback address of its own.
    std::vector<std::string> hosts{"127.0.0.1"};
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && hosts.size() < 2)
            hosts.push_back(a.toString().toStdString());
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        httplib::Client c(host, port);
        for (const char* path : {"/", "/api/screens", "/api/jobs", "/api/openapi.json", "/api/screens/1/previews/1.png"}) {
            const auto r = c.Get(path);
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, 401) << path;
            // rfind with position 0 can match only at the start, so 0 means the header begins with
            // "Basic ", the scheme that makes a browser ask for credentials.
            EXPECT_EQ(r->get_header_value("WWW-Authenticate").rfind("Basic ", 0), 0u) << path;
        }
        // The same length as the real token, with only the last character different. The x cannot
        // hit the real one by chance: 43 base64url characters carry the 256 bits, the last one
        // holds 4 of them and two zero bits, so its index is a multiple of 4, and x is 49.
        const auto wrong = c.Get("/api/screens", {{"Authorization", "Bearer " + secret.chopped(1).toStdString() + "x"}});
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->status, 401);
        EXPECT_EQ(body(wrong).value(QStringLiteral("error")).toString(), QStringLiteral("需要访问令牌"));
        // A correct first half must not pass, so a comparison that ends with the shorter text
        // would fail here.
        const auto cut = c.Get("/api/screens", {{"Authorization", "Bearer " + secret.left(secret.size() / 2).toStdString()}});
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->status, 401);
        const auto send = c.Post("/api/send", jsonBody({{QStringLiteral("all"), true}}), "application/json");
        ASSERT_TRUE(send);
        EXPECT_EQ(send->status, 401);

        const auto good = c.Get("/api/screens", {{"Authorization", "Bearer " + secret.toStdString()}});
        ASSERT_TRUE(good);
        EXPECT_EQ(good->status, 200);
        EXPECT_EQ(body(good).value(QStringLiteral("screens")).toArray().size(), 2);

        // A browser's Basic credentials read, and never change anything.
        const std::string basic = "Basic " + QByteArray("operator:" + secret).toBase64().toStdString();
        const auto page = c.Get("/", {{"Authorization", basic}});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        const auto session = c.Get("/api/session", {{"Authorization", basic}});
        EXPECT_EQ(body(session).value(QStringLiteral("who")).toString(), QStringLiteral("default"));
        EXPECT_EQ(body(session).value(QStringLiteral("token")).toString().toLatin1(), secret);
        // The path and the body are valid and the same credentials have just read two pages, so
        // the 401 can only come from using Basic for a change.
        const auto basicChange = c.Put("/api/screens/2/area/text", {{"Authorization", basic}},
                                       jsonBody({{QStringLiteral("text"), QStringLiteral("甲")}}), "application/json");
        ASSERT_TRUE(basicChange);
        EXPECT_EQ(basicChange->status, 401);
    }
    stopService();
    EXPECT_GE(log.count(QStringLiteral("401 ")), 8) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << "the log must never hold the token";
}

// The service is started by hand because startService reports a failure whenever no port is
// announced, and here the refusal is the expected result. A service that started in spite of the
// file would keep running and fail the wait of 10 seconds.
TEST_F(Security, ATokenFileOthersCanReadIsRefused)
{
    // No service has run yet, so the directory of the token file does not exist.
    QDir().mkpath(QFileInfo(tokenFile()).absolutePath());
    QFile f(tokenFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("default abcdefghijklmnopqrstuvwxyz\n");
    f.close();
    // This is mode 0604: the owner's usual rights plus reading for others, the one thing wrong
    // with the file.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBin + QStringLiteral("/glintboard-service"),
            {QStringLiteral("--settings"), settings, QStringLiteral("--project"), project, QStringLiteral("--listen"),
             QStringLiteral("0.0.0.0"), QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--token-file"), tokenFile()});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("可被其他用户读写")));
    EXPECT_FALSE(QFileInfo::exists(project)) << "nothing is served, nothing is written";
}

TEST_F(Security, LoopbackServesOnlyItsOwnHostNamesAndJsonChanges)
{
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    httplib::Client c = client();
    const auto plain = c.Get("/api/screens");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    // The port is part of the Host header, and it is known only after the start because the
    // service was asked for port 0.
    EXPECT_EQ(c.Get("/api/screens", {{"Host", "localhost:" + std::to_string(port)}})->status, 200);
    // A name rebound to 127.0.0.1 by another site's DNS, and a request another page makes.
    EXPECT_EQ(c.Get("/api/screens", {{"Host", "sign.example.com:" + std::to_string(port)}})->status, 403);
    // The page itself, directly or through an HTTPS proxy that passes the host on, may.
    for (const char* scheme : {"http://", "https://"}) {
        // Screen 9 is not in the table, so an admitted request ends in 404 without making a job.
        // That tells admission from refusal and keeps the job list empty for the last check.
        const auto own = c.Post("/api/send", {{"Origin", scheme + std::string("127.0.0.1:") + std::to_string(port)}},
                                jsonBody({{QStringLiteral("screen"), 9}}), "application/json");
        ASSERT_TRUE(own);
        EXPECT_EQ(own->status, 404) << scheme << ": admitted, and the missing screen refused";
    }
    // The body is one that would send to all screens, so only the foreign Origin can be the reason
    // for the 403.
    const auto cross = c.Post("/api/send", {{"Origin", "http://evil.example"}}, jsonBody({{QStringLiteral("all"), true}}),
                              "application/json");
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->status, 403);
    // A form or text/plain post (the kinds a browser sends to another site without asking).
    const auto form = c.Post("/api/send", "all=true", "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
    // The text is valid JSON and no Origin is sent; the declared type alone has to refuse it.
    const auto text = c.Post("/api/send", R"({"all":true})", "text/plain");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 415);
    EXPECT_EQ(body(c.Get("/api/jobs")).value(QStringLiteral("jobs")).toArray().size(), 0) << "nothing was sent";
}

TEST_F(Security, ATenMegabyteBodyIsRefusedAndTheServiceGoesOn)
{
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    httplib::Client c = client();
    const std::string big(10 * 1024 * 1024, 'a');
    // The two raw strings add 11 bytes around the 10,485,760 letters and make valid JSON for a
    // screen that exists, so the size is the only ground for refusal.
    const auto r = c.Put("/api/screens/1/sets/1/text", R"({"text":")" + big + R"("})", "application/json");
    // The answer comes before the body has been read; the connection may close under the sender.
    if (r)
        EXPECT_EQ(r->status, 413);
    else
        EXPECT_EQ(r.error(), httplib::Error::Write);
    // A new connection, since the first may have been closed in the middle of the body.
    httplib::Client again = client();
    const auto after = again.Get("/api/screens");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// Bytes a client sends, over one connection, before the service closes it (or limit, when it
// never does).
size_t acceptedBeforeClose(int port, const std::string& head, const std::string& unit, size_t limit)
{
    // A plain socket, because the HTTP client sends complete requests and these must never end.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The failure has to be recorded here: the returned 0 would pass the caller's upper bound.
        ADD_FAILURE() << "no connection";
        return 0;
    }
    size_t sent = 0;
    std::string next = head;
    while (sent < limit) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, which ends the
        // loop, instead of a signal. The limit is tested before each send, so the total can exceed
        // it by part of one unit.
        const ssize_t n = ::send(fd, next.data(), next.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
        // send may take only part of the text. The rest goes out first, so the stream stays well
        // formed: after 1000 bytes of a 4104-byte chunk, the remaining 3104 follow before the next
        // chunk begins.
        next = next.substr(size_t(n));
        if (next.empty())
            next = unit;
    }
    ::close(fd);
    return sent;
}

TEST_F(Security, AClientThatNeverStopsSendingIsCutOffBeforeAnyHandler)
{
    // On a token listener: none of this reaches the token check, it is all read before.
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}, QStringLiteral("0.0.0.0")));
    // Chunk sizes are hexadecimal, so 1000 announces the 4096 letters. No chunk of size 0 follows,
    // and the body therefore has no end.
    const std::string chunk = std::string("1000\r\n") + std::string(4096, 'a') + "\r\n";
    struct Flood {
        const char* what;
        std::string head, unit;
    } floods[] = {
        {"endless header lines", "GET /api/screens HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Pad: " + std::string(8000, 'p') + "\r\n"},
        {"an endless chunked body",
         "POST /api/send HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n", chunk},
    };
    // 256 MiB ends the loop against a service that never closes. The result is then at least this
    // limit, far above the 32 MiB allowed below, and the case fails.
    constexpr size_t kLimit = 256u << 20;
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        // What the kernel buffers on both sides comes on top of what the service reads.
        EXPECT_LT(acceptedBeforeClose(port, f.head, f.unit, kLimit), size_t(32u << 20));
    }
    httplib::Client c = client();
    const auto after = c.Get("/api/screens");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 401) << "still answering";
}

TEST_F(Security, AFloodOfRequestsWithoutTheTokenIsCountedNotLoggedOneByOne)
{
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}, QStringLiteral("0.0.0.0")));
    httplib::Client c = client();
    for (int i = 0; i < 300; ++i) {
        const auto r = c.Get("/api/screens", {{"Authorization", "Bearer wrong-token-" + std::to_string(i)}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 401);
    }
    // The stop comes before counting, because refusals still held as a number are told when the
    // service ends.
    stopService();
    const qsizetype told = log.count(QStringLiteral("401 "));
    EXPECT_GE(told, 1);
    EXPECT_LE(told, 20) << log.toStdString();
    // What was told and what was counted must add up to 300: with 20 lines told, the log has to
    // name 280. One line must hold the whole remainder, so the requests have to fall into one
    // counting window.
    EXPECT_TRUE(log.contains(QStringLiteral("另有%1个被拒绝的请求未逐一记录").arg(300 - told))) << log.toStdString();
}

// A null body stands for the long text, which the loop builds. An empty message accepts any
// wording, as long as there is one.
struct BadValue {
    const char* path;
    const char* body;
    int status;
    QString message;
};

TEST_F(Security, BadValuesGetTheMessageOfTheRuleThatRefusedThem)
{
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    // glintctl changes the project on disk, and the service is started again to serve it. Page 1
    // has to exist so that the sets/1 cases on screen 1 are refused for their bodies, while page 2
    // has to be missing for its 404.
    ASSERT_EQ(ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")}).exit, 0);
    stopService();
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    // The numbers lie just outside their ranges: 16 for 1 to 15, 30 for 0 to 29, 2 for 0 to 1. The
    // status tells the kinds apart: 400 for a bad request, 404 for a missing target, 422 for a
    // well-formed text that needs too many pages.
    const BadValue cases[] = {
        // The area's own rules for page attributes.
        {"/api/screens/2/area/text", R"({"text":"甲","effect":16})", 400, QStringLiteral("动作方式必须在1和15之间。")},
        {"/api/screens/2/area/text", R"({"text":"甲","speed":30})", 400, QStringLiteral("速度必须在0和29之间。")},
        {"/api/screens/2/area/text", R"({"text":"甲","clear":2})", 400, QStringLiteral("播放时清场只能是0或1。")},
        // One text makes at most 255 area pages: 600 lines are 300 pages of this 64 × 32 area.
        {"/api/screens/2/area/text", nullptr, 422, QStringLiteral("文本过长：它需要300页，一个文本最多255页。")},
        {"/api/screens/2/area/text", R"({"text":"甲","item":1})", 404, QStringLiteral("没有第1个文本。")},
        {"/api/screens/2/area/text", R"({"text":"甲","colour":1})", 400, QStringLiteral("未知字段colour")},
        {"/api/screens/1/sets/1/text", R"({"text":5})", 400, QStringLiteral("字段text应为字符串")},
        {"/api/screens/1/sets/1/text", R"({"text":"a","mode":"fancy"})", 400, QStringLiteral("字段mode应为font或graphics")},
        {"/api/screens/1/sets/2/text", R"({"text":"a"})", 404, QStringLiteral("1号显示屏没有页面2")},
        {"/api/screens/2/sets/1/text", R"({"text":"a"})", 400, QStringLiteral("2号显示屏是图文屏，没有页面")},
        {"/api/screens/1/sets/1/text", "{", 400, QString()},
    };
    httplib::Client c = client();
    for (const BadValue& k : cases) {
        SCOPED_TRACE(k.path + std::string(" ") + (k.body ? k.body : "(long text)"));
        // 600 lines take 5 bytes each in JSON, three for the character and two for the escaped
        // line break. At about 3 kB the body is small, so the page rule is what answers.
        std::string b = k.body ? k.body : jsonBody({{QStringLiteral("text"), QStringLiteral("甲\n").repeated(600)}});
        const auto r = c.Put(k.path, b, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status);
        const QString message = body(r).value(QStringLiteral("error")).toString();
        if (k.message.isEmpty())
            EXPECT_FALSE(message.isEmpty());
        else
            EXPECT_EQ(message, k.message);
    }
    // Nothing refused reached the project.
    const QJsonObject s1 = body(c.Get("/api/screens/1"));
    EXPECT_EQ(s1.value(QStringLiteral("revision")).toInt(), 1);
    // Several refused bodies carried a valid text beside the bad field. A text stored before the
    // other fields were checked would show up here as an area.
    EXPECT_TRUE(body(c.Get("/api/screens/2")).value(QStringLiteral("area")).isNull());
}

} // namespace
