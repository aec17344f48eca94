// The window over a settings file with an entry the rules refuse, or one cut by damage.
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "TreeImageCheck.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace glint;

namespace {

class InvalidEntryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return m.askYesNo ? answer_ : MessageAnswer::Ok;
        });
        for (int i = 0; i < 3; ++i)
            table_.addScreen();
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
    }
    QString settingsPath() const { return dir_.filePath(QStringLiteral("KV1300_LedSetup.ini")); }
    CLedMainDlg::Options shellOnly() const { return {settingsPath(), false}; }
    // The window over the in-process virtual cards, their display window hidden.
    CLedMainDlg::Options onVirtualCards() const
    {
        CLedMainDlg::Options o = shellOnly();
        o.attachLink = true;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }

    QTemporaryDir dir_;
    ScreenTable table_;
    QStringList messages_;
    MessageAnswer answer_ = MessageAnswer::No;
};

} // namespace

TEST_F(InvalidEntryWindow, TheTreeAndTheStatusNameTheEntryAndNothingIsAddedToIt)
{
    table_.at(1).width = 100000;
    ASSERT_TRUE(SettingsFile::save(table_, settingsPath()).ok);
    CLedMainDlg w(shellOnly());
    ASSERT_EQ(w.tree()->topLevelItemCount(), 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_TRUE(w.tree()->topLevelItem(0)->toolTip(0).isEmpty());
    const QString tip = w.tree()->topLevelItem(1)->toolTip(0);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("第2项")) && tip.contains(QStringLiteral("横向点数为100000"))) << tip.toStdString();
    EXPECT_TRUE(w.statusLabel()->text().contains(tip)) << w.statusLabel()->text().toStdString();

    w.selectScreen(1);
    w.programTree()->addPage();
    EXPECT_TRUE(w.programModel().node(1).children.empty());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], tip);
    w.selectScreen(0);
    w.programTree()->addPage();
    EXPECT_EQ(w.programModel().node(0).children.size(), 1u) << "the other screens are edited as ever";
}

TEST_F(InvalidEntryWindow, AProjectIsNotSavedFromACutTableWithoutAYes)
{
    const QByteArray whole = SettingsFile::encode(table_);
    {
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(whole.size() - 8));
    }
    CLedMainDlg w(shellOnly());
    ASSERT_EQ(w.settingsOutcome(), SettingsFile::LoadOutcome::Damaged);
    const QString project = dir_.filePath(QStringLiteral("p.kvl"));
    w.setProjectPathPrompt([&](QWidget*, bool) { return project; });
    messages_.clear();
    answer_ = MessageAnswer::No;
    w.runCommand(cmd::FileSaveAs);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("只读入了前 2 个显示屏"))) << messages_[0].toStdString();
    EXPECT_FALSE(QFile::exists(project));

    answer_ = MessageAnswer::Yes;
    w.runCommand(cmd::FileSaveAs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(project); }, 30000)) << "saved once the user said yes";
}

// Without a settings file the start says so once, with what to do next; the settings
// editor opened after it does not say it again.
TEST_F(InvalidEntryWindow, AMissingSettingsFileIsToldOnce)
{
    CLedMainDlg w(shellOnly());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("“增加”"))) << messages_[0].toStdString();
    w.setPasswordPrompt([](QWidget*, int) -> std::optional<int> { return 0; });
    int dialogs = 0;
    w.setDialogRunner([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w.runCommand(cmd::ScreenSettings);
    w.runCommand(cmd::ScreenSettings);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages_.size(), 1) << messages_.join('\n').toStdString();
}

// The virtual line holds a card for every screen but one whose entry the rules refuse:
// nothing is ever sent to it, and its stored size or model is no card's.
TEST_F(InvalidEntryWindow, NoVirtualCardStandsForAnInvalidEntry)
{
    table_.at(1).width = 100000;
    table_.at(2).model = 9;
    table_.addScreen();
    ASSERT_TRUE(SettingsFile::save(table_, settingsPath()).ok);
    CLedMainDlg w(onVirtualCards());
    ASSERT_NE(w.virtualCards(), nullptr);
    EXPECT_NE(w.virtualCards()->cardAt(0), nullptr);
    EXPECT_EQ(w.virtualCards()->cardAt(1), nullptr);
    EXPECT_EQ(w.virtualCards()->cardAt(2), nullptr);
    EXPECT_NE(w.virtualCards()->cardAt(3), nullptr);
}

// The window's card commands, for the current screen and for all: the invalid entry's
// node gets the error picture and the status names it and its field, the others are
// switched off as ever.
TEST_F(InvalidEntryWindow, CardCommandsRefuseTheInvalidScreenAndDoTheOthers)
{
    table_.at(1).width = 100000;
    table_.addScreen();
    ASSERT_TRUE(SettingsFile::save(table_, settingsPath()).ok);
    CLedMainDlg w(onVirtualCards());
    ASSERT_NE(w.virtualCards(), nullptr);
    const auto idle = [&w] { return QTest::qWaitFor([&w] { return !w.isBusy(); }, 60000); };

    w.selectScreen(1);
    w.runCommand(cmd::OffCurrent);
    ASSERT_TRUE(idle());
    EXPECT_EQ(w.statusLabel()->text(),
              QStringLiteral("状态: 2号显示屏的参数有误，未发送（横向点数为100000，超出KV1200-1的范围16..512），请在“设置屏参”中修正"));
    EXPECT_EQ(w.screenMark(1), ScreenMark::Error);
    EXPECT_TRUE(test::showsTreeImage(w, 1, 5));

    w.runCommand(cmd::OffAll);
    ASSERT_TRUE(idle());
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("状态: 2号显示屏未完成"));
    for (int s : {0, 2, 3}) {
        EXPECT_FALSE(w.virtualCards()->state(s).powerOn) << s;
        EXPECT_EQ(w.screenMark(s), ScreenMark::Success) << s;
        EXPECT_TRUE(test::showsTreeImage(w, s, 4)) << s;
    }
    EXPECT_EQ(w.screenMark(1), ScreenMark::Error);
    EXPECT_TRUE(test::showsTreeImage(w, 1, 5));
}
