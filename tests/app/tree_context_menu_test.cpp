// The program tree's context menu holds the commands for the item under the mouse, the
// same actions and buttons as the window's menus, toolbar and editors: they act on that
// item, through the same handlers.
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "area/ui/CAreaEditDlg.h"
#include "area/ui/CLineTextDlg.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "strip/ui/CStripPageDlg.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace glint;

namespace {

// The entries of a menu as the user reads them, submenus as "title>" and separators "|".
QStringList texts(const QMenu* menu)
{
    // Shortcut marks and a closing ellipsis are stripped so that the lists compare plain names:
    // "Open(&O)..." becomes "Open", as remove takes out every match of either pattern.
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("|");
        else
            out << a->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\.\\.\\.$"))) + (a->menu() ? QStringLiteral(">") : QString());
    }
    return out;
}

// Finds the first action whose text starts with the given words, so shortcut marks and dots need
// not be spelled out. Menu order matters for short prefixes: "删除页" also fits "删除页面". The result is
// null when nothing fits.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text().startsWith(text))
            return a;
    return nullptr;
}

// Three screens in one table: 0 as addScreen makes it, 1 made 64 dots wide, 2 a graphic-text
// screen of 128 × 64. The window owns the tree, so tree_ is valid only while w_ lives.
class TreeContextMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // Questions are answered Yes, so a command that asks before it deletes goes ahead.
        setMessageSink([](const UiMessage& m) { return m.askYesNo ? MessageAnswer::Yes : MessageAnswer::Ok; });
        ScreenTable t;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(t.addScreen());
        t.at(1).width = 64;
        t.at(2).model = 2;
        t.at(2).width = 128;
        t.at(2).height = 64;
        t.at(2).colorMode = 1;
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        w_ = std::make_unique<CLedMainDlg>(o);
        w_->show();
        tree_ = w_->programTree();
    }
    void TearDown() override
    {
        // The window goes first, while the sink and the temporary paths are still in force for
        // anything it does on closing.
        w_.reset();
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    // The caller owns the menu and drops it before the window, which is passed as its parent.
    // Building it also selects the item, as the tests below check through currentScreen and
    // currentChild.
    std::unique_ptr<QMenu> menuOf(QTreeWidgetItem* item) { return std::unique_ptr<QMenu>(tree_->buildContextMenu(item, w_.get())); }
    std::unique_ptr<QMenu> menuOfChild(int screen, ChildKind kind)
    {
        const ChildItem* c = w_->programModel().node(screen).childOfKind(kind);
        return c ? menuOf(tree_->childItem(c->id)) : nullptr;
    }
    void waitForLink()
    {
        // The command's work goes over the link, so the state of the cards is read only once the
        // window is idle. The short wait after it lets late queued updates arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w_->isBusy(); }, 10000));
        QTest::qWait(20);
    }

    QTemporaryDir dir_;
    std::unique_ptr<CLedMainDlg> w_;
    CProgramTreeDlg* tree_ = nullptr;
};

} // namespace

TEST_F(TreeContextMenu, EachKindOfItemOffersItsCommands)
{
    tree_->selectScreen(2);
    for (ChildKind k : {ChildKind::TimeTemp, ChildKind::Area, ChildKind::LineText})
        tree_->addPart(k);
    tree_->selectScreen(0);
    tree_->addPage();
    const QStringList screenCommands{"发送数据", "校准时间", "打开屏幕", "关闭屏幕", "|", "亮度调节", "系统版本"};
    // The menu is held as a function, not ready made, because building one moves the selection.
    // Each is built in its own round of the loop and dropped before the next.
    struct Case {
        const char* item;
        std::function<std::unique_ptr<QMenu>()> menu;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"strip screen", [&] { return menuOf(tree_->screenItem(0)); }, QStringList{"增加页面", "|"} + screenCommands},
        {"graphic-text screen", [&] { return menuOf(tree_->screenItem(2)); }, QStringList{"增加页面>", "|"} + screenCommands},
        {"page set", [&] { return menuOfChild(0, ChildKind::Page); },
         {"添加文字", "时间/计时", "添加温度", "增加图片", "删除页", "|", "删除页面", "|", "发送数据"}},
        {"area", [&] { return menuOfChild(2, ChildKind::Area); }, {"添加图片", "添加文本", "编辑", "预览", "|", "删除页面", "|", "发送数据"}},
        {"single line", [&] { return menuOfChild(2, ChildKind::LineText); }, {"添加文件>>", "预览", "|", "删除页面", "|", "发送数据"}},
        {"time line", [&] { return menuOfChild(2, ChildKind::TimeTemp); }, {"删除页面", "|", "发送数据"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::unique_ptr<QMenu> menu = c.menu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(texts(menu.get()), c.expected) << texts(menu.get()).join(' ').toStdString();
    }
    // The window's own actions and the tree's toolbar actions, not copies of them.
    const std::unique_ptr<QMenu> screen = menuOf(tree_->screenItem(1));
    // Compared by pointer: a second action with the same text would fail here.
    for (int command : {cmd::SendData, cmd::SetClock, cmd::ScreenOnMenu, cmd::ScreenOffMenu, cmd::Brightness, cmd::SystemVersion})
        EXPECT_TRUE(screen->actions().contains(w_->action(command))) << command;
    EXPECT_TRUE(screen->actions().contains(tree_->addPageAction()));
    const std::unique_ptr<QMenu> gt = menuOf(tree_->screenItem(2));
    EXPECT_EQ(gt->actions().front()->menu(), tree_->partMenu());
    const std::unique_ptr<QMenu> area = menuOfChild(2, ChildKind::Area);
    // Read after menuOfChild, because selecting the area is what brings its editor into the right
    // pane.
    auto* areaEditor = qobject_cast<CAreaEditDlg*>(w_->rightPaneWidget());
    ASSERT_TRUE(areaEditor);
    EXPECT_TRUE(area->actions().contains(areaEditor->command(CAreaEditDlg::CmdAddPicture)));
    EXPECT_TRUE(area->actions().contains(areaEditor->command(CAreaEditDlg::CmdAddText)));
    // A button the editor has disabled is disabled in the menu too: KV1200 pages have no
    // temperature.
    const std::unique_ptr<QMenu> page = menuOfChild(0, ChildKind::Page);
    EXPECT_FALSE(entry(page.get(), QStringLiteral("添加温度"))->isEnabled());
    EXPECT_TRUE(entry(page.get(), QStringLiteral("添加文字"))->isEnabled());
}

TEST_F(TreeContextMenu, ScreenCommandsActOnTheScreenUnderTheMouse)
{
    // Another screen is selected first, so the menu has to move the selection to 1 for its
    // commands to reach that screen.
    tree_->selectScreen(0);
    const std::unique_ptr<QMenu> menu = menuOf(tree_->screenItem(1));
    EXPECT_EQ(w_->currentScreen(), 1);
    // "增加页面" adds the page set to that screen.
    entry(menu.get(), QStringLiteral("增加页面"))->trigger();
    EXPECT_EQ(w_->programModel().node(1).children.size(), 1u);
    EXPECT_TRUE(w_->programModel().node(0).children.empty());
    // "关闭屏幕" switches that card off, and only that one.
    const std::unique_ptr<QMenu> again = menuOf(tree_->screenItem(1));
    QAction* off = entry(again.get(), QStringLiteral("关闭屏幕"));
    // Checked before trigger, which does nothing on a disabled action.
    ASSERT_TRUE(off && off->isEnabled());
    off->trigger();
    waitForLink();
    // Cards are counted from 0 and the status line counts from 1, so card 1 is the screen the text
    // calls 2.
    EXPECT_FALSE(w_->virtualCards()->cardAt(1)->snapshot().powerOn);
    EXPECT_TRUE(w_->virtualCards()->cardAt(0)->snapshot().powerOn);
    EXPECT_EQ(w_->statusLabel()->text(), QStringLiteral("状态: 关闭2号显示屏成功!"));

    // A graphic-text screen's part menu adds the part to it.
    const std::unique_ptr<QMenu> gt = menuOf(tree_->screenItem(2));
    QAction* area = nullptr;
    for (QAction* a : gt->actions().front()->menu()->actions())
        if (a->text() == QStringLiteral("图文区"))
            area = a;
    ASSERT_TRUE(area);
    area->trigger();
    EXPECT_NE(w_->programModel().node(2).childOfKind(ChildKind::Area), nullptr);
}

TEST_F(TreeContextMenu, ChildCommandsActOnTheChildUnderTheMouse)
{
    tree_->selectScreen(0);
    tree_->addPage();
    tree_->addPage();
    const auto& children = w_->programModel().node(0).children;
    ASSERT_EQ(children.size(), 2u);
    // The ids are copied out because children refers to the model's own list: once the first page
    // set is deleted, index 0 is the second one.
    const uint64_t first = children[0].id, second = children[1].id;
    // The second page set is selected; the menu of the first deletes the first.
    tree_->selectChild(second);
    const std::unique_ptr<QMenu> menu = menuOf(tree_->childItem(first));
    EXPECT_EQ(tree_->currentChild(), first);
    // Its page list's button runs behind "增加图片": the file dialog it opens is answered.
    auto* list = qobject_cast<CStripPageDlg*>(tree_->editorOf(first));
    ASSERT_TRUE(list);
    // Counting clicks on the editor's button shows that the menu entry goes through it and not
    // through a handler of its own.
    QSignalSpy pressed(qobject_cast<QPushButton*>(list->control(CStripPageDlg::IdPicture)), &QPushButton::clicked);
    // Set before trigger, since the file dialog holds trigger up in an event loop of its own. The
    // timer fires in that loop after 100 ms and closes the dialog; it does nothing if no modal
    // window is open.
    QTimer::singleShot(100, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    entry(menu.get(), QStringLiteral("增加图片"))->trigger();
    EXPECT_EQ(pressed.count(), 1);
    entry(menu.get(), QStringLiteral("删除页面"))->trigger();
    ASSERT_EQ(w_->programModel().node(0).children.size(), 1u);
    EXPECT_EQ(w_->programModel().node(0).children[0].id, second);

    // The single line's "预览" starts its preview, as its button does.
    tree_->selectScreen(2);
    tree_->addPart(ChildKind::LineText);
    const std::unique_ptr<QMenu> line = menuOfChild(2, ChildKind::LineText);
    auto* lineEditor = qobject_cast<CLineTextDlg*>(w_->rightPaneWidget());
    ASSERT_TRUE(lineEditor);
    entry(line.get(), QStringLiteral("预览"))->trigger();
    EXPECT_TRUE(lineEditor->isPreviewing());
}

TEST_F(TreeContextMenu, ARightClickPopsTheMenuUpAtTheItem)
{
    QTreeWidget* tree = tree_->tree();
    tree_->selectScreen(0);
    const QRect at = tree->visualItemRect(tree_->screenItem(1));
    // Emitting the signal takes the place of a real right click; the point is in viewport
    // coordinates, as visualItemRect gives them. The emit has to return with the menu still open,
    // so the handler may not run it as a blocking exec.
    Q_EMIT tree->customContextMenuRequested(at.center());
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->actions().contains(w_->action(cmd::SendData)));
    EXPECT_EQ(w_->currentScreen(), 1);
    // Closed here so that no popup is left open when TearDown destroys the window.
    popup->close();
}
