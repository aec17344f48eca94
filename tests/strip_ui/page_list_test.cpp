/*
 * Checks the page list pane by acting on its controls and reading back the StripPageSet it was
 * given, the cells of its table and its signals. A typical test fills a set with makePage, builds
 * CStripPageDlg on it, selects rows, works a button, list or edit, and compares the set with what
 * it held before. The pane works on the caller's set, not on a copy, so the set must outlive the
 * pane and is read directly afterwards. Message boxes go through one global sink, and a test that
 * replaces it puts it back before its locals go away.
 */
#include "StripUiFixtures.h"
#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "screens/ScreenConfig.h"
#include "strip/TimePages.h"
#include "strip/ui/CAddTimeDlg.h"
#include "strip/ui/CStripPageDlg.h"
#include "strip/ui/CStripTextDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;
using glint::testing::configure;
using glint::testing::makePage;

namespace {

// Selects through the selection model, since the rows may have gaps: each index names column 0
// only, and the Rows flag widens it to the whole row. Select adds to what is already selected, so
// the old selection is cleared first. With several rows the pane sees the selection grow step by
// step, not in one change.
void selectRows(CStripPageDlg& dlg, const std::vector<int>& rows)
{
    QTableWidget* list = dlg.pageList();
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A cell without an item reads as an empty string, so a missing cell fails the comparison in the
// test instead of ending the run on a null pointer.
QString cell(CStripPageDlg& dlg, int row, int column)
{
    QTableWidgetItem* item = dlg.pageList()->item(row, column);
    return item ? item->text() : QString();
}

// Five text pages with distinct attributes, so a change to the wrong page shows.
StripPageSet fivePages()
{
    StripPageSet set;
    configure(set, 0);
    // Page i gets the label "Pi", effect i, speed 10 + i and dwell 20 + i. Page 3, for example,
    // holds 3, 13 and 23. The three ranges do not overlap, so a value written to the wrong
    // attribute is noticed as well as one written to the wrong page.
    for (int i = 0; i < 5; ++i)
        set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("P%1").arg(i), 3, uint16_t(i),
                                     uint16_t(10 + i), uint16_t(20 + i)));
    return set;
}

// Names the attribute a case is about, so one test body can serve all three; attributeOf, columnOf
// and userSets turn it into the page field, the table column and the control.
enum class Attribute { Effect, Speed, Dwell };
struct AttributeCase {
    const char* name;
    Attribute attribute;
    // What the page must hold afterwards. For effect and speed it is also the index picked in the
    // list, for dwell the number typed.
    int value;
    // The text expected in the attribute's column. It can differ from the value: effect 2 is shown
    // with the number 3, because the list counts from 1.
    QString columnText;
};

class PageListAttributes : public ::testing::TestWithParam<AttributeCase> {};

uint16_t attributeOf(const StripPage& page, Attribute a)
{
    switch (a) {
    case Attribute::Effect:
        return page.effect;
    case Attribute::Speed:
        return page.speed;
    case Attribute::Dwell:
        return page.dwell;
    }
    // Each enumerator returns inside the switch; this line only gives the function a result on the
    // remaining path.
    return 0;
}

int columnOf(Attribute a)
{
    switch (a) {
    case Attribute::Effect:
        return CStripPageDlg::ColEffect;
    case Attribute::Speed:
        return CStripPageDlg::ColSpeed;
    case Attribute::Dwell:
        return CStripPageDlg::ColDwell;
    }
    return 0;
}

// What the user does: pick from a list, or type into the dwell edit.
void userSets(CStripPageDlg& dlg, Attribute a, int value)
{
    if (a == Attribute::Dwell) {
        // The edit already shows the dwell of the first selected page, so its text is selected
        // first and the digits replace it. Without that, typing 25 would add to the number shown.
        // The digits arrive as separate key presses, so the edit holds 2 before it holds 25.
        auto* edit = qobject_cast<QLineEdit*>(dlg.control(CStripPageDlg::IdDwell));
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(
        dlg.control(a == Attribute::Effect ? CStripPageDlg::IdEffect : CStripPageDlg::IdSpeed));
    combo->setCurrentIndex(value);
    // Changing the index from code does not emit activated, which Qt keeps for choices made by the
    // user. It is emitted by hand after the index is set, so a slot that reads the current index
    // sees the new one.
    Q_EMIT combo->activated(value);
}

} // namespace

// Edits one attribute with rows 0, 2 and 3 selected. The gap at row 1 and the unselected last row
// would show a change applied to a whole range or to the wrong end of the list.
TEST_P(PageListAttributes, ChangesOnlyTheSelectedRows)
{
    const AttributeCase& c = GetParam();
    StripPageSet set = fivePages();
    // A full copy taken before the pane exists; the set itself is changed in place, so this is the
    // only record of the old values.
    const StripPageSet before = set;
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);

    selectRows(dlg, {0, 2, 3});
    userSets(dlg, c.attribute, c.value);

    for (int row = 0; row < 5; ++row) {
        const StripPage& page = set.pages()[size_t(row)];
        const StripPage& old = before.pages()[size_t(row)];
        const bool selected = row == 0 || row == 2 || row == 3;
        if (selected) {
            EXPECT_EQ(attributeOf(page, c.attribute), c.value) << "row " << row;
            EXPECT_EQ(cell(dlg, row, columnOf(c.attribute)), c.columnText) << "row " << row;
        } else {
            EXPECT_EQ(attributeOf(page, c.attribute), attributeOf(old, c.attribute)) << "row " << row;
            // Holds only while the new value differs from what the unselected rows 1 and 4 already
            // show, which limits the values a case may use.
            EXPECT_NE(cell(dlg, row, columnOf(c.attribute)), c.columnText) << "row " << row;
        }
        // The other two attributes stay as they were on every page.
        for (Attribute other : {Attribute::Effect, Attribute::Speed, Attribute::Dwell})
            if (other != c.attribute) {
                EXPECT_EQ(attributeOf(page, other), attributeOf(old, other)) << "row " << row;
            }
    }
    // At least one, not exactly one: a dwell of two digits is typed in two key presses, and each
    // may be reported.
    EXPECT_GE(changed.count(), 1);
}

// A value must not occur in rows 1 and 4, which hold effects 1 and 4, speeds 11 and 14, and dwells
// 21 and 24. Effect 2 is what row 2 has from the start, so in that case rows 0 and 3 carry the
// proof. The name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListAttributes,
    ::testing::Values(AttributeCase{"effect", Attribute::Effect, 2, QStringLiteral("(3)从左覆盖")},
                      AttributeCase{"speed", Attribute::Speed, 7, QStringLiteral("7")},
                      AttributeCase{"dwell", Attribute::Dwell, 25, QStringLiteral("25")}),
    [](const auto& info) { return std::string(info.param.name); });

// With no row selected the typed number has no target. No page of the fixture has a dwell of 77,
// so a stray write to any page would be seen, and no change may be announced either.
TEST(PageList, DwellTypedWithoutSelectionChangesNoPage)
{
    StripPageSet set = fivePages();
    const StripPageSet before = set;
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    userSets(dlg, Attribute::Dwell, 77);
    for (size_t i = 0; i < set.pages().size(); ++i)
        EXPECT_EQ(set.pages()[i].dwell, before.pages()[i].dwell);
    EXPECT_EQ(changed.count(), 0);
}

// Filling the controls from the selection must not be taken for an edit. If it were, page 1's
// values would be written to pages 3 and 4, which are selected with it. The controls show page 1:
// dwell 21, speed index 11 and effect index 1.
TEST(PageList, SelectingPagesShowsTheFirstOnesAttributesWithoutChangingAny)
{
    StripPageSet set = fivePages();
    const StripPageSet before = set;
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    selectRows(dlg, {1, 3, 4});
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.control(CStripPageDlg::IdDwell))->text(), QStringLiteral("21"));
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripPageDlg::IdSpeed))->currentIndex(), 11);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CStripPageDlg::IdEffect))->currentIndex(), 1);
    for (size_t i = 0; i < set.pages().size(); ++i) {
        EXPECT_EQ(set.pages()[i].dwell, before.pages()[i].dwell);
        EXPECT_EQ(set.pages()[i].speed, before.pages()[i].speed);
        EXPECT_EQ(set.pages()[i].effect, before.pages()[i].effect);
    }
    EXPECT_EQ(changed.count(), 0);
}

// Speed 29 is the last entry of the list, and the fixture's speeds run from 10 to 14, so no page
// can pass without having been written.
TEST(PageList, SelectAllThenSpeedSetsEveryPage)
{
    StripPageSet set = fivePages();
    CStripPageDlg dlg(set);
    qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdSelectAll))->click();
    userSets(dlg, Attribute::Speed, 29);
    for (const StripPage& page : set.pages())
        EXPECT_EQ(page.speed, 29);
}

TEST(PageList, ListsItsControlsAndColumns)
{
    StripPageSet set = fivePages();
    // Gives the last page effect 14, one past the highest index the list offers, 13. It is done on
    // the set before the pane is built, so the row is filled from the stored value and not from a
    // choice in the list.
    ASSERT_TRUE(set.setPageTiming({4}, PageTiming{.effect = 14, .speed = {}, .dwell = {}}));
    CStripPageDlg dlg(set);
    auto* effect = qobject_cast<QComboBox*>(dlg.control(CStripPageDlg::IdEffect));
    auto* speed = qobject_cast<QComboBox*>(dlg.control(CStripPageDlg::IdSpeed));
    ASSERT_EQ(effect->count(), 14);
    EXPECT_EQ(effect->itemText(0), QStringLiteral("(1)随机"));
    EXPECT_EQ(effect->itemText(13), QStringLiteral("(14)向下移动"));
    ASSERT_EQ(speed->count(), 30);
    EXPECT_EQ(speed->itemText(0), QStringLiteral("0(快)"));
    EXPECT_EQ(speed->itemText(15), QStringLiteral("15"));
    EXPECT_EQ(speed->itemText(29), QStringLiteral("29(慢)"));
    ASSERT_EQ(dlg.pageList()->rowCount(), 5);
    // The number column counts from 1 while rows count from 0. The effect texts are shifted in the
    // same way, so effect 3 in row 3 reads (4).
    EXPECT_EQ(cell(dlg, 0, CStripPageDlg::ColNumber), QStringLiteral("1"));
    EXPECT_EQ(cell(dlg, 2, CStripPageDlg::ColContent), QStringLiteral("P2"));
    EXPECT_EQ(cell(dlg, 3, CStripPageDlg::ColEffect), QStringLiteral("(4)从右覆盖"));
    EXPECT_EQ(cell(dlg, 3, CStripPageDlg::ColDwell), QStringLiteral("23"));
    EXPECT_EQ(cell(dlg, 3, CStripPageDlg::ColSpeed), QStringLiteral("13"));
    // The 15th effect is shown although the list offers only 14.
    EXPECT_EQ(cell(dlg, 4, CStripPageDlg::ColEffect), QStringLiteral("(15)向左连移"));
}

// One page and the text its row must show. The label is stored as GBK bytes, one per content word,
// so the expected text has to be put together again from the low bytes: 欢迎光临 takes eight words.
struct ContentCase {
    const char* name;
    int model;
    StripPageKind kind;
    QString label;
    // Goes into the upper half of each content word. It must not leak into the text, so the table
    // uses several values.
    uint16_t highByte;
    int row; // where the page sits in the list
    QString expected;
};

class PageListContent : public ::testing::TestWithParam<ContentCase> {};

// Puts c.row filler pages in front, so that texts which depend on the position can be checked. The
// table cell and the static pageContentText must agree, as both are compared with the same string.
TEST_P(PageListContent, ShowsThePagesContent)
{
    const ContentCase& c = GetParam();
    StripPageSet set;
    configure(set, c.model);
    for (int i = 0; i < c.row; ++i)
        set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("x")));
    set.appendPage(makePage(c.kind, c.label, c.highByte));
    CStripPageDlg dlg(set);
    EXPECT_EQ(cell(dlg, c.row, CStripPageDlg::ColContent), c.expected);
    EXPECT_EQ(CStripPageDlg::pageContentText(set, c.row), c.expected);
}

// Models 0 to 2 show the label itself in these cases. Model 3 shows a fixed name for time and
// temperature pages and the page's number for font text: "abc" in row 2 reads 第3页(字库). Its graphic
// and picture pages still show their labels.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListContent,
    ::testing::Values(
        ContentCase{"kv12_font", 0, StripPageKind::FontTextPage, QStringLiteral("欢迎光临"), 3, 0,
                    QStringLiteral("欢迎光临")},
        ContentCase{"kv12_graphic", 1, StripPageKind::GraphicTextPage, QStringLiteral("第2页"), 3, 1,
                    QStringLiteral("第2页")},
        ContentCase{"kv12_temperature", 0, StripPageKind::TemperaturePage, QStringLiteral("室温TTT度"), 2, 0,
                    QStringLiteral("室温TTT度")},
        ContentCase{"kv12_picture", 2, StripPageKind::PicturePage, QStringLiteral("外部图片3"), 3, 0,
                    QStringLiteral("外部图片3")},
        ContentCase{"kv13_time", 3, StripPageKind::TimePage, QStringLiteral("%Y"), 0, 0, QStringLiteral("时间页")},
        ContentCase{"kv13_temperature", 3, StripPageKind::TemperaturePage, QStringLiteral("%T"), 0, 1,
                    QStringLiteral("温度页")},
        ContentCase{"kv13_font", 3, StripPageKind::FontTextPage, QStringLiteral("abc"), 0, 2,
                    QStringLiteral("第3页(字库)")},
        ContentCase{"kv13_graphic", 3, StripPageKind::GraphicTextPage, QStringLiteral("第1页"), 0x30, 0,
                    QStringLiteral("第1页")},
        ContentCase{"kv13_picture", 3, StripPageKind::PicturePage, QStringLiteral("外部图片1"), 3, 0,
                    QStringLiteral("外部图片1")}),
    [](const auto& info) { return std::string(info.param.name); });

// The digits are not fixed by the test, so the shape is checked first: five characters, a colon at
// index 2 and no "hh" left over from the pattern. Only then is the cell compared with what
// decodeTimeLine gives for the same page.
TEST(PageList, Kv1200TimePageShowsTheDecodedTime)
{
    StripPageSet set;
    configure(set, 0);
    set.appendPage(makePage(StripPageKind::TimePage, QStringLiteral("hh:mm")));
    CStripPageDlg dlg(set);
    const QString shown = cell(dlg, 0, CStripPageDlg::ColContent);
    EXPECT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(2, 1), QStringLiteral(":"));
    EXPECT_FALSE(shown.contains(QStringLiteral("hh")));
    EXPECT_EQ(shown, decodeTimeLine(set.pages()[0]));
}

TEST(PageList, TemperatureButtonOnlyForKv1300)
{
    for (int model = 0; model <= 3; ++model) {
        StripPageSet set;
        configure(set, model);
        CStripPageDlg dlg(set);
        EXPECT_EQ(dlg.control(CStripPageDlg::IdTemperature)->isEnabled(), model == 3) << "model " << model;
        EXPECT_TRUE(dlg.control(CStripPageDlg::IdTime)->isEnabled()) << "model " << model;
        // The screen's settings change later: the pane and its set follow.
        ScreenConfig screen;
        // Switches models 0, 1 and 2 to 3, and model 3 to 0, so the temperature button has to
        // change state on every pass, in one direction or the other.
        screen.model = model == 3 ? 0 : 3;
        screen.width = 96;
        screen.height = 32;
        screen.colorMode = 1;
        dlg.setScreen(screen);
        EXPECT_EQ(dlg.control(CStripPageDlg::IdTemperature)->isEnabled(), model != 3) << "model " << model;
        // The values are read from the caller's set, which shows that setScreen on the pane also
        // passes them on to the set. A height of 32 makes it tall, where the 16 used at the start
        // is the low screen.
        EXPECT_EQ(set.model, screen.model);
        EXPECT_EQ(set.width, 96);
        EXPECT_TRUE(set.tall);
        EXPECT_EQ(set.colorMode, 1);
    }
}

// --- deleting pages -------------------------------------------------------------------

namespace {
// Builds nine pages whose row numbers the deletion tests rely on: 0 font text, 1 graphic text, 2
// to 4 time, 5 temperature, 6 to 8 pictures. The enabled flags are set to match, so that a
// deletion can be seen to clear them. Adding or moving a page here means changing the rows in
// those tests.
StripPageSet mixedKv1200Set()
{
    StripPageSet set;
    configure(set, 0);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    set.appendPage(makePage(StripPageKind::GraphicTextPage, QStringLiteral("第1页")));
    for (int i = 0; i < 3; ++i)
        set.appendPage(makePage(StripPageKind::TimePage, QStringLiteral("hh:mm:ss")));
    set.time.enabled = 1;
    set.appendPage(makePage(StripPageKind::TemperaturePage, QStringLiteral("TTT")));
    set.temperature.enabled = 1;
    // Labels repeat after a project is reopened: two pictures named 外部图片1.
    StripPage first = makePage(StripPageKind::PicturePage, QStringLiteral("外部图片1"));
    StripPage second = makePage(StripPageKind::PicturePage, QStringLiteral("外部图片2"));
    StripPage again = makePage(StripPageKind::PicturePage, QStringLiteral("外部图片1"));
    // makePage fills pictures with red. Green is the only thing that tells this page from the
    // first one, which has the same label.
    again.image.fill(Qt::green);
    for (const StripPage& p : {first, second, again})
        set.appendPage(p); // and its record of pictureList
    return set;
}

// Reduces the pages to their raw kind numbers, so a whole page order can be compared, and printed
// on failure, in one go.
std::vector<uint16_t> kinds(const std::vector<StripPage>& pages)
{
    std::vector<uint16_t> k;
    for (const StripPage& p : pages)
        k.push_back(p.kind);
    return k;
}

// One letter for each kind keeps the expected page orders short. They are uint16_t, like
// StripPage::kind, so they compare without a cast.
constexpr uint16_t F = uint16_t(StripPageKind::FontTextPage);
constexpr uint16_t G = uint16_t(StripPageKind::GraphicTextPage);
constexpr uint16_t T = uint16_t(StripPageKind::TimePage);
constexpr uint16_t C = uint16_t(StripPageKind::TemperaturePage);
constexpr uint16_t P = uint16_t(StripPageKind::PicturePage);
} // namespace

// A selection to delete from mixedKv1200Set and what must be left: the order of the kinds, the two
// enabled flags and the number of picture records.
struct DeleteCase {
    const char* name;
    std::vector<int> selected; // only the first selected row is deleted
    std::vector<uint16_t> kindsAfter;
    int timeEnabled;
    int temperatureEnabled;
    int picturesAfter;
};

class PageListDelete : public ::testing::TestWithParam<DeleteCase> {};

// The kind decides how much goes: a text page goes alone, a time page takes all time pages and the
// time flag with it, a temperature page clears its flag, and a picture also loses its record.
// However many pages go, the change is announced once.
TEST_P(PageListDelete, RemovesByKind)
{
    const DeleteCase& c = GetParam();
    StripPageSet set = mixedKv1200Set();
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    selectRows(dlg, c.selected);
    qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdDelete))->click();
    EXPECT_EQ(kinds(set.pages()), c.kindsAfter);
    EXPECT_EQ(set.time.enabled, c.timeEnabled);
    EXPECT_EQ(set.temperature.enabled, c.temperatureEnabled);
    EXPECT_EQ(int(set.pictureList().size()), c.picturesAfter);
    EXPECT_EQ(dlg.pageList()->rowCount(), int(set.pages().size()));
    EXPECT_EQ(changed.count(), 1);
}

// Two cases select a second row that must survive. With {0, 3} the time page in row 3 stays. With
// {3, 6} row 3 is the middle time page, so rows 2 to 4 go and the picture in row 6 stays, leaving
// six pages.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListDelete,
    ::testing::Values(DeleteCase{"font_text", {0, 3}, {G, T, T, T, C, P, P, P}, 1, 1, 3},
                      DeleteCase{"graphic_text", {1}, {F, T, T, T, C, P, P, P}, 1, 1, 3},
                      DeleteCase{"one_of_three_time_pages", {3, 6}, {F, G, C, P, P, P}, 0, 1, 3},
                      DeleteCase{"temperature", {5}, {F, G, T, T, T, P, P, P}, 1, 0, 3},
                      DeleteCase{"picture", {7}, {F, G, T, T, T, C, P, P}, 1, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on the records as well as the pages, because the page list can be rebuilt from the
// records. If the wrong one of two equal labels were removed, the deleted picture would return at
// the next refresh. The colours tell the two apart.
TEST(PageList, DeletingARepeatedPictureLabelRemovesExactlyOneRecord)
{
    StripPageSet set = mixedKv1200Set();
    CStripPageDlg dlg(set);
    // The last row is the second "外部图片1" (green): that record goes, not the first one
    // with the same label, so the picture the user deleted does not come back.
    selectRows(dlg, {8});
    dlg.deleteSelectedPage();
    ASSERT_EQ(set.pictureList().size(), 2u);
    EXPECT_EQ(CStripPageDlg::pageContentText(set, 6), QStringLiteral("外部图片1"));
    EXPECT_EQ(set.pictureList()[0].image.pixelColor(0, 0), QColor(Qt::red));
    // The four characters of 外部图片 take two GBK bytes each, words 0 to 7, so word 8 is the digit.
    // The mask drops the high byte 3: 0x0332 becomes 0x32, which is '2'.
    EXPECT_EQ(set.pictureList()[1].word(8) & 0xFF, uint8_t('2'));
    ASSERT_EQ(set.pages().size(), 8u);
    EXPECT_EQ(set.pages()[6].image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(set.pages()[7].word(8) & 0xFF, uint8_t('2'));
    // The page list rebuilt from the records shows the same two pictures.
    set.refreshPageList();
    EXPECT_EQ(kinds(set.pages()), (std::vector<uint16_t>{F, G, T, T, T, C, P, P}));
    EXPECT_EQ(set.pages()[6].image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(set.pages()[7].word(8) & 0xFF, uint8_t('2'));

    // Deleting the first "外部图片1" of two takes the first record.
    StripPageSet again = mixedKv1200Set();
    // The opposite choice on a fresh set: row 6 is the red picture, so the green one must be left,
    // as the second record and in row 7.
    CStripPageDlg dlg2(again);
    selectRows(dlg2, {6});
    dlg2.deleteSelectedPage();
    ASSERT_EQ(again.pictureList().size(), 2u);
    EXPECT_EQ(again.pictureList()[1].image.pixelColor(0, 0), QColor(Qt::green));
    again.refreshPageList();
    EXPECT_EQ(again.pages()[7].image.pixelColor(0, 0), QColor(Qt::green));
}

TEST(PageList, DeletingATimePageTurnsTimeOffForGood)
{
    StripPageSet set;
    configure(set, 0, 128, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    TimeWindowSettings time = set.time;
    time.fixedText = QStringLiteral("The time now is");
    CStripPageDlg dlg(set);
    // Goes through the pane instead of appending pages by hand, so the time pages are generated
    // from stored settings and could be generated again later.
    ASSERT_TRUE(dlg.applyTimeWindow(time));
    ASSERT_EQ(set.time.enabled, 1);
    int timePages = 0;
    for (const StripPage& p : set.pages())
        timePages += p.kind == T;
    // With fewer than two time pages the test would not show that deleting one takes the others.
    // It also guarantees that the search below ends.
    ASSERT_GE(timePages, 2) << "the fixture should give several time pages";

    int row = 0;
    while (set.pages()[size_t(row)].kind != T)
        ++row;
    // Takes the second time page, so a deletion that starts at the selected page and only goes
    // forward would leave the first one behind.
    selectRows(dlg, {row + 1});
    dlg.deleteSelectedPage();
    EXPECT_EQ(kinds(set.pages()), std::vector<uint16_t>{F});
    EXPECT_EQ(set.time.enabled, 0);
    // Generating the pages anew must not bring the time pages back; the cleared flag is what keeps
    // them away.
    set.regeneratePages();
    EXPECT_EQ(kinds(set.pages()), std::vector<uint16_t>{F});
}

// The deletion is called directly with nothing selected. The set must keep its size and no change
// may be announced, so a listener is not told of an edit that did not take place.
TEST(PageList, DeleteWithoutSelectionDoesNothing)
{
    StripPageSet set = mixedKv1200Set();
    const size_t before = set.pages().size();
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    dlg.deleteSelectedPage();
    EXPECT_EQ(set.pages().size(), before);
    EXPECT_EQ(changed.count(), 0);
}

// --- preview --------------------------------------------------------------------------

TEST(PageList, SelectionDrawsThePreviewAndNoSelectionClearsTheStatusPicture)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    set.appendPage(makePage(StripPageKind::PicturePage, QStringLiteral("外部图片1")));
    CStripPageDlg dlg(set);
    // Larger than the 64 × 16 page on purpose, to leave a margin of 16 dots on the right and 4
    // below. It is set before the selection, as the selection draws the picture.
    dlg.setPreviewSize(QSize(80, 20));
    QSignalSpy preview(&dlg, &CStripPageDlg::previewChanged);
    QSignalSpy cleared(&dlg, &CStripPageDlg::statusPictureCleared);

    selectRows(dlg, {1});
    ASSERT_GE(preview.count(), 1);
    const QImage image = preview.last().at(0).value<QImage>();
    EXPECT_EQ(image.size(), QSize(80, 20));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red)); // the page image, unscaled
    // x = 70 lies right of the 64-dot page and y = 18, in the next check, below its 16 rows. Both
    // must be black, where a scaled picture would have been red.
    EXPECT_EQ(image.pixelColor(70, 10), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(10, 18), QColor(Qt::black));

    // The count is remembered, since selecting may have drawn more than once; only further drawing
    // after this point matters.
    const int previews = preview.count();
    dlg.pageList()->clearSelection();
    EXPECT_GE(cleared.count(), 1);
    EXPECT_EQ(preview.count(), previews); // the preview area is left as it was
}

TEST(PageList, EnterAndEscapeAreSwallowed)
{
    StripPageSet set = fivePages();
    CStripPageDlg dlg(set);
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_A}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // A new key event starts out as accepted. It is ignored first, so that an accepted event
        // afterwards is the pane's own doing.
        press.ignore();
        QCoreApplication::sendEvent(&dlg, &press);
        // Other keys travel on to the main window as usual.
        EXPECT_EQ(press.isAccepted(), key != Qt::Key_A) << key;
    }
}

TEST(PageList, RefusedTimeSettingsLeaveTheSetAndSayWhy)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    const StripPageSet before = set;
    QStringList told;
    setMessageSink([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    TimeWindowSettings time = set.time;
    // 400 characters for a screen 64 dots wide, enough to have the settings refused.
    time.fixedText = QStringLiteral("abc ").repeated(100);
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    EXPECT_FALSE(dlg.applyTimeWindow(time));
    // The sink holds references to locals, so it must be removed before they go out of scope. For
    // the same reason no ASSERT may stand between setting and removing it: a failed one returns at
    // once and would leave the sink in place.
    setMessageSink({});
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(set.time, before.time);
    EXPECT_EQ(kinds(set.pages()), kinds(before.pages()));
    EXPECT_EQ(changed.count(), 0);
}

// --- the editors opened from the buttons -------------------------------------------------

namespace {
// Runs action on the modal dialog the next button opens, once it is up.
template <typename Dialog, typename F>
void whenModalOpens(F action)
{
    // Must be called before the click, because the click does not return until the modal dialog
    // has closed. The timer waits in the queue and fires in the dialog's own event loop. The
    // action is captured by copy, as this function has returned by then, and it has to close the
    // dialog, or the click would never come back. Here F is the template parameter and hides the
    // constant F.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}
} // namespace

// Runs the whole path from the button through the modal editor back to the rows. Ten characters of
// 8 dots need 80 dots on a 64-dot screen, so the first row gets eight of them and the second the
// other two. Both stand in front of any other kind of page.
TEST(PageList, AddTextButtonConvertsAndRebuildsTheRows)
{
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.applyNewSetEditorDefaults();
    set.appendPage(makePage(StripPageKind::TemperaturePage, QStringLiteral("TTT")));
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    whenModalOpens<CStripTextDlg>([](CStripTextDlg& text) {
        text.textEdit()->insertPlainText(QStringLiteral("ABCDEFGHIJ"));
        qobject_cast<QPushButton*>(text.control(CStripTextDlg::IdAdd))->click();
    });
    qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdAddText))->click();
    ASSERT_EQ(dlg.pageList()->rowCount(), int(set.pages().size()));
    ASSERT_GE(set.pages().size(), 2u);
    EXPECT_EQ(cell(dlg, 0, CStripPageDlg::ColContent), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(cell(dlg, 1, CStripPageDlg::ColContent), QStringLiteral("IJ"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(PageList, CancelledTextEditorChangesNothing)
{
    StripPageSet set = fivePages();
    const StripPageSet before = set;
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    whenModalOpens<CStripTextDlg>([](CStripTextDlg& text) {
        text.textEdit()->insertPlainText(QStringLiteral("never converted"));
        // Changes a setting as well as the text, so the comparison of set.editor below shows that
        // cancelling drops the settings too.
        qobject_cast<QRadioButton*>(text.control(CStripTextDlg::IdGraphicsMode))->click();
        qobject_cast<QPushButton*>(text.control(CStripTextDlg::IdCancel))->click();
    });
    qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdAddText))->click();
    EXPECT_EQ(kinds(set.pages()), kinds(before.pages()));
    EXPECT_EQ(set.editor, before.editor);
    EXPECT_EQ(changed.count(), 0);
}

// Uses model 3, where the time page's row shows a fixed name, so the cell can be compared without
// knowing the time. The short text needs one page on a 128-dot screen.
TEST(PageList, TimeButtonAddsTimePagesAfterTheText)
{
    StripPageSet set;
    configure(set, 3, 128, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    whenModalOpens<CAddTimeDlg>([](CAddTimeDlg& time) {
        qobject_cast<QLineEdit*>(time.control(CAddTimeDlg::IdFixedText))->setText(QStringLiteral("Now"));
        qobject_cast<QPushButton*>(time.control(CAddTimeDlg::IdOk))->click();
    });
    qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdTime))->click();
    EXPECT_EQ(set.time.enabled, 1);
    EXPECT_EQ(set.time.fixedText, QStringLiteral("Now"));
    EXPECT_EQ(kinds(set.pages()), (std::vector<uint16_t>{F, T}));
    EXPECT_EQ(cell(dlg, 1, CStripPageDlg::ColContent), QStringLiteral("时间页"));
    EXPECT_EQ(changed.count(), 1);
}

struct PictureCase {
    const char* name;
    const char* fileName;
    bool picture; // write a real picture, else junk bytes
    // Zero stands for a refusal: addPictureFile returns false, shows no message and leaves the
    // set, the rows and the picture records as they were.
    int pagesAdded;
};

class PageListPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PageListPicture, AddsPicturePagesAtTheEndOrNothingSilently)
{
    const PictureCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.fileName));
    if (c.picture) {
        QImage image(32, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        // The format is named because the path may have no extension to derive it from; the file
        // is then still a proper bitmap.
        ASSERT_TRUE(image.save(path, "BMP"));
    } else {
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture at all");
    }
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    QStringList told;
    setMessageSink([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    EXPECT_EQ(dlg.addPictureFile(path), c.pagesAdded > 0);
    setMessageSink({});
    EXPECT_TRUE(told.isEmpty());
    ASSERT_EQ(set.pages().size(), size_t(1 + c.pagesAdded));
    EXPECT_EQ(dlg.pageList()->rowCount(), int(set.pages().size()));
    EXPECT_EQ(int(set.pictureList().size()), c.pagesAdded);
    EXPECT_EQ(changed.count(), c.pagesAdded > 0 ? 1 : 0);
    if (c.pagesAdded > 0) {
        EXPECT_EQ(set.pages().back().pageKind(), StripPageKind::PicturePage);
        EXPECT_EQ(cell(dlg, 1, CStripPageDlg::ColContent), QStringLiteral("外部图片1"));
    }
}

// The last case writes a real bitmap under a name without an extension and still expects no page,
// so the name counts as well as the content.
INSTANTIATE_TEST_SUITE_P(Table, PageListPicture,
                         ::testing::Values(PictureCase{"bitmap", "green.bmp", true, 1},
                                           PictureCase{"junk", "junk.bmp", false, 0},
                                           PictureCase{"no_extension", "green", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageList, TextsAreLocalisedOnTraditionalChineseSystems)
{
    // Set before the pane is built, so its texts are made under this setting. The texts are copied
    // out and the check is put back before the first expectation, so the override does not reach
    // other tests.
    setTraditionalChineseCheck([] { return true; });
    StripPageSet set;
    configure(set, 3);
    set.appendPage(makePage(StripPageKind::TemperaturePage, QStringLiteral("%T")));
    CStripPageDlg dlg(set);
    const QString button = qobject_cast<QPushButton*>(dlg.control(CStripPageDlg::IdDelete))->text();
    const QString content = cell(dlg, 0, CStripPageDlg::ColContent);
    const QString effect = cell(dlg, 0, CStripPageDlg::ColEffect);
    setTraditionalChineseCheck({});
    EXPECT_EQ(button, QStringLiteral("刪除頁"));
    EXPECT_EQ(content, QStringLiteral("溫度頁"));
    EXPECT_EQ(effect, QStringLiteral("(1)隨機"));
}

namespace {
// A GIF of many 1 × 1 frames on a width × height screen: cheap to write, and the frame count
// alone decides whether it fits.
QByteArray manyFrameGif(int width, int height, int frames)
{
    QByteArray g("GIF89a");
    auto u16 = [&](int v) { g.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    u16(width);
    u16(height);
    // The lengths are given here and below because the bytes contain zeros, at which a plain
    // string append would stop.
    g.append("\x81\x00\x00", 3);
    g.append("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\xFF\xFF\x00", 12);
    // Each frame takes 23 bytes, so 1025 frames make a file of 23601 bytes, far smaller than the
    // pages they would turn into.
    for (int k = 0; k < frames; ++k) {
        g.append("\x21\xF9\x04\x04\x0A\x00\x00\x00\x2C", 9);
        u16(0), u16(0), u16(1), u16(1);
        g.append("\x00\x02\x02", 3);
        // Three codes of 3 bits, the first in the lowest bits: 4 + 8 + 320 = 332, or 0x014C,
        // written as 0x4C and then 0x01.
        const uint32_t bits = 4u | (1u << 3) | (5u << 6); // clear, colour 1, end
        g.append(char(bits & 0xFF)).append(char(bits >> 8)).append('\0');
    }
    g.append('\x3B');
    return g;
}
} // namespace

// A picture the card's program could never hold is refused with the reason; the set stays.
TEST(PageList, APictureTooLargeForTheProgramSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.gif"));
    {
        // The inner block closes the file, so all its bytes are on disk before the pane reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1024 frames would come to exactly 262144 bytes, so this is the smallest count that
        // exceeds the limit.
        f.write(manyFrameGif(64, 16, 1025)); // 1025 × 256 bytes > the 262144 of a KV1200 program
    }
    StripPageSet set;
    configure(set, 0, 64, 16);
    set.appendPage(makePage(StripPageKind::FontTextPage, QStringLiteral("AB")));
    CStripPageDlg dlg(set);
    QSignalSpy changed(&dlg, &CStripPageDlg::pageSetChanged);
    QStringList told;
    setMessageSink([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    EXPECT_FALSE(dlg.addPictureFile(path));
    setMessageSink({});
    // Stops here if there is no message, since the next line reads the first one. That message
    // must name the number of frames.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("1025"))) << told[0].toStdString();
    EXPECT_EQ(set.pages().size(), 1u);
    EXPECT_TRUE(set.pictureList().empty());
    EXPECT_EQ(changed.count(), 0);
}
