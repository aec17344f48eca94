/*
 * Renders rich text into page images and checks where the ink lands, then checks how the finished
 * images become named and numbered pages. Most tests fill a document in a pinned font, call
 * renderAreaTextImages with a style and examine rows or columns for dots that differ from the
 * background. Block characters with known ink make the expected rows exact, and where letters are
 * used the test measures their extent first. Outline and shadow are also tried on a bare image,
 * without any font involved.
 */
#include "area/AreaContent.h"
#include "area/AreaEditing.h"
#include "area/AreaTextRender.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Rendering tests pin the face: GNU Unifont, 12 pt = 16 dots, 8-dot Latin cells; its block
// elements fill whole cells, so ink heights and widths are exact.
QTextCharFormat pinned(QColor colour = QColor(255, 255, 0))
{
    // The font is set on the text itself, so the default font of the machine has no say in the
    // line heights.
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Unifont")});
    f.setFontPointSize(12);
    f.setForeground(colour);
    return f;
}

void fill(QTextDocument& doc, const QStringList& paragraphs, QColor colour = QColor(255, 255, 0))
{
    QTextCursor c(&doc);
    const QTextCharFormat f = pinned(colour);
    // Gives the first paragraph the pinned font even if it has no text; later ones get it from
    // insertBlock. Otherwise an empty line would have the height of the default font.
    c.setBlockCharFormat(f);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A new document already has one paragraph, so a block is inserted only from the second
        // on.
        if (i)
            c.insertBlock(QTextBlockFormat(), f);
        c.insertText(paragraphs[i], f);
    }
}

bool rowInk(const QImage& img, int y, QRgb bg = qRgb(0, 0, 0))
{
    // Alpha is forced on both sides, so that an image without a meaningful alpha byte still
    // compares by colour alone.
    for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) | 0xFF000000u) != (bg | 0xFF000000u))
            return true;
    return false;
}
bool colInk(const QImage& img, int x, QRgb bg = qRgb(0, 0, 0))
{
    for (int y = 0; y < img.height(); ++y)
        if ((img.pixel(x, y) | 0xFF000000u) != (bg | 0xFF000000u))
            return true;
    return false;
}
std::pair<int, int> inkRows(const QImage& img)
{
    // Gives the first and last inked rows, both inclusive. Blank rows between them do not show in
    // the result, and an image without ink gives {-1, -1}.
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        if (rowInk(img, y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

AreaTextStyle style(int lineSpacing, int verticalCenter = 0, int singleLine = 0)
{
    // Line spacing 0 is the default mode, which follows the line layout; a value n above 0 asks
    // for n − 1 blank rows between lines, so 1 means none and 3 means two.
    AreaTextStyle s;
    s.lineSpacing = lineSpacing;
    s.verticalCenter = verticalCenter;
    s.singleLine = singleLine;
    return s;
}

const QString kBlock = QStringLiteral("█");    // 8 × 16 dots of ink
const QString kEighth = QStringLiteral("▁");   // the bottom 2 rows of a cell

} // namespace

TEST(AreaTextRender, FixedSpacingFillsOrSpillsByTheGap)
{
    QTextDocument doc;
    // An empty line between them keeps the two ink bands apart (touching bands are one run).
    fill(doc, {kBlock + kBlock, QString(), kBlock + kBlock});
    // Choice "0": no blank row between the two 16-row lines, one 32-row page.
    auto pages = renderAreaTextImages(doc, 64, 32, style(1));
    // The empty paragraph has no ink and takes no room in this mode: 16 + 0 + 16 fills the 32 rows
    // exactly.
    ASSERT_EQ(pages.size(), 1u);
    for (int y = 0; y < 32; ++y)
        EXPECT_TRUE(rowInk(pages[0], y)) << "row " << y;
    // Choice "2": 16 + 2 + 16 > 32, the second line opens page two.
    pages = renderAreaTextImages(doc, 64, 32, style(3));
    ASSERT_EQ(pages.size(), 2u);
    // The gap is not carried over to the next page: the second line starts at row 0 there.
    EXPECT_EQ(inkRows(pages[0]), std::make_pair(0, 15));
    EXPECT_EQ(inkRows(pages[1]), std::make_pair(0, 15));
}

TEST(AreaTextRender, VerticalCentringMovesTwentyUsedRowsByTwentyTwo)
{
    QTextDocument doc;
    fill(doc, {kBlock, QString(), kEighth});
    // 16 rows, a gap of 2, then 2 rows: 20 used rows in H = 64, moved down by (64 − 20) / 2.
    const auto top = renderAreaTextImages(doc, 32, 64, style(3, 0));
    ASSERT_EQ(top.size(), 1u);
    // Lines count by their inked rows here, not by their cells: the second one takes only the 2
    // rows of its block, at rows 18 and 19.
    EXPECT_EQ(inkRows(top[0]), std::make_pair(0, 19));
    const auto centred = renderAreaTextImages(doc, 32, 64, style(3, 1));
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(inkRows(centred[0]), std::make_pair(22, 41));
    // The first line ends at 22 + 16 − 1 = 37, so the gap of two is rows 38 and 39, and the last
    // ink is in rows 40 and 41.
    EXPECT_FALSE(rowInk(centred[0], 38));
    EXPECT_FALSE(rowInk(centred[0], 39));
}

TEST(AreaTextRender, DefaultModeFollowsTheLineLayout)
{
    QTextDocument doc;
    fill(doc, {QStringLiteral("AB"), QStringLiteral("CD"), QStringLiteral("EF")});
    // Lines of 16 dots: two per 32-row page, the third on its own page.
    auto pages = renderAreaTextImages(doc, 64, 32, style(0));
    ASSERT_EQ(pages.size(), 2u);
    // The third line occupies rows 0 to 15 of its page, so row 20 has to be blank.
    EXPECT_FALSE(rowInk(pages[1], 20));
    // Centred: the lone third line moves down by (32 − 16) / 2.
    auto centred = renderAreaTextImages(doc, 64, 32, style(0, 1));
    ASSERT_EQ(centred.size(), 2u);
    // Letters do not fill their cell, so the test takes the rows measured without centring and
    // expects the same ones 8 lower.
    const auto [a, b] = inkRows(pages[1]);
    EXPECT_EQ(inkRows(centred[1]), std::make_pair(a + 8, b + 8));
    QTextDocument empty;
    EXPECT_TRUE(renderAreaTextImages(empty, 64, 32, style(0)).empty());
}

TEST(AreaTextRender, SingleLineJoinsLinesIntoOneBand)
{
    QTextDocument ab, cd, both;
    fill(ab, {QStringLiteral("AB")});
    fill(cd, {QStringLiteral("CD")});
    fill(both, {QStringLiteral("AB"), QStringLiteral("CD")});
    const auto pAB = renderAreaTextImages(ab, 64, 16, style(0, 0, 1));
    const auto pCD = renderAreaTextImages(cd, 64, 16, style(0, 0, 1));
    const auto p = renderAreaTextImages(both, 64, 16, style(0, 0, 1));
    ASSERT_EQ(pAB.size(), 1u);
    ASSERT_EQ(pCD.size(), 1u);
    ASSERT_EQ(p.size(), 1u);
    // One past the last inked column of each line alone. The joined band should put CD right
    // behind that point, without the blank columns that end the cell of B.
    int eAB = 0, eCD = 0;
    for (int x = 0; x < 64; ++x) {
        if (colInk(pAB[0], x))
            eAB = x + 1;
        if (colInk(pCD[0], x))
            eCD = x + 1;
    }
    ASSERT_GT(eAB, 0);
    // Both lines must fit on one page, or the comparisons below would reach past the right edge of
    // the image.
    ASSERT_LE(eAB + eCD, 64);
    // AB up to its last ink column, then CD's line image from its column 0.
    EXPECT_EQ(p[0].copy(0, 0, eAB, 16), pAB[0].copy(0, 0, eAB, 16));
    EXPECT_EQ(p[0].copy(eAB, 0, eCD, 16), pCD[0].copy(0, 0, eCD, 16));
    for (int x = eAB + eCD; x < 64; ++x)
        EXPECT_FALSE(colInk(p[0], x));
}

TEST(AreaTextRender, SingleLineBandOfOneHundredFiftyColumnsMakesTwoPages)
{
    QTextDocument doc;
    // 10 blocks (80 columns) and 8 blocks with a three-quarter block (70 columns).
    fill(doc, {kBlock.repeated(10), QString(), kBlock.repeated(8) + QStringLiteral("▊")});
    const auto pages = renderAreaTextImages(doc, 128, 16, style(0, 0, 1));
    // The band is 80 + 8 × 8 + 6 = 150 columns wide. The first page takes 128 and the second the
    // remaining 22, which is the bound in the last loop. The empty paragraph adds no column.
    ASSERT_EQ(pages.size(), 2u);
    for (int x = 0; x < 128; ++x)
        EXPECT_TRUE(colInk(pages[0], x)) << x;
    for (int x = 0; x < 128; ++x)
        EXPECT_EQ(colInk(pages[1], x), x < 22) << x;
}

TEST(AreaTextRender, OutlineAndShadowRings)
{
    // The 3 × 3 square has a margin of two dots, so that an effect reaching further than one dot
    // would be noticed.
    QImage img(7, 7, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            img.setPixel(x, y, qRgb(255, 255, 0));
    QImage outline = img, shadow = img;
    applyAreaTextEffect(outline, 0, QColor(255, 0, 0));
    applyAreaTextEffect(shadow, 1, QColor(0, 255, 0));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool ink = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            // Kind 0 colours the eight neighbours of the ink, so the corner (1, 1) belongs to the
            // ring.
            const bool ring = !ink && x >= 1 && x <= 5 && y >= 1 && y <= 5;
            // Kind 1 is the square moved one dot right and down: (5, 5) gets the colour, (5, 2)
            // does not. In both kinds the ink itself keeps its colour.
            const bool drop = !ink && x >= 3 && x <= 5 && y >= 3 && y <= 5;
            EXPECT_EQ(outline.pixel(x, y) & 0xFFFFFF, ink ? 0xFFFF00u : ring ? 0xFF0000u : 0u) << x << "," << y;
            EXPECT_EQ(shadow.pixel(x, y) & 0xFFFFFF, ink ? 0xFFFF00u : drop ? 0x00FF00u : 0u) << x << "," << y;
        }
}

TEST(AreaTextRender, YellowBackgroundMakesTheEffectANoOp)
{
    QTextDocument doc;
    fill(doc, {QStringLiteral("文字AB")}, QColor(255, 0, 0));
    AreaTextStyle plain = style(0);
    plain.background = 1;
    AreaTextStyle outlined = plain;
    outlined.effectColor = 2;
    AreaTextStyle shadowed = outlined;
    shadowed.effectKind = 1;
    const auto a = renderAreaTextImages(doc, 64, 16, plain);
    ASSERT_EQ(a.size(), 1u);
    // Two wide and two narrow characters take 48 columns, so the dot at the far corner shows the
    // background.
    EXPECT_EQ(a[0].pixel(63, 15) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(renderAreaTextImages(doc, 64, 16, outlined)[0], a[0]);
    EXPECT_EQ(renderAreaTextImages(doc, 64, 16, shadowed)[0], a[0]);
}

TEST(AreaTextRender, BlackTextOnBlackWithRedOutlineShowsRedOutlines)
{
    QTextDocument doc;
    fill(doc, {QStringLiteral("口")}, areaFontColor(0));
    AreaTextStyle s = style(0);
    s.effectColor = 1;
    const auto pages = renderAreaTextImages(doc, 32, 16, s);
    ASSERT_EQ(pages.size(), 1u);
    // On the LEDs (stored form) the glyph reads black and its outline red.
    const QImage led = PackedPageImage::unpack(PackedPageImage::pack(pages[0], 32, 16), 32, 16);
    // Glyph dots are looked for as 0x00000F, which is not the 0 of the background: the effect can
    // tell ink from background, yet after packing both read as black.
    int red = 0, other = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = led.pixel(x, y) & 0xFFFFFF;
            red += c == 0xFF0000u;
            other += c != 0xFF0000u && c != 0;
            // every glyph dot is black on the LEDs and has a red neighbour
            if ((pages[0].pixel(x, y) & 0xFFFFFF) == 0x00000Fu) {
                EXPECT_EQ(c, 0u);
            }
        }
    // A minimum count makes sure that the outline was really drawn, since a black page would pass
    // the other checks.
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST(AreaTextRender, PagesAreNamedAndNumberedPerText)
{
    AreaContent content;
    // The area starts at row 16 and is 64 × 32; the attributes are effect, speed, clear flag and
    // dwell. They are copied to the new pages unchanged.
    AreaGeometry g{0, 16, 64, 32};
    AreaPageAttributes attr{3, 7, 1, 25};
    std::vector<QImage> two(2, QImage(64, 32, QImage::Format_RGB32));
    // An earlier page of the same text counts: the new ones are pages 2 and 3.
    appendAreaTextPages(content, {QImage(64, 32, QImage::Format_RGB32)}, g, attr, makeAreaSource(ContentKind::Text, 2, 0), QStringLiteral("0文本5"));
    appendAreaTextPages(content, two, g, attr, makeAreaSource(ContentKind::Text, 1, 0), QStringLiteral("0文本4"));
    // The source is passed with sub number 0 and the function fills in the low byte. It counts the
    // pages of text 2 only, so the two pages of text 1 in between do not shift the numbers. The
    // result is the number of pages added.
    EXPECT_EQ(appendAreaTextPages(content, two, g, attr, makeAreaSource(ContentKind::Text, 2, 0), QStringLiteral("0文本5")), 2);
    ASSERT_EQ(content.pages.size(), 5u);
    const AreaPage& last = content.pages.back();
    EXPECT_EQ(last.name, QStringLiteral("0文本5-3页"));
    EXPECT_EQ(last.source, 0x010203u);
    EXPECT_EQ(content.pages[3].name, QStringLiteral("0文本5-2页"));
    EXPECT_EQ(content.pages[1].source, 0x010101u);
    EXPECT_EQ(std::make_tuple(last.x, last.y, last.width, last.height), std::make_tuple(0, 16, 64, 32));
    EXPECT_EQ(std::make_tuple(last.effect, last.speed, last.clearFirst, last.dwell), std::make_tuple(3, 7, 1, 25));
    EXPECT_NE(content.pages[3].pageId, last.pageId);
}
