// The hardware dialog against glintsim over a pseudo-terminal.
#include "configurators/GlintSim.h"
#include "transmit/ScreenLink.h"

#include "widgets/MessageSink.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "link/ControllerLink.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <iostream>

using namespace glint;
using namespace glint::test;
using Dlg = CHardwareParamDlg;

// Sets the parameters through one dialog and reads them back through another, over the simulator's
// port. Screen index 1 starts with address 2, the address the simulated card is asked for below.
TEST(HardwarePty, SetAndReadBackThroughTheToolAddress)
{
    GlintSim sim({QStringLiteral("2:3")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QTemporaryDir dir;
    setProgramDirectoryOverride(dir.path());
    QStringList messages;
    setMessageSink([&](const UiMessage& m) {
        messages << m.text;
        return MessageAnswer::Ok;
    });
    // Two screens are needed for index 1 to exist, and only that one is given model 3.
    ScreenTable table;
    table.addScreen(1, 0, 115200);
    table.addScreen(1, 0, 115200);
    table.at(1).model = 3;
    // A real clock, because the traffic passes through a pseudo-terminal and can't be stepped by a
    // virtual one.
    ControllerLink link(sim.factory(), SteadyClock::instance());
    link.setTargets(linkTargetsOf(table));
    // The card work runs on a thread of the dialog's own; the click returns at once.
    auto clickAndWait = [](Dlg& dlg, int id) {
        QSignalSpy jobs(&dlg, &Dlg::cardJobDone);
        qobject_cast<QPushButton*>(dlg.control(id))->click();
        if (dlg.busy()) {
            ASSERT_TRUE(jobs.wait(60000)) << "the card job came back";
        }
    };
    {
        Dlg dlg(link, 1);
        qobject_cast<QComboBox*>(dlg.control(Dlg::IdScanMode))->setCurrentIndex(2);
        // Must follow the scan mode, whose change rebuilds this list; item 2 is then 16 >> 2 = 4
        // rows.
        qobject_cast<QComboBox*>(dlg.control(Dlg::IdScanOutput))->setCurrentIndex(2);
        qobject_cast<QLineEdit*>(dlg.control(Dlg::IdRamText))->setText(QStringLiteral("abc"));
        clickAndWait(dlg, Dlg::IdSet);
        const QString status = qobject_cast<QLabel*>(dlg.control(Dlg::IdStatus))->text();
        EXPECT_EQ(status, QStringLiteral("状态：设置参数成功！"));
        std::cout << "设 置: " << status.toStdString() << "\n";
        // The block comes as hex text with spaces. Without them two digits make a byte, so 40
        // digits are the 20 bytes that the text abc gives.
        const QString block = sim.state(2, QStringLiteral("hardwareBlock"), GlintSim::kMustArriveMs)[QStringLiteral("hardwareBlock")].toString().remove(QLatin1Char(' '));
        EXPECT_EQ(block.size(), 40);
        // Byte 0 is address 2; bytes 4 and 5 are the scan mode and output, both 4.
        EXPECT_EQ(block.left(12).toLower(), QStringLiteral("020000020404"));
    }
    {
        Dlg dlg(link, 1);
        // The stored profile would already show 1/4, so the control is moved off it first and the
        // read-back has to restore it.
        qobject_cast<QComboBox*>(dlg.control(Dlg::IdScanMode))->setCurrentIndex(0);
        clickAndWait(dlg, Dlg::IdReadBack);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.back(), QStringLiteral("回读显示屏硬件参数及扫描方式成功！"));
        std::cout << "回读: " << messages.back().toStdString() << "\n";
        EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(Dlg::IdScanMode))->currentText(), QStringLiteral("1/4扫描"));
        EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(Dlg::IdScanOutput))->currentText(), QStringLiteral("每区4行"));
    }
    // The sink refers to the local message list, so it must be gone before that list is.
    setMessageSink({});
    setProgramDirectoryOverride(QString());
}
