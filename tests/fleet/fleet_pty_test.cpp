// glintctl over real pseudo-terminals: eight cards, each on a line of its own paced at
// 57,600 bit/s, sent at once with --json; two screens on one line one after the other in
// table order with the line's gap.
#include "configurators/GlintSim.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "transmit/Sender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// Runs the glintctl binary against card simulators that each sit behind a pseudo-terminal, and
// judges a run by its exit code, its output and the pages the simulated cards report afterwards. A
// test starts its simulators first, because glintctl is told their terminal paths through --port;
// then writeFiles() saves the screen table and the project, and glintctl() runs the program to its
// end. Both helpers share the fixture's temporary directory. parsedResults() turns --json output
// into an array with one entry per screen.
StripPage fontPage(const QByteArray& text)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = int16_t(text.size());
    // Each word carries 1 in its high byte and the character in its low byte: 'S' is 0x53, so its
    // word is 0x0153. The cast to uint8_t keeps a char of 0x80 or more from being sign-extended
    // over the high byte.
    for (int i = 0; i < text.size(); ++i)
        p.setWord(i, uint16_t(1 << 8 | uint8_t(text[i])));
    return p;
}

struct Ctl {
    int exit = -1;
    QString out;
    QString err;
};

class FleetOverPtys : public ::testing::Test {
protected:
    // comOf[i]: the COM port of screen i + 1; each screen gets a page naming it.
    void writeFiles(const std::vector<int>& comOf)
    {
        ScreenTable table;
        for (int com : comOf)
            table.addScreen(com, 0, 57600);
        ASSERT_TRUE(SettingsFile::save(table, settings).ok);
        ProgramModel model;
        // The model is matched to the table before any page is added, because the loop addresses
        // the model's nodes by the table's index s.
        model.syncWithTable(table);
        for (int s = 0; s < table.size(); ++s) {
            const auto id = model.addPageSet(s);
            ASSERT_TRUE(id);
            model.node(s).pageSetOf(*id)->appendPage(fontPage("SCREEN " + QByteArray::number(s + 1)));
        }
        ASSERT_TRUE(writeProjectFile(project, model).ok);
    }

    Ctl glintctl(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at a configuration folder inside the temporary directory, apart from
        // the one of whoever runs the tests.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{QStringLiteral("--settings"), settings} + args);
        // The limit is two minutes, since the paced lines take real time; QProcess's own default
        // is 30 seconds. Both streams are buffered during the wait, so the child does not block on
        // a full pipe.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Declared before settings and project because members are initialised in order of declaration
    // and both paths are built from it. GoogleTest makes a new fixture for each test, so no test
    // sees another's files.
    QTemporaryDir dir;
    QString settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
    QString project = dir.filePath(QStringLiteral("fleet.kvl"));
};

QJsonArray parsedResults(const Ctl& r)
{
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << "stdout is JSON and nothing else: " << r.out.toStdString();
    EXPECT_TRUE(doc.isArray());
    // For text that does not parse, array() gives an empty array, so the callers' ASSERT on the
    // size stops them before they index into it.
    return doc.array();
}

} // namespace

TEST_F(FleetOverPtys, EightLinesAtOnceGiveEightResults)
{
    std::vector<std::unique_ptr<GlintSim>> sims;
    QStringList ports;
    for (int s = 1; s <= 8; ++s) {
        sims.push_back(std::make_unique<GlintSim>(QStringList{QStringLiteral("%1:0").arg(s)},
                                                  QStringList{QStringLiteral("--line-rate"), QStringLiteral("57600")}));
        ASSERT_TRUE(sims.back()->ok()) << sims.back()->error().toStdString();
        // For s = 3 this adds --port and COM3= followed by the third simulator's terminal path;
        // writeFiles() below puts screen 3 on COM3 to match.
        ports << QStringLiteral("--port") << QStringLiteral("COM%1=%2").arg(s).arg(sims.back()->pty());
    }
    writeFiles({1, 2, 3, 4, 5, 6, 7, 8});

    const Ctl r = glintctl(ports + QStringList{QStringLiteral("send"), project, QStringLiteral("--all"), QStringLiteral("--json")});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QJsonArray results = parsedResults(r);
    ASSERT_EQ(results.size(), 8);
    QStringList lines;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = results[i].toObject();
        // Lines may finish in any order, yet entry i has to belong to screen i + 1.
        EXPECT_EQ(o.value(QStringLiteral("screen")).toInt(), i + 1);
        EXPECT_TRUE(o.value(QStringLiteral("ok")).toBool()) << QJsonDocument(o).toJson().toStdString();
        EXPECT_EQ(o.value(QStringLiteral("code")).toString(), QString());
        EXPECT_EQ(o.value(QStringLiteral("message")).toString(), QStringLiteral("状态: 发送完成"));
        EXPECT_GT(o.value(QStringLiteral("bytes")).toInt(), 0);
        EXPECT_GT(o.value(QStringLiteral("seconds")).toDouble(), 0.0);
        EXPECT_EQ(o.value(QStringLiteral("line")).toString(), sims[size_t(i)]->pty());
        lines << o.value(QStringLiteral("line")).toString();
        // Each card has its own screen's page.
        const QJsonObject st = sims[size_t(i)]->state(i + 1, QStringLiteral("pages"), GlintSim::kMustArriveMs);
        ASSERT_EQ(st.value(QStringLiteral("pages")).toArray().size(), 1);
    }
    lines.removeDuplicates();
    EXPECT_EQ(lines.size(), 8);
}

TEST_F(FleetOverPtys, ScreensOfOneLineGoInTableOrderWithTheGap)
{
    // Screens 1 and 3 share a line; screen 2 is on a line of its own.
    GlintSim shared({QStringLiteral("1:0"), QStringLiteral("3:0")}, {QStringLiteral("--line-rate"), QStringLiteral("57600")});
    GlintSim own({QStringLiteral("2:0")}, {QStringLiteral("--line-rate"), QStringLiteral("57600")});
    ASSERT_TRUE(shared.ok() && own.ok()) << shared.error().toStdString() << own.error().toStdString();
    // Position is the screen and value is the port: screens 1 and 3 go to COM1, screen 2 to COM2.
    writeFiles({1, 2, 1});
    const Ctl r = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + shared.pty(), QStringLiteral("--port"),
                            QStringLiteral("COM2=") + own.pty(), QStringLiteral("send"), project, QStringLiteral("--all"),
                            QStringLiteral("--json")});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString() << r.err.toStdString();
    const QJsonArray results = parsedResults(r);
    ASSERT_EQ(results.size(), 3);
    const QJsonObject first = results[0].toObject();
    const QJsonObject other = results[1].toObject();
    const QJsonObject third = results[2].toObject();
    for (const QJsonObject& o : {first, other, third})
        EXPECT_TRUE(o.value(QStringLiteral("ok")).toBool()) << QJsonDocument(o).toJson().toStdString();
    EXPECT_EQ(first.value(QStringLiteral("line")).toString(), shared.pty());
    EXPECT_EQ(third.value(QStringLiteral("line")).toString(), shared.pty());
    EXPECT_EQ(other.value(QStringLiteral("line")).toString(), own.pty());
    // Screen 3 began only after screen 1 had ended and the bus had had its second.
    const double firstEnd = first.value(QStringLiteral("started")).toDouble() + first.value(QStringLiteral("seconds")).toDouble();
    // The results are in seconds and the gap in milliseconds, hence the division. With a gap of
    // 1000 ms, a first screen that started at 0.010 and took 2.500 allows the third from 3.509;
    // the 0.001 taken off absorbs rounding in the reported times.
    EXPECT_GE(third.value(QStringLiteral("started")).toDouble(), firstEnd + ProgramSender::kSendAllGapMs / 1000.0 - 0.001);
    // Screen 2 did not wait for the other line.
    EXPECT_LT(other.value(QStringLiteral("started")).toDouble(), third.value(QStringLiteral("started")).toDouble());
    for (int s : {1, 3}) {
        const QJsonObject st = shared.state(s, QStringLiteral("pages"), GlintSim::kMustArriveMs);
        ASSERT_EQ(st.value(QStringLiteral("pages")).toArray().size(), 1) << s;
    }
}

TEST_F(FleetOverPtys, ScreensNotDoneAreNamedOnceAndTheRunFails)
{
    // Screen 2's card is silent: screen 1 is sent, screen 2 fails, and the run says which.
    GlintSim one({QStringLiteral("1:0")});
    // The silent simulator still offers a terminal, so the port opens and the failure is a missing
    // answer, code no-answer, not a missing port.
    GlintSim silent({QStringLiteral("2:0")}, {QStringLiteral("--silent")});
    ASSERT_TRUE(one.ok() && silent.ok());
    writeFiles({1, 2});
    const QStringList ports{QStringLiteral("--port"), QStringLiteral("COM1=") + one.pty(), QStringLiteral("--port"),
                            QStringLiteral("COM2=") + silent.pty()};
    const Ctl text = glintctl(ports + QStringList{QStringLiteral("send"), project, QStringLiteral("--all")});
    EXPECT_EQ(text.exit, 1);
    EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
    EXPECT_EQ(text.out.count(QStringLiteral("状态: 连接--2号显示屏错误(代码01),请重试!")), 1) << text.out.toStdString();
    // The summary has to be the last line of the output, after the error of screen 2 itself.
    EXPECT_TRUE(text.out.endsWith(QStringLiteral("状态: 2号显示屏未发送成功\n"))) << text.out.toStdString();
    EXPECT_FALSE(text.out.contains(QStringLiteral("was not sent"))) << text.out.toStdString();

    const Ctl json = glintctl(ports + QStringList{QStringLiteral("on"), QStringLiteral("--all"), QStringLiteral("--json")});
    EXPECT_EQ(json.exit, 1);
    const QJsonArray results = parsedResults(json);
    ASSERT_EQ(results.size(), 2);
    // Screen 1's own entry stays ok although the exit code is 1: one failed screen fails the run,
    // not the other screens.
    EXPECT_TRUE(results[0].toObject().value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(results[1].toObject().value(QStringLiteral("code")).toString(), QStringLiteral("no-answer"));
    EXPECT_EQ(results[1].toObject().value(QStringLiteral("message")).toString(),
              QStringLiteral("状态: 连接--2号显示屏错误(代码01),请重试!"));
}
