/*
 * Checks the byte block that carries a card's hardware parameters, and the tables that turn scan
 * settings into list items. Most block tests start from the valid set in sample(), change what
 * they are about and build it, then look at single bytes, the length or the refusal. The first 12
 * bytes hold the fields, the next two their checksum, and the RAM text follows with zero padding.
 * Reading back uses just the 12 field bytes.
 */
#include "core/TextCodec.h"
#include "hwtools/HardwareParams.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// Takes ints because a braced list of char would reject values such as 0xFF as narrowing.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(static_cast<char>(x));
    return b;
}

// Builds to the field bytes 01 00 00 02 10 10 00 00 08 03 01 01, which the expected values below
// rely on.
HardwareParams sample()
{
    HardwareParams p;
    p.newAddress = 1;
    p.specialFunction = 0;
    p.dataDirection = 0;
    p.pageInterval = 2;
    p.scanMode = 16;
    p.scanOutput = 16;
    p.rowOrder = 0;
    p.columnOrder = 0;
    p.foldPoints = 8;
    p.ramText = "RAM";
    p.loopMode = 1;
    p.loopValue = 1;
    return p;
}

} // namespace

TEST(HardwareBlock, ChecksumAddsLittleEndianWords)
{
    // As words: 0x0001 + 0x0200 + 0x1010 + 0x0000 + 0x0308 + 0x0101 = 0x161A.
    const QByteArray b = bytes({0x01, 0x00, 0x00, 0x02, 0x10, 0x10, 0x00, 0x00, 0x08, 0x03, 0x01, 0x01});
    EXPECT_EQ(HardwareBlock::checksum(reinterpret_cast<const uint8_t*>(b.constData())), 0x161A);
    // Six times 0xFFFF is 0x5FFFA; the sum keeps its low 16 bits, 0xFFFA.
    const QByteArray wrap(12, static_cast<char>(0xFF));
    EXPECT_EQ(HardwareBlock::checksum(reinterpret_cast<const uint8_t*>(wrap.constData())), (6 * 0xFFFF) & 0xFFFF);
}

TEST(HardwareBlock, BuildLaysOutFieldsChecksumTextAndPadding)
{
    HardwareParams p = sample();
    p.dataDirection = 0;
    p.pageInterval = 2;
    auto block = HardwareBlock::build(p);
    ASSERT_TRUE(block.ok()) << qPrintable(block.error());
    // 01 00 00 02 10 10 00 00 08 03 01 01 → checksum 0x161A, then "RAM", padded to 20.
    const QByteArray expected = bytes({0x01, 0x00, 0x00, 0x02, 0x10, 0x10, 0x00, 0x00, 0x08, 0x03, 0x01, 0x01,
                                       0x1A, 0x16, 'R', 'A', 'M', 0, 0, 0});
    EXPECT_EQ(block.value().toHex(' '), expected.toHex(' '));
}

TEST(HardwareBlock, LengthFollowsTextRule)
{
    struct Case {
        int text;
        int length;
    };
    // The length is 14 plus the text, rounded up to a multiple of 4: 2 bytes fill 16 exactly, 3
    // need 17 and get 20, 255 need 269 and get 272.
    for (const Case c : {Case{0, 16}, Case{1, 16}, Case{2, 16}, Case{3, 20}, Case{4, 20}, Case{7, 24}, Case{255, 272}}) {
        HardwareParams p = sample();
        p.ramText = QByteArray(c.text, 'x');
        auto block = HardwareBlock::build(p);
        ASSERT_TRUE(block.ok()) << c.text;
        EXPECT_EQ(block.value().size(), c.length) << "text of " << c.text;
        // Byte 9 holds the text length, so 255 is the most it can tell.
        EXPECT_EQ(static_cast<uint8_t>(block.value()[9]), c.text);
        EXPECT_GE(block.value().size(), 14 + c.text) << "the text must fit";
        EXPECT_EQ(block.value().mid(14, c.text), p.ramText);
    }
}

TEST(HardwareBlock, GbkTextCountsBytes)
{
    HardwareParams p = sample();
    p.ramText = toGbk(QStringLiteral("欢迎")); // 4 bytes
    auto block = HardwareBlock::build(p);
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(static_cast<uint8_t>(block.value()[9]), 4);
    EXPECT_EQ(block.value().size(), 20);
    EXPECT_EQ(block.value().mid(14, 4), p.ramText);
}

TEST(HardwareBlock, RefusesWhatCannotTravel)
{
    struct Case {
        const char* what;
        std::function<void(HardwareParams&)> change;
    };
    // Each case spoils one field of a valid set, so a refusal can only come from that field.
    const Case cases[] = {
        {"text of 256 bytes", [](HardwareParams& p) { p.ramText = QByteArray(256, 'a'); }},
        {"loop value 0", [](HardwareParams& p) { p.loopValue = 0; }},
        {"loop value 256", [](HardwareParams& p) { p.loopValue = 256; }},
        {"negative loop value", [](HardwareParams& p) { p.loopValue = -1; }},
        {"interval 256", [](HardwareParams& p) { p.pageInterval = 256; }},
        {"address 0", [](HardwareParams& p) { p.newAddress = 0; }},
    };
    for (const Case& c : cases) {
        HardwareParams p = sample();
        c.change(p);
        auto block = HardwareBlock::build(p);
        EXPECT_FALSE(block.ok()) << c.what;
        EXPECT_FALSE(block.error().isEmpty()) << c.what;
    }
    // The upper limits themselves are still accepted.
    HardwareParams edge = sample();
    edge.loopValue = 255;
    edge.ramText = QByteArray(255, 'a');
    EXPECT_TRUE(HardwareBlock::build(edge).ok());
}

TEST(HardwareBlock, ReadBackRoundTripAndCorruptReplies)
{
    HardwareParams p = sample();
    p.newAddress = 5;
    p.specialFunction = 3;
    p.dataDirection = 1;
    p.pageInterval = 9;
    p.scanMode = 4;
    p.scanOutput = 2;
    p.rowOrder = 1;
    p.columnOrder = 1;
    p.loopMode = 2;
    p.loopValue = 30;
    p.ramText = "keep";
    const QByteArray block = HardwareBlock::build(p).value();
    // The 12 bytes hold the text's length but not the text, so the caller supplies it through
    // base; without it the comparison with p would fail.
    HardwareParams base;
    base.ramText = "keep";
    const auto back = HardwareBlock::parseReadBack(block.left(12), base);
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(back.params, p);

    // Zero in byte 0, the address, or in byte 11, the loop value, marks a reply as corrupt, and so
    // does a reply one byte short.
    QByteArray noAddress = block.left(12);
    noAddress[0] = 0;
    EXPECT_FALSE(HardwareBlock::parseReadBack(noAddress).valid);
    QByteArray noLoop = block.left(12);
    noLoop[11] = 0;
    EXPECT_FALSE(HardwareBlock::parseReadBack(noLoop).valid);
    EXPECT_FALSE(HardwareBlock::parseReadBack(block.left(11)).valid);
}

TEST(ScanModes, OutputListGrowsWithScanMode)
{
    // Item k stands for 16 >> k. For k = 2 the scan mode is 4 and the output list offers 16, 8 and
    // 4 rows.
    for (int k = 0; k < 5; ++k) {
        const QStringList items = ScanModes::scanOutputItems(k);
        ASSERT_EQ(items.size(), k + 1);
        EXPECT_EQ(items.front(), QStringLiteral("每区16行"));
        EXPECT_EQ(items.back(), QStringLiteral("每区%1行").arg(16 >> k));
        EXPECT_EQ(ScanModes::scanModeValue(k), 16 >> k);
        EXPECT_EQ(ScanModes::scanModeIndex(16 >> k), k);
    }
    // Values outside the table fall back to the first item.
    EXPECT_EQ(ScanModes::scanModeIndex(3), 0);
    EXPECT_EQ(ScanModes::scanModeIndex(0), 0);
    EXPECT_EQ(ScanModes::scanOutputIndex(2, 4), 2);
    EXPECT_EQ(ScanModes::scanOutputIndex(2, 2), 0) << "1/4 scan offers no 2-row item";
}
