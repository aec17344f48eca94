/*
 * Drives the collector and the checker with tiny windows that hold one known text each, so that a
 * failure names the place that was missed. The place table feeds one test that runs each entry
 * twice: with simplified text, which must be reported once, and with converted text, which must
 * pass and still be collected. The other tests fix what is left out and how characters are
 * compared. The Traditional-Chinese check is process-wide state, switched on by the place test
 * alone, so findings must not depend on it.
 */
#include "ShownTexts.h"
#include "core/Localize.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// 显 has a traditional form (顯), 示 is the same in both.
const QString kSimplified = QStringLiteral("显示");

// One way of putting a text in front of the user. The place test expects a single finding per
// entry, so any filler text an entry needs ("1", "F", "a") has to be free of simplified
// characters.
struct PlaceCase {
    const char* name;
    // Called on a new window for each of the two runs. Widgets made here are parented to that
    // window, which deletes them.
    std::function<void(QMainWindow&, const QString&)> place;
};

const PlaceCase kPlaces[] = {
    {"window title", [](QMainWindow& w, const QString& t) { w.setWindowTitle(t); }},
    {"label", [](QMainWindow& w, const QString& t) { new QLabel(t, &w); }},
    {"check box", [](QMainWindow& w, const QString& t) { new QCheckBox(t, &w); }},
    {"group box", [](QMainWindow& w, const QString& t) { new QGroupBox(t, &w); }},
    {"combo item", [](QMainWindow& w, const QString& t) { (new QComboBox(&w))->addItems({QStringLiteral("1"), t}); }},
    {"list item", [](QMainWindow& w, const QString& t) { (new QListWidget(&w))->addItem(t); }},
    {"tree child item", [](QMainWindow& w, const QString& t) {
         // The text sits one level down, under a top item that reads "1", so a walk over top-level
         // items alone would miss it.
         auto* tree = new QTreeWidget(&w);
         auto* top = new QTreeWidgetItem(tree, {QStringLiteral("1")});
         new QTreeWidgetItem(top, {t});
     }},
    {"tree header", [](QMainWindow& w, const QString& t) { (new QTreeWidget(&w))->setHeaderLabels({QStringLiteral("1"), t}); }},
    {"table header", [](QMainWindow& w, const QString& t) {
         // With no rows, the header labels are the only texts the table has.
         auto* table = new QTableWidget(0, 2, &w);
         table->setHorizontalHeaderLabels({QStringLiteral("1"), t});
     }},
    {"table cell tooltip", [](QMainWindow& w, const QString& t) {
         // The cell itself reads "1", so a finding can only come from its tooltip.
         auto* table = new QTableWidget(1, 1, &w);
         auto* item = new QTableWidgetItem(QStringLiteral("1"));
         item->setToolTip(t);
         table->setItem(0, 0, item);
     }},
    {"tab", [](QMainWindow& w, const QString& t) { (new QTabWidget(&w))->addTab(new QWidget, t); }},
    {"menu title", [](QMainWindow& w, const QString& t) { w.menuBar()->addMenu(t); }},
    {"menu entry", [](QMainWindow& w, const QString& t) { w.menuBar()->addMenu(QStringLiteral("F"))->addAction(t); }},
    {"sub-menu of a parentless menu", [](QMainWindow& w, const QString& t) {
         auto* menu = new QMenu; // owned by the action below, not a child of the window
         menu->addAction(t);
         // QAction::setMenu takes no ownership and the menu has no parent, so it is deleted by
         // hand once the window is gone. Using the menu as context drops the connection if the
         // menu dies first.
         QObject::connect(&w, &QObject::destroyed, menu, [menu] { delete menu; });
         // The action is the only path from the window to this menu; a search through child
         // widgets does not find it.
         w.addToolBar(QStringLiteral("t"))->addAction(QStringLiteral("a"))->setMenu(menu);
     }},
    {"toolbar tooltip", [](QMainWindow& w, const QString& t) {
         w.addToolBar(QStringLiteral("t"))->addAction(QStringLiteral("a"))->setToolTip(t);
     }},
    {"widget tooltip", [](QMainWindow& w, const QString& t) { (new QWidget(&w))->setToolTip(t); }},
    {"hidden label", [](QMainWindow& w, const QString& t) { (new QLabel(t, &w))->hide(); }},
    {"placeholder", [](QMainWindow& w, const QString& t) { (new QLineEdit(&w))->setPlaceholderText(t); }},
    {"read-only line edit", [](QMainWindow& w, const QString& t) { (new QLineEdit(t, &w))->setReadOnly(true); }},
    {"read-only text edit", [](QMainWindow& w, const QString& t) { (new QTextEdit(t, &w))->setReadOnly(true); }},
    {"read-only plain text edit", [](QMainWindow& w, const QString& t) { (new QPlainTextEdit(t, &w))->setReadOnly(true); }},
    {"spin box suffix", [](QMainWindow& w, const QString& t) { (new QSpinBox(&w))->setSuffix(t); }},
};

} // namespace

TEST(ShownTexts, EveryKindOfPlaceIsCheckedAndPassesOnceConverted)
{
    // Needed for the second half of each round, where LocalizeUiText has to return 顯示 for 显示.
    setTraditionalChineseCheck([] { return true; });
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        QMainWindow bare;
        c.place(bare, kSimplified);
        const QStringList found = findSimplified(&bare);
        // Stops before found[0] is read from an empty list, and also catches a place that is
        // reported twice.
        ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
        // For 显示 the finding contains the text, a closing quote, then [显]: 示 is not listed because
        // conversion leaves it alone.
        EXPECT_TRUE(found[0].contains(QStringLiteral("显示\" [显] at "))) << found[0].toStdString();

        QMainWindow converted;
        c.place(converted, LocalizeUiText(kSimplified));
        EXPECT_EQ(findSimplified(&converted), QStringList());
        bool shown = false;
        for (const ShownText& t : collectShownTexts(&converted))
            shown = shown || t.text.contains(QStringLiteral("顯示"));
        // An empty result alone would also come from a text that was never collected; finding 顯示
        // rules that out.
        EXPECT_TRUE(shown) << "the converted text is still collected";
    }
    setTraditionalChineseCheck([] { return false; });
}

TEST(ShownTexts, UserContentIsLeftOut)
{
    // The three edits stay editable, their default, which is the only difference from the
    // read-only entries of the place table.
    QWidget w;
    (new QLineEdit(kSimplified, &w))->setObjectName(QStringLiteral("editable"));
    new QTextEdit(kSimplified, &w);
    new QPlainTextEdit(kSimplified, &w);
    EXPECT_EQ(findSimplified(&w), QStringList());
}

TEST(ShownTexts, StoredTextsAndFontFamiliesAreCutOutOnly)
{
    QWidget w;
    // Cutting 东门屏 out of this leaves "1-", which has nothing to convert. The next label is a font
    // family name, passed without being listed as stored although 体 would change.
    new QLabel(QStringLiteral("1-东门屏"), &w);
    new QLabel(QStringLiteral("宋体"), &w);
    EXPECT_EQ(findSimplified(&w, {QStringLiteral("东门屏")}), QStringList());
    // The rest of a text around a stored name is still checked.
    new QLabel(QStringLiteral("东门屏 发送"), &w);
    // The new label leaves " 发送" after the cut, and only 发 changes. The two earlier labels still
    // pass, so one finding is expected.
    const QStringList found = findSimplified(&w, {QStringLiteral("东门屏")});
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found[0].contains(QStringLiteral("[发] at QLabel"))) << found[0].toStdString();
}

TEST(ShownTexts, StoredTipsAreExceptedAsTipsOnly)
{
    QWidget w;
    auto* button = new QToolButton(&w);
    button->setToolTip(QStringLiteral("打开"));
    EXPECT_EQ(findSimplified(&w, {}, {QStringLiteral("打开")}), QStringList());
    // Tips are compared whole, unlike stored texts, which are cut out: 打 does not cover 打开, and 开
    // is reported.
    EXPECT_EQ(findSimplified(&w, {}, {QStringLiteral("打")}).size(), 1) << "only a whole tip is excepted";
    // The tooltip set above remains and is still excepted, so the one finding below has to come
    // from the button's own text.
    button->setText(QStringLiteral("打开"));
    const QStringList found = findSimplified(&w, {}, {QStringLiteral("打开")});
    ASSERT_EQ(found.size(), 1) << "the same text as a label is checked";
    EXPECT_TRUE(found[0].contains(QStringLiteral("QToolButton"))) << found[0].toStdString();
}

TEST(ShownTexts, SimplifiedOnlyCharacters)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Expected characters stand in the order they first appear: 发送全部显示屏数据 gives 发, 显, 数, 据, while
    // 送, 全, 部, 示 and 屏 are unchanged. The last two rows show that the phrase decides: 里 is kept in
    // 公里, but 台 on its own is converted.
    const Case cases[] = {
        {"Glintboard 2008-10-01", ""},
        {"顯示屏", ""},             // traditional already
        {"显示屏", "显"},           // 示 and 屏 are the same in both
        {"发送全部显示屏数据", "发显数据"},
        {"显示的显示", "显"},       // each once
        {"校准时间", "准时间"},
        {"状态：30℃", "状态"},
        {"公里", ""},               // 里 stays in this phrase
        {"台", "台"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simplifiedOnly(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}
