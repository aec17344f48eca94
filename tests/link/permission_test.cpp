// A serial device the user may not open names the dialout group and the command that
// adds the user to it: in the link's status text and in what glintctl prints. The tests
// run as root, which is never refused, so the opening runs as "nobody" in a child.
#include "link/Commands.h"
#include "transmit/ScreenLink.h"
#include "link/PortMap.h"
#include "screens/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace glint;

namespace {

// Checks what a user is told when the kernel refuses a serial device for lack of permission. A
// pseudo-terminal gets an owner and mode that shut out an unprivileged user, then either a forked
// child drives ControllerCommands directly or glintctl runs as a separate process. Root is dropped
// in those processes and not in the test runner, because it cannot be taken back and later steps
// still need it. The results return through a pipe or QProcess and are checked in the parent.
// Without root or a dialout group the tests are skipped.
const QString kBin = QStringLiteral(GLINT_BIN_DIR);
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The groups go first, since changing them needs the root rights that setuid gives away. Emptying
// the supplementary list matters too: a dialout membership inherited from the caller would still
// open the device. False can mean a half-changed process, so callers must exit instead of carrying
// on.
bool becomeNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0;
}

// A pseudo-terminal whose device node is made like a USB adapter's: root:dialout, 0660.
class GuardedPty {
public:
    // A failure at any step leaves path_ empty, and the tests assert on that before they use the
    // device.
    GuardedPty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        // ptsname returns a static buffer, so the name is copied at once.
        path_ = QString::fromLocal8Bit(ptsname(master_));
        const group* g = getgrnam("dialout");
        const QByteArray p = path_.toLocal8Bit();
        if (!g || chown(p.constData(), 0, g->gr_gid) != 0 || chmod(p.constData(), 0660) != 0)
            path_.clear();
    }
    ~GuardedPty()
    {
        // Closing the master takes the slave's device node away, so this object must outlive
        // whatever opens path().
        if (master_ >= 0)
            ::close(master_);
    }
    const QString& path() const { return path_; }

private:
    int master_ = -1;
    QString path_;
};

// Why the run as another user cannot be made here; empty when it can.
QString cannotRunAsNobody()
{
    if (geteuid() != 0)
        return QStringLiteral("not running as root: the user's own refusal cannot be set up");
    if (!getgrnam("dialout"))
        return QStringLiteral("no dialout group on this system");
    return {};
}

QString dialoutCommand() { return QStringLiteral("sudo usermod -aG dialout $USER"); }

TEST(DevicePermission, StatusTextNamesTheGroupAndTheCommand)
{
    if (const QString why = cannotRunAsNobody(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    GuardedPty pty;
    ASSERT_FALSE(pty.path().isEmpty());

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The child drops root for itself alone; the parent keeps its rights for the tests that
    // follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        QByteArray report;
        if (!becomeNobody()) {
            report = "setuid failed";
        } else {
            ScreenTable t;
            t.addScreen(3, 0, 9600);
            ControllerLink link(makePortFactory([&] {
                                    PortMap m;
                                    m.setDevice(3, pty.path());
                                    return m;
                                }()),
                                SteadyClock::instance());
            link.setTargets(linkTargetsOf(t));
            ControllerCommands commands(link);
            const CommandResult r = commands.switchScreen(0, true);
            // Three fields separated by newlines: the error as a number, the port failure as 1 or
            // 0, and the status text. The text comes last because it may hold newlines itself.
            report = QByteArray::number(int(r.error)) + '\n' + QByteArray(r.portFailure ? "1" : "0") + '\n'
                + r.status.toUtf8();
        }
        (void)!write(out[1], report.constData(), size_t(report.size()));
        // _exit skips destructors and exit handlers, so the child neither falls through into the
        // parent's checks nor ends the googletest run a second time.
        _exit(0);
    }
    ::close(out[1]);
    QByteArray got;
    char buf[4096];
    // The loop ends at end of file, which comes once no write end is open. That is why the parent
    // has closed its own copy first; otherwise read would block for good.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_NE(got, QByteArray("setuid failed"));
    const QList<QByteArray> lines = got.split('\n');
    // An empty report splits into a single piece, so a child that died early stops here, before
    // lines[1] is indexed.
    ASSERT_GE(lines.size(), 3) << got.toStdString();
    EXPECT_EQ(lines[0].toInt(), int(LinkError::NoPermission));
    EXPECT_EQ(lines[1], "1");
    // The 2 stands for the two newlines. With a one-digit error, the text starts at 1 + 1 + 2 = 4,
    // just behind the second newline.
    const QString text = QString::fromUtf8(got.mid(lines[0].size() + lines[1].size() + 2));
    EXPECT_TRUE(text.startsWith(QStringLiteral("COM3 (") + pty.path() + QStringLiteral("): "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dialout 组"))) << text.toStdString();
    EXPECT_TRUE(text.contains(dialoutCommand())) << text.toStdString();
}

// Whether the other user may run program: its directories must be searchable for it.
bool nobodyCanRun(const QString& program)
{
    const QByteArray path = QFile::encodeName(program);
    // setuid called by root changes the real user id as well, and access judges by the real id, so
    // the answer is the other user's. A failed fork gives -1 and counts as no.
    const pid_t child = fork();
    if (child == 0)
        _exit(becomeNobody() && access(path.constData(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The members are built before SetUp, so without root pty has already failed; the skip checks
// therefore come before the assertion on its path. SetUp writes the settings and the project as
// root and then makes them readable for the other user.
class GlintctlAsNobody : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString settings;
    QString project;
    GuardedPty pty;

    void SetUp() override
    {
        if (const QString why = cannotRunAsNobody(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!QFileInfo(kBin + QStringLiteral("/glintctl")).isExecutable())
            GTEST_SKIP() << "glintctl is not built in " << kBin.toStdString();
        // A checkout inside a private directory (mktemp -d makes it 0700) keeps the other
        // user from reaching the program at all; that is not what this test is about.
        if (!nobodyCanRun(kBin + QStringLiteral("/glintctl")))
            GTEST_SKIP() << "the other user cannot reach " << kBin.toStdString() << " (a private directory on the way)";
        ASSERT_FALSE(pty.path().isEmpty());
        // Readable for the other user, who gets a configuration directory of its own.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        // A KV1300-I screen: its send puts the port's reason on stderr.
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        // Row 0 is the screen just added.
        t.at(0).model = 3;
        t.at(0).width = 96;
        t.at(0).height = 32;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
        project = dir.filePath(QStringLiteral("sign.kvl"));
        // The preparing runs stay root, because the temporary directory gives the other user no
        // right to write.
        ASSERT_EQ(run({QStringLiteral("project"), QStringLiteral("new"), project}, false).exit, 0);
        ASSERT_EQ(run({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QStringLiteral("1")}, false).exit, 0);
        const Run added = run({QStringLiteral("strip"), QStringLiteral("add-text"), project, QStringLiteral("--screen"), QStringLiteral("1"),
                               QStringLiteral("--set"), QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("OPEN")},
                              false);
        ASSERT_EQ(added.exit, 0) << added.out.toStdString() << added.err.toStdString();
        for (const QString& f : {settings, project})
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        // Handed to the other user, who could not create it in a directory owned by root.
        const QString home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        ASSERT_EQ(chown(home.toLocal8Bit().constData(), kNobody, kNogroup), 0);
    }

    struct Run {
        int exit = -1;
        QString out;
        QString err;
    };

    // Both kinds of run get the same settings file and have COM1 mapped to the guarded pty, so
    // they differ in the user alone.
    Run run(const QStringList& args, bool asNobody = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        // The inherited value points to the runtime directory of whoever started the tests.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        p.setProcessEnvironment(env);
        // The modifier runs in the child between fork and exec, so glintctl starts without root
        // while this process keeps it. Exit code 111 marks a failed change of user, and the tests
        // look for it before judging anything else.
        if (asNobody)
            p.setChildProcessModifier([] {
                if (!becomeNobody())
                    _exit(111);
            });
        p.start(kBin + QStringLiteral("/glintctl"),
                QStringList{QStringLiteral("--settings"), settings, QStringLiteral("--port"), QStringLiteral("COM1=") + pty.path()} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(GlintctlAsNobody, CardCommandsPrintTheHint)
{
    const Run r = run({QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("1")});
    ASSERT_NE(r.exit, 111) << "could not run glintctl as nobody";
    EXPECT_EQ(r.exit, 1) << r.out.toStdString() << r.err.toStdString();
    // Once, where the results go.
    EXPECT_TRUE(r.out.contains(QStringLiteral("dialout 组"))) << r.out.toStdString();
    // Counting the command, not just finding it, catches a hint printed both by the command and by
    // the port.
    EXPECT_EQ(r.out.count(dialoutCommand()), 1) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("dialout 组"))) << r.err.toStdString();
}

TEST_F(GlintctlAsNobody, SendPrintsTheHintOnce)
{
    const Run r = run({QStringLiteral("send"), project, QStringLiteral("--screen"), QStringLiteral("1")});
    ASSERT_NE(r.exit, 111) << "could not run glintctl as nobody";
    EXPECT_EQ(r.exit, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("dialout 组"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(dialoutCommand()), 1) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("dialout 组"))) << r.err.toStdString();
    // The completion text must be missing from both streams, since nothing could be sent.
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("发送完成"))) << r.out.toStdString();
}

} // namespace
