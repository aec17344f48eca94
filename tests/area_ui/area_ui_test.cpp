/*
 * Drives the area editor and the text window as a user would, and checks both the widgets and the
 * AreaContent behind them. CAreaEditDlg works directly on the content it is given, so the tests
 * choose a node with select(), run an action and then read the changes from their own variable.
 * Questions and error messages go to a message sink that a test can replace, which lets it answer
 * without a window opening. Previews are observed through the previewChanged signal, whose image
 * covers the whole screen and not just the area.
 */
#include "area/AreaEffects.h"
#include "area/ui/CAreaEditDlg.h"
#include "area/ui/CAreaTextDlg.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace glint;

namespace {

ScreenConfig screen(int w = 64, int h = 48)
{
    ScreenConfig s;
    // The address is the number that starts the names of new text pages, as in 3文本1-1页.
    s.model = 2;
    s.address = 3;
    s.width = w;
    s.height = h;
    return s;
}

AreaPage page(ContentKind kind, int item, int sub, QRgb colour = qRgb(255, 0, 0))
{
    // Matches the area that kMask leaves on the 64 × 48 screen, so a preview shows the page at
    // rows 16 to 47. Speed, dwell and the clear flag keep their defaults.
    AreaPage p;
    p.name = kind == ContentKind::Picture ? QStringLiteral("图片%1").arg(sub) : QStringLiteral("3文本%1-%2页").arg(item).arg(sub);
    p.source = makeAreaSource(kind, item, sub);
    p.y = 16;
    p.width = 64;
    p.height = 32;
    p.image = QImage(64, 32, QImage::Format_RGB32);
    p.image.fill(colour);
    return p;
}

// 图片1 (1 page), 图片2 (5 frames), 图片3 (1 page), then three texts of one page each.
AreaContent sample()
{
    // Ten pages: index 0 is picture 1, 1 to 5 picture 2, 7 picture 3, and 6, 8 and 9 are texts 1
    // to 3.
    AreaContent c;
    c.pictures = {{QStringLiteral("图片1")}, {QStringLiteral("图片2")}, {QStringLiteral("图片3")}};
    c.texts = {{QStringLiteral("文本1"), {}}, {QStringLiteral("文本2"), {}}, {QStringLiteral("文本3"), {}}};
    c.nextPictureNumber = 3;
    c.nextTextNumber = 3;
    c.appendPage(page(ContentKind::Picture, 0, 1));
    for (int i = 0; i < 5; ++i)
        c.appendPage(page(ContentKind::Picture, 0, 2));
    c.appendPage(page(ContentKind::Text, 1, 1));
    // The only green page, so that a preview can be recognised by its colour.
    c.appendPage(page(ContentKind::Picture, 0, 3, qRgb(0, 255, 0)));
    c.appendPage(page(ContentKind::Text, 2, 1));
    c.appendPage(page(ContentKind::Text, 3, 1));
    return c;
}

QStringList column(const QTableWidget* t, int c)
{
    // Expects an item in every cell of the column; item() gives null for a cell that was never
    // filled.
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

void yellowText(QTextDocument& doc, const QString& text)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Unifont")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    QTextCursor(&doc).insertText(text, f);
}

// The sink is shared by the whole program, and the lambdas put into it refer to local variables of
// a test. Declare the guard after those variables: it is then destroyed first and removes the
// lambda while they still exist, also when an ASSERT leaves the test early.
struct SinkGuard {
    explicit SinkGuard(MessageSink s) { setMessageSink(std::move(s)); }
    ~SinkGuard() { setMessageSink({}); }
};

const uint32_t kMask = PartMaskBits::AreaSet | PartMaskBits::TimeTempSet; // area 64 × 32 at y = 16

} // namespace

TEST(CAreaEditDlg, TreeAndListShape)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    QTreeWidget* tree = dlg.tree();
    // The four top nodes are fixed; items of the content appear below them.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("所有图片列表"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("图片"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("文本"));
    EXPECT_EQ(tree->topLevelItem(3)->text(0), QStringLiteral("表格"));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 3);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(dlg.pageList()->rowCount(), 10);
    EXPECT_EQ(dlg.pageList()->horizontalHeaderItem(5)->text(), QStringLiteral("清场"));
    // The row shows attributes in words: the default effect reads as 随机 and a clear flag of 0 as
    // 否.
    EXPECT_EQ(dlg.pageList()->item(0, 2)->text(), QStringLiteral("随机"));
    EXPECT_EQ(dlg.pageList()->item(0, 5)->text(), QStringLiteral("否"));
    // "文本" lists the texts' pages numbered by their place in the whole list.
    dlg.select(AreaSelection::ofCategory(ContentKind::Text));
    // Numbers are page index plus one, so indices 6, 8 and 9 read as 7, 9 and 10 rather than 1 to
    // 3.
    EXPECT_EQ(column(dlg.pageList(), 0), (QStringList{"7", "9", "10"}));
    // A category is not one text, so there is nothing for the edit button to open. It becomes
    // available once a single text is chosen.
    EXPECT_FALSE(dlg.command(CAreaEditDlg::CmdUp)->isEnabled());
    EXPECT_FALSE(dlg.control(CAreaEditDlg::IdEdit)->isEnabled());
    dlg.select(AreaSelection::text(2));
    EXPECT_TRUE(dlg.control(CAreaEditDlg::IdEdit)->isEnabled());
    EXPECT_FALSE(dlg.command(CAreaEditDlg::CmdAddTable)->isEnabled());
}

TEST(CAreaEditDlg, DeletingPictureTwoOfThreeRenumbers)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    QSignalSpy changed(&dlg, &CAreaEditDlg::contentChanged);
    dlg.select(AreaSelection::picture(2));
    EXPECT_EQ(dlg.pageList()->rowCount(), 5);
    dlg.deleteSelected();
    // One signal for the whole delete, not one for each of the five pages.
    EXPECT_EQ(changed.count(), 1);
    // The deleted node is gone, so the selection falls back to its category. The list is left
    // empty at this point although two picture pages remain; selecting a node fills it again.
    EXPECT_EQ(dlg.selection(), AreaSelection::ofCategory(ContentKind::Picture));
    EXPECT_EQ(dlg.pageList()->rowCount(), 0);
    EXPECT_EQ(dlg.tree()->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(dlg.tree()->topLevelItem(1)->child(1)->text(0), QStringLiteral("图片3"));
    std::vector<int> low;
    // The remaining pictures must be numbered without a gap, since a picture node finds its pages
    // by that number.
    for (const AreaPage& p : c.pages)
        if (p.kind() == ContentKind::Picture)
            low.push_back(p.subNumber());
    EXPECT_EQ(low, (std::vector<int>{1, 2}));
    // 图片3, now second, lists its page and shows it as when clicked.
    QSignalSpy preview(&dlg, &CAreaEditDlg::previewChanged);
    dlg.select(AreaSelection::picture(2));
    ASSERT_EQ(dlg.pageList()->rowCount(), 1);
    // With the five frames gone the order is picture 1, text 1, picture 3, so the page is third in
    // the whole list.
    EXPECT_EQ(dlg.pageList()->item(0, 0)->text(), QStringLiteral("3"));
    ASSERT_GE(preview.count(), 1);
    // The signal may come more than once, so the last image is the one on display.
    const QImage shown = preview.last().at(0).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(64, 48));
    EXPECT_EQ(shown.pixel(5, 20), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0, 0, 0)); // the clock line above the area
}

TEST(CAreaEditDlg, DeletingTextOneOfThreeRenumbers)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    dlg.select(AreaSelection::text(1));
    dlg.deleteSelected();
    // As with pictures, the selection moves up to the category of the deleted item.
    EXPECT_EQ(dlg.selection(), AreaSelection::ofCategory(ContentKind::Text));
    std::vector<int> items;
    for (const AreaPage& p : c.pages)
        if (p.kind() == ContentKind::Text)
            items.push_back(p.item());
    // Texts 2 and 3 are now items 1 and 2, but the tree goes on showing them under their old
    // names.
    EXPECT_EQ(items, (std::vector<int>{1, 2}));
    EXPECT_EQ(dlg.tree()->topLevelItem(2)->child(0)->text(0), QStringLiteral("文本2"));
}

TEST(CAreaEditDlg, EditingTheFirstOfTwoTextsMovesItsPagesToTheEnd)
{
    AreaContent c;
    CAreaEditDlg dlg(c, screen(), kMask);
    QTextDocument a, b, edited;
    yellowText(a, QStringLiteral("甲"));
    yellowText(b, QStringLiteral("乙"));
    yellowText(edited, QStringLiteral("丙"));
    // Hands over the document as the text window would on closing, so the test needs no window.
    ASSERT_TRUE(dlg.applyNewText(a, AreaTextStyle{}));
    ASSERT_TRUE(dlg.applyNewText(b, AreaTextStyle{}));
    // A new text is selected at once, ready for further changes.
    EXPECT_EQ(dlg.selection(), AreaSelection::text(2));
    // The 1 is the position of the text. Its old page is removed and the new one appended, so text
    // 2 now plays first.
    ASSERT_TRUE(dlg.applyEditedText(1, edited, AreaTextStyle{}));
    ASSERT_EQ(c.pages.size(), 2u);
    EXPECT_EQ(c.pages[0].name, QStringLiteral("3文本2-1页"));
    EXPECT_EQ(c.pages[1].name, QStringLiteral("3文本1-1页"));
    // New pages take their place from the screen and the mask: row 16, below the clock line.
    EXPECT_EQ(c.pages[1].y, 16);
    // An emptied text disappears from the tree.
    QTextDocument empty;
    ASSERT_TRUE(dlg.applyEditedText(1, empty, AreaTextStyle{}));
    EXPECT_EQ(dlg.tree()->topLevelItem(2)->childCount(), 1);
    EXPECT_EQ(dlg.tree()->topLevelItem(2)->child(0)->text(0), QStringLiteral("文本2"));
}

TEST(CAreaEditDlg, ModifyAllPagesThenSpeedSeven)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    dlg.select(AreaSelection::ofCategory(ContentKind::Picture));
    // The button selects the rows now listed, so with the picture category chosen it takes 1 + 5 +
    // 1 = 7 pages and no text.
    QTest::mouseClick(static_cast<QPushButton*>(dlg.control(CAreaEditDlg::IdAllPages)), Qt::LeftButton);
    EXPECT_EQ(dlg.selectedPageIds().size(), 7u);
    auto* speed = static_cast<QComboBox*>(dlg.control(CAreaEditDlg::IdSpeed));
    speed->setCurrentIndex(7);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so the
    // test sends it itself.
    Q_EMIT speed->activated(7);
    // Text pages were not selected and keep the default speed of 4.
    for (const AreaPage& p : c.pages)
        EXPECT_EQ(p.speed, p.kind() == ContentKind::Picture ? 7 : 4);
    EXPECT_EQ(column(dlg.pageList(), CAreaEditDlg::ColSpeed), QStringList(7, QStringLiteral("7")));
    // Dwell and clear flag the same way.
    static_cast<QSpinBox*>(dlg.control(CAreaEditDlg::IdDwell))->setValue(55);
    // Neither widget needs a signal sent by hand: setValue reports the change by itself, and
    // click() acts like a real click.
    static_cast<QCheckBox*>(dlg.control(CAreaEditDlg::IdClearFirst))->click();
    EXPECT_EQ(c.pages[0].dwell, 55);
    EXPECT_EQ(c.pages[0].clearFirst, 1);
    EXPECT_EQ(dlg.pageList()->item(0, CAreaEditDlg::ColClear)->text(), QStringLiteral("是"));
    // Index 6 is the first text page, outside the selection.
    EXPECT_EQ(c.pages[6].dwell, 10);
}

TEST(CAreaEditDlg, DeleteAllAsksFirst)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    QString asked;
    MessageAnswer answer = MessageAnswer::Cancel;
    // The lambda holds answer by reference, so the test changes the reply further down without
    // installing a new sink.
    SinkGuard guard([&](const UiMessage& m) {
        asked = m.text;
        return answer;
    });
    // Nothing was chosen in the tree, so the selection is still the whole list, and deleting that
    // needs a confirmation. Any answer but Yes is not tested except Cancel, which must leave all
    // ten pages.
    dlg.deleteSelected();
    EXPECT_EQ(asked, QStringLiteral("确认要删除所有图片数据？"));
    EXPECT_EQ(c.pages.size(), 10u);
    answer = MessageAnswer::Yes;
    dlg.deleteSelected();
    EXPECT_TRUE(c.isEmpty());
    // Even an emptied content keeps its counter, so the next picture would get number 4.
    EXPECT_EQ(c.nextPictureNumber, 3);
    EXPECT_EQ(dlg.tree()->topLevelItemCount(), 4);
    EXPECT_EQ(dlg.selection(), AreaSelection::all());
    EXPECT_EQ(dlg.pageList()->rowCount(), 0);
}

TEST(CAreaEditDlg, MoveUpAndDown)
{
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    const uint64_t first = c.pages[0].pageId;
    // The tree shows the whole list, so row and page index are the same.
    dlg.pageList()->selectRow(0);
    dlg.moveSelected(true);
    EXPECT_EQ(c.pages[0].pageId, first);
    dlg.moveSelected(false);
    EXPECT_EQ(c.pages[1].pageId, first);
    // The selection follows the page to its new row, so repeated moves act on the same page.
    EXPECT_EQ(dlg.selectedPageIds(), std::vector<uint64_t>{first});
    const uint64_t last = c.pages.back().pageId;
    // The last of ten rows; moving it down must change nothing.
    dlg.pageList()->selectRow(9);
    dlg.moveSelected(false);
    EXPECT_EQ(c.pages.back().pageId, last);
}

TEST(CAreaEditDlg, PreviewButtonPlaysAndStops)
{
    AreaContent c;
    c.appendPage(page(ContentKind::Picture, 0, 1));
    c.pages[0].effect = 10;
    c.pages[0].speed = 29;
    c.pictures = {{QStringLiteral("图片1")}};
    CAreaEditDlg dlg(c, screen(), kMask);
    auto* button = static_cast<QPushButton*>(dlg.control(CAreaEditDlg::IdPreview));
    QSignalSpy frames(&dlg, &CAreaEditDlg::previewChanged);
    // The same button starts and stops the preview, and its text names what the next click does.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("停止"));
    // The frames are stepped by hand, so the test does not depend on how fast the machine is.
    ASSERT_TRUE(dlg.player()->advance());
    ASSERT_TRUE(dlg.player()->advance());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("预览"));
    ASSERT_GE(frames.count(), 2);
    // Hidden (another tree item chosen), the panel stops its preview.
    dlg.show();
    // The dialog has to be visible by now: hiding a widget that was not shown sends no hide event,
    // and the preview would go on.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(dlg.player()->isRunning());
    // Taken before hiding, as stopping may send another image and replace the last one.
    const QImage beforeHide = frames.last().at(0).value<QImage>();
    dlg.hide();
    EXPECT_FALSE(dlg.player()->isRunning());
    EXPECT_EQ(button->text(), QStringLiteral("预览"));
    // Moved in by one column: the page's first column at the right edge of the area.
    const QImage shown = beforeHide;
    // Row 20 lies inside the area. Only the rightmost column has the red of the page, and the one
    // beside it is still black.
    EXPECT_EQ(shown.pixel(63, 20), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(62, 20), qRgb(0, 0, 0));
}

TEST(CAreaEditDlg, PrepareFollowsANewScreen)
{
    // The dialog refers to these objects and does not own them, so both are declared before it and
    // outlive it.
    AreaContent c = sample(), other;
    CAreaEditDlg dlg(c, screen(), kMask);
    // Replaces content, screen and mask together, and the tree and the list are rebuilt from the
    // new content.
    dlg.prepare(other, screen(128, 64), PartMaskBits::AreaSet);
    EXPECT_EQ(&dlg.content(), &other);
    EXPECT_EQ(dlg.pageList()->rowCount(), 0);
    EXPECT_EQ(dlg.tree()->topLevelItem(1)->childCount(), 0);
    QTextDocument doc;
    yellowText(doc, QStringLiteral("大"));
    ASSERT_TRUE(dlg.applyNewText(doc, AreaTextStyle{}));
    // Without the clock line the area is the full 128 × 64 screen and begins at row 0; a page
    // still using the old mask would begin at 16.
    EXPECT_EQ(std::make_tuple(other.pages[0].y, other.pages[0].width, other.pages[0].height), std::make_tuple(0, 128, 64));
}

// The card shows an area only 16, 32, 48 or 64 dots high on a screen of at most 64: the
// editor says so for a 40-dot screen with a single line (24 rows left), not for 48.
TEST(CAreaEditDlg, AnAreaTheCardCannotShowIsSaidAtOnce)
{
    AreaContent c;
    const uint32_t withLine = PartMaskBits::AreaSet | PartMaskBits::LineTextSet;
    CAreaEditDlg dlg(c, screen(128, 40), withLine);
    EXPECT_TRUE(dlg.areaHeightWarning().contains(QStringLiteral("24"))) << dlg.areaHeightWarning().toStdString();
    // prepare() works out the warning anew: 48 − 16 = 32 is a height that the card can show.
    dlg.prepare(c, screen(128, 48), withLine);
    EXPECT_TRUE(dlg.areaHeightWarning().isEmpty()) << dlg.areaHeightWarning().toStdString();
    // The single line and the clock take 16 rows each, 96 − 32 = 64.
    dlg.prepare(c, screen(128, 96), withLine | PartMaskBits::TimeTempSet); // 64 rows, above 64 in all
    EXPECT_TRUE(dlg.areaHeightWarning().isEmpty());
    // The dwell offered is what the card keeps in two bytes.
    EXPECT_EQ(qobject_cast<QSpinBox*>(dlg.control(CAreaEditDlg::IdDwell))->maximum(), 65535);
}

TEST(CAreaTextDlg, ControlsFollowTheStyleAndEscCloses)
{
    AreaTextStyle s;
    s.lineSpacing = 85; // above 80: "缺省"
    s.effectColor = 2;
    s.effectKind = 1;
    s.background = 7; // outside 0..3: "黑色"
    s.verticalCenter = 1;
    CAreaTextDlg dlg(128, 1, s, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("文本编辑"));
    // Values outside the choices come back as choice 0, so a style read from the window can be
    // stored without further checks on these two fields.
    AreaTextStyle shown = dlg.style();
    EXPECT_EQ(shown.lineSpacing, 0);
    EXPECT_EQ(shown.background, 0);
    EXPECT_EQ(shown.effectColor, 2);
    EXPECT_EQ(shown.effectKind, 1);
    EXPECT_EQ(shown.verticalCenter, 1);
    dlg.command(CAreaTextDlg::CmdToggleCenter)->trigger();
    EXPECT_EQ(dlg.style().verticalCenter, 0);
    auto* spacing = static_cast<QComboBox*>(dlg.control(CAreaTextDlg::IdLineSpacing));
    // The index is the value stored in the style, and the label is the gap in dots, one less: 3
    // reads as "2".
    spacing->setCurrentIndex(3);
    EXPECT_EQ(dlg.style().lineSpacing, 3);
    EXPECT_EQ(spacing->currentText(), QStringLiteral("2"));
    QSignalSpy blanked(&dlg, &CAreaTextDlg::areaBlanked);
    dlg.editor()->insertPlainText(QStringLiteral("字"));
    // One insertion may lead to several signals, so only a lower bound is checked.
    EXPECT_GE(blanked.count(), 1);
    // Text typed into a new window is yellow without the user choosing a colour.
    EXPECT_EQ(dlg.editor()->currentCharFormat().foreground().color(), QColor(255, 255, 0));
    dlg.show();
    // A QDialog normally rejects on Escape. Here the key accepts, so a caller that checks the
    // result keeps what was typed.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dlg.isVisible());
}

TEST(CAreaTextDlg, OpeningFiles)
{
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    {
        // The inner block closes the file, and so writes it out, before the dialog reads it.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("文本").toUtf8());
    }
    const QString fake = dir.filePath(QStringLiteral("b.doc"));
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text under a .doc name: the window has to judge by the content and not by the
        // extension.
        f.write("just text");
    }
    QStringList told;
    // Collects the messages and confirms them, so that no message box waits for a user.
    SinkGuard guard([&](const UiMessage& m) {
        told << m.text;
        return MessageAnswer::Ok;
    });
    CAreaTextDlg dlg(64, 1, AreaTextStyle{}, nullptr);
    ASSERT_TRUE(dlg.openFile(txt));
    EXPECT_EQ(dlg.document()->toPlainText(), QStringLiteral("文本"));
    EXPECT_FALSE(dlg.openFile(fake));
    // A failed open leaves the text already loaded in place.
    EXPECT_EQ(dlg.document()->toPlainText(), QStringLiteral("文本"));
    // Exactly one message in total: the text file opened silently and only the second file was
    // reported.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("不是Word文档")));
}

// GLINT_AREA_UI_SHOT=DIR saves pictures of both windows, to look at them.
TEST(CAreaEditDlg, Pictures)
{
    // The directory must exist already, because saving an image does not create it.
    const QString dir = qEnvironmentVariable("GLINT_AREA_UI_SHOT");
    if (dir.isEmpty())
        GTEST_SKIP() << "set GLINT_AREA_UI_SHOT to save pictures of the windows";
    AreaContent c = sample();
    CAreaEditDlg dlg(c, screen(), kMask);
    dlg.resize(760, 420);
    dlg.show();
    // A selected row fills the attribute controls, so the picture shows them in use.
    dlg.pageList()->selectRow(1);
    EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/area-editor.png")));
    CAreaTextDlg text(64, 1, AreaTextStyle{}, nullptr);
    text.editor()->insertPlainText(QStringLiteral("欢迎光临 Welcome to the shop"));
    text.show();
    EXPECT_TRUE(text.grab().save(dir + QStringLiteral("/area-text-editor.png")));
}
