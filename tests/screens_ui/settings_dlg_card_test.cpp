/*
 * Drives the editor's load, detect and reset buttons against emulated cards and checks both sides:
 * the texts the operator gets and what the card recorded. Cards are attached by address and the
 * settings file is written before the dialog opens, because the dialog edits the table read from
 * that file. The parameterised test puts the same entry through the editor and then through
 * glintctl on a simulated card, so the two have to agree on what is refused.
 */
#include "SettingsDlgFixture.h"

#include <QDeadlineTimer>
#include <QThread>
#include "configurators/GlintSim.h"

#include <QProcess>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

// One KV1300-I entry together with the kind of card it meets. Colour 0 is mono and 1 is bicolour.
// The refusal text is expected from the editor and from glintctl alike.
struct LoadCase {
    const char* what;
    bool outdoor;
    int color;
    int width, height;
    const char* refusal; // nullptr: parameters go to the card
};

class LoadCheckTest : public SettingsDlgTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCheckTest, CardKindDecidesWhetherParametersGo)
{
    const LoadCase c = GetParam();
    emu::CardOptions opt;
    opt.outdoor = c.outdoor;
    attachCards({{0, 3, opt}});
    writeSettings({screen(3, c.width, c.height, c.color)});
    open();
    ASSERT_EQ(table_.at(0).width, c.width) << "the editor allows the size";
    click(Dlg::IdLoad);
    const emu::CardState st = cards_->state(0);
    if (c.refusal) {
        ASSERT_FALSE(messages_.isEmpty());
        EXPECT_EQ(messages_.back(), QString::fromUtf8(c.refusal));
        EXPECT_FALSE(st.kv1300Params.valid) << "nothing is sent";
    } else {
        EXPECT_TRUE(messages_.isEmpty());
        ASSERT_TRUE(st.kv1300Params.valid);
        EXPECT_EQ(st.kv1300Params.width, c.width);
        EXPECT_EQ(st.kv1300Params.height, c.height);
        EXPECT_EQ(st.kv1300Params.colorMode, c.color);
        EXPECT_EQ(dlg_->lastStatus(), QStringLiteral("状态：设置参数成功！"));
    }
    EXPECT_GE(st.versionQueries, 1) << "the card kind was asked";
    EXPECT_TRUE(ctl<QPushButton>(Dlg::IdLoad)->isEnabled());

    // glintctl load-params decides the same entry the same way: the editor's text and
    // exit 2 for a refusal, with nothing on the card.
    const QString ctlBin = QStringLiteral(GLINT_BIN_DIR "/glintctl");
    // The editor half has run by now, so a build without glintctl still checks that part, and a
    // failure recorded above counts despite the skip.
    if (!QFile::exists(ctlBin))
        GTEST_SKIP() << "glintctl is not built";
    GlintSim sim({c.outdoor ? QStringLiteral("1:3:outdoor") : QStringLiteral("1:3")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A configuration directory inside the test's own folder keeps the settings of the user
    // running the tests out of the result.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.start(ctlBin, {QStringLiteral("--settings"), settingsPath(), QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(),
                     QStringLiteral("load-params"), QStringLiteral("--screen"), QStringLiteral("1")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // glintsim rewrites the card's state once the line is quiet: a state written before the
    // parameters arrived may still be there when glintctl has ended.
    QJsonObject cli;
    // A refusal has a zero deadline, yet the body runs before the deadline is looked at, so the
    // state is still read once. For an accepted entry the loop polls every 20 ms until a width
    // shows up or the time is over.
    for (QDeadlineTimer wait(c.refusal ? 0 : GlintSim::kMustArriveMs);; QThread::msleep(20)) {
        cli = sim.state(1, QStringLiteral("parameters"), 0)[QStringLiteral("parameters")].toObject();
        if (cli.value(QStringLiteral("width")).toInt() != 0 || wait.hasExpired())
            break;
    }
    if (c.refusal) {
        EXPECT_EQ(p.exitCode(), 2) << (out + err).toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.refusal))) << (out + err).toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("成功"))) << out.toStdString();
        EXPECT_TRUE(cli.isEmpty()) << "nothing reached the card";
    } else {
        EXPECT_EQ(p.exitCode(), 0) << (out + err).toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("状态：设置参数成功！"))) << out.toStdString();
        EXPECT_EQ(cli[QStringLiteral("width")].toInt(), c.width);
        EXPECT_EQ(cli[QStringLiteral("height")].toInt(), c.height);
        EXPECT_EQ(cli[QStringLiteral("colorMode")].toInt(), c.color);
    }
}

// In mono, 320x64 is 20480 points: the outdoor card refuses it and the indoor one takes it, while
// 256x64 (16384) passes outdoors. In two colours 192x48 is 9216 points, under the editor's limit
// of 12288, so that refusal comes from the card kind. 256x48 is exactly 12288 and shows that the
// limit itself is allowed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadCheckTest,
    ::testing::Values(LoadCase{"outdoor mono 320x64", true, 0, 320, 64, "室外单基色屏参越界!"},
                      LoadCase{"outdoor mono 256x64", true, 0, 256, 64, nullptr},
                      LoadCase{"outdoor bicolour 192x48", true, 1, 192, 48, "室外双基色屏参越界!"},
                      LoadCase{"indoor bicolour 256x48 (the editor's own limit)", false, 1, 256, 48, nullptr},
                      LoadCase{"indoor mono 320x64", false, 0, 320, 64, nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SettingsDlgTest, LoadSendsKv1200Parameters)
{
    attachCards({{1, 1, {}}});
    ScreenConfig e = screen(1, 256, 24, 1);
    writeSettings({screen(0, 128, 16), e});
    open();
    select(1);
    // 24 rows show as 24; a KV1200-2 card receives 32.
    click(Dlg::IdLoad);
    const emu::CardState st = cards_->state(1);
    ASSERT_TRUE(st.kv1200Params.valid);
    // The fifth byte, 0x20, is the 32 rows sent in place of 24.
    EXPECT_EQ(st.kv1200Params.raw.toHex(' '), QByteArray("55 01 00 10 20 02 aa"));
    EXPECT_EQ(st.versionQueries, 0) << "no card kind query for a KV1200 screen";
}

TEST_F(SettingsDlgTest, LoadWithoutCardReportsNoConnection)
{
    writeSettings({screen(0, 128, 16)});
    open();
    click(Dlg::IdLoad);
    EXPECT_EQ(dlg_->lastStatus(), QStringLiteral("状态: 连接--1号显示屏错误(代码01),请重试!"));
    ASSERT_FALSE(statuses_.isEmpty());
    EXPECT_EQ(statuses_.back(), dlg_->lastStatus()) << "the main window's status line gets it";
}

TEST_F(SettingsDlgTest, DetectAddressSelectsTheCardFound)
{
    attachCards({{3, 0, {}}, {7, 0, {}}});
    writeSettings({screen(0, 128, 16)});
    open();
    click(Dlg::IdDetect);
    // Of the two cards the one at address 3 is found, shown as 4 in the box and in the status
    // because displayed numbers count from one. Detection moves the current address alone; the
    // screen's own address stays 0.
    EXPECT_EQ(table_.at(0).currentAddress, 3);
    EXPECT_EQ(combo(Dlg::IdCurrentAddress)->currentText(), QStringLiteral("4"));
    EXPECT_EQ(table_.at(0).address, 0);
    EXPECT_EQ(dlg_->lastStatus(), QStringLiteral("状态: 连接--4号显示屏成功"));
    EXPECT_EQ(cards_->state(7).selections, 0) << "the search stops at the first card";
}

TEST_F(SettingsDlgTest, ResetAndCableTestFollowThePassword)
{
    attachCards({{0, 0, {}}});
    writeSettings({screen(0, 128, 16)});
    open();

    // password_ is the operator's answer to the password prompt. No value means the prompt was
    // cancelled, and then nothing may reach the card. Further down, 1 resets the card and 3 runs
    // the cable test instead.
    password_ = std::nullopt;
    click(Dlg::IdReset);
    EXPECT_EQ(cards_->state(0).resets, 0);
    EXPECT_EQ(cards_->state(0).cableTests, 0);

    password_ = 1;
    click(Dlg::IdReset);
    EXPECT_EQ(cards_->state(0).resets, 1);
    EXPECT_TRUE(messages_.isEmpty()) << "a reset reports nothing";

    password_ = 3;
    click(Dlg::IdReset);
    EXPECT_EQ(cards_->state(0).cableTests, 1);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("串口线连接正常!"));
}

TEST_F(SettingsDlgTest, CableTestWithoutEchoFails)
{
    // The card is present and differs just in keeping silent during the cable test, so the missing
    // echo alone changes the message.
    emu::CardOptions opt;
    opt.echoesCableTest = false;
    attachCards({{0, 0, opt}});
    writeSettings({screen(0, 128, 16)});
    open();
    password_ = 3;
    click(Dlg::IdReset);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
}

TEST_F(SettingsDlgTest, IndoorBicolourOverTheLimitIsRefused)
{
    // The spins never allow it, but a table handed over by the caller may hold it. The
    // rules refuse the entry: its card is not even asked what kind it is.
    attachCards({{0, 3, {}}});
    writeSettings({screen(3, 192, 64, 1)});
    open();
    // Written straight into the table, past the spin box and its limits. The file held 192x64,
    // exactly the 12288 points allowed; now Load has to judge the table's 256x64, which is 16384,
    // and not what the controls show.
    table_.at(0).width = 256;
    click(Dlg::IdLoad);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("状态: 1号显示屏的参数有误，未发送（横向点数×纵向点数为256×64=16384，超出KV1300-I双色屏的12288点），"
                                               "请在“设置屏参”中修正"));
    EXPECT_EQ(dlg_->lastStatus(), messages_.back());
    EXPECT_FALSE(cards_->state(0).kv1300Params.valid);
    EXPECT_EQ(cards_->state(0).versionQueries, 0);
    EXPECT_EQ(cards_->state(0).selections, 0) << "nothing on the line for it";
}
