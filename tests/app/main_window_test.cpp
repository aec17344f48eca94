/*
 * Exercises the main window without a link, together with its preview window, small dialogs and
 * status strip. The fixture redirects the user configuration and the messages; most window tests
 * write a settings file first, construct the window over it and then read its widgets. Since the
 * window loads its settings during construction, files must be in place before that. The dialogs
 * and the preview are tested alone, with a callback or synthetic mouse events in place of the
 * window.
 */
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "widgets/MessageSink.h"
#include "imaging/ui/CPictureWnd.h"
#include "core/Paths.h"
#include "screens/SettingsFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Every message is recorded and answered with No, so no test waits for a user. The sink captures
// the fixture and is therefore removed in TearDown().
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::No;
        });
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
    }
    QString settingsPath() const { return dir_.filePath(QStringLiteral("KV1300_LedSetup.ini")); }
    // The second value switches off attachLink: the window opens on the given file without a
    // serial link.
    CLedMainDlg::Options shellOnly() const { return {settingsPath(), false}; }
    // Screens get growing widths, 64, 96, 128 and so on, so a test can tell from the size which
    // one is shown. Should a step fail, only this helper returns.
    void writeScreens(int count, int model = 0)
    {
        ScreenTable t;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(t.addScreen());
            t.at(i).model = model;
            t.at(i).width = 64 + 32 * i;
        }
        ASSERT_TRUE(SettingsFile::save(t, settingsPath()).ok);
    }

    QTemporaryDir dir_;
    QStringList messages_;
};

// Turns a menu or toolbar into lines of command number and text, with "-" for a separator, so
// order, grouping and wording are compared in one step. The number comes from the action's data;
// the text is the tooltip or the stored menuText property, which still has the tab and the
// shortcut.
QStringList actionTexts(const QList<QAction*>& actions, bool tooltips)
{
    QStringList out;
    for (QAction* a : actions) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (tooltips)
            out << QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->toolTip());
        else
            out << QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->property("menuText").toString());
    }
    return out;
}

} // namespace

// A missing file leads to exactly one message that names the path and the way out, an empty tree
// and no current screen, shown as -1. The start must not create the file by itself.
TEST_F(MainWindowTest, NoSettingsFileOpensWithEmptyTreeAndTheMessage)
{
    CLedMainDlg w(shellOnly());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Glintboard"));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("启动加载参数设置文件错误!\n没有找到显示屏设置文件%1。\n"
                                           "请在“设置屏参”中用“增加”建立显示屏，再按“返 回”保存。")
                                .arg(settingsPath()));
    EXPECT_EQ(w.tree()->topLevelItemCount(), 0);
    EXPECT_EQ(w.currentScreen(), -1);
    EXPECT_EQ(w.statusInfo()->text(), QStringLiteral("显示信息:"));
    EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("状态:"));
    EXPECT_FALSE(QFile::exists(settingsPath())) << "nothing is written at start-up";
}

TEST_F(MainWindowTest, DamagedSettingsFileKeepsIntactEntriesAndSaysWhere)
{
    writeScreens(3);
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    // Cutting 20 bytes off the end damages the file while leaving its beginning as it was.
    f.resize(whole.size() - 20);
    f.close();
    // The loader is asked directly first. The window is then compared with its answer, so the test
    // does not depend on how many entries survive the cut.
    const auto expected = SettingsFile::load(settingsPath());
    ASSERT_EQ(expected.outcome, SettingsFile::LoadOutcome::Damaged);

    CLedMainDlg w(shellOnly());
    EXPECT_EQ(w.settingsOutcome(), SettingsFile::LoadOutcome::Damaged);
    EXPECT_EQ(w.tree()->topLevelItemCount(), expected.table.size());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("启动加载参数设置文件错误!")));
    EXPECT_TRUE(messages_[0].contains(expected.detail)) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains(settingsPath()));
    QFile again(settingsPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // A window that rewrote the file with only the readable entries would change this size and
    // destroy what might still be recovered.
    EXPECT_EQ(again.size(), whole.size() - 20) << "the damaged file is left as it is";
}

// Tree labels count from 1, selectScreen() from 0: index 1 is the second item, with a width of 64
// + 32 = 96. Status bar and preview must both follow the selection.
TEST_F(MainWindowTest, ScreensAppearAsTreeItemsAndSelectionFillsTheStatusBar)
{
    writeScreens(2);
    CLedMainDlg w(shellOnly());
    EXPECT_TRUE(messages_.isEmpty());
    ASSERT_EQ(w.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), QStringLiteral("1-显示屏I"));
    EXPECT_EQ(w.tree()->topLevelItem(1)->text(0), QStringLiteral("2-显示屏I"));
    w.selectScreen(1);
    EXPECT_EQ(w.currentScreen(), 1);
    EXPECT_EQ(w.statusInfo()->text(), QStringLiteral("显示信息:单色,横向96点-纵向16点"));
    EXPECT_EQ(w.previewWindow()->screenSize(), QSize(96, 16));
}

// The list fixes the order, the separators, the command numbers and the tooltips together, so
// moving a button means changing it here as well.
TEST_F(MainWindowTest, ToolbarEntriesInOrderWithTooltips)
{
    CLedMainDlg w(shellOnly());
    const QStringList expected = {
        "57600 新建", "57601 打开", "57603 保存", "-", "32775 播放", "32777 停止", "-",
        "32906 发送全部显示屏数据", "32909 校准全部显示屏时间", "32920 打开全部显示屏", "32902 关闭全部显示屏", "-",
        "32908 发送当前显示屏的数据", "32904 校准当前显示屏时间", "32907 打开当前显示屏", "32905 关闭当前显示屏", "-",
        "32794 画图板", "32917 计算器", "32795 写字板"};
    EXPECT_EQ(actionTexts(w.mainToolBar()->actions(), true), expected);
    // Separators are actions too, but have no icon.
    for (QAction* a : w.mainToolBar()->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        }
    // Nothing is playing in a window just opened, so there is nothing to stop.
    EXPECT_FALSE(w.action(cmd::StopButton)->isEnabled());
}

// Compares the four menus with fixed lists, then checks that shortcuts live in the action itself
// and not just in its text.
TEST_F(MainWindowTest, MenuEntriesInOrderWithTheirShortcuts)
{
    CLedMainDlg w(shellOnly());
    const QList<QMenu*> menus = w.menus();
    // Fatal, because the loop below indexes four menus without a further check.
    ASSERT_EQ(menus.size(), 4);
    const QStringList titles = {"文件(&F)", "控制(&C)", "设置(&S)", "帮助(&H)"};
    const QList<QStringList> entries = {
        {"57600 新建(&N)\tCtrl+N", "57601 打开(&O)...\tCtrl+O", "57603 保存(&S)\tCtrl+S", "57604 另存为(&A)...",
         "57665 退出(&X)"},
        {"32775 节目预览(&P)", "32776 停止预览(&S)", "-", "32806 亮度调节(&L)...", "-", "32912 发送数据(&D)",
         "32914 校准时间(&A)", "-", "32910 打开屏幕(&O)", "32911 关闭屏幕(&C)", "-", "32774 发送字库(&F)",
         "32797 群发数据(B)"},
        {"32787 设置屏参(&S)", "-", "32796 硬件地址(&E)", "-", "32807 室外配置(&E)"},
        {"57670 帮助(&E)", "32808 软件升级说明", "-", "32814 关于(&A)...", "32805 系统版本"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menus[i]->title(), titles[i]);
        EXPECT_EQ(actionTexts(menus[i]->actions(), false), entries[i]) << i;
    }
    // The shortcut text is a real shortcut, shown beside the label.
    const std::pair<int, const char*> shortcuts[] = {
        {cmd::FileNew, "Ctrl+N"}, {cmd::FileOpen, "Ctrl+O"}, {cmd::FileSave, "Ctrl+S"}};
    // The tab and key name seen in menuText must not remain in the visible text, where the
    // shortcut is already shown by Qt.
    for (auto [command, keys] : shortcuts) {
        EXPECT_EQ(w.action(command)->shortcut(), QKeySequence(QString::fromLatin1(keys))) << command;
        EXPECT_FALSE(w.action(command)->text().contains(QLatin1Char('\t')));
    }
    // Grey entries stay grey; About and Exit always work.
    EXPECT_FALSE(w.action(cmd::PreviewProgram)->isEnabled());
    EXPECT_FALSE(w.action(cmd::StopPreview)->isEnabled());
    EXPECT_TRUE(w.action(cmd::About)->isEnabled());
    EXPECT_TRUE(w.action(cmd::AppExit)->isEnabled());
}

// Files with an ending of ".kvl~" in the private temporary directory go when the window closes;
// other files there stay, and so does one with that ending in another directory.
TEST_F(MainWindowTest, ClosingRemovesOnlyTemporaryPageDocuments)
{
    const QDir temp(PrivateTempDir());
    const QStringList removed = {"KvLineTemp1.kvl~", "other.kvl~"};
    // "kvl~" lacks the dot before the ending and "project.kvl" lacks the tilde: both are near
    // misses that a looser pattern would delete.
    const QStringList kept = {"1文本1.rtf", "project.kvl", "notes.txt", "kvl~"};
    for (const QString& name : removed + kept) {
        QFile f(temp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A project file of the user elsewhere is never touched.
    const QString outside = dir_.filePath(QStringLiteral("mine.kvl~"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        // The window gets its own scope, so both closing and destruction are over before the files
        // are checked.
        CLedMainDlg w(shellOnly());
        w.show();
        w.action(cmd::AppExit)->trigger(); // "退出(&X)" goes through the same close
        EXPECT_FALSE(w.isVisible());
    }
    for (const QString& name : removed)
        EXPECT_FALSE(temp.exists(name)) << name.toStdString();
    for (const QString& name : kept) {
        EXPECT_TRUE(temp.exists(name)) << name.toStdString();
        // These files lie outside the fixture's directory and would otherwise be left behind for
        // later tests.
        QFile::remove(temp.filePath(name));
    }
    EXPECT_TRUE(QFile::exists(outside));
}

// Presses, moves and releases at several points of the frameless window; each time it must move by
// exactly the distance of the mouse.
TEST_F(MainWindowTest, PreviewWindowDragsByAnyPoint)
{
    CScreenPreviewWnd preview;
    EXPECT_TRUE(preview.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(preview.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(preview.windowFlags() & Qt::Tool, Qt::Tool);
    preview.setScreenSize(128, 32);
    preview.move(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_EQ(preview.screenSize(), QSize(128, 32));
    EXPECT_EQ(preview.size(), QSize(128, 32) * preview.zoom());
    // Two opposite corners of the 128 by 32 area, its middle and a point near an edge, so no spot
    // is treated as a border or handle.
    const QPoint grabs[] = {{0, 0}, {127, 31}, {64, 16}, {3, 29}};
    for (const QPoint& at : grabs) {
        QTest::qWait(10); // the platform window follows the last move
        const QPoint before = preview.pos();
        // If the platform has not caught up with the last move, the global positions computed
        // below would be wrong, so the test stops here.
        ASSERT_EQ(preview.mapToGlobal(QPoint(0, 0)), before);
        // The global position is worked out when the event is sent. With the window at (100,100),
        // grabbing (64,16) presses at (164,116) and moves to (189,128), which shifts the window to
        // (125,112). The release, sent with the same local point, then lies at (214,140) and must
        // not shift the window again.
        auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(local), preview.mapToGlobal(QPointF(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            // Delivered at once, without the event queue, so each step sees the result of the one
            // before.
            QApplication::sendEvent(&preview, &e);
        };
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseMove, at + QPoint(25, 12), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + QPoint(25, 12), Qt::NoButton);
        EXPECT_EQ(preview.pos(), before + QPoint(25, 12)) << at.x() << "," << at.y();
    }
}

// Uses the form of the dialog whose callback answers directly with true or false, so the status
// can be read as soon as the send returns.
TEST_F(MainWindowTest, BrightnessSendsSlidePositionPlusOne)
{
    std::vector<int> sent;
    // Captured by reference: changing it later decides what the next send reports.
    bool answer = true;
    CBrightnessDlg dlg([&](int level) {
        sent.push_back(level);
        return answer;
    });
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("亮度调节"));
    EXPECT_EQ(dlg.levelLabel()->text(), QStringLiteral("15级"));
    EXPECT_EQ(dlg.statusLabel()->text(), QStringLiteral("状态:"));
    EXPECT_EQ(dlg.slider()->minimum(), 0);
    EXPECT_EQ(dlg.slider()->maximum(), 15);
    dlg.show();

    dlg.onSend(); // at once: level 16 although the label reads 15
    ASSERT_EQ(sent, std::vector<int>{16});
    EXPECT_EQ(dlg.statusLabel()->text(), QStringLiteral("状态: 调节亮度成功!"));
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";

    struct Case {
        int position;
        bool ok;
        int level;
        const char* status;
    };
    // Both ends of the slider and one value between them, each expected one higher than its
    // position: 0 sends 1, 7 sends 8, 15 sends 16. The failure lies between two successes, so the
    // status must change in both directions.
    const Case cases[] = {{0, true, 1, "状态: 调节亮度成功!"},
                          {7, false, 8, "状态: 通讯失败，请检查串口连线!"},
                          {15, true, 16, "状态: 调节亮度成功!"}};
    for (const Case& c : cases) {
        dlg.slider()->setValue(c.position);
        // The label shows the position itself, without the added one.
        EXPECT_EQ(dlg.levelLabel()->text(), QStringLiteral("%1级").arg(c.position));
        answer = c.ok;
        // A click on the real button also proves its connection, which calling onSend() directly
        // does not.
        QTest::mouseClick(dlg.sendButton(), Qt::LeftButton);
        EXPECT_EQ(sent.back(), c.level);
        EXPECT_EQ(dlg.statusLabel()->text(), QString::fromUtf8(c.status));
    }
}

TEST_F(MainWindowTest, StatusStripColoursAndIndicator)
{
    CStatusStripDlg strip;
    strip.resize(600, 30);
    strip.show();
    strip.setIndicatorCharacters(8); // a 128-dot screen
    // The strip has room for 32 characters of 16 dots. Eight of them are centred: (32 - 8) * 16 /
    // 2 + 2 = 194 for the left edge, and 8 * 16 + 1 = 129 for the width.
    EXPECT_EQ(strip.indicatorRect().left(), (32 - 8) * 16 / 2 + 2);
    EXPECT_EQ(strip.indicatorRect().width(), 8 * 16 + 1);
    const QImage img = strip.grab().toImage();
    // The point (1,1) lies left of the indicator, so it shows the grey background; the centre of
    // the indicator is black.
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(192, 192, 192));
    EXPECT_EQ(QColor(img.pixel(strip.indicatorRect().center())), QColor(Qt::black));
}

TEST_F(MainWindowTest, AboutNamesTheProgramAndVersion)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Glintboard"));
    EXPECT_TRUE(CAboutDlg::versionLine().contains(QStringLiteral("Glintboard")));
    // The version is compared with the build's macro, so a new version number needs no change
    // here.
    EXPECT_TRUE(CAboutDlg::versionLine().contains(QStringLiteral(GLINT_VERSION)));
}

// The panel must have its animation loaded and running right after construction, without being
// shown or started from outside.
TEST_F(MainWindowTest, SendPanelPlaysItsAnimation)
{
    CSendPanelDlg panel;
    EXPECT_EQ(panel.sendButton()->text(), QStringLiteral("发  送"));
    EXPECT_EQ(panel.clockButton()->text(), QStringLiteral("校准时间"));
    EXPECT_EQ(panel.picture()->pictureSize(), QSize(355, 294));
    EXPECT_EQ(panel.picture()->frameCount(), 20);
    EXPECT_TRUE(panel.picture()->isAnimating());
}

// Takes a picture of the whole window and samples two points, one on the status strip and one on
// the send panel's animation, to show that both panes are really painted.
TEST_F(MainWindowTest, WindowDrawsItsPanes)
{
    writeScreens(1);
    CLedMainDlg w(shellOnly());
    w.resize(1000, 640);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.selectScreen(0);
    // Keeps the event loop running for a moment, so that timers and repaints can happen before the
    // picture is taken.
    QTest::qWait(150);
    const QImage shot = w.grab().toImage();
    // Saves the picture only when the variable names a file; it has no influence on the checks.
    if (const QByteArray out = qgetenv("GLINT_SCREENSHOT"); !out.isEmpty())
        shot.save(QString::fromLocal8Bit(out));
    // The send panel's picture and the grey status strip are on screen.
    const QPoint strip = w.statusStrip()->mapTo(&w, QPoint(3, 3));
    EXPECT_EQ(QColor(shot.pixel(strip)), QColor(192, 192, 192));
    // Searches all descendants by object name, so the picture is found however deeply it sits in
    // the panel.
    const QWidget* picture = w.sendPanel()->findChild<QWidget*>(QStringLiteral("1116"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    // Mapped into the coordinates of the main window, since the grabbed image starts at its top
    // left corner.
    const QPoint sky = picture->mapTo(&w, QPoint(10, 10));
    EXPECT_NE(QColor(shot.pixel(sky)), QColor(shot.pixel(strip))) << "the animation is drawn";
}
