/*
 * Checks the byte layout that the strip and Kv13 builders give to a program, and the cases in
 * which they refuse to build one. Tests fill StripPage objects, append them to page sets and pass
 * pointers to those sets to a builder. The result either carries bytes, which are read back at
 * fixed offsets as little-endian fields, or a refusal. The two builders measure pages differently:
 * the strip tests count 16-bit words, the Kv13 tests count bytes.
 */
#include "transmit/ProgramImage.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Word i holds 0x01 in its high byte and 'A' + i in its low byte, so word 0 is 0x0141 and word 2
// is 0x0143, and a shifted or swapped word shows up. From word 191 on the low byte starts again at
// 0; the 200-word page gets that far, but only its size matters.
StripPage fontPage(int words, uint16_t effect = 3, uint16_t speed = 4, uint16_t dwell = 5)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = int16_t(words);
    for (int i = 0; i < words; ++i)
        p.setWord(i, uint16_t(0x0100 | ('A' + i)));
    p.effect = effect;
    p.speed = speed;
    p.dwell = dwell;
    return p;
}

// A page whose count says more (or less) than the words it holds.
StripPage withCount(StripPage p, int count)
{
    p.count = int16_t(count);
    return p;
}

// Here imageSize counts 16-bit units, so the data is twice as long in bytes. The Kv13 tests build
// their pictures by hand because there imageSize equals the byte count.
StripPage picturePage(int imageSize)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    p.imageSize = imageSize;
    p.imageData = QByteArray(2 * imageSize, '\x5A');
    return p;
}

// Reads through a raw pointer without a range check, so the field must lie inside the array. The
// offset need not be aligned: the second record of a Kv13 chain can start at 1045.
uint16_t u16(const QByteArray& b, int at) { return qFromLittleEndian<uint16_t>(b.constData() + at); }
uint32_t u32(const QByteArray& b, int at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }

} // namespace

TEST(StripImage, FontPageOfModel0IsOne140ByteRecord)
{
    StripPageSet set;
    set.appendPage(fontPage(3));
    const auto img = buildStripProgramImage(0, {&set});
    ASSERT_TRUE(img.ok());
    // Marker 2, count 2, 64 words of 2 bytes each, effect, speed and dwell 2 each, trailer 2: 4 +
    // 128 + 6 + 2 = 140. The three settings therefore start at 132, whatever the number of words
    // used.
    ASSERT_EQ(img.bytes.size(), 140);
    EXPECT_EQ(u16(img.bytes, 0), 0x5C5C);
    EXPECT_EQ(u16(img.bytes, 2), 3);
    EXPECT_EQ(u16(img.bytes, 4), 0x0141);
    EXPECT_EQ(u16(img.bytes, 8), 0x0143);
    EXPECT_EQ(u16(img.bytes, 10), 0); // unused words travel as zero
    EXPECT_EQ(u16(img.bytes, 132), 3);
    EXPECT_EQ(u16(img.bytes, 134), 4);
    EXPECT_EQ(u16(img.bytes, 136), 5);
    EXPECT_EQ(img.bytes.mid(138).toHex(), QByteArray("c5c5"));
}

TEST(StripImage, Model1RecordsCarry256WordsAndPicturesTravelAsLL)
{
    StripPageSet a, b;
    a.appendPage(fontPage(200));
    b.appendPage(picturePage(256));
    const auto img = buildStripProgramImage(1, {&a, &b});
    ASSERT_TRUE(img.ok());
    // The 200-word page still fills a whole record: 4 + 256 × 2 + 6 + 2 = 524 bytes. The picture
    // follows at 524 with the same 12 bytes around its data, which puts its first data byte at
    // 528.
    ASSERT_EQ(img.bytes.size(), 524 + 2 * 256 + 12);
    EXPECT_EQ(img.bytes.mid(524, 2).toHex(), QByteArray("4c4c"));
    EXPECT_EQ(u16(img.bytes, 526), 256);
    EXPECT_EQ(img.bytes.at(528), '\x5A');
    EXPECT_EQ(img.bytes.right(2).toHex(), QByteArray("c5c5"));
}

TEST(StripImage, LargerThanItsBufferIsRefusedNotTruncated)
{
    StripPageSet set;
    // 9 pictures of 2 × 16384 + 12 bytes = 295020 bytes > 262144.
    for (int i = 0; i < 9; ++i)
        set.appendPage(picturePage(16384));
    const auto img = buildStripProgramImage(0, {&set});
    EXPECT_EQ(img.refusal, ImageRefusal::TooLarge);
    // A refusal leaves no partial image that a caller could send by mistake.
    EXPECT_TRUE(img.bytes.isEmpty());
    EXPECT_EQ(refusalText(img.refusal), QStringLiteral("发送内容过大！"));
}

TEST(Kv13Image, OneTenByteTextRecordInMode0)
{
    StripPageSet set;
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = 10;
    for (int i = 0; i < 10; ++i)
        p.content[size_t(i)] = uint8_t('0' + i);
    p.effect = 2;
    p.dwell = 30;
    p.speed = 7;
    set.appendPage(p);
    const auto img = buildKv13ProgramImage(0, {&set});
    ASSERT_TRUE(img.ok());
    // A head of 1024 bytes, a 2-byte record count, a 16-byte record header and 10 data bytes make
    // 1052. The last four bytes of the head, at 1020, repeat this total.
    ASSERT_EQ(img.bytes.size(), 1052);
    EXPECT_EQ(img.bytes.at(0), 1);
    EXPECT_EQ(u32(img.bytes, 1020), 1052u);
    EXPECT_EQ(u16(img.bytes, 1024), 1);      // record count
    EXPECT_EQ(u16(img.bytes, 1026), 0);      // type: font text
    EXPECT_EQ(u16(img.bytes, 1028), 5);      // effect 2 → 5
    EXPECT_EQ(u16(img.bytes, 1030), 30);     // dwell
    EXPECT_EQ(u16(img.bytes, 1032), 7);      // speed
    EXPECT_EQ(u16(img.bytes, 1034), 10);     // data bytes
    EXPECT_EQ(u32(img.bytes, 1038), 0u);     // last record
    EXPECT_EQ(img.bytes.mid(1042, 10), QByteArray("0123456789"));
    EXPECT_EQ(kv13SizePayload(1052).toHex(), QByteArray("0101"));
}

TEST(Kv13Image, ChainsLinkRecordsAndTypesFollowTheirPages)
{
    StripPageSet set;
    // Only the sizes and types matter in this test, so the count is set without filling in any
    // text.
    set.appendPage(withCount(fontPage(0), 3));
    StripPage time;
    time.kind = uint16_t(StripPageKind::TimePage);
    time.count = 4;
    time.setWord(0, 0x2525);
    set.appendPage(time);
    StripPage time2 = time;
    // The two time pages differ in their first word alone: 0x2525 is expected to give type 2,
    // 0x7E7E type 4.
    time2.setWord(0, 0x7E7E);
    set.appendPage(time2);
    StripPage temp;
    temp.kind = uint16_t(StripPageKind::TemperaturePage);
    temp.count = 2;
    temp.effect = 14;
    temp.dwell = 50;
    set.appendPage(temp);
    StripPage pic;
    pic.kind = uint16_t(StripPageKind::PicturePage);
    pic.hasImage = 1;
    pic.imageSize = 128;
    pic.imageData = QByteArray(128, '\x11');
    set.appendPage(pic);

    const auto img = buildKv13ProgramImage(0, {&set});
    ASSERT_TRUE(img.ok());
    // Links are offsets from the first record, which follows the 2-byte count at 1024. Record 0
    // has 3 data bytes, so its link is 16 + 3 = 19 and record 1 starts at 1045. The last link is
    // 0.
    const int chain = 1026;
    const int expectedTypes[] = {0, 2, 4, 3, 1};
    const int dataSizes[] = {3, 4, 4, 2, 128};
    int at = chain;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u16(img.bytes, at), expectedTypes[i]) << i;
        EXPECT_EQ(u16(img.bytes, at + 8), dataSizes[i]) << i;
        const uint32_t next = u32(img.bytes, at + 12);
        if (i < 4) {
            EXPECT_EQ(int(next), at - chain + 16 + dataSizes[i]) << i;
            at = chain + int(next);
        } else {
            EXPECT_EQ(next, 0u);
        }
    }
    // Effect 14 (continuous left) maps to 2 and plays without dwell.
    const int tempAt = chain + (16 + 3) + (16 + 4) + (16 + 4);
    EXPECT_EQ(u16(img.bytes, tempAt + 2), 2);
    EXPECT_EQ(u16(img.bytes, tempAt + 4), 0);
    // The records end at 1026 + 5 × 16 + 141 = 1247, so at least one filler byte is needed, and
    // the size stored at 1020 includes it.
    EXPECT_EQ(img.bytes.size() % 4, 0);
    EXPECT_EQ(int(u32(img.bytes, 1020)), img.bytes.size());
}

TEST(Kv13Image, ButtonModeHasOneBlockPerPageSet)
{
    StripPageSet a, empty, c;
    a.appendPage(withCount(fontPage(0), 6));
    c.appendPage(withCount(fontPage(0), 1));
    c.appendPage(withCount(fontPage(0), 1));
    const auto img = buildKv13ProgramImage(1, {&a, &empty, &c});
    ASSERT_TRUE(img.ok());
    // The head starts with the number of sets, followed by 6 bytes for each set: its index in 16
    // bits and the offset of its block, counted from 1024, in 32 bits. An empty set keeps its
    // entry and a 2-byte block, so the third block starts at 24 + 2 = 26.
    EXPECT_EQ(u16(img.bytes, 0), 3);
    EXPECT_EQ(u16(img.bytes, 2), 0);
    EXPECT_EQ(u32(img.bytes, 4), 0u);
    EXPECT_EQ(u16(img.bytes, 8), 1);
    EXPECT_EQ(u32(img.bytes, 10), uint32_t(2 + 16 + 6));
    EXPECT_EQ(u16(img.bytes, 14), 2);
    EXPECT_EQ(u32(img.bytes, 16), uint32_t(2 + 16 + 6 + 2));
    EXPECT_EQ(u16(img.bytes, 1024 + 24), 0);               // the empty set: only its count
    EXPECT_EQ(u16(img.bytes, 1024 + 26), 2);               // third block's count
    EXPECT_EQ(u32(img.bytes, 1024 + 28 + 12), uint32_t(17)); // its first record points at the second
}

TEST(Kv13Image, RefusalsHaveTheirTexts)
{
    // The 1024-byte head holds a 2-byte count and 170 entries of 6 bytes, 1022 bytes in all; entry
    // 171 would run into the blocks.
    std::vector<StripPageSet> many(171);
    // The pointers are taken once the vector has its final size, since growing it would invalidate
    // them.
    std::vector<const StripPageSet*> ptrs;
    for (auto& s : many)
        ptrs.push_back(&s);
    EXPECT_EQ(buildKv13ProgramImage(1, ptrs).refusal, ImageRefusal::TooManyPageSets);
    EXPECT_EQ(refusalText(ImageRefusal::TooManyPageSets), QStringLiteral("页面数超过最大值，170个页面！"));
    EXPECT_EQ(buildKv13ProgramImage(0, {}).refusal, ImageRefusal::NoContent);
    StripPageSet none;
    EXPECT_EQ(buildKv13ProgramImage(0, {&none}).refusal, ImageRefusal::NoContent);
    EXPECT_FALSE(refusalIsMessageBox(ImageRefusal::NoContent));

    StripPageSet big;
    for (int i = 0; i < 5; ++i) {
        StripPage p;
        p.kind = uint16_t(StripPageKind::PicturePage);
        p.hasImage = 1;
        // Each picture fits a 16-bit size by itself, so it is the sum of five, 245760 bytes, that
        // gets refused.
        p.imageSize = 49152; // 1536 × 64 bicolour
        p.imageData = QByteArray(49152, '\0');
        big.appendPage(p);
    }
    EXPECT_EQ(buildKv13ProgramImage(0, {&big}).refusal, ImageRefusal::TooLarge);
}

TEST(ProgramImages, RecordsWhoseSizeOutgrowsTheirTwoByteFieldAreRefused)
{
    // A record carries its size in 16 bits; a larger one would make the card read the
    // rest of the program out of step.
    StripPageSet strip;
    // 70000 units make about 140000 bytes, well below the 262144 of the whole buffer, so only the
    // 16-bit size field can cause this refusal. 65535 is the largest value that field can hold.
    strip.appendPage(picturePage(70000));
    EXPECT_EQ(buildStripProgramImage(1, {&strip}).refusal, ImageRefusal::TooLarge);
    StripPageSet fits;
    fits.appendPage(picturePage(65535));
    const auto ok = buildStripProgramImage(1, {&fits});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(u16(ok.bytes, 2), 65535);

    StripPageSet kv13;
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    p.imageSize = 70000;
    p.imageData = QByteArray(70000, '\x22');
    kv13.appendPage(p);
    EXPECT_EQ(buildKv13ProgramImage(0, {&kv13}).refusal, ImageRefusal::TooLarge);
    EXPECT_EQ(buildKv13ProgramImage(1, {&kv13}).refusal, ImageRefusal::TooLarge);
}
