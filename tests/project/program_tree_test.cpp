/*
 * Runs CProgramTreeDlg against a real ProgramModel and reads back its items, editors and signals.
 * Changes come from two sides: the widget's own add and delete calls, which act on the current
 * selection, and direct calls on the model, which the tree has to mirror. Editors are made through
 * the factory as children of a separate content widget, where selecting a child shows its editor
 * and selecting a screen hides it.
 */
#include "ProjectFixtures.h"
#include "project/ui/CProgramTreeDlg.h"
#include "project/ui/ProgramEditorFactory.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// Members are destroyed in reverse order, so tree must stay last: it goes first, while the model,
// factory and content widget it was given still exist.
struct Pane {
    ProgramModel model;
    PlaceholderEditorFactory factory;
    QWidget content;
    std::unique_ptr<CProgramTreeDlg> tree;
    explicit Pane(const ScreenTable& t)
    {
        // The sync comes before the tree is built, so the constructor has to create items for
        // nodes that already exist.
        model.syncWithTable(t);
        tree = std::make_unique<CProgramTreeDlg>(model, factory, &content);
    }
    QStringList labels(int screen) const
    {
        QStringList out;
        QTreeWidgetItem* s = tree->screenItem(screen);
        // The test of s makes a screen without an item give an empty list instead of a null
        // access.
        for (int i = 0; s && i < s->childCount(); ++i)
            out << s->child(i)->text(0);
        return out;
    }
};

} // namespace

TEST(ProgramTree, ItemsLookAndLabels)
{
    ScreenTable t = makeTable({{0}, {2, 128, 64}});
    t.at(1).name = QStringLiteral("大厅");
    Pane p(t);
    ASSERT_EQ(p.tree->tree()->topLevelItemCount(), 2);
    EXPECT_EQ(p.tree->screenItem(0)->text(0), QStringLiteral("1-显示屏I"));
    EXPECT_EQ(p.tree->screenItem(1)->text(0), QStringLiteral("2-大厅"));
    EXPECT_EQ(p.tree->tree()->palette().color(QPalette::Base), QColor(229, 139, 16));
    EXPECT_EQ(p.tree->screenItem(0)->foreground(0).color(), QColor(254, 254, 254));
    ASSERT_EQ(p.tree->partMenu()->actions().size(), 3);
    EXPECT_EQ(p.tree->partMenu()->actions()[0]->text(), QStringLiteral("时间温度"));
    EXPECT_EQ(p.tree->partMenu()->actions()[1]->text(), QStringLiteral("图文区"));
    EXPECT_EQ(p.tree->partMenu()->actions()[2]->text(), QStringLiteral("单行文本"));
    // A sync relabels.
    t.at(0).name = QStringLiteral("东门");
    p.model.syncWithTable(t);
    EXPECT_EQ(p.tree->screenItem(0)->text(0), QStringLiteral("1-东门"));
}

TEST(ProgramTree, AddPageOnPageItemAppendsToItsScreen)
{
    Pane p(makeTable({{0}, {1}}));
    p.tree->addPage(); // nothing selected: nothing happens
    EXPECT_TRUE(p.model.node(0).children.empty());
    p.tree->selectScreen(1);
    p.tree->addPage();
    p.tree->addPage(); // the new page is selected, so this adds to the same screen
    EXPECT_EQ(p.labels(1), (QStringList{QStringLiteral("页面"), QStringLiteral("页面")}));
    // Selecting the first of two pages tells appending from inserting: the third page must land at
    // the back of the list, not right after the selected one.
    const uint64_t first = p.model.node(1).children.front().id;
    p.tree->selectChild(first);
    p.tree->addPage();
    ASSERT_EQ(p.model.node(1).children.size(), 3u);
    EXPECT_EQ(p.tree->currentChild(), p.model.node(1).children.back().id);
    EXPECT_TRUE(p.model.node(0).children.empty());
}

TEST(ProgramTree, DeleteOnlyDeletesChildren)
{
    Pane p(makeTable({{0}}));
    p.tree->selectScreen(0);
    p.tree->addPage();
    const uint64_t id = p.tree->currentChild();
    // A QPointer turns null when its widget is destroyed, so it can still be tested after the
    // deletion.
    QPointer<QWidget> editor = p.tree->editorOf(id);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->parentWidget(), &p.content);
    // With the screen item selected, deleteSelected must leave both the screen and its page alone.
    p.tree->selectScreen(0);
    p.tree->deleteSelected();
    EXPECT_EQ(p.model.node(0).children.size(), 1u);
    p.tree->selectChild(id);
    p.tree->deleteSelected();
    EXPECT_TRUE(p.model.node(0).children.empty());
    EXPECT_EQ(p.tree->screenItem(0)->childCount(), 0);
    EXPECT_TRUE(editor.isNull()); // destroyed with its item
    // Once the child is gone, the current screen is still the one that held it.
    EXPECT_EQ(p.tree->currentScreen(), 0);
}

TEST(ProgramTree, SelectionShowsPanelOrEditorAndStatus)
{
    Pane p(makeTable({{2, 128, 64, 1}}));
    QSignalSpy panel(p.tree.get(), &CProgramTreeDlg::sendPanelRequested);
    QSignalSpy editors(p.tree.get(), &CProgramTreeDlg::editorRequested);
    QSignalSpy status(p.tree.get(), &CProgramTreeDlg::statusFieldsChanged);
    QSignalSpy preview(p.tree.get(), &CProgramTreeDlg::previewSizeRequested);
    p.tree->selectScreen(0);
    ASSERT_EQ(panel.count(), 1);
    ASSERT_GE(status.count(), 1);
    // The text combines the screen's settings: color mode 1 reads as 双色, followed by 128 across
    // and 64 down.
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("显示信息:双色,横向128点-纵向64点"));
    EXPECT_EQ(status.last().at(1).toString(), QStringLiteral("状态:"));
    EXPECT_EQ(preview.last().at(0).toInt(), 128);
    EXPECT_EQ(preview.last().at(1).toInt(), 64);

    p.tree->addPart(ChildKind::LineText);
    p.tree->addPart(ChildKind::Area);
    p.tree->addPart(ChildKind::Area); // at most one
    // Labels follow the order of adding here, and the refused second Area leaves no extra item.
    EXPECT_EQ(p.labels(0), (QStringList{QStringLiteral("单行文本"), QStringLiteral("图文区")}));
    ASSERT_GE(editors.count(), 2);
    EXPECT_EQ(editors.last().at(2).value<ChildKind>(), ChildKind::Area);
    QWidget* area = p.tree->editorOf(p.model.node(0).childOfKind(ChildKind::Area)->id);
    EXPECT_EQ(p.tree->shownEditor(), area);
    // isVisibleTo is used because the content widget itself is not shown; isVisible would be false
    // for the editor in either state.
    EXPECT_TRUE(area->isVisibleTo(&p.content));
    p.tree->selectScreen(0);
    EXPECT_EQ(p.tree->shownEditor(), nullptr);
    // Leaving the child hides its editor without destroying it, which is why the pointer can still
    // be used.
    EXPECT_FALSE(area->isVisibleTo(&p.content));
}

TEST(ProgramTree, ProjectLoadAndClearRebuildItems)
{
    Pane p(makeTable({{0}, {2, 128, 64}}));
    auto set = std::make_shared<StripPageSet>();
    p.model.installPageSets(0, {set, std::make_shared<StripPageSet>()});
    ProgramEntry e;
    // 0x123 holds the bits of all three parts. Installing the entry creates a child for each, in
    // the fixed order time, line text, area, as no order of adding exists here.
    e.partMask.value = 0x123;
    p.model.installGraphicEntry(1, e);
    EXPECT_EQ(p.labels(0).size(), 2);
    EXPECT_EQ(p.labels(1),
              (QStringList{QStringLiteral("时间温度"), QStringLiteral("单行文本"), QStringLiteral("图文区")}));
    // Children that arrive by installation need editors too, not just those added through the
    // tree.
    EXPECT_NE(p.tree->editorOf(p.model.node(1).children[0].id), nullptr);
    p.model.clearAll();
    EXPECT_EQ(p.tree->screenItem(0)->childCount(), 0);
    EXPECT_EQ(p.tree->screenItem(1)->childCount(), 0);
}

TEST(ProgramTree, ScreenMarksAndModelChange)
{
    ScreenTable t = makeTable({{0}, {0}});
    Pane p(t);
    p.tree->selectScreen(1);
    p.tree->addPage();
    p.tree->setScreenMark(1, ScreenMark::Error);
    EXPECT_FALSE(p.tree->screenItem(1)->icon(0).isNull());
    // Going from model 0 to 2 empties the screen's program, so the page item must go while the
    // screen item stays.
    t.at(1).model = 2;
    p.model.syncWithTable(t);
    EXPECT_EQ(p.tree->screenItem(1)->childCount(), 0);
    t.removeLast();
    p.model.syncWithTable(t);
    EXPECT_EQ(p.tree->tree()->topLevelItemCount(), 1);
}
