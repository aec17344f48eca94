/*
 * Checks the bytes a graphic-text program is turned into before sending: the area image, the
 * line-text payload, the presence byte, and the time and temperature template with its field
 * positions. The tests call the builders directly, with no card or link, and read the results back
 * at offsets worked out by hand. Solid-colour pages keep the dots predictable, so a shifted field
 * or swapped byte shows at once. The template tests run in two steps, building the text first and
 * laying it out afterwards.
 */
#include "core/Localize.h"
#include "core/TextCodec.h"
#include "transmit/GraphicTextImage.h"
#include "transmit/LedBitmap.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// The picture takes its size from the same arguments as the page fields, so the two cannot
// disagree.
AreaPage page(int w, int h, QRgb colour, int effect, int speed, int clear, int dwell)
{
    AreaPage p;
    p.width = w;
    p.height = h;
    p.effect = effect;
    p.speed = speed;
    p.clearFirst = clear;
    p.dwell = dwell;
    p.image = QImage(w, h, QImage::Format_RGB32);
    p.image.fill(colour);
    return p;
}

// Reads a little-endian word: 2C 01 gives 0x012C = 300. Both bytes pass through uint8_t because a
// plain char holding 0xC5 can be negative, and its sign bits would spoil the upper half. The
// caller keeps at + 1 inside the array.
uint16_t word(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

} // namespace

TEST(GraphicTextImage, AreaEntriesCarryTheirFieldsAndTheClearFlag)
{
    std::vector<AreaPage> pages{page(64, 32, qRgb(255, 0, 0), 3, 4, 1, 25), page(64, 40, qRgb(0, 0, 0), 1, 1, 0, 1),
                                page(64, 16, qRgb(0, 255, 0), 7, 9, 0, 300)};
    const AreaImage img = buildAreaImage(pages, 64, 0x020);
    EXPECT_EQ(img.pagesSent, 2);
    EXPECT_EQ(img.pagesLeftOut, 1); // 40 rows: no packing takes it
    const int dots = LedBitmap::twoColumnRowBytes(64);
    // Each kept page takes 4 + 512 + 8 = 524 bytes. The 16-row page is as long as the 32-row one,
    // since this packing always writes 16 rows of column pairs.
    ASSERT_EQ(img.bytes.size(), 2 * (4 + dots + 8));
    EXPECT_EQ(word(img.bytes, 0), 0x4C4C);
    EXPECT_EQ(word(img.bytes, 2), dots / 2);
    EXPECT_EQ(img.bytes.mid(4, dots), LedBitmap::packTwoColumnRows(pages[0].image, 64));
    const qsizetype t = 4 + dots;
    EXPECT_EQ(word(img.bytes, t), 3);
    EXPECT_EQ(word(img.bytes, t + 2), 0x0024); // speed 4 with the clear flag
    EXPECT_EQ(word(img.bytes, t + 4), 25);
    EXPECT_EQ(word(img.bytes, t + 6), 0xC5C5);
    // The second entry follows the first directly, at 524. The left-out page leaves no gap, so the
    // effect read there is 7 and not 1.
    const qsizetype second = t + 8;
    EXPECT_EQ(word(img.bytes, second + 4 + dots), 7);
    EXPECT_EQ(word(img.bytes, second + 4 + dots + 2), 9);
    EXPECT_EQ(word(img.bytes, second + 4 + dots + 4), 300);
}

// A dwell stored beyond two bytes (an old project, a file edited by hand) goes as the
// largest the card holds, never wrapped: 65536 would be 0 and 1000000 would be 16960.
TEST(GraphicTextImage, DwellsBeyondTwoBytesGoAsTheLargestTheCardHolds)
{
    const struct {
        int stored;
        int sent;
        int cut;
    } cases[] = {{65535, 65535, 0}, {65536, 65535, 1}, {1000000, 65535, 1}, {-5, 0, 0}};
    // At width 64 the dots take 512 bytes, so the dwell, third word after them less one, stands at
    // 4 + 512 + 4 = 520.
    const int dots = LedBitmap::twoColumnRowBytes(64);
    for (const auto& c : cases) {
        const AreaImage img = buildAreaImage({page(64, 16, qRgb(255, 0, 0), 2, 3, 0, c.stored)}, 64, 0x020);
        ASSERT_EQ(img.pagesSent, 1);
        EXPECT_EQ(word(img.bytes, 4 + dots + 4), c.sent) << c.stored;
        EXPECT_EQ(img.dwellsCut, c.cut) << c.stored;
    }
    LineTextPart line;
    line.dwell = 65536;
    // An empty page list still gives the header, which is enough here: the dwell lies in its bytes
    // 5 and 6.
    const QByteArray payload = buildLineTextPayload(line, {}, 64);
    EXPECT_EQ(word(payload, 5), 65535);
}

TEST(GraphicTextImage, AreaOverTheLimitIsRefused)
{
    // 16·W bytes per 64-row page: 4096 + 12 bytes each at W = 256; 122 pages fit, 123 do not.
    std::vector<AreaPage> pages(122, page(256, 64, qRgb(0, 0, 0), 0, 0, 0, 0));
    AreaImage img = buildAreaImage(pages, 256, 0x020);
    EXPECT_FALSE(img.tooLarge);
    EXPECT_EQ(img.bytes.size(), 122 * 4108);
    // The 123rd page brings the image to 123 × 4108 = 505284 bytes. It is then refused whole, with
    // no bytes at all, instead of being cut after the last page that fits.
    pages.push_back(pages.front());
    img = buildAreaImage(pages, 256, 0x020);
    EXPECT_TRUE(img.tooLarge);
    EXPECT_TRUE(img.bytes.isEmpty());
    EXPECT_EQ(areaTooLargeText(), QStringLiteral("发送的内容过大"));
}

TEST(GraphicTextImage, PresenceByte)
{
    // Each hex digit of the mask gives one bit, whatever its value: low digit bit 0, middle bit 1,
    // high bit 2. So 0x0F0 gives 2, just as 0x020 would.
    EXPECT_EQ(partPresenceByte(0x123), 7);
    EXPECT_EQ(partPresenceByte(0x003), 1);
    EXPECT_EQ(partPresenceByte(0x100), 4);
    EXPECT_EQ(partPresenceByte(0x0F0), 2);
    EXPECT_EQ(partPresenceByte(0x123, false), 0);
}

TEST(GraphicTextImage, LineTextPayload)
{
    LineTextPart part;
    part.effect = 1;
    part.speed = 7;
    part.dwell = 0x0123;
    QImage a(32, 16, QImage::Format_RGB32), b(32, 16, QImage::Format_RGB32);
    a.fill(qRgb(255, 0, 0));
    b.fill(qRgb(0, 0, 0));
    const QByteArray p = buildLineTextPayload(part, {a, b}, 32);
    ASSERT_EQ(p.size(), 8 + 2 * 128);
    // Effect 01 and speed 07 take one byte each, then the dwell 0x0123 goes low byte first as 23
    // 01.
    EXPECT_EQ(p.left(8).toHex(), QByteArray("55400001072301aa"));
    EXPECT_EQ(p.mid(8, 128), QByteArray(128, char(0xAA)));
    EXPECT_EQ(p.mid(136, 128), QByteArray(128, char(0xFF)));
}

TEST(GraphicTextImage, FieldDotsOfTheDateTimeTemplate)
{
    TimeTempPart part;
    part.second = 0;
    part.weekday = 0;
    const TimeTempTemplate tpl = TimeTempTemplate::build(part, TimeTempTemplateForm::Controller);
    ASSERT_EQ(tpl.text, QStringLiteral("YYYY%-MM%-DD% hh%:mm%"));
    // Layout drops the percent signs and gives each remaining byte 8 dots: the first M is byte 5,
    // so x = 40, and the first m is byte 14, so x = 112.
    const TimeTempLayout l = layoutTimeTempTemplate(tpl.text);
    EXPECT_EQ(l.text, QByteArray("YYYY-MM-DD hh:mm"));
    const std::vector<TimeTempField> want{{'Y', 0},  {'Y', 8},  {'Y', 16}, {'Y', 24}, {'M', 40},
                                          {'M', 48}, {'D', 64}, {'D', 72}, {'h', 88}, {'h', 96},
                                          {'m', 112}, {'m', 120}};
    EXPECT_EQ(l.fields, want);
}

TEST(GraphicTextImage, TemperatureDotsFollowTheHint)
{
    TimeTempPart part;
    part.showTime = 1;
    part.year = part.month = part.day = part.hour = part.minute = part.second = part.weekday = 0;
    part.fixedText = QStringLiteral("温度");
    part.showTemperature = 1;
    const TimeTempLayout l = layoutTimeTempTemplate(TimeTempTemplate::build(part, TimeTempTemplateForm::Controller).text);
    // Positions count GBK bytes, not characters: the two characters of fixed text take 4 bytes, so
    // the first T stands at 4 × 8 = 32.
    ASSERT_EQ(l.fields.size(), 3u);
    EXPECT_EQ(l.fields[0], (TimeTempField{'T', 32}));
    EXPECT_EQ(l.fields[2], (TimeTempField{'T', 48}));
    EXPECT_EQ(l.text, toGbk(QStringLiteral("温度TTT℃")));
}

TEST(GraphicTextImage, TimeTempPayloadAlignedAndColoured)
{
    TimeTempPart part;
    part.year = part.month = part.day = part.weekday = part.second = 0;
    part.fixedText = QStringLiteral("AB");
    part.colorIndex = 2; // green
    part.alignment = 1;  // centre: "ABhh:mm" is 7 bytes, (64 - 56) / 2 = 4
    const TimeTempPayload p = buildTimeTempPayload(part, 64);
    ASSERT_FALSE(p.tooLarge);
    EXPECT_EQ(p.leftEdge, 4);
    const int k = 4;
    ASSERT_EQ(p.bytes.size(), 7 + 4 * k + 4 * 64);
    // The header holds the field count 4, colour 2 and width 64. In the entries after it, the
    // first h is byte 2 of the text, so x = 2 × 8 + 4 = 20 = 0x14.
    EXPECT_EQ(p.bytes.left(7).toHex(), QByteArray("5504000240" "00aa"));
    // (letter, x) entries, x shifted by the left edge.
    EXPECT_EQ(p.bytes.mid(7, 16).toHex(), QByteArray("68001400" "68001c00" "6d002c00" "6d003400"));
    // Nothing lit left of the text; the colour is green only.
    const QByteArray dots = p.bytes.mid(7 + 16);
    // Four bytes make one column, so 16 bytes cover the four columns left of the text.
    EXPECT_EQ(dots.left(16), QByteArray(16, char(0xFF)));
    bool lit = false;
    for (char c : dots)
        for (int j = 0; j < 4; ++j) {
            // A byte holds four dots of two bits: 3 is dark and 1 is green, while 0 or 2 would
            // mean that red is lit.
            const int v = (uint8_t(c) >> (2 * j)) & 3;
            EXPECT_TRUE(v == 3 || v == 1) << v;
            lit = lit || v == 1;
        }
    EXPECT_TRUE(lit);

    part.alignment = 2;
    EXPECT_EQ(buildTimeTempPayload(part, 64).leftEdge, 8);
    EXPECT_EQ(timeTempLeftEdge(2, 40, 7), 0); // wider than the line: from the left
    EXPECT_EQ(timeTempLeftEdge(1, 57, 7), 0); // one spare dot, halved
    EXPECT_EQ(timeTempColourCode(QColor(255, 0, 0)), 1);
    EXPECT_EQ(timeTempColourCode(QColor(0, 255, 0)), 2);
    EXPECT_EQ(timeTempColourCode(QColor(255, 255, 0)), 3);

    TimeTempPart empty;
    empty.showTime = 1;
    empty.year = empty.month = empty.day = empty.hour = empty.minute = empty.second = empty.weekday = 0;
    EXPECT_TRUE(buildTimeTempPayload(empty, 64).bytes.isEmpty());
}

TEST(GraphicTextImage, OperatorTextIsNotLocalizedWithTheTokens)
{
    setTraditionalChineseCheck([] { return true; });
    TimeTempPart part;
    part.timeFormat = 2;
    part.month = part.day = part.weekday = part.hour = part.minute = part.second = 0;
    part.fixedText = QStringLiteral("温度");
    part.showTemperature = 1;
    part.hintText = QStringLiteral("气温");
    const QString t = localizedControllerTemplate(part);
    const QString whole = LocalizeUiText(part.fixedText); // what localizing everything would give
    // The check is put back before the expectations, so tests that run later do not inherit it.
    setTraditionalChineseCheck({});
    // Shows that localizing does change this text; otherwise the comparison below would prove
    // nothing.
    EXPECT_NE(whole, part.fixedText);
    EXPECT_EQ(t, QStringLiteral("温度YYYY%年气温TTT%℃"));
}
