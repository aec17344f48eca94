/*
 * Checks how a text document becomes the pages of an LED strip, from the choice of conversion to
 * the page set that stores the result. A test fills a document with setText, passes it through
 * build() and compares the words, packed bytes or lit dots with values worked out by hand or taken
 * from a second rendering. build() takes the set and the document as const and reads dots back
 * from the packed bytes, so picture checks also cover the packing. Tests that need a changed set
 * or document call convertText or, with a document saved on disk, reconvertTextPages. Expected
 * numbers rest on cells of 8 dots and 12-point lines of 16 dots.
 */
#include "core/TextCodec.h"
#include "richtext/Render.h"
#include "richtext/Rtf.h"
#include "strip/PackedStripImage.h"
#include "strip/PagePreview.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "strip/TextReload.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstring>
#include <gtest/gtest.h>

using namespace glint;

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kYellow(255, 255, 0);

// A document of paragraphs separated by '\n', all in one colour and size.
void setText(QTextDocument& doc, const QString& text, const QColor& color = kYellow, double points = 12)
{
    // Clearing first lets a test fill the same document twice. A cleared document already holds
    // one empty block, so the loop formats that one and inserts blocks only from the second
    // paragraph on: "AB\n\nCD" gives exactly three blocks, the middle one empty but still carrying
    // the font and colour.
    doc.clear();
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setForeground(color);
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(points);
    const QStringList paras = text.split(QLatin1Char('\n'));
    for (int i = 0; i < paras.size(); ++i) {
        if (i > 0)
            c.insertBlock(QTextBlockFormat(), f);
        else
            c.setBlockCharFormat(f);
        c.insertText(paras[i], f);
    }
}

// The tests use models 0 to 2 for the KV1200 conversions and 3 for the KV1300-I. Width and height
// are in dots. Colour mode 0 is the single-colour screen.
StripPageSet makeSet(int model, int width, int height, int colorMode = 0)
{
    StripPageSet set;
    set.setScreen(model, width, height, colorMode);
    return set;
}

// Arguments are positional, so settings(1, 0, 0, 0, 1) means graphics mode, several lines, no
// spacing, effect kind 0 in colour 1. An effect colour of 0 switches the effect off whatever its
// kind.
StripEditorSettings settings(int textMode, int singleLine, int lineSpacing = 0, int effectKind = 0, int effectColor = 0)
{
    StripEditorSettings s;
    s.textMode = textMode;
    s.singleLine = singleLine;
    s.lineSpacing = lineSpacing;
    s.effectKind = effectKind;
    s.effectColor = effectColor;
    return s;
}

// The pages, each graphics page with its dots read back from its packed bytes (the pages
// keep only those).
std::vector<StripPage> build(const StripPageSet& set, const QTextDocument& doc, const StripEditorSettings& s)
{
    // A refused conversion is recorded as a test failure and returned as an empty list. Callers
    // therefore check the size before they index a page.
    Result<TextPagesResult> r = buildTextPages(set, doc, s);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    if (!r.ok())
        return {};
    std::vector<StripPage> pages = r->pages;
    for (StripPage& p : pages) {
        // This must run before the next line fills the image, or it would fail on every page.
        EXPECT_TRUE(p.image.isNull()) << "only packed bytes are kept";
        p.image = stripPageDots(set, p);
    }
    return pages;
}

// Returns only the used words. It fits pages whose count is a number of words; on KV1300 font
// pages count is a number of bytes, so those tests compare the raw content instead.
std::vector<uint16_t> words(const StripPage& p)
{
    std::vector<uint16_t> w;
    for (int i = 0; i < p.count; ++i)
        w.push_back(p.word(i));
    return w;
}

// The mask drops the alpha byte. An opaque black dot reads as 0xFF000000 and would count as lit
// without it.
bool lit(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) != 0; }

// Rows (or columns) that hold a lit dot.
std::vector<int> litRows(const QImage& img)
{
    // Rows come out in rising order and once each, because the scan leaves a row at its first lit
    // dot. front() and back() are thus the top and bottom of the ink, but a dark image gives an
    // empty list, so callers check for that first.
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (lit(img, x, y)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

int rightmostLitColumn(const QImage& img)
{
    // Scanning from the right makes the first hit the answer. A dark image gives -1, which passes
    // any upper bound check.
    for (int x = img.width() - 1; x >= 0; --x)
        for (int y = 0; y < img.height(); ++y)
            if (lit(img, x, y))
                return x;
    return -1;
}

int litCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += lit(img, x, y);
    return n;
}

} // namespace

// ---- choice of conversion ------------------------------------------------------------

TEST(ChooseConversion, FollowsModelAndSettings)
{
    // The order of the decisions differs by model. On models 0 to 2 singleLine wins over the text
    // mode, as in {0, 0, 1, 0}; on model 3 text mode 0 wins over singleLine, as in {3, 0, 1, 0}.
    // Line spacing only matters for model 3 in graphics mode without single line, where 0 gives
    // the page layout and 2 the spaced lines.
    struct Case {
        int model, textMode, singleLine, lineSpacing;
        TextConversion want;
    } cases[] = {
        {0, 0, 1, 0, TextConversion::Kv1200SingleLine}, {1, 1, 1, 5, TextConversion::Kv1200SingleLine},
        {2, 0, 0, 3, TextConversion::Kv1200FontLibrary}, {0, 1, 0, 3, TextConversion::Kv1200Graphics},
        {3, 0, 1, 0, TextConversion::Kv1300FontLibrary}, {3, 1, 1, 4, TextConversion::Kv1300SingleLine},
        {3, 1, 0, 2, TextConversion::Kv1300SpacedLines}, {3, 1, 0, 0, TextConversion::Kv1300PageLayout},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseTextConversion(c.model, settings(c.textMode, c.singleLine, c.lineSpacing)), c.want)
            << c.model << "/" << c.textMode << "/" << c.singleLine << "/" << c.lineSpacing;
}

// ---- KV1200 font library -----------------------------------------------------------

TEST(Kv1200FontLibrary, TenYellowCapitalsOnSixtyFourDots)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("ABCDEFGHIJ"));
    const auto pages = build(makeSet(0, 64, 16), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 2u);
    std::vector<uint16_t> first, second = {0x0349, 0x034A};
    for (uint16_t c = 'A'; c <= 'H'; ++c)
        first.push_back(uint16_t(0x0300 | c));
    EXPECT_EQ(words(pages[0]), first);
    EXPECT_EQ(words(pages[1]), second);
    for (const StripPage& p : pages) {
        EXPECT_EQ(p.kind, uint16_t(StripPageKind::FontTextPage));
        EXPECT_EQ(p.tag, kStripPageTag);
        EXPECT_EQ(p.hasImage, 0);
        // count is in words and content in bytes, so the unused part starts at count * 2.
        for (int i = p.count * 2; i < kStripContentBytes; ++i)
            ASSERT_EQ(p.content[size_t(i)], 0) << "content past the used words is zero";
    }
}

TEST(Kv1200FontLibrary, ADoubleByteCharacterThatCrossesTheEndOpensTheNextPage)
{
    // The seven letters leave one cell free, but 中 takes two GBK bytes and so two cells. The page
    // closes with 7 words rather than splitting the pair, and both bytes move on, each in a word
    // of its own with the red code.
    QTextDocument doc;
    setText(doc, QStringLiteral("abcdefg中"), kRed);
    const QByteArray zhong = toGbk(QStringLiteral("中"));
    const auto pages = build(makeSet(0, 64, 16), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].count, 7);
    EXPECT_EQ(pages[0].word(6), 0x0100 | 'g');
    ASSERT_EQ(pages[1].count, 2);
    // The uint8_t cast matters where char is signed: a GBK byte above 0x7F would be sign-extended
    // and overwrite the colour bits.
    EXPECT_EQ(pages[1].word(0), 0x0100 | uint8_t(zhong[0]));
    EXPECT_EQ(pages[1].word(1), 0x0100 | uint8_t(zhong[1]));
}

TEST(Kv1200FontLibrary, ColourCodes)
{
    // A red X (0x58) gives 0x0158. Colours other than pure red, green and yellow share code 16, so
    // both white and the dark blue here give 0x1058.
    struct Case {
        QColor color;
        uint16_t code;
    } cases[] = {{kRed, 1}, {kGreen, 2}, {kYellow, 3}, {QColor(0, 0, 15), 16}, {QColor(255, 255, 255), 16}};
    for (const Case& c : cases) {
        QTextDocument doc;
        setText(doc, QStringLiteral("X"), c.color);
        const auto pages = build(makeSet(0, 64, 16), doc, settings(0, 0));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].word(0), uint16_t(c.code << 8 | 'X')) << c.color.name().toStdString();
    }
}

TEST(Kv1200FontLibrary, TwoBreaksInARowGiveAnEmptyPage)
{
    // Every paragraph starts a page on a 16-dot screen. The empty one between the two breaks is
    // kept as a page of zero words, which puts CD on the third page and not the second.
    QTextDocument doc;
    setText(doc, QStringLiteral("AB\n\nCD"));
    const auto pages = build(makeSet(0, 64, 16), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].count, 2);
    EXPECT_EQ(pages[1].count, 0);
    EXPECT_EQ(pages[2].count, 2);
    EXPECT_EQ(pages[2].word(0), 0x0300 | 'C');
}

TEST(Kv1200FontLibrary, TallScreenJoinsLinesInPairsWithSpaceFill)
{
    // A 32-dot screen shows two lines per page, the lower one starting at word 8. AB is therefore
    // filled up to 8 cells with six words of 0x2020, a fill that carries no colour code, and CD
    // follows as words 8 and 9. EF has no partner, so it gets no fill and its count stays 2.
    QTextDocument doc;
    setText(doc, QStringLiteral("AB\nCD\nEF"));
    const auto pages = build(makeSet(0, 64, 32), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 2u);
    const std::vector<uint16_t> first = {0x0341, 0x0342, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x0343, 0x0344};
    EXPECT_EQ(words(pages[0]), first);
    EXPECT_EQ(words(pages[1]), (std::vector<uint16_t>{0x0345, 0x0346}));
    EXPECT_EQ(pages[1].word(2), 0) << "an unpaired line is followed by zeros";
}

TEST(Kv1200FontLibrary, APageWiderThanTheContentIsRefusedAndTheSetKept)
{
    StripPageSet set = makeSet(0, 1280, 32); // 160 cells; a joined page needs up to 320 words
    StripPage old;
    old.kind = uint16_t(StripPageKind::FontTextPage);
    old.count = 1;
    set.appendPage(old);
    QTextDocument doc;
    // The upper line is filled from 150 to 160 words and the lower adds 160. These 320 words need
    // 640 bytes, more than the 608 that the message names.
    setText(doc, QString(150, QLatin1Char('x')) + QLatin1Char('\n') + QString(160, QLatin1Char('y')));
    const Status s = convertText(set, doc, settings(0, 0));
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QStringLiteral("608"))) << s.message.toStdString();
    // A refusal must leave the set untouched. The old font page, which a successful conversion
    // would replace, is still there with its count of 1.
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].count, 1);

    // The upper line still takes 160 words after the fill, so 144 more make 304 words or exactly
    // 608 bytes: the limit itself is allowed.
    setText(doc, QString(150, QLatin1Char('x')) + QLatin1Char('\n') + QString(144, QLatin1Char('y')));
    EXPECT_TRUE(convertText(set, doc, settings(0, 0)).ok) << "304 words still fit";
}

// ---- KV1300-I font library ---------------------------------------------------------

TEST(Kv1300FontLibrary, TwentyRedCharactersOnTwoLinePages)
{
    // Eight cells a line and two lines on 32 dots give 16 characters a page. A page here is a byte
    // string that opens with a two-byte colour escape, so the counts are 2 + 16 = 18 and 2 + 4 = 6
    // bytes. The second page repeats the escape although the colour has not changed.
    QTextDocument doc;
    setText(doc, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), kRed);
    const auto pages = build(makeSet(3, 64, 32), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 2u);
    // The literals are split after \xF0 because a hex escape takes in every hex digit that
    // follows, and A to F would be read as part of it.
    QByteArray p0("~\xF0" "ABCDEFGHIJKLMNOP"), p1("~\xF0" "QRST");
    EXPECT_EQ(pages[0].count, 18);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pages[0].content.data()), pages[0].count), p0);
    EXPECT_EQ(pages[1].count, 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pages[1].content.data()), pages[1].count), p1);
}

TEST(Kv1300FontLibrary, ColourEscapesOnChangeAndBreaksProduceNothing)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    auto put = [&](const QString& t, const QColor& col) {
        f.setForeground(col);
        c.insertText(t, f);
    };
    // An escape is written only where the colour changes: ~F0 before the red A, ~F1 before the
    // green B, none before C, ~F2 before the yellow 中. The paragraph break adds no byte and starts
    // no new page.
    put(QStringLiteral("A"), kRed);
    put(QStringLiteral("B"), kGreen);
    put(QStringLiteral("C"), kGreen);
    c.insertBlock();
    put(QStringLiteral("中"), kYellow);
    const auto pages = build(makeSet(3, 128, 16), doc, settings(0, 0));
    ASSERT_EQ(pages.size(), 1u);
    const QByteArray want = QByteArray("~\xF0" "A~\xF1" "BC~\xF2") + toGbk(QStringLiteral("中"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pages[0].content.data()), pages[0].count), want);
}

TEST(Kv1300FontLibrary, AnOverfullPageIsRefused)
{
    // 1024 × 64: four lines of 128 characters; alternating colours need an escape each.
    QTextDocument doc;
    // The 300 characters fit the 4 × 128 = 512 cells of one page, yet each costs an escape of 2
    // bytes plus itself, 900 bytes in all. The limit applies to the bytes of a page, not to its
    // cells.
    QTextCursor c(&doc);
    QTextCharFormat f;
    for (int i = 0; i < 300; ++i) {
        f.setForeground(i % 2 ? kRed : kGreen);
        c.insertText(QStringLiteral("x"), f);
    }
    Result<TextPagesResult> r = buildTextPages(makeSet(3, 1024, 64), doc, settings(0, 0));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("608")));
}

// ---- attributes ----------------------------------------------------------------------

TEST(Attributes, Kv1300SingleLineDefaults)
{
    // For 16-dot heights the expected speeds fit 17 - width / 32, held at 0 from below: 160 gives
    // 17 - 5 = 12, 512 gives 1, 544 and 1536 give 0. A height of 32 gets a lower speed at the same
    // width, 4 instead of 12.
    struct Case {
        int width, height;
        uint16_t speed;
    } cases[] = {{160, 16, 12}, {64, 16, 15}, {512, 16, 1}, {544, 16, 0}, {1536, 16, 0}, {160, 32, 4}};
    for (const Case& c : cases) {
        QTextDocument doc;
        setText(doc, QStringLiteral("滚动"));
        const auto pages = build(makeSet(3, c.width, c.height), doc, settings(1, 1));
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages[0].effect, 10);
        EXPECT_EQ(pages[0].dwell, 0);
        EXPECT_EQ(pages[0].speed, c.speed) << c.width << "x" << c.height;
    }
}

TEST(Attributes, OtherConversionsDefaultAndInheritFromTheFirstTextPage)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("AB\nCD"));
    StripPageSet set = makeSet(0, 64, 16);
    auto pages = build(set, doc, settings(0, 0));
    ASSERT_FALSE(pages.empty());
    // The set holds no text page to inherit from yet, so these are the defaults.
    EXPECT_EQ(std::tie(pages[0].effect, pages[0].speed, pages[0].dwell), std::make_tuple(uint16_t(0), uint16_t(4), uint16_t(10)));

    // The three pages carry different values so that the source of an inherited one can be told.
    // The time page is no text page, and its effect 9 must not be picked up; the font page is the
    // first text page, so its 5, 7 and 3 win over the graphics page.
    StripPage time;
    time.kind = uint16_t(StripPageKind::TimePage);
    time.effect = 9;
    StripPage font;
    font.kind = uint16_t(StripPageKind::FontTextPage);
    font.effect = 5, font.speed = 7, font.dwell = 3;
    StripPage graphic;
    graphic.kind = uint16_t(StripPageKind::GraphicTextPage);
    graphic.effect = 2, graphic.speed = 1, graphic.dwell = 30;
    for (const StripPage& p : {time, font, graphic})
        set.appendPage(p);
    pages = build(set, doc, settings(0, 0));
    for (const StripPage& p : pages)
        EXPECT_EQ(std::tie(p.effect, p.speed, p.dwell), std::make_tuple(uint16_t(5), uint16_t(7), uint16_t(3)));
    // The KV1200 single line only inherits from a graphics page.
    pages = build(set, doc, settings(1, 1));
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(std::tie(pages[0].effect, pages[0].speed, pages[0].dwell), std::make_tuple(uint16_t(2), uint16_t(1), uint16_t(30)));
    // With the graphics page gone the single line returns to the defaults, although the font page
    // with 5, 7 and 3 is still in the set.
    set.removePagesIf([](const StripPage& p) { return p.pageKind() == StripPageKind::GraphicTextPage; }); // time, font
    pages = build(set, doc, settings(1, 1));
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(std::tie(pages[0].effect, pages[0].speed, pages[0].dwell), std::make_tuple(uint16_t(0), uint16_t(4), uint16_t(10)));
}

// ---- effects -------------------------------------------------------------------------

TEST(Effects, OutlineAndShadowRings)
{
    // Kind 0 paints all eight neighbours of a lit dot, kind 1 only the one diagonally below to the
    // right. Neighbours outside the image are dropped: the corner (0, 0) keeps three, and the
    // shadow of (7, 7) has nowhere to fall.
    struct Case {
        int kind, x, y;
        std::vector<QPoint> painted;
    } cases[] = {
        {0, 4, 4, {{3, 3}, {4, 3}, {5, 3}, {3, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}}},
        {0, 1, 4, {{0, 3}, {1, 3}, {2, 3}, {0, 4}, {2, 4}, {0, 5}, {1, 5}, {2, 5}}},
        {0, 0, 0, {{1, 0}, {0, 1}, {1, 1}}},
        {1, 4, 4, {{5, 5}}},
        {1, 7, 7, {}},
    };
    for (const Case& c : cases)
        for (int color = 1; color <= 3; ++color) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::black);
            img.setPixel(c.x, c.y, qRgb(255, 0, 0));
            applyStripEffect(img, c.kind, color);
            const QRgb want = color == 1 ? qRgb(255, 0, 0) : color == 2 ? qRgb(0, 255, 0) : qRgb(255, 255, 0);
            // All 64 dots are compared, not just the ring. An effect that took freshly painted
            // dots for lit ones would spread further across the image and fail here.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    QRgb expect = qRgb(0, 0, 0);
                    if (x == c.x && y == c.y)
                        expect = qRgb(255, 0, 0);
                    else if (std::find(c.painted.begin(), c.painted.end(), QPoint(x, y)) != c.painted.end())
                        expect = want;
                    ASSERT_EQ(img.pixel(x, y), expect) << "kind " << c.kind << " dot " << x << "," << y;
                }
        }
}

TEST(Effects, LitDotsKeepTheirColourAndNoColourMeansNoEffect)
{
    // The row is dark, green, red, dark. The two lit dots are neighbours, yet neither paints over
    // the other; only the dark ends turn yellow. With colour 0 the image must come back unchanged
    // even though kind 0 is the outline.
    QImage img(4, 1, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(2, 0, qRgb(255, 0, 0));
    QImage none = img;
    applyStripEffect(none, 0, 0);
    EXPECT_EQ(none, img);
    applyStripEffect(img, 0, 3);
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(3, 0), qRgb(255, 255, 0));
}

// ---- graphics conversions --------------------------------------------------------------

TEST(Kv1200Graphics, OneLayoutLinePerPagePackedForTheScreen)
{
    // rows is the height of the packed image and inkBelow the first row that must stay dark. A
    // 24-dot screen is still packed as 32 rows; model 1 keeps its ink within the first 24, while
    // the model 0 case sets no limit tighter than the image.
    struct Case {
        int model, height, rows, inkBelow;
    } cases[] = {{0, 16, 16, 16}, {1, 32, 32, 32}, {1, 24, 32, 24}, {0, 24, 32, 32}};
    for (const Case& c : cases) {
        QTextDocument doc;
        setText(doc, QStringLiteral("一二三四五六\n七"), kYellow, 12);
        const auto pages = build(makeSet(c.model, 64, c.height), doc, settings(1, 0, 0, 0, 1));
        ASSERT_EQ(pages.size(), 3u) << "64 dots hold four 16-dot characters: two lines, then the second paragraph";
        for (size_t i = 0; i < pages.size(); ++i) {
            const StripPage& p = pages[i];
            EXPECT_EQ(p.kind, uint16_t(StripPageKind::GraphicTextPage));
            EXPECT_EQ(p.hasImage, 1);
            EXPECT_EQ(p.image.height(), c.rows);
            // imageSize counts one bit per dot, 64 × 16 / 8 = 128 bytes for the lowest screen. The
            // data is twice as long, since a dot takes two bits.
            EXPECT_EQ(p.imageSize, 64 * c.rows / 8);
            EXPECT_EQ(p.imageData.size(), 2 * p.imageSize);
            // The dots were unpacked from these same bytes in build(), so packing them again must
            // give identical data. This catches an unpacking that does not match the packing.
            EXPECT_EQ(p.imageData, PackedStripImage::packKv1200(p.image, 64, c.rows));
            // A graphics page carries its label as content, in GBK with colour code 3. 第1页 takes 2
            // + 1 + 2 bytes and so five words.
            const QByteArray label = toGbk(QStringLiteral("第%1页").arg(i + 1));
            ASSERT_EQ(p.count, label.size());
            for (int k = 0; k < p.count; ++k)
                EXPECT_EQ(p.word(k), 0x0300 | uint8_t(label[k]));
            const auto rows = litRows(p.image);
            ASSERT_FALSE(rows.empty());
            EXPECT_LT(rows.back(), c.inkBelow) << "rows below the line image stay dark";
            // Yellow text, red outline: nothing else.
            for (int y = 0; y < p.image.height(); ++y)
                for (int x = 0; x < 64; ++x) {
                    const QRgb d = p.image.pixel(x, y) & 0xFFFFFF;
                    ASSERT_TRUE(d == 0 || d == 0xFFFF00 || d == 0xFF0000);
                }
        }
    }
}

TEST(Kv1300PageLayout, WholeLinesPerPageCentredVertically)
{
    QTextDocument doc;
    // Red: a single-colour screen lights only red, and the dots are read back from the card bytes.
    setText(doc, QStringLiteral("一\n二\n三\n四"), kRed);
    for (int colorMode : {0, 1}) {
        const auto pages = build(makeSet(3, 64, 48, colorMode), doc, settings(1, 0, 0));
        ASSERT_EQ(pages.size(), 2u) << "three 16-dot lines per 48-dot page";
        for (const StripPage& p : pages) {
            EXPECT_EQ(p.image.size(), QSize(64, 48));
            // Mode 0 stores one bit per dot, 64 × 48 / 8 = 384 bytes, and mode 1 two bits, 768
            // bytes.
            EXPECT_EQ(p.imageSize, 64 * 48 / (colorMode ? 4 : 8));
            EXPECT_EQ(p.imageData, PackedStripImage::packKv1300(p.image, 64, 48, colorMode));
            // The high byte is 0x30 here, not the 0x03 of the KV1200 labels. 0xB5 is the first GBK
            // byte of 第.
            EXPECT_EQ(p.word(0), 0x3000 | 0xB5);
        }
        const auto first = litRows(pages[0].image);
        for (int line = 0; line < 3; ++line)
            EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](int r) { return r / 16 == line; })) << "line " << line;
        // The single line of the second page sits in the middle.
        const auto rows = litRows(pages[1].image);
        ASSERT_FALSE(rows.empty());
        // Rows run from 0 to 47, so ink centred on the page has a first and last row that add up
        // to 47. The 6 allows for a glyph that does not fill its line evenly. A line left at the
        // top would reach 15 + 15 = 30 at most and fail.
        EXPECT_LE(std::abs((rows.front() + rows.back()) - 47), 6);
    }
}

// The 16-dot default face: a 12-pt line is one 16-dot row, as on the cards.
TEST(SixteenDotFace, TwoTwelvePointLinesShareOnePageOfAThirtyTwoDotScreen)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("第一行文字\nSecond line"), kYellow);
    const auto pages = build(makeSet(3, 160, 32), doc, settings(1, 0, 0));
    ASSERT_EQ(pages.size(), 1u);
    const auto rows = litRows(pages[0].image);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.front(), 16) << "the first line in the top row";
    EXPECT_GE(rows.back(), 16) << "the second line in the bottom row";
}

TEST(SixteenDotFace, ALineKeepsAllItsInkOnASixteenDotScreen)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("国gj|W"), kRed);
    // The ink of the line drawn without any clipping.
    richtext::DocumentRenderer r(doc, 64);
    // The reference only works if the line is 16 dots high. It is drawn at row 16 of a 48-row
    // image, which leaves 16 rows above and below where ink that strays out of the line would
    // show.
    ASSERT_EQ(r.line(0).height, 16);
    QImage free(64, 48, QImage::Format_RGB32);
    free.fill(Qt::black);
    r.drawLines(0, 1, free, QPoint(0, 16), Qt::black);
    // Brings the drawing down to LED colours, so that it can be compared dot for dot with a page.
    quantizeToLed(free);
    const int ink = litCount(free);
    // Without this, a reference left blank by a missing font would match blank pages.
    ASSERT_GT(ink, 40);
    for (int model : {0, 3}) {
        const auto pages = build(makeSet(model, 64, 16), doc, settings(1, 0, 0));
        ASSERT_EQ(pages.size(), 1u) << model;
        EXPECT_EQ(pages[0].image.height(), 16);
        // The reference count covers all 48 rows and the page only 16. Equal counts mean that no
        // ink lies outside the line, and the copy below then compares the middle 16 rows dot by
        // dot.
        EXPECT_EQ(litCount(pages[0].image), ink) << "model " << model << ": no row of the line is cut";
        EXPECT_EQ(pages[0].image, free.copy(0, 16, 64, 16)) << model;
    }
}

TEST(Kv1300SpacedLines, BandsAreStackedWithTheExactGap)
{
    for (int gap : {0, 2, 5}) {
        QTextDocument doc;
        setText(doc, QStringLiteral("国\n国\n国\n国"), kYellow);
        // The setting is the gap plus one, because 0 would choose the page layout. A setting of 1
        // thus stacks the bands with no gap at all.
        const auto pages = build(makeSet(3, 32, 64), doc, settings(1, 0, gap + 1));
        ASSERT_FALSE(pages.empty());
        const QImage& img = pages[0].image;
        // Find the bands of the first page.
        std::vector<std::pair<int, int>> bands;
        // Neighbouring lit rows are merged into one band: a row just below the last one extends
        // it, any other starts a new band.
        const auto rows = litRows(img);
        for (int r : rows) {
            if (!bands.empty() && bands.back().second == r - 1)
                bands.back().second = r;
            else
                bands.push_back({r, r});
        }
        QTextDocument one;
        setText(one, QStringLiteral("国"), kYellow);
        const auto single = build(makeSet(3, 32, 64), one, settings(1, 0, gap + 1));
        ASSERT_EQ(single.size(), 1u);
        const auto oneRows = litRows(single[0].image);
        // The band height is measured from a page with one character instead of being assumed. The
        // assertion below makes sure that the character has no dark row inside, which would split
        // it into two bands.
        const int F = int(oneRows.size());
        ASSERT_GT(F, 8);
        ASSERT_EQ(oneRows.back() - oneRows.front() + 1, F) << "one band";
        // n bands need n × F + (n - 1) × gap rows, which solved for n gives this division. With F
        // = 15 and a gap of 2, 66 / 17 gives 3 bands.
        const int perPage = (64 + gap) / (F + gap);
        // Bands without a gap touch and merge into a single run, so they can only be counted when
        // the gap is above 0.
        if (gap > 0) {
            ASSERT_EQ(int(bands.size()), perPage) << "gap " << gap;
            for (size_t i = 1; i < bands.size(); ++i)
                EXPECT_EQ(bands[i].first - bands[i - 1].second - 1, gap);
        }
        // Division rounded up: four lines at three per page give (4 + 2) / 3 = 2 pages.
        EXPECT_EQ(int(pages.size()), (4 + perPage - 1) / perPage) << "gap " << gap;
        // With F = 15, a gap of 2 and three bands, 49 rows are used and the block starts at row 15
        // / 2 = 7. The odd dark row goes below.
        const int used = perPage * F + (perPage - 1) * gap;
        EXPECT_EQ(rows.front(), (64 - used) / 2) << "the block is centred";
    }
}

TEST(Kv1300SingleLine, JoinsParagraphsAndCutsOneBand)
{
    // Ten characters of 16 dots make a band of 160, cut into 64, 64 and 32. The paragraph break
    // must leave no trace, so each page has to equal that of the unbroken text.
    QTextDocument split, whole;
    setText(split, QStringLiteral("一二三四\n五六七八九十"), kRed);
    setText(whole, QStringLiteral("一二三四五六七八九十"), kRed);
    StripPageSet set = makeSet(3, 64, 16);
    const auto a = build(set, split, settings(1, 1));
    const auto b = build(set, whole, settings(1, 1));
    ASSERT_EQ(a.size(), 3u) << "160 dots of text on 64-dot pages";
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].image, b[i].image) << "page " << i;
    // A dark page would give -1 in the next check and pass it, so ink is required first.
    EXPECT_GT(litCount(a[2].image), 0);
    EXPECT_LT(rightmostLitColumn(a[2].image), 40) << "the last page is partly filled";

    // buildTextPages gets the document as const and only reports that the paragraphs were joined.
    // convertText is the call that rewrites the document, so the block count is checked after it.
    Result<TextPagesResult> r = buildTextPages(set, split, settings(1, 1));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->joinsParagraphs);
    ASSERT_TRUE(convertText(set, split, settings(1, 1)).ok);
    EXPECT_EQ(split.blockCount(), 1) << "the document keeps the joined text";
    EXPECT_EQ(split.toPlainText(), whole.toPlainText());
}

TEST(Kv1300SingleLine, EmptyParagraphsAndLineBreaksAreJoinedToo)
{
    // A blank line (two Enters) and a soft line break inside a paragraph.
    QTextDocument doc, whole;
    setText(doc, QStringLiteral("一二\n\n三\n\n\n四"), kRed);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    // The line separator stays inside the block, unlike a paragraph break. 五 takes the format at
    // the cursor, that of 四, so the image can match the unbroken text.
    c.insertText(QString(QChar::LineSeparator) + QStringLiteral("五"));
    setText(whole, QStringLiteral("一二三四五"), kRed);
    StripPageSet set = makeSet(3, 128, 16);
    const auto expected = build(set, whole, settings(1, 1));
    const auto got = build(set, doc, settings(1, 1));
    // Five characters of 16 dots take 80 of the 128 dots, so one page is enough unless a break
    // leaves a gap.
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got[0].image, expected[0].image) << "all five characters side by side on one band";

    ASSERT_TRUE(convertText(set, doc, settings(1, 1)).ok);
    EXPECT_EQ(doc.blockCount(), 1);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("一二三四五"));
}

TEST(Kv1300SingleLine, TextAfterAWideGapAtTheEndIsKept)
{
    // The last slice starts with blank columns and holds its ink further right.
    QTextDocument doc;
    setText(doc, QStringLiteral("一二三四") + QString(5, QLatin1Char(' ')) + QStringLiteral("."), kRed);
    const auto pages = build(makeSet(3, 64, 16), doc, settings(1, 1));
    // The four characters fill the first 64 dots and five spaces cover 40 more, which puts the
    // full stop inside the second slice. Spaces have no ink, so the total can only exceed that of
    // the text without them if the stop was kept.
    int total = 0;
    for (const StripPage& p : pages)
        total += litCount(p.image);
    QTextDocument alone;
    setText(alone, QStringLiteral("一二三四"), kRed);
    int without = 0;
    for (const StripPage& p : build(makeSet(3, 64, 16), alone, settings(1, 1)))
        without += litCount(p.image);
    EXPECT_GT(total, without) << "the full stop reaches the card";
}

TEST(Kv1200SingleLine, ExactFitClosesThePageAndOverflowJustifies)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("一二三四五六"), kGreen); // 16-dot characters, 64-dot screen
    auto pages = build(makeSet(0, 64, 16), doc, settings(1, 1));
    ASSERT_EQ(pages.size(), 2u);
    // The fourth character ends exactly at dot 64, so the first page has ink near its right edge,
    // and the two left over stay within the first 32 dots of the second.
    EXPECT_GE(rightmostLitColumn(pages[0].image), 56);
    EXPECT_LT(rightmostLitColumn(pages[1].image), 32);
    EXPECT_EQ(pages[0].imageSize, 128);

    // Seven single-byte characters and a 16-dot one: the seven are spread over the width.
    QTextDocument natural, spread;
    // The break ends the line before it overflows, so these seven letters keep their natural
    // places and serve as the reference. In the other text 56 + 16 = 72 dots exceed the 64, which
    // moves 中 to a second page and spreads the seven.
    setText(natural, QStringLiteral("abcdefg\n"), kGreen);
    setText(spread, QStringLiteral("abcdefg中"), kGreen);
    const auto n = build(makeSet(0, 64, 16), natural, settings(1, 1));
    const auto s = build(makeSet(0, 64, 16), spread, settings(1, 1));
    ASSERT_FALSE(n.empty());
    ASSERT_EQ(s.size(), 2u);
    // Slack 8 dots over 7 bytes: the last character (byte 6) moves floor(8 × 6 / 7) = 6 dots.
    EXPECT_EQ(rightmostLitColumn(s[0].image) - rightmostLitColumn(n[0].image), 6);
}

TEST(Kv1200SingleLine, TallScreensUseThirtyTwoRows)
{
    QTextDocument doc;
    setText(doc, QStringLiteral("高屏"), kYellow, 18);
    // All three heights give the same 32-row image, 64 × 32 / 8 = 256 bytes; a 48-dot screen gets
    // no more rows. At a height of 24 the ink must also stay above row 24, although the image goes
    // on to 32.
    for (int h : {24, 32, 48}) {
        const auto pages = build(makeSet(1, 64, h), doc, settings(1, 1));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].image.height(), 32);
        EXPECT_EQ(pages[0].imageSize, 256);
        if (h == 24) {
            const auto rows = litRows(pages[0].image);
            ASSERT_FALSE(rows.empty());
            EXPECT_LT(rows.back(), 24);
        }
    }
}

// ---- the set ------------------------------------------------------------------------------

TEST(ConvertText, ReplacesTextPagesKeepsOthersAndStoresSettings)
{
    StripPageSet set = makeSet(0, 64, 16);
    StripPage oldText;
    oldText.kind = uint16_t(StripPageKind::GraphicTextPage);
    // This page is replaced, but its effect must live on in the new one. That only works if the
    // attributes are read before the old page is removed.
    oldText.effect = 3;
    StripPage picture;
    picture.kind = uint16_t(StripPageKind::PicturePage);
    picture.hasImage = 1;
    set.appendPage(picture); // and the record of pictureList
    set.appendPage(oldText);
    QTextDocument doc;
    setText(doc, QStringLiteral("AB"));
    ASSERT_TRUE(convertText(set, doc, settings(0, 0)).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    // The picture was appended first, yet the text page stands before it after the conversion.
    EXPECT_EQ(set.pages()[0].kind, uint16_t(StripPageKind::FontTextPage));
    EXPECT_EQ(set.pages()[0].effect, 3);
    EXPECT_EQ(set.pages()[1].kind, uint16_t(StripPageKind::PicturePage));
    EXPECT_EQ(set.editor, settings(0, 0));

    // A wholly empty document gives no page at all, unlike an empty paragraph between two breaks,
    // which gives an empty page.
    setText(doc, QString());
    ASSERT_TRUE(convertText(set, doc, settings(0, 0)).ok);
    ASSERT_EQ(set.pages().size(), 1u) << "an empty text removes the old text pages";
    EXPECT_EQ(set.pages()[0].kind, uint16_t(StripPageKind::PicturePage));
}

TEST(TextReload, RebuildsKv1300PagesFromTheDocument)
{
    QTemporaryDir dir;
    StripPageSet set = makeSet(3, 64, 32);
    // This only names the document. The file does not exist until saveRtfFile writes it below,
    // which is why the first call returns false.
    set.document = dir.filePath(QStringLiteral("KvLineTemp1.kvl~"));
    // On model 3 text mode 0 means the font library even with singleLine set, so the reload must
    // give the same 18 and 6 bytes as the font library test above.
    set.editor = settings(0, 1);
    StripPage stale;
    stale.kind = uint16_t(StripPageKind::FontTextPage);
    set.appendPage(stale);
    EXPECT_FALSE(reconvertTextPages(set)) << "no document yet";
    ASSERT_EQ(set.pages().size(), 1u) << "loaded pages are kept without a document";

    QTextDocument doc;
    setText(doc, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), kRed);
    ASSERT_TRUE(richtext::saveRtfFile(set.document, doc).ok);
    ASSERT_TRUE(reconvertTextPages(set));
    ASSERT_EQ(set.pages().size(), 2u);
    EXPECT_EQ(set.pages()[0].count, 18);
    EXPECT_EQ(set.pages()[1].count, 6);
}

TEST(TextReload, WithoutADocumentImagelessGraphicsPagesAreNotKept)
{
    // A KV1300-I project keeps no images of its graphics text pages: without the document
    // they are empty records, which must not reach the card. Font-library pages are whole.
    QTemporaryDir dir;
    StripPageSet set = makeSet(3, 64, 16);
    set.document = dir.filePath(QStringLiteral("missing.kvl~"));
    set.editor = settings(1, 0);
    StripPage font;
    font.kind = uint16_t(StripPageKind::FontTextPage);
    font.count = 3;
    // Three bytes, the two-byte colour escape and the letter, without the terminator. They match
    // count, which is in bytes on these pages.
    std::memcpy(font.content.data(), "~\xF0" "A", 3);
    StripPage graphics;
    graphics.kind = uint16_t(StripPageKind::GraphicTextPage);
    graphics.hasImage = 1;
    StripPage time;
    time.kind = uint16_t(StripPageKind::TimePage);
    time.count = 4;
    // Two graphics pages in a row show that dropping one does not skip the next, and the time page
    // shows that only text pages are touched.
    for (const StripPage& p : {font, graphics, graphics, time})
        set.appendPage(p);
    // False means that the pages were not rebuilt, not that the set is unchanged: here the two
    // graphics pages are gone all the same.
    EXPECT_FALSE(reconvertTextPages(set));
    ASSERT_EQ(set.pages().size(), 2u);
    EXPECT_EQ(set.pages()[0].pageKind(), StripPageKind::FontTextPage);
    EXPECT_EQ(set.pages()[0].count, 3);
    EXPECT_EQ(set.pages()[1].pageKind(), StripPageKind::TimePage);
}
