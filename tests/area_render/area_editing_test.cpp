/*
 * Exercises the editing functions that work on an AreaContent: listing pages by selection,
 * deleting, moving, setting attributes, and adding or editing texts. The tests start from their
 * own content, in most cases the thirteen pages of sample(), call one of the functions and then
 * compare the page order, the names and the counters. Page order is read through the source
 * number, which packs kind, item and sub number into one value, so a single vector shows both
 * order and renumbering. The text test also writes the document to its file and reads it back.
 */
#include "area/AreaEditing.h"
#include "core/Paths.h"
#include "richtext/Rtf.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// A black 64 × 32 page. Pictures are made with item 0 and their position in sub, texts with their
// position in item and the page number in sub. Speed, dwell and the other attributes stay at the
// defaults of AreaPage, which the attribute test counts on.
AreaPage page(ContentKind kind, int item, int sub)
{
    AreaPage p;
    p.source = makeAreaSource(kind, item, sub);
    p.width = 64;
    p.height = 32;
    p.image = QImage(64, 32, QImage::Format_RGB32);
    p.image.fill(Qt::black);
    return p;
}

// The kind sits above bit 16, the item in the second byte and the sub number in the low byte:
// 0x10201 is text 2, page 1, and 0x2 is picture 2.
std::vector<uint32_t> sources(const AreaContent& c)
{
    std::vector<uint32_t> out;
    for (const AreaPage& p : c.pages)
        out.push_back(p.source);
    return out;
}

// Pictures 图片1 (1 page), 图片2 (5 frames), 图片3 (1 page) and three texts of two pages each,
// interleaved in play order.
AreaContent sample()
{
    // Page indices that the tests below rely on: 0 is picture 1, 1 to 5 are picture 2, 7 is
    // picture 3; text 1 has 6 and 9, text 2 has 8 and 11, text 3 has 10 and 12.
    AreaContent c;
    c.pictures = {{QStringLiteral("图片1")}, {QStringLiteral("图片2")}, {QStringLiteral("图片3")}};
    c.texts = {{QStringLiteral("文本1"), {}}, {QStringLiteral("文本2"), {}}, {QStringLiteral("文本3"), {}}};
    // The counters hold the last number used in a name, not the count of items, so they match 图片3
    // and 文本3.
    c.nextPictureNumber = 3;
    c.nextTextNumber = 3;
    c.appendPage(page(ContentKind::Picture, 0, 1));
    // The five frames share source 0x2; only the pageId tells them apart.
    for (int i = 0; i < 5; ++i)
        c.appendPage(page(ContentKind::Picture, 0, 2));
    c.appendPage(page(ContentKind::Text, 1, 1));
    c.appendPage(page(ContentKind::Picture, 0, 3));
    c.appendPage(page(ContentKind::Text, 2, 1));
    c.appendPage(page(ContentKind::Text, 1, 2));
    c.appendPage(page(ContentKind::Text, 3, 1));
    c.appendPage(page(ContentKind::Text, 2, 2));
    c.appendPage(page(ContentKind::Text, 3, 2));
    return c;
}

void yellowText(QTextDocument& doc, const QString& text)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Unifont")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    QTextCursor c(&doc);
    // With the whole document selected, the insert replaces what was there. A line feed in the
    // text starts a new paragraph.
    c.select(QTextCursor::Document);
    c.insertText(text, f);
}

} // namespace

TEST(AreaEditing, ListingBySelection)
{
    const AreaContent c = sample();
    EXPECT_EQ(listedPages(c, AreaSelection::all()).size(), c.pages.size());
    EXPECT_EQ(listedPages(c, AreaSelection::ofCategory(ContentKind::Text)), (std::vector<int>{6, 8, 9, 10, 11, 12}));
    EXPECT_EQ(listedPages(c, AreaSelection::picture(2)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(listedPages(c, AreaSelection::text(2)), (std::vector<int>{8, 11}));
    EXPECT_TRUE(listedPages(c, AreaSelection::ofCategory(ContentKind::Table)).empty());
}

TEST(AreaEditing, DeletingAPictureRenumbersTheLaterOnes)
{
    AreaContent c = sample();
    // The result counts removed pages, here the five frames, not removed pictures.
    EXPECT_EQ(deleteSelection(c, AreaSelection::picture(2)), 5);
    ASSERT_EQ(c.pictures.size(), 2u);
    EXPECT_EQ(c.pictures[1].name, QStringLiteral("图片3"));
    // The page of 图片3 goes from 0x3 to 0x2 while the text sources keep their values.
    EXPECT_EQ(sources(c), (std::vector<uint32_t>{0x1, 0x10101, 0x2, 0x10201, 0x10102, 0x10301, 0x10202, 0x10302}));
    // 图片3, now at position 2, lists its page.
    EXPECT_EQ(listedPages(c, AreaSelection::picture(2)), (std::vector<int>{2}));
    // The counter does not go down with a delete, so a number already given to a picture is not
    // handed out again.
    EXPECT_EQ(c.nextPictureNumber, 3);
}

TEST(AreaEditing, DeletingTextOneOfThreeRenumbers)
{
    AreaContent c = sample();
    EXPECT_EQ(deleteSelection(c, AreaSelection::text(1)), 2);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].name, QStringLiteral("文本2"));
    std::vector<uint32_t> textSources;
    // A value of 1 above bit 16 marks a text page. Texts 2 and 3 move down to items 1 and 2, and
    // their page numbers stay as they were.
    for (uint32_t s : sources(c))
        if ((s >> 16) == 1)
            textSources.push_back(s);
    EXPECT_EQ(textSources, (std::vector<uint32_t>{0x10101, 0x10201, 0x10102, 0x10202}));
}

TEST(AreaEditing, DeletingCategoriesAndEverything)
{
    AreaContent c = sample();
    EXPECT_EQ(deleteSelection(c, AreaSelection::ofCategory(ContentKind::Picture)), 7);
    EXPECT_TRUE(c.pictures.empty());
    EXPECT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.pages.size(), 6u);
    // A default selection names nothing, so nothing is deleted, unlike all(), which empties the
    // content.
    EXPECT_EQ(deleteSelection(c, AreaSelection{}), 0);
    EXPECT_EQ(deleteSelection(c, AreaSelection::all()), 6);
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.nextTextNumber, 3);
}

TEST(AreaEditing, MoveUpAndDownStopAtTheEnds)
{
    AreaContent c = sample();
    const auto before = sources(c);
    // movePage returns the index where the page ends up; at either end that is the index it came
    // from.
    EXPECT_EQ(movePage(c, 0, true), 0);
    EXPECT_EQ(movePage(c, int(c.pages.size()) - 1, false), int(c.pages.size()) - 1);
    EXPECT_EQ(sources(c), before);
    // The page is followed by its id, as the neighbour it changes places with is one of five
    // frames with equal sources.
    const uint64_t id = c.pages[6].pageId;
    EXPECT_EQ(movePage(c, 6, true), 5);
    EXPECT_EQ(c.pages[5].pageId, id);
    EXPECT_EQ(movePage(c, 5, false), 6);
    EXPECT_EQ(sources(c), before);
}

TEST(AreaEditing, AttributesOnSelectedOrAllPages)
{
    AreaContent c = sample();
    std::vector<uint64_t> all;
    for (const AreaPage& p : c.pages)
        all.push_back(p.pageId);
    ASSERT_TRUE(setPageAttribute(c, all, AreaAttribute::Speed, 7).ok);
    for (const AreaPage& p : c.pages)
        EXPECT_EQ(p.speed, 7);
    // The card keeps a dwell in two bytes: 65535 is the most, 65536 would reach it as 0.
    ASSERT_TRUE(setPageAttribute(c, {c.pages[2].pageId}, AreaAttribute::Dwell, 65535).ok);
    EXPECT_EQ(c.pages[2].dwell, 65535);
    // Only the pages whose ids are passed change; the neighbour still has the default dwell.
    EXPECT_EQ(c.pages[3].dwell, 10);
    const Status tooLong = setPageAttribute(c, all, AreaAttribute::Dwell, 65536);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_TRUE(tooLong.message.contains(QStringLiteral("65535"))) << tooLong.message.toStdString();
    EXPECT_FALSE(setPageAttribute(c, all, AreaAttribute::Dwell, -1).ok);
    EXPECT_FALSE(setPageAttribute(c, all, AreaAttribute::Speed, 30).ok);
    EXPECT_FALSE(setPageAttribute(c, all, AreaAttribute::Effect, -1).ok);
    // The refused calls above left earlier values in place, both the 65535 on one page and the
    // speed 7 on the others.
    EXPECT_EQ(c.pages[2].dwell, 65535);
    EXPECT_EQ(c.pages[0].speed, 7);
    ASSERT_TRUE(setPageAttribute(c, all, AreaAttribute::ClearFirst, 1).ok);
    ASSERT_TRUE(setPageAttribute(c, all, AreaAttribute::Effect, 14).ok);
    EXPECT_EQ(c.pages.back().clearFirst, 1);
    EXPECT_EQ(c.pages.back().effect, 14);
}

TEST(AreaEditing, AddAndEditTexts)
{
    AreaContent c;
    AreaTextTarget t;
    // The screen index goes into the page names, as in 7文本1-1页, and into the path of the stored
    // document.
    t.screenIndex = 7;
    t.screenWidth = 64;
    t.screenHeight = 48;
    // The single line of text takes 16 of the 48 rows, which leaves an area of 32.
    t.partMask = PartMaskBits::AreaSet | PartMaskBits::LineTextSet;
    // In order: effect, speed, clear flag, dwell.
    t.attributes = {2, 5, 1, 30};
    QTextDocument first, second, empty;
    yellowText(first, QStringLiteral("第一\n文本\n三行"));
    yellowText(second, QStringLiteral("第二"));
    auto a = addAreaText(c, t, first, AreaTextStyle{});
    ASSERT_TRUE(a.ok()) << a.error().toStdString();
    EXPECT_EQ(a->position, 1);
    EXPECT_EQ(a->pageCount, 2); // three 16-dot lines in 32 rows
    AreaTextStyle centred;
    centred.verticalCenter = 1;
    ASSERT_TRUE(addAreaText(c, t, second, centred).ok());
    ASSERT_EQ(c.pages.size(), 3u);
    EXPECT_EQ(c.pages[0].name, QStringLiteral("7文本1-1页"));
    EXPECT_EQ(std::make_tuple(c.pages[0].effect, c.pages[0].speed, c.pages[0].clearFirst, c.pages[0].dwell), std::make_tuple(2, 5, 1, 30));
    EXPECT_EQ(c.texts[1].style, centred);
    // The document went to its file and reads back.
    QTextDocument back;
    ASSERT_TRUE(richtext::loadDocumentFile(textDocumentPath(7, 1), back).ok);
    EXPECT_EQ(back.toPlainText(), first.toPlainText());

    // Editing the first text puts its new pages after those of the second.
    QTextDocument edited;
    yellowText(edited, QStringLiteral("改"));
    ASSERT_TRUE(editAreaText(c, 1, t, edited, AreaTextStyle{}).ok());
    // Two old pages go and one new page comes: 3 − 2 + 1 = 2. The text keeps position 1 and its
    // name although its page now plays last.
    ASSERT_EQ(c.pages.size(), 2u);
    EXPECT_EQ(c.pages[0].source, 0x010201u);
    EXPECT_EQ(c.pages[1].source, 0x010101u);
    EXPECT_EQ(c.pages[1].name, QStringLiteral("7文本1-1页"));

    // An empty new text adds nothing; an emptied text goes, the later one moves up.
    const auto none = addAreaText(c, t, empty, AreaTextStyle{});
    // Adding an empty document counts as success; position 0 tells the caller that no text was
    // made, and the name counter stays at 2.
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->position, 0);
    EXPECT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.nextTextNumber, 2);
    ASSERT_TRUE(editAreaText(c, 1, t, empty, AreaTextStyle{}).ok());
    ASSERT_EQ(c.texts.size(), 1u);
    // The remaining text keeps its name 文本2 while its pages are renumbered from item 2 to item 1,
    // so name and position may differ.
    EXPECT_EQ(c.texts[0].name, QStringLiteral("文本2"));
    ASSERT_EQ(c.pages.size(), 1u);
    EXPECT_EQ(c.pages[0].source, 0x010101u);
}
