// The settings editor against glintsim over a pseudo-terminal.
#include "SettingsDlgFixture.h"
#include "configurators/GlintSim.h"

#include "core/Clock.h"

#include <iostream>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

TEST_F(SettingsDlgTest, PtyOutdoorCardRefusesAnOversizedMonoScreen)
{
    GlintSim sim({QStringLiteral("1:3:outdoor"), QStringLiteral("2:0")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // The editor itself accepts 320x64 in mono for this model. The outdoor card kind makes it too
    // large, so the refusal has to wait for the card's answer.
    ScreenConfig big = screen(3, 320, 64, 0);
    big.baudRate = 115200;
    writeSettings({big, screen(0, 256, 16)});
    ControllerLink link(sim.factory(), SteadyClock::instance());
    link.setStatusSink([this](const QString& s) { statuses_ << s; });
    Dlg dlg(table_, link);
    ASSERT_EQ(table_.at(0).width, 320);

    QSignalSpy jobs(&dlg, &Dlg::cardJobDone);
    // A click may finish its job before it returns, so the spy is waited on only while the dialog
    // is still busy. Waiting for a signal that has already gone out would run into the 60 s limit.
    auto clickAndWait = [&](int id) {
        qobject_cast<QPushButton*>(dlg.control(id))->click();
        if (dlg.busy()) {
            ASSERT_TRUE(jobs.wait(60000)) << "the card job came back";
        }
    };
    clickAndWait(Dlg::IdLoad);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.front(), QStringLiteral("室外单基色屏参越界!"));
    std::cout << "加载设置 on the outdoor card: " << messages_.front().toStdString() << "\n";
    EXPECT_TRUE(sim.state(1, QStringLiteral("parameters"))[QStringLiteral("parameters")].toObject().isEmpty())
        << "no parameters reached the card";

    // The KV1200-1 screen beside it takes its parameters.
    dlg.selectEntry(1);
    clickAndWait(Dlg::IdLoad);
    std::cout << "加载设置 on the KV1200-1 card: " << dlg.lastStatus().toStdString() << "\n";
    // This read gets a time allowance because the simulator publishes a card's state some time
    // after the bytes arrive.
    const QJsonObject params = sim.state(2, QStringLiteral("parameters"), GlintSim::kMustArriveMs)[QStringLiteral("parameters")].toObject();
    EXPECT_EQ(params[QStringLiteral("width")].toInt(), 256);
    EXPECT_EQ(params[QStringLiteral("raw")].toString().remove(QLatin1Char(' ')).toLower(), QStringLiteral("550101101002aa"));

    clickAndWait(Dlg::IdDetect);
    // Address 0 is tried with its own entry's settings: a KV1300 connect, which that card answers.
    EXPECT_EQ(dlg.lastStatus(), QStringLiteral("状态: 连接--1号显示屏成功"));
    // The search starts at address 0 and ends at the first card that answers, so the selected
    // entry 1 now points at the outdoor card.
    EXPECT_EQ(table_.at(1).currentAddress, 0);
    std::cout << "检测地址: " << dlg.lastStatus().toStdString() << "\n";
}
