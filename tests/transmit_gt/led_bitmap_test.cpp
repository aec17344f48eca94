#include "area/AreaContent.h"
#include "transmit/LedBitmap.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::LedBitmap;

namespace {

QImage filled(int w, int h, QRgb c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

} // namespace

TEST(LedBitmap, ColumnPackingOfTheFourColours)
{
    struct Case {
        QRgb colour;
        uint8_t byte;
    } cases[] = {
        {qRgb(0, 0, 0), 0xFF},       // dark: v = 3 everywhere
        {qRgb(255, 0, 0), 0xAA},     // red: v = 2
        {qRgb(0, 255, 0), 0x55},     // green: v = 1
        {qRgb(255, 255, 0), 0x00},   // yellow: v = 0
        {qRgb(128, 200, 0), 0x55},   // 128 is not lit: green only
        {qRgb(129, 128, 255), 0xAA}, // 129 is; blue is ignored
    };
    for (const Case& c : cases) {
        // An indexed picture goes through the same path as a rendered one.
        for (auto format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            const QByteArray b = packColumns(filled(16, 16, c.colour, format), 16);
            ASSERT_EQ(b.size(), 64);
            EXPECT_EQ(b, QByteArray(64, char(c.byte))) << std::hex << c.colour;
        }
    }
}

TEST(LedBitmap, ColumnPackingOrder)
{
    // Column 1 lit red in row 5 only (group 1, position 1): byte 4·1 + 1 = FF with bits 2–3 = 2.
    QImage img = filled(3, 16, qRgb(0, 0, 0));
    img.setPixel(1, 5, qRgb(255, 0, 0));
    img.setPixel(2, 15, qRgb(0, 255, 0)); // group 3, position 3: bits 6–7 = 1
    const QByteArray b = packColumns(img, 3);
    ASSERT_EQ(b.size(), 12);
    QByteArray want(12, char(0xFF));
    want[5] = char((0xFF & ~(3 << 2)) | (2 << 2));
    want[11] = char((0xFF & ~(3 << 6)) | (1 << 6));
    EXPECT_EQ(b.toHex(), want.toHex());
}

TEST(LedBitmap, TwoColumnRowPackingOfASixteenRowPage)
{
    // Rows 16–31 lie outside the picture: they read as lit (value 0), so bits 2–3 and 6–7
    // are clear in every byte while the black rows above give 1s in bits 0–1 and 4–5.
    const QByteArray b = packTwoColumnRows(filled(8, 16, qRgb(0, 0, 0)), 8);
    ASSERT_EQ(b.size(), 16 * 4);
    EXPECT_EQ(b, QByteArray(64, char(0x33)));

    QImage img = filled(4, 32, qRgb(0, 0, 0));
    img.setPixel(3, 20, qRgb(255, 0, 0)); // pair 1, right column, lower dot, row 4
    const QByteArray c = packTwoColumnRows(img, 4);
    ASSERT_EQ(c.size(), 32);
    EXPECT_EQ(uint8_t(c[4 * 2 + 1]), 0x3F | (2 << 6));
    EXPECT_EQ(uint8_t(c[4 * 2 + 0]), 0xFF);
}

TEST(LedBitmap, OddWidthLeavesTheLastColumnOut)
{
    EXPECT_EQ(packTwoColumnRows(filled(7, 32, qRgb(0, 0, 0)), 7).size(), 48);
    EXPECT_EQ(twoColumnRowBytes(7), 48);
}

TEST(LedBitmap, OneColumnRowPacking)
{
    QImage img = filled(5, 64, qRgb(0, 0, 0));
    img.setPixel(2, 3 + 48, qRgb(0, 255, 0)); // row 3, fourth band: bits 6–7 = 1
    img.setPixel(4, 3 + 16, qRgb(255, 255, 0)); // row 3, second band: bits 2–3 = 0
    const QByteArray b = packOneColumnRows(img, 5);
    ASSERT_EQ(b.size(), 80);
    EXPECT_EQ(uint8_t(b[3 * 5 + 2]), 0x3F | (1 << 6));
    EXPECT_EQ(uint8_t(b[3 * 5 + 4]), 0xF3);
    EXPECT_EQ(uint8_t(b[0]), 0xFF);
}

TEST(LedBitmap, MonoRowPackingReadsRedOnly)
{
    QImage img = filled(4, 128, qRgb(0, 255, 0)); // green is dark on a mono packing
    img.setPixel(1, 7 + 16 * 5, qRgb(200, 0, 0));
    const QByteArray b = packMonoRows(img, 4);
    ASSERT_EQ(b.size(), 64);
    EXPECT_EQ(uint8_t(b[7 * 4 + 1]), 0xFF & ~(1 << 5));
    EXPECT_EQ(uint8_t(b[7 * 4 + 0]), 0xFF);
    // Rows below a 100-row picture count as lit: bit 7 (rows 112..127) clear.
    const QByteArray c = packMonoRows(filled(4, 100, qRgb(0, 0, 0)), 4);
    EXPECT_EQ(uint8_t(c[0]), 0x7F);
}

TEST(LedBitmap, ChoiceByHeightAndExtraRows)
{
    EXPECT_EQ(extraRows(0x020), 0);
    EXPECT_EQ(extraRows(0x023), 16);
    EXPECT_EQ(extraRows(0x123), 32);
    EXPECT_EQ(choosePacking(16, 0), AreaPacking::TwoColumnRows);
    EXPECT_EQ(choosePacking(32, 32), AreaPacking::TwoColumnRows);
    EXPECT_EQ(choosePacking(48, 16), AreaPacking::OneColumnRows);
    EXPECT_EQ(choosePacking(64, 0), AreaPacking::OneColumnRows);
    EXPECT_EQ(choosePacking(64, 16), AreaPacking::MonoRows);
    EXPECT_EQ(choosePacking(40, 0), AreaPacking::None);
    EXPECT_EQ(choosePacking(96, 32), AreaPacking::MonoRows);

    // 100 × 64 with a single-line part: 64 + 16 > 64, monochrome, 1600 bytes.
    EXPECT_EQ(packAreaPage(filled(100, 64, qRgb(255, 0, 0)), 100, 64, extraRows(0x023)).size(), 1600);
    EXPECT_TRUE(packAreaPage(filled(100, 40, qRgb(255, 0, 0)), 100, 40, 0).isEmpty());
}
