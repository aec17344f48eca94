// From composing to a lit display, through the programs a user runs: a project built with
// glintctl, sent with glintctl over a pty to glintsim, read back from the cards' state.
#include "FourScreens.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "transmit/ProgramImage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Drives the glintctl and glintsim executables as child processes and judges them by exit codes,
// printed text and the files the simulated cards leave in a temporary directory. The fixture
// writes a settings file, a test composes a project with ctl(), and then a simulator is started,
// whose first output line names its pty. Storing that name in pty is what makes later ctl() calls
// pass a port mapping, so the simulator has to be up before a send. Expected values come from
// reading the same project file back through the project library, or from counting frames in the
// program image. LateAnswers reuses all of this with one wider screen and simulator flags that
// slow down the line or the replies.
const QString kBin = QStringLiteral(GLINT_BIN_DIR);

// What one glintctl run left behind; ctl() fills all three fields, so -1 only marks an object that
// no run has filled.
struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which is
        // why TearDown has to cope with a null sim.
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project = dir.filePath(QStringLiteral("show.kvl"));
        states = dir.filePath(QStringLiteral("cards"));
        QDir().mkpath(states);
        // Keep the user's own configuration (port map, passwords) out of the test.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // The offscreen platform lets the Qt programs draw text and pictures on a machine without
        // a display server.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        // Indexes into the table are zero-based while glintctl and the card files count from 1, so
        // t.at(2) is screen 3. The models and sizes set here have to agree with the --card
        // arguments in startSim(): 0 at 128x16, 1 at 128x32 and 3 at 64x16.
        ScreenTable t;
        t.addScreen(1, 0, 9600);  // KV1200-1 128 × 16
        t.addScreen(1, 0, 9600);  // KV1200-2 128 × 32
        t.at(1).model = 1;
        t.at(1).height = 32;
        t.at(1).name = QStringLiteral("显示屏II");
        t.addScreen(1, 0, 9600);  // KV1300-I 64 × 16 bicolour
        t.at(2).model = 3;
        t.at(2).width = 64;
        t.at(2).colorMode = 1;
        t.at(2).name = QStringLiteral("显示屏IV");
        // Kept so that a test can shape its own ProgramModel with the same screens the programs
        // read from the settings file.
        table = t;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    }

    // Stops the simulator and waits up to five seconds for it to go, so it is no longer writing
    // card files when the temporary directory is removed.
    void TearDown() override
    {
        if (sim) {
            sim->terminate();
            sim->waitForFinished(5000);
        }
    }

    // Runs glintctl to its end, waiting at most two minutes, and returns the exit code with both
    // output streams decoded as UTF-8. The global options go in front of the verb: with pty set to
    // /dev/pts/5, "send show.kvl --all" becomes "--port COM1=/dev/pts/5 --settings <ini> send
    // show.kvl --all".
    CtlRun ctl(QStringList args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // The value is prepended before its flag, so the flag ends up in front of it.
        args.prepend(settings);
        args.prepend(QStringLiteral("--settings"));
        // Composing commands run before any simulator exists; pty is still empty then and no port
        // is mapped.
        if (!pty.isEmpty())
            args = QStringList{QStringLiteral("--port"), QStringLiteral("COM1=") + pty} + args;
        p.start(kBin + QStringLiteral("/glintctl"), args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    void startSim(const QStringList& cards = {QStringLiteral("1:0:128x16"), QStringLiteral("2:1:128x32"),
                                              QStringLiteral("3:3:64x16")})
    {
        sim = std::make_unique<QProcess>();
        sim->setProcessEnvironment(env);
        QStringList args;
        for (const QString& c : cards)
            args << QStringLiteral("--card") << c;
        sim->start(kBin + QStringLiteral("/glintsim"), args << QStringLiteral("--state-dir") << states);
        ASSERT_TRUE(sim->waitForStarted(5000));
        for (int i = 0; i < 100 && !sim->canReadLine(); ++i)
            sim->waitForReadyRead(100);
        pty = QString::fromUtf8(sim->readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();
    }

    // The state a card wrote once it holds a program (glintsim writes when the line is quiet).
    QJsonObject cardState(int screen)
    {
        const QString path = QStringLiteral("%1/card-%2.json").arg(states).arg(screen);
        QJsonObject o;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(50)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                o = QJsonDocument::fromJson(f.readAll()).object();
                if (o.value(QStringLiteral("programs")).toInt() > 0)
                    return o;
            }
        }
        return o;
    }

    // Members are destroyed in reverse order, so sim, declared last, goes before the directory its
    // process writes to.
    QTemporaryDir dir;
    QString settings, project, states, pty;
    ScreenTable table;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> sim;
};

QString runText(const CtlRun& r) { return r.out + r.err; }

// The marker a KV1200 card sees: pictures travel as graphic pages.
int wireMarker(int kind) { return kind == 0x3C3C ? 0x4C4C : kind; }

} // namespace

// Composes pages of several kinds for three card models, sends them in one run and compares each
// card's decoded fields with the project. Comparing with the project file rather than with
// literals lets defaults chosen by glintctl be checked too.
TEST_F(EndToEnd, ComposedProjectReachesThreeCardsFieldForField)
{
    // A picture file for the picture pages.
    QImage pic(64, 16, QImage::Format_RGB32);
    pic.fill(Qt::black);
    // Draws a staircase of four-dot steps: x 0 to 3 on row 0, x 4 to 7 on row 1, down to x 60 to
    // 63 on row 15. That lights 64 dots, well above the 20 the final check asks for.
    for (int x = 0; x < 64; ++x)
        pic.setPixel(x, (x / 4) % 16, qRgb(0, 255, 0));
    const QString picPath = dir.filePath(QStringLiteral("pic.bmp"));
    ASSERT_TRUE(pic.save(picPath));

    CtlRun r = ctl({QStringLiteral("project"), QStringLiteral("new"), project});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    // The pages added below name set 1, so each screen needs its set first.
    for (int s = 1; s <= 3; ++s) {
        r = ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QString::number(s)});
        ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    }
    const QStringList set1 = {QStringLiteral("--set"), QStringLiteral("1")};
    // The verb is taken off the front so that the screen and set options can go between it and its
    // own arguments: add(2, {"add-picture", path}) runs "strip add-picture show.kvl --screen 2
    // --set 1 path".
    auto add = [&](int screen, QStringList verbArgs) {
        QStringList a = {QStringLiteral("strip"), verbArgs.takeFirst(), project, QStringLiteral("--screen"), QString::number(screen)};
        a << set1 << verbArgs;
        const CtlRun rr = ctl(a);
        EXPECT_EQ(rr.exit, 0) << a.join(QLatin1Char(' ')).toStdString() << "\n" << runText(rr).toStdString();
    };
    add(1, {QStringLiteral("add-text"), QStringLiteral("--text"), QStringLiteral("HELLO 欢迎光临")});
    add(1, {QStringLiteral("add-time")});
    add(2, {QStringLiteral("add-text"), QStringLiteral("--text"), QStringLiteral("GRAPHICS 图形"), QStringLiteral("--mode"),
            QStringLiteral("graphics")});
    add(2, {QStringLiteral("add-picture"), picPath});
    add(3, {QStringLiteral("add-text"), QStringLiteral("--text"), QStringLiteral("KV1300 文本")});
    add(3, {QStringLiteral("add-time")});
    add(3, {QStringLiteral("add-temperature")});
    add(3, {QStringLiteral("add-picture"), picPath});

    startSim();
    r = ctl({QStringLiteral("send"), project, QStringLiteral("--all")});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();

    // What the project holds, read with the project library.
    ProgramModel model;
    // The model gets its screens from the table before the project is decoded into it, in the same
    // order as in the settings file.
    model.syncWithTable(table);
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(decodeProjectInto(model, f.readAll()).ok());

    for (int s = 0; s < 3; ++s) {
        const QJsonObject st = cardState(s + 1);
        ASSERT_EQ(st.value(QStringLiteral("programError")).toString(), QString()) << s;
        const QJsonArray pages = st.value(QStringLiteral("pages")).toArray();
        // The card reports one flat list of pages, so the pages of all sets are lined up in order.
        // The pointers refer into model, which must not change while they are in use.
        std::vector<const StripPage*> expected;
        for (const StripPageSet* set : model.node(s).pageSets())
            for (const StripPage& p : set->pages())
                expected.push_back(&p);
        // Without a lower bound, an empty project and an empty card would agree and the comparison
        // would prove nothing.
        ASSERT_GE(expected.size(), 2u) << s;
        ASSERT_EQ(size_t(pages.size()), expected.size()) << s;
        for (size_t i = 0; i < expected.size(); ++i) {
            const StripPage& want = *expected[i];
            const QJsonObject got = pages[int(i)].toObject();
            SCOPED_TRACE(testing::Message() << "screen " << s + 1 << " page " << i + 1);
            EXPECT_EQ(got.value(QStringLiteral("hasImage")).toBool(), want.hasImage != 0);
            EXPECT_EQ(got.value(QStringLiteral("speed")).toInt(), want.speed);
            // Screens 1 and 2 are KV1200 cards and are compared by marker, effect and dwell;
            // wireMarker() turns a project kind of 0x3C3C into the 0x4C4C expected from the card.
            // Screen 3 is a KV1300-I, where only the dwell is compared here, and a page with
            // effect 14 has to arrive with dwell 0.
            if (s < 2) {
                EXPECT_EQ(got.value(QStringLiteral("marker")).toInt(), wireMarker(want.kind));
                EXPECT_EQ(got.value(QStringLiteral("effect")).toInt(), want.effect);
                EXPECT_EQ(got.value(QStringLiteral("dwell")).toInt(), want.dwell);
            } else {
                EXPECT_EQ(got.value(QStringLiteral("dwell")).toInt(), want.effect == 14 ? 0 : want.dwell);
            }
            if (want.hasImage)
                EXPECT_EQ(got.value(QStringLiteral("imageSize")).toInt(), want.imageSize);
            else
                EXPECT_EQ(got.value(QStringLiteral("count")).toInt(), want.count);
        }
        // The display shows something on every page.
        for (int k = 1; k <= int(expected.size()); ++k) {
            const QImage png(QStringLiteral("%1/card-%2-page-%3.png").arg(states).arg(s + 1).arg(k));
            ASSERT_FALSE(png.isNull()) << s + 1 << "/" << k;
            // The mask drops the alpha byte, because an opaque black pixel is 0xFF000000 and would
            // otherwise count as lit.
            int lit = 0;
            for (int y = 0; y < png.height(); ++y)
                for (int x = 0; x < png.width(); ++x)
                    lit += (png.pixel(x, y) & 0xFFFFFF) != 0;
            EXPECT_GT(lit, 20) << "screen " << s + 1 << " page " << k;
        }
    }
}

// The simulator still announces its pty with --silent, so glintctl can open the port and it is the
// connection to the card that fails. It is started by hand because startSim() has no place for
// that flag.
TEST_F(EndToEnd, SilentCardEndsTheSendWithTheConnectError)
{
    CtlRun r = ctl({QStringLiteral("project"), QStringLiteral("new"), project});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    ctl({QStringLiteral("strip"), QStringLiteral("add-text"), project, QStringLiteral("--screen"), QStringLiteral("1"),
         QStringLiteral("--set"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("X")});
    sim = std::make_unique<QProcess>();
    sim->setProcessEnvironment(env);
    sim->start(kBin + QStringLiteral("/glintsim"), {QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--silent")});
    ASSERT_TRUE(sim->waitForStarted(5000));
    for (int i = 0; i < 100 && !sim->canReadLine(); ++i)
        sim->waitForReadyRead(100);
    pty = QString::fromUtf8(sim->readLine()).trimmed();
    r = ctl({QStringLiteral("send"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 连接--1号显示屏错误(代码01),请重试!"))) << runText(r).toStdString();
}

TEST_F(EndToEnd, SendAllSaysWhichScreensItCouldNotSend)
{
    // A strip screen with a card, and a graphic-text screen the sender cannot handle yet:
    // the run must not end as if every screen had been sent.
    ScreenTable t;
    t.addScreen(1, 0, 9600);
    t.addScreen(1, 0, 9600);
    t.at(1).model = 2;
    t.at(1).height = 64;
    ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    CtlRun r = ctl({QStringLiteral("project"), QStringLiteral("new"), project});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    r = ctl({QStringLiteral("strip"), QStringLiteral("add-text"), project, QStringLiteral("--screen"), QStringLiteral("1"),
             QStringLiteral("--set"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("ONE")});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    sim = std::make_unique<QProcess>();
    sim->setProcessEnvironment(env);
    sim->start(kBin + QStringLiteral("/glintsim"),
               {QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--state-dir"), states});
    ASSERT_TRUE(sim->waitForStarted(5000));
    for (int i = 0; i < 100 && !sim->canReadLine(); ++i)
        sim->waitForReadyRead(100);
    pty = QString::fromUtf8(sim->readLine()).trimmed();
    r = ctl({QStringLiteral("send"), project, QStringLiteral("--all")});
    EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
    // The run ends naming the screen it did not send, once, where the results go.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("状态: 2号显示屏未发送成功\n"))) << runText(r).toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("未发送成功")), 1) << runText(r).toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << runText(r).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 发送完成"))) << runText(r).toStdString();
    EXPECT_EQ(cardState(1).value(QStringLiteral("programs")).toInt(), 1);
}

// A four-screen table whose second entry holds a width the rules refuse: the others are
// sent, that one is refused with the reason, and the run says it fell short.
TEST_F(EndToEnd, SendAllRefusesAnInvalidScreenAndSendsTheOthers)
{
    ScreenTable t = test::fourScreens();
    ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    ASSERT_EQ(ctl({QStringLiteral("project"), QStringLiteral("new"), project}).exit, 0);
    for (int s = 1; s <= 4; ++s) {
        const QString n = QString::number(s);
        ASSERT_EQ(ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), n}).exit, 0);
        const CtlRun r = ctl({QStringLiteral("strip"), QStringLiteral("add-text"), project, QStringLiteral("--screen"), n,
                              QStringLiteral("--set"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("SCREEN ") + n});
        ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    }
    t.at(1).width = 100000;
    ASSERT_TRUE(SettingsFile::save(t, settings).ok);

    startSim(test::fourCards());
    ASSERT_FALSE(pty.isEmpty());
    const CtlRun r = ctl({QStringLiteral("send"), project, QStringLiteral("--all")});
    EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
    EXPECT_TRUE(runText(r).contains(QStringLiteral("2号显示屏的参数有误，未发送（横向点数为100000"))) << runText(r).toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("第2项"))) << runText(r).toStdString();
    for (int s : {1, 3, 4})
        EXPECT_EQ(cardState(s).value(QStringLiteral("programs")).toInt(), 1) << "screen " << s << "\n" << runText(r).toStdString();
    QFile second(QStringLiteral("%1/card-2.json").arg(states));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(second.readAll()).object();
    ASSERT_TRUE(o.contains(QStringLiteral("link")));
    EXPECT_EQ(o.value(QStringLiteral("programs")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("link")).toObject().value(QStringLiteral("selections")).toInt(-1), 0)
        << "nothing on the line for screen 2";
}

// A card that answers after the 180 ms, and a slow line on a pty (where the drain says at
// once that the bytes have left): a send that may have left a frame twice on the card
// never reports success, one on the slow line sends every frame once, and the next
// command works either way.
class LateAnswers : public EndToEnd {
protected:
    // One KV1200-1 screen at rate with a text long enough for several frames; with
    // shortLastFrame the text is chosen so that the last frame is short (under 40 bytes),
    // a frame the card gets whole long before its 180 ms are up.
    void compose(int rate, bool shortLastFrame = false)
    {
        ScreenTable t;
        t.addScreen(1, 0, rate);
        t.at(0).width = 256;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
        for (int words = 6; words < 40; ++words) {
            QFile::remove(project);
            ASSERT_EQ(ctl({QStringLiteral("project"), QStringLiteral("new"), project}).exit, 0);
            ASSERT_EQ(ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")}).exit, 0);
            const CtlRun r = ctl({QStringLiteral("strip"), QStringLiteral("add-text"), project, QStringLiteral("--screen"),
                                  QStringLiteral("1"), QStringLiteral("--set"), QStringLiteral("1"), QStringLiteral("--text"),
                                  QStringLiteral("LATE 迟到的应答 ").repeated(words), QStringLiteral("--mode"),
                                  QStringLiteral("graphics")});
            ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
            imageBytes = int(programImage().size());
            if (!shortLastFrame || (imageBytes % 256 > 0 && imageBytes % 256 < 40))
                return;
        }
        FAIL() << "no text gave a short last frame";
    }

    // Builds the program image in the test process from the saved project, to learn its size
    // without sending it. It loads the settings from disk because compose() has replaced those
    // held in table. Checks here are EXPECT_ because gtest's ASSERT_ macros need a function
    // returning void.
    QByteArray programImage()
    {
        const SettingsFile::LoadResult loaded = SettingsFile::load(settings);
        EXPECT_EQ(loaded.outcome, SettingsFile::LoadOutcome::Loaded) << loaded.detail.toStdString();
        ProgramModel model;
        model.syncWithTable(loaded.table);
        QFile pf(project);
        if (!pf.open(QIODevice::ReadOnly))
            return {};
        EXPECT_TRUE(decodeProjectInto(model, pf.readAll()).ok());
        const ProgramImage img = buildStripProgramImage(0, model.node(0).pageSets());
        EXPECT_TRUE(img.ok());
        return img.bytes;
    }

    // Size of the image from the last compose() round, from which a test works out how many frames
    // a clean send needs.
    int imageBytes = 0;

    void startSimWith(const QStringList& extra)
    {
        sim = std::make_unique<QProcess>();
        sim->setProcessEnvironment(env);
        sim->start(kBin + QStringLiteral("/glintsim"),
                   QStringList{QStringLiteral("--card"), QStringLiteral("1:0:256x16"), QStringLiteral("--state-dir"), states}
                       + extra);
        ASSERT_TRUE(sim->waitForStarted(5000));
        for (int i = 0; i < 100 && !sim->canReadLine(); ++i)
            sim->waitForReadyRead(100);
        pty = QString::fromUtf8(sim->readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();
    }

    // The card's state once it has acknowledged more than `frames` frames (glintsim writes
    // it when the line falls quiet, which a busy machine may take seconds to reach).
    QJsonObject stateAckedBeyond(int frames)
    {
        QJsonObject o;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(50)) {
            QFile f(QStringLiteral("%1/card-1.json").arg(states));
            if (f.open(QIODevice::ReadOnly))
                o = QJsonDocument::fromJson(f.readAll()).object();
            if (o.value(QStringLiteral("link")).toObject().value(QStringLiteral("framesAcked")).toInt() > frames)
                break;
        }
        return o;
    }
};

// At 9600 bit/s the host waits 180 ms past a frame's line time: some 480 ms for a full
// frame, at most 235 ms for the short last one. Answers 310 ms late keep 75 ms or more from
// each limit (and from the selection's 400 ms), so a busy machine's scheduling decides
// nothing: the full frames are taken, the last one is resent and stored twice.
TEST_F(LateAnswers, ReplyAfterTheTimeoutIsAnErrorNeverASuccess)
{
    compose(9600, true);
    startSimWith({QStringLiteral("--reply-delay-ms"), QStringLiteral("310")});
    CtlRun r = ctl({QStringLiteral("send"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 1号显示屏发送数据错误!"))) << runText(r).toStdString();
    EXPECT_FALSE(runText(r).contains(QStringLiteral("发送完成"))) << runText(r).toStdString();
    // The card did take a frame twice: it acknowledged more frames than the program has.
    const int frames = (imageBytes + 255) / 256;
    ASSERT_GE(frames, 2);
    const QJsonObject st = stateAckedBeyond(frames);
    EXPECT_GT(st.value(QStringLiteral("link")).toObject().value(QStringLiteral("framesAcked")).toInt(), frames)
        << QJsonDocument(st).toJson().constData();

    // The next command is not confused by answers left over from the send.
    r = ctl({QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 0) << runText(r).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 打开1号显示屏成功!"))) << runText(r).toStdString();
}

TEST_F(LateAnswers, SlowLineSendsEachFrameOnceAndSucceeds)
{
    compose(9600);
    startSimWith({QStringLiteral("--line-rate"), QStringLiteral("9600")});
    CtlRun r = ctl({QStringLiteral("send"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    ASSERT_EQ(r.exit, 0) << runText(r).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 发送完成"))) << runText(r).toStdString();
    const QJsonObject st = cardState(1);
    EXPECT_EQ(st.value(QStringLiteral("programError")).toString(), QString());
    const int bytes = st.value(QStringLiteral("programBytes")).toInt();
    // At the usual ten bits per byte, 256 bytes take about 267 ms at 9600 baud. More than 768
    // bytes means at least four frames.
    ASSERT_GT(bytes, 256 * 3); // several frames, each longer on the line than 180 ms
    const QJsonObject link = st.value(QStringLiteral("link")).toObject();
    // Equality is the point here: one acknowledgement too many would mean that the sender gave up
    // on a frame still on the line and sent it again.
    EXPECT_EQ(link.value(QStringLiteral("framesAcked")).toInt(), (bytes + 255) / 256) << QJsonDocument(st).toJson().constData();
    EXPECT_EQ(link.value(QStringLiteral("badFrames")).toInt(), 0);

    r = ctl({QStringLiteral("clock"), QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 0) << runText(r).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 1号显示屏校正时间成功!"))) << runText(r).toStdString();
}
