/*
 * Runs the built glintctl as a child process and checks its password commands from outside: exit
 * code, config file contents and whether the password then verifies. The helper gives the child
 * its own config home and feeds the password through standard input. The test then points this
 * process at the same file, so PasswordStore here judges what the child wrote.
 */
#include "core/Paths.h"
#include "core/PasswordStore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Closing the write channel gives the child end of input, so a missing password shows as empty
// input instead of a wait. A crash is reported as exit code -1.
CtlRun glintctl(const QString& configHome, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(GlintctlPasswords, SetStoresAHashTheDialogAccepts)
{
    if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
        GTEST_SKIP() << "glintctl is not built";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString conf = home.filePath(QStringLiteral("glintboard/glintboard.conf"));

    struct Case {
        QStringList args;
        QByteArray input;
        int exitCode;
    };
    // Refused are a missing kind, an unknown one, an extra word, no input and an empty line.
    const Case bad[] = {
        {{"passwords", "set"}, "x\n", 2},
        {{"passwords", "set", "admin"}, "x\n", 2},
        {{"passwords", "set", "tools", "extra"}, "x\n", 2},
        {{"passwords", "set", "tools"}, "", 2},
        {{"passwords", "set", "tools"}, "\n", 2},
    };
    for (const Case& c : bad)
        EXPECT_EQ(glintctl(home.path(), c.args, c.input).exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(conf)) << "a refused command writes nothing";

    const CtlRun r = glintctl(home.path(), {"passwords", "set", "tools"}, "Tool-Pass 7\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("Tool-Pass")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("tools="));

    // The override is process-wide, so it is taken back at the end, before the temporary directory
    // goes.
    setUserConfigFileOverride(conf);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("Tool-Pass 7")));
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("861")));

    EXPECT_EQ(glintctl(home.path(), {"passwords", "clear", "tools"}, {}).exitCode, 0);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("861")));
    setUserConfigFileOverride(QString());
}
