// What the window says about its own state: the status line after a hardware read-back,
// the port field while every port is on the virtual line, a toolbar program that is not
// installed.
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "app/WindowControls.h"
#include "core/Paths.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Each test gets its own program directory and configuration file, and message texts are collected
// in messages_ instead of being shown. The window is a local of the test body, so it is gone
// before TearDown takes the sink and the overrides away.
class WindowStateTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // The answer comes back at once, so no message box waits for a click. The sink captures
        // this, which is why TearDown replaces it before the fixture is destroyed.
        setMessageSink([this](const UiMessage& m) {
            messages_ << m.text;
            return MessageAnswer::Ok;
        });
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    // Asks for the default path only after SetUp has pointed the program directory at dir_. The
    // tests call it before they build the window, so the table is on disk by then.
    void writeScreen(int model)
    {
        ScreenTable t;
        ASSERT_TRUE(t.addScreen());
        t.at(0).model = model;
        t.at(0).width = 128;
        t.at(0).height = 32;
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    static CLedMainDlg::Options onTheVirtualLine()
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }

    QTemporaryDir dir_;
    QStringList messages_;
};

} // namespace

TEST_F(WindowStateTexts, AHardwareReadBackLeavesItsOutcomeOnTheStatusLine)
{
    writeScreen(3);
    CLedMainDlg w(onTheVirtualLine());
    w.selectScreen(0);
    w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return 0; });
    QString shownWhileOpen;
    // The runner gets the dialog in place of a modal exec, so the whole conversation with it
    // happens inside the lambda. Returning Rejected ends it as a cancelled dialog would.
    w.setDialogRunner([&](QDialog& d) {
        auto* hw = qobject_cast<CHardwareParamDlg*>(&d);
        EXPECT_NE(hw, nullptr);
        if (!hw)
            return int(QDialog::Rejected);
        // The spy is connected before the click, and wait then runs the event loop for up to 10
        // seconds until the card's job reports back.
        QSignalSpy done(hw, &CHardwareParamDlg::cardJobDone);
        qobject_cast<QPushButton*>(hw->control(CHardwareParamDlg::IdReadBack))->click();
        EXPECT_TRUE(done.wait(10000));
        QTest::qWait(50); // the worker's status texts come over queued
        // Read while the dialog is still open and compared with the label after runCommand
        // returns, so closing the dialog must not change the text either.
        shownWhileOpen = w.statusLabel()->text();
        return int(QDialog::Rejected);
    });
    w.runCommand(cmd::HardwareAddress);
    ASSERT_FALSE(messages_.isEmpty());
    // The dialog said how it went; the status line says the same, not "sending".
    EXPECT_FALSE(shownWhileOpen.contains(QStringLiteral("正在发送数据"))) << shownWhileOpen.toStdString();
    // Both outcomes of the read-back pass as long as the two places agree: the success message
    // goes with the success status, and any other last message with the error status.
    if (messages_.last() == QStringLiteral("回读显示屏硬件参数及扫描方式成功！"))
        EXPECT_EQ(shownWhileOpen, QStringLiteral("状态：回读硬件参数成功！"));
    else
        EXPECT_EQ(shownWhileOpen, QStringLiteral("状态：回读数据出错！")) << messages_.last().toStdString();
    EXPECT_EQ(w.statusLabel()->text(), shownWhileOpen);
}

TEST_F(WindowStateTexts, ThePortFieldSaysTheVirtualLineWhileEveryPortIsOnIt)
{
    writeScreen(0);
    for (bool virtualLine : {true, false}) {
        SCOPED_TRACE(virtualLine);
        CLedMainDlg::Options o = onTheVirtualLine();
        o.attachLink = virtualLine; // without a link the window puts no port anywhere
        CLedMainDlg w(o);
        w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return 0; });
        // Filled only if the dialog and its port box are found. Otherwise it stays empty and the
        // size check stops the test before items[0] is read.
        QStringList items;
        w.setDialogRunner([&](QDialog& d) {
            auto* settings = qobject_cast<CScreenSettingsDlg*>(&d);
            EXPECT_NE(settings, nullptr);
            if (auto* field = settings ? qobject_cast<QComboBox*>(settings->control(CScreenSettingsDlg::IdPortDevice)) : nullptr) {
                items << field->currentText();
                items << QString::number(field->count());
            }
            return int(QDialog::Rejected);
        });
        w.runCommand(cmd::ScreenSettings);
        ASSERT_EQ(items.size(), 2);
        if (virtualLine) {
            EXPECT_EQ(items[0], QStringLiteral("虚拟线路（本次运行）"));
            EXPECT_EQ(items[1], QStringLiteral("1"));
        } else {
            EXPECT_EQ(items[0], QStringLiteral("默认 (/dev/ttyS0)"));
        }
    }
}

TEST_F(WindowStateTexts, AToolbarProgramThatIsNotInstalledSaysWhatToInstall)
{
    writeScreen(0);
    // With an empty directory as PATH, a lookup through it finds none of the programs, even on a
    // machine that has them installed.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        CLedMainDlg w(o);
        int started = 0;
        // Counts starts and reports success. A count still at 0 after the loop shows that the
        // missing program was noticed before the starter was called.
        w.setProgramStarter([&](const QString&, const QStringList&) { return ++started, true; });
        const struct {
            int command;
            const char* name;
            const char* package;
            const char* key;
        } tools[] = {{cmd::Paint, "画图板", "kolourpaint", "paint="},
                     {cmd::Calculator, "计算器", "gnome-calculator", "calculator="},
                     {cmd::WordPad, "写字板", "libreoffice-writer", "wordprocessor="}};
        for (const auto& t : tools) {
            SCOPED_TRACE(t.name);
            messages_.clear();
            w.updateCommandStates();
            // The command stays enabled although its program is missing. This is checked first
            // because trigger does nothing on a disabled action, and no message would come.
            ASSERT_TRUE(w.action(t.command)->isEnabled());
            w.action(t.command)->trigger();
            ASSERT_EQ(messages_.size(), 1);
            const QString& said = messages_[0];
            EXPECT_TRUE(said.contains(QString::fromUtf8(t.name))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("apt install ") + QString::fromUtf8(t.package))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("[programs]"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(t.key))) << said.toStdString();
            EXPECT_TRUE(said.contains(UserConfigFile())) << said.toStdString();
        }
        EXPECT_EQ(started, 0);
    }
    qputenv("PATH", path);
}

// The status line is where the window says how things went: floating windows (the preview,
// the virtual display) leave it free like any control.
TEST(WindowControls, TheStatusBarIsOneOfTheControlsFloatingWindowsLeaveFree)
{
    QMainWindow w;
    w.setCentralWidget(new QPushButton(QStringLiteral("发  送")));
    w.statusBar()->addWidget(new QLabel(QStringLiteral("状态:")));
    w.resize(300, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Built in screen coordinates, the ones visibleControls answers in, and only after the window
    // is exposed, when the layout has placed the bar. The rectangle is kept for the check after
    // hide, where it must no longer be listed.
    const QRect bar(w.statusBar()->mapToGlobal(QPoint(0, 0)), w.statusBar()->size());
    const QList<QRect> controls = visibleControls(&w);
    EXPECT_TRUE(controls.contains(bar));
    w.statusBar()->hide();
    EXPECT_FALSE(visibleControls(&w).contains(bar));
}
