/*
 * Drives a ProgramModel directly, without widgets, and checks its children, program entries, part
 * masks and signals after edits. The tests share one order: makeTable builds a ScreenTable,
 * syncWithTable turns it into nodes, and then pages or parts are added by screen index. Strip
 * screens are probed through pageSets and pageSetOf, graphic-text screens through graphicEntry and
 * its partMask. Signal spies are attached after the setup, so their counts cover the steps under
 * test.
 */
#include "ProjectFixtures.h"
#include "project/ProgramModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// Follows the order of children, so comparing the result checks kinds and order together.
QStringList childLabels(const ScreenNode& n)
{
    QStringList out;
    for (const ChildItem& c : n.children)
        out << childLabel(c.kind);
    return out;
}

// The image has the same 64 by 32 size as the page. Name and source stay at their defaults, since
// the callers just need an area that is not empty.
AreaPage somePage()
{
    AreaPage p;
    p.width = 64;
    p.height = 32;
    p.image = filledImage(64, 32, qRgb(255, 0, 0));
    return p;
}

} // namespace

TEST(ProgramModel, SyncCreatesLabelledNodesInTableOrder)
{
    ProgramModel m;
    ScreenTable t = makeTable({{0}, {2, 64, 64}, {3}});
    t.at(1).name = QStringLiteral("门口");
    m.syncWithTable(t);
    ASSERT_EQ(m.size(), 3);
    // The number in a label is the index plus one, so node 0 shows 1 and node 1 shows 2.
    EXPECT_EQ(m.node(0).label(), QStringLiteral("1-显示屏I"));
    EXPECT_EQ(m.node(1).label(), QStringLiteral("2-门口"));
    EXPECT_TRUE(m.node(1).isGraphicText());
    // Building nodes from a table does not count as an edit of the project.
    EXPECT_FALSE(m.isModified());
}

TEST(ProgramModel, AddPageSetGivesNewSetDefaults)
{
    ProgramModel m;
    // The braces give model, width, height and color mode in that order, as the checks on the new
    // set below show.
    m.syncWithTable(makeTable({{1, 96, 32, 1}, {2}}));
    auto id = m.addPageSet(0);
    ASSERT_TRUE(id);
    EXPECT_FALSE(m.addPageSet(1)); // not on a graphic-text screen
    // The table has two screens, so index 7 is out of range and must be refused with an empty
    // result.
    EXPECT_FALSE(m.addPageSet(7));
    auto set = m.node(0).pageSetOf(*id);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->model, 1);
    EXPECT_EQ(set->width, 96);
    EXPECT_EQ(set->height, 32);
    EXPECT_TRUE(set->tall);
    EXPECT_EQ(set->colorMode, 1);
    EXPECT_EQ(set->editor.textMode, 1);
    EXPECT_EQ(set->editor.singleLine, 1);
    auto id2 = m.addPageSet(0);
    EXPECT_EQ(childLabels(m.node(0)), (QStringList{QStringLiteral("页面"), QStringLiteral("页面")}));
    ASSERT_EQ(m.node(0).pageSets().size(), 2u);
    // pageSets hands out raw pointers and pageSetOf a shared one, hence the get(). Index 1 holding
    // the second id shows that sets follow the order of adding.
    EXPECT_EQ(m.node(0).pageSets()[1], m.node(0).pageSetOf(*id2).get());
    EXPECT_TRUE(m.isModified());
}

TEST(ProgramModel, AtMostOnePartOfEachKind)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{2, 128, 64}, {0}}));
    EXPECT_TRUE(m.addPart(0, ChildKind::Area));
    EXPECT_FALSE(m.addPart(0, ChildKind::Area));
    EXPECT_FALSE(m.addPart(1, ChildKind::Area)); // strip screens have no parts
    EXPECT_EQ(childLabels(m.node(0)), QStringList{QStringLiteral("图文区")});
    EXPECT_EQ(m.node(0).graphicEntry()->partMask.value, 0x020u);
}

TEST(ProgramModel, MaskFollowsAddsAndDeletes)
{
    // The expected mask is the OR of the parts present: LineText 0x003, Area 0x020, TimeTemp
    // 0x100. All three give 0x100 + 0x020 + 0x003 = 0x123, whatever the order of adding.
    const struct {
        std::vector<ChildKind> adds;
        std::vector<ChildKind> deletes;
        uint32_t mask;
    } cases[] = {
        {{ChildKind::LineText}, {}, 0x003},
        {{ChildKind::TimeTemp, ChildKind::LineText}, {}, 0x103},
        {{ChildKind::Area, ChildKind::TimeTemp, ChildKind::LineText}, {}, 0x123},
        {{ChildKind::Area, ChildKind::TimeTemp}, {ChildKind::Area}, 0x100},
        {{ChildKind::Area, ChildKind::LineText}, {ChildKind::LineText}, 0x020},
        {{ChildKind::Area}, {ChildKind::Area}, 0x000},
    };
    for (const auto& c : cases) {
        ProgramModel m;
        m.syncWithTable(makeTable({{2, 128, 64}}));
        for (ChildKind k : c.adds)
            ASSERT_TRUE(m.addPart(0, k));
        // Deletion goes by child id, so the id is looked up by kind first. The deletes in the
        // table name kinds that were added, which also keeps the size subtraction below from
        // wrapping.
        for (ChildKind k : c.deletes)
            ASSERT_TRUE(m.deleteChild(m.node(0).childOfKind(k)->id));
        ASSERT_NE(m.node(0).graphicEntry(), nullptr);
        EXPECT_EQ(m.node(0).graphicEntry()->partMask.value, c.mask);
        EXPECT_EQ(m.node(0).children.size(), c.adds.size() - c.deletes.size());
    }
}

TEST(ProgramModel, StripPartEmptiesTheAreaButAreaKeepsTheLineText)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{2, 64, 64}}));
    m.addPart(0, ChildKind::Area);
    // The pointer is used again after the next addPart, so that call must change this entry in
    // place and not replace it.
    ProgramEntry* e = m.node(0).graphicEntry();
    e->area->appendPage(somePage());
    // Takes the first picture name from the area's counter; the check after the reset depends on
    // it.
    e->area->pictures.push_back({e->area->newPictureName()});
    QSignalSpy reset(&m, &ProgramModel::areaContentReset);
    m.addPart(0, ChildKind::LineText);
    EXPECT_TRUE(e->area->isEmpty());
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(e->area->newPictureName(), QStringLiteral("图片2")); // counters only grow

    ProgramModel m2;
    m2.syncWithTable(makeTable({{2, 64, 64}}));
    m2.addPart(0, ChildKind::LineText);
    ProgramEntry* e2 = m2.node(0).graphicEntry();
    e2->lineText->text = QStringLiteral("欢迎光临");
    m2.addPart(0, ChildKind::Area);
    EXPECT_EQ(e2->lineText->text, QStringLiteral("欢迎光临"));
}

TEST(ProgramModel, DeletingStripPartsEmptiesTheAreaAndResetsLineText)
{
    for (ChildKind strip : {ChildKind::TimeTemp, ChildKind::LineText}) {
        ProgramModel m;
        m.syncWithTable(makeTable({{2, 64, 64}}));
        m.addPart(0, strip);
        // The area is added after the strip part and filled last, so the page is still there when
        // deleteChild runs and its loss can be put down to the deletion.
        m.addPart(0, ChildKind::Area);
        ProgramEntry* e = m.node(0).graphicEntry();
        e->area->appendPage(somePage());
        e->lineText->text = QStringLiteral("x");
        m.deleteChild(m.node(0).childOfKind(strip)->id);
        EXPECT_TRUE(e->area->isEmpty());
        // For TimeTemp the right side is false, so the text must still be "x"; for LineText it is
        // true, so the text must be gone.
        EXPECT_EQ(e->lineText->text.isEmpty(), strip == ChildKind::LineText);
    }
}

TEST(ProgramModel, LastPartDeletedKeepsEntryWithMaskZero)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{2, 64, 64}}));
    m.addPart(0, ChildKind::TimeTemp);
    m.deleteChild(m.node(0).children.front().id);
    ASSERT_EQ(m.node(0).programs.size(), 1u);
    EXPECT_EQ(m.node(0).graphicEntry()->partMask.value, 0u);
    EXPECT_TRUE(m.node(0).children.empty());
    // Adding again reuses the entry.
    m.addPart(0, ChildKind::LineText);
    EXPECT_EQ(m.node(0).programs.size(), 1u);
    EXPECT_EQ(m.node(0).graphicEntry()->partMask.value, 0x003u);
}

TEST(ProgramModel, ModelChangeEmptiesProgramSizeChangeKeepsIt)
{
    ProgramModel m;
    ScreenTable t = makeTable({{0}, {1}});
    m.syncWithTable(t);
    m.addPageSet(0);
    m.addPageSet(1);
    // Clears the flag raised by the two adds, so the last check proves that the sync itself raised
    // it.
    m.setModified(false);
    QSignalSpy removed(&m, &ProgramModel::childRemoved);
    t.at(0).model = 3;
    t.at(1).width = 256;
    t.at(1).height = 32;
    m.syncWithTable(t);
    EXPECT_TRUE(m.node(0).children.empty());
    EXPECT_TRUE(m.node(0).programs.empty());
    EXPECT_EQ(m.node(0).settings.model, 3);
    ASSERT_EQ(m.node(1).pageSets().size(), 1u);
    // Screen 1 keeps its model, so its set survives and takes the new width of 256. The single
    // childRemoved signal below therefore belongs to screen 0.
    EXPECT_EQ(m.node(1).pageSets()[0]->width, 256);
    EXPECT_TRUE(m.node(1).pageSets()[0]->tall);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(m.isModified());
}

TEST(ProgramModel, RemovingLastScreenRemovesItsChildren)
{
    ProgramModel m;
    ScreenTable t = makeTable({{0}, {2, 64, 64}});
    m.syncWithTable(t);
    m.addPart(1, ChildKind::Area);
    m.addPart(1, ChildKind::TimeTemp);
    QSignalSpy childRemoved(&m, &ProgramModel::childRemoved);
    QSignalSpy nodeRemoved(&m, &ProgramModel::nodeRemoved);
    t.removeLast();
    m.syncWithTable(t);
    EXPECT_EQ(m.size(), 1);
    EXPECT_EQ(childRemoved.count(), 2);
    ASSERT_EQ(nodeRemoved.count(), 1);
    // The first signal argument is the index of the removed node.
    EXPECT_EQ(nodeRemoved.at(0).at(0).toInt(), 1);
}

TEST(ProgramModel, ClearAllAndModifiedFlag)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0}, {2, 64, 64}}));
    QSignalSpy modified(&m, &ProgramModel::modifiedChanged);
    m.addPageSet(0);
    m.addPart(1, ChildKind::Area);
    EXPECT_TRUE(m.isModified());
    // Two edits give one signal, because it reports a change of the flag and the second edit finds
    // it already set.
    EXPECT_EQ(modified.count(), 1);
    m.setModified(false);
    m.markModified();
    EXPECT_TRUE(m.isModified());
    m.setModified(false);
    m.clearAll();
    EXPECT_TRUE(m.isModified());
    EXPECT_TRUE(m.node(0).children.empty());
    EXPECT_TRUE(m.node(1).children.empty());
    EXPECT_EQ(m.node(1).graphicEntry(), nullptr);
    m.setModified(false);
    m.clearAll(); // nothing left to clear
    EXPECT_FALSE(m.isModified());
    EXPECT_FALSE(m.deleteChild(123456789));
}

TEST(ProgramModel, RemovedPageSetOutlivesTheSignal)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0}}));
    const uint64_t id = *m.addPageSet(0);
    // A weak pointer keeps the test from owning the set; the shared pointer from pageSetOf ends
    // with this statement.
    std::weak_ptr<StripPageSet> weak = m.node(0).pageSetOf(id);
    bool aliveInSlot = false;
    // The lambda runs inside deleteChild, so the flag records whether the set was still alive
    // while the signal was being delivered.
    QObject::connect(&m, &ProgramModel::childRemoved, [&](int, quint64) { aliveInSlot = !weak.expired(); });
    m.deleteChild(id);
    EXPECT_TRUE(aliveInSlot);
    EXPECT_TRUE(weak.expired());
}
