// A four-screen table whose second entry holds a width the rules refuse, through glintctl
// to glintsim on a pty: every card command is done on screens 1, 3 and 4 and refused on
// screen 2 with the reason, and not a byte reaches that card.
#include "FourScreens.h"
#include "configurators/GlintSim.h"
#include "screens/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

const QString kReason = QStringLiteral("2号显示屏的参数有误，未发送（横向点数为100000，超出KV1200-2的范围16..1024）");

struct CtlRun {
    int exit = -1;
    QString out, err;
};

class InvalidEntryCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ScreenTable t = fourScreens();
        t.at(1).width = 100000;
        ASSERT_TRUE(SettingsFile::save(t, settings_).ok);
        // The KV1300 font file comes with the card, not with the program.
        QDir().mkpath(dir_.filePath(QStringLiteral("config/glintboard")));
        QFile en(dir_.filePath(QStringLiteral("config/glintboard/EN.dat")));
        ASSERT_TRUE(en.open(QIODevice::WriteOnly));
        en.write(QByteArray(4096, '\x5A'));
        en.close();
        sim_ = std::make_unique<GlintSim>(fourCards());
        ASSERT_TRUE(sim_->ok()) << sim_->error().toStdString();
    }

    CtlRun ctl(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"),
                QStringList{QStringLiteral("--settings"), settings_, QStringLiteral("--port"), QStringLiteral("COM1=") + sim_->pty()}
                    + args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // What reached card 2: nothing at all, so its state is the one written at the start.
    void cardTwoUntouched() const
    {
        const QJsonObject link = sim_->state(2, QStringLiteral("link")).value(QStringLiteral("link")).toObject();
        ASSERT_FALSE(link.isEmpty());
        for (const char* counter : {"selections", "framesAcked", "badFrames", "resets", "versionQueries", "trailers"})
            EXPECT_EQ(link.value(QLatin1String(counter)).toInt(-1), 0) << counter;
    }

    QTemporaryDir dir_;
    QString settings_;
    std::unique_ptr<GlintSim> sim_;
};

QString runText(const CtlRun& r) { return r.out + r.err; }

} // namespace

TEST_F(InvalidEntryCommands, EveryCommandOverAllScreensRefusesTheSecondAndDoesTheOthers)
{
    for (const char* verb : {"on", "off", "clock", "version", "reset", "load-params", "fonts"}) {
        SCOPED_TRACE(verb);
        const CtlRun r = ctl({QString::fromLatin1(verb), QStringLiteral("--all"), QStringLiteral("--json")});
        EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
        const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
        ASSERT_EQ(results.size(), 4) << runText(r).toStdString();
        for (int s : {0, 2, 3}) {
            const QJsonObject o = results[s].toObject();
            EXPECT_TRUE(o.value(QStringLiteral("ok")).toBool()) << "screen " << s + 1 << ": " << runText(r).toStdString();
        }
        const QJsonObject second = results[1].toObject();
        EXPECT_EQ(second.value(QStringLiteral("screen")).toInt(), 2);
        EXPECT_FALSE(second.value(QStringLiteral("ok")).toBool());
        EXPECT_EQ(second.value(QStringLiteral("code")).toString(), QStringLiteral("invalid-settings"));
        EXPECT_TRUE(second.value(QStringLiteral("message")).toString().contains(kReason)) << runText(r).toStdString();
        EXPECT_TRUE(second.value(QStringLiteral("info")).toString().startsWith(QStringLiteral("第2项"))) << runText(r).toStdString();
        EXPECT_EQ(second.value(QStringLiteral("bytes")).toInt(-1), 0);
    }
    cardTwoUntouched();

    // Without --json the reason is said once, and the run ends naming the screen not done.
    const CtlRun r = ctl({QStringLiteral("on"), QStringLiteral("--all")});
    EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
    EXPECT_EQ(r.out.count(kReason), 1) << runText(r).toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("状态: 2号显示屏未完成\n"))) << runText(r).toStdString();
    for (int s : {1, 3, 4})
        EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 打开%1号显示屏成功!").arg(s))) << runText(r).toStdString();
}

// The verbs of one screen take screen 2 as a result of their own (not as bad usage): the
// same refusal, exit 1, nothing on the line.
TEST_F(InvalidEntryCommands, VerbsOfOneScreenRefuseItAsTheirResult)
{
    const QStringList profile{QStringLiteral("--profile"), dir_.filePath(QStringLiteral("KV1300ScanMode.ini"))};
    const QList<QStringList> runs{
        {QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("2")},
        {QStringLiteral("brightness"), QStringLiteral("5"), QStringLiteral("--screen"), QStringLiteral("2")},
        {QStringLiteral("hw"), QStringLiteral("read"), QStringLiteral("--screen"), QStringLiteral("2")},
        QStringList{QStringLiteral("hw"), QStringLiteral("write"), QStringLiteral("--screen"), QStringLiteral("2")} + profile,
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CtlRun r = ctl(args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.exit, 1) << runText(r).toStdString();
        // on and off take --all too and print an array; the others their one object.
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
        const QJsonObject o = doc.isArray() ? doc.array().at(0).toObject() : doc.object();
        EXPECT_EQ(o.value(QStringLiteral("screen")).toInt(), 2) << runText(r).toStdString();
        EXPECT_EQ(o.value(QStringLiteral("code")).toString(), QStringLiteral("invalid-settings")) << runText(r).toStdString();
        EXPECT_TRUE(o.value(QStringLiteral("message")).toString().contains(kReason)) << runText(r).toStdString();
    }
    EXPECT_FALSE(QFile::exists(profile[1])) << "a refused hw write stores no profile";
    // The cable test selects no card and checks the line of any screen: it runs.
    const CtlRun cable = ctl({QStringLiteral("cable-test"), QStringLiteral("--screen"), QStringLiteral("2"), QStringLiteral("--json")});
    EXPECT_NE(QJsonDocument::fromJson(cable.out.toUtf8()).array().at(0).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("invalid-settings"))
        << runText(cable).toStdString();
    EXPECT_FALSE(runText(cable).contains(kReason)) << runText(cable).toStdString();
    cardTwoUntouched();
}
