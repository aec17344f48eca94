// A private temporary directory that cannot be made is told at start, in a message box,
// not first when a page's text fails to save. The directory is made once per process, so
// the window starts in a child run of this binary with an unusable TMPDIR.
#include "app/CLedMainDlg.h"
#include "core/Paths.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

using namespace glint;

namespace {

const char* kDirVariable = "GLINT_START_CHECK_DIR";

QStringList messagesAtStart()
{
    QStringList messages;
    setMessageSink([&](const UiMessage& m) {
        messages << m.text;
        return MessageAnswer::Ok;
    });
    CLedMainDlg::Options o;
    o.attachLink = false;
    {
        CLedMainDlg w(o);
    }
    setMessageSink({});
    return messages;
}

} // namespace

// Run only as the child of the test below.
TEST(StartChecksChild, DISABLED_MessagesAtStart)
{
    const QString dir = QString::fromLocal8Bit(qgetenv(kDirVariable));
    ASSERT_FALSE(dir.isEmpty());
    setProgramDirectoryOverride(dir);
    setUserConfigFileOverride(dir + QStringLiteral("/glintboard.conf"));
    for (const QString& m : messagesAtStart())
        std::cout << "MESSAGE: " << m.toStdString() << "\n";
    std::cout.flush();
}

TEST(StartChecks, UnusableTemporaryDirectoryIsToldAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScreenTable t;
    ASSERT_TRUE(t.addScreen());
    ASSERT_TRUE(SettingsFile::save(t, dir.filePath(QStringLiteral("KV1300_LedSetup.ini"))).ok);
    // TMPDIR naming a plain file: no directory can be made in it, not even by root.
    const QString blocker = dir.filePath(QStringLiteral("not-a-directory"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto runChild = [&](const QString& tmp) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVariable), dir.path());
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StartChecksChild.DISABLED_MessagesAtStart"), QStringLiteral("--gtest_also_run_disabled_tests")});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList messages;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("MESSAGE: ")))
                messages << line.mid(9);
        return messages;
    };
    const QStringList broken = runChild(blocker);
    ASSERT_EQ(broken.size(), 1) << broken.join('\n').toStdString();
    EXPECT_TRUE(broken[0].contains(QStringLiteral("无法建立临时文件夹"))) << broken[0].toStdString();
    EXPECT_TRUE(broken[0].contains(blocker)) << broken[0].toStdString();

    // A usable one: nothing to tell.
    const QString usable = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(usable));
    EXPECT_EQ(runChild(usable), QStringList());
}
