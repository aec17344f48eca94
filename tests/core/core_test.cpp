/*
 * Tests the basic parts of the core separately: text conversion, interface language, the binary
 * archive, virtual time and line, and the clean-up of temporary files. The archive tests either
 * write and read back or feed hand-made bytes to ArchiveReader, which keeps its first failure
 * together with the place where it happened. In the line tests a device's replies are scheduled on
 * a VirtualClock, so waiting moves that clock and exact times can be checked.
 */
#include "core/Archive.h"
#include "core/Clock.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "core/VirtualLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace glint;

TEST(TextCodec, GbkRoundTripOfChineseText)
{
    const QString text = QStringLiteral("显示屏I 第1页");
    const QByteArray gbk = toGbk(text);
    // Each Chinese character takes two bytes and each ASCII one a single byte. The literal is
    // split before the 1 because a hex escape would swallow it as a further digit.
    EXPECT_EQ(gbk, QByteArray("\xCF\xD4\xCA\xBE\xC6\xC1I \xB5\xDA" "1\xD2\xB3"));
    EXPECT_EQ(fromGbk(gbk), text);
}

TEST(TextCodec, BrokenGbkBytesDecodeWithoutLosingTheRest)
{
    // A lone lead byte in the middle, and a truncated pair at the end.
    const QString s = fromGbk(QByteArray("A\xFF" "B\xCF", 4));
    EXPECT_TRUE(s.startsWith(QLatin1Char('A')));
    EXPECT_TRUE(s.contains(QLatin1Char('B')));
    // Undecodable bytes turn into the replacement character U+FFFD, so damage stays visible.
    EXPECT_TRUE(s.contains(QChar(0xFFFD)));
}

TEST(TextCodec, Big5AndEncodability)
{
    EXPECT_EQ(fromBig5(toBig5(QStringLiteral("顯示屏"))), QStringLiteral("顯示屏"));
    EXPECT_TRUE(isGbkEncodable(QStringLiteral("中文abc")));
    EXPECT_FALSE(isGbkEncodable(QStringLiteral("😀")));
}

TEST(Localize, TraditionalOnlyOnTaiwaneseSystems)
{
    // Both answers are set by hand, which keeps the result independent of the language of the
    // machine running the test.
    setTraditionalChineseCheck([] { return true; });
    EXPECT_EQ(LocalizeUiText(QStringLiteral("显示屏发送数据错误")), QStringLiteral("顯示屏發送數據錯誤"));
    EXPECT_TRUE(DefaultFaceName().isEmpty());
    setTraditionalChineseCheck([] { return false; });
    EXPECT_EQ(LocalizeUiText(QStringLiteral("显示屏发送数据错误")), QStringLiteral("显示屏发送数据错误"));
    EXPECT_EQ(DefaultFaceName(), QStringLiteral("宋体"));
}

// A text length and the bytes expected in front of the text. Prefixes with a zero byte need the
// explicit size, since QByteArray would otherwise stop at the zero.
struct PrefixCase {
    int length;
    QByteArray prefix;
};

class ArchiveTextPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(ArchiveTextPrefix, WritesTheRightFormAndReadsItBack)
{
    const auto& c = GetParam();
    const QByteArray text(c.length, 'x');
    ArchiveWriter w;
    w.writeTextBytes(text);
    EXPECT_EQ(w.data().left(c.prefix.size()), c.prefix);
    // Prefix and text make up the whole output; there is no terminator or padding.
    EXPECT_EQ(w.size(), c.prefix.size() + c.length);
    ArchiveReader r(w.data());
    EXPECT_EQ(r.readTextBytes(), text);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

// The lengths sit on the borders between three forms. Up to 254 the length is one byte. From 255
// it is FF and 16 bits, low byte first: 300 is 0x012C, so FF 2C 01. From 65534 it is FF FF FF and
// 32 bits: 70000 is 0x11170, so 70 11 01 00. 65534 takes the long form although it would fit into
// 16 bits.
INSTANTIATE_TEST_SUITE_P(Forms, ArchiveTextPrefix,
                         ::testing::Values(PrefixCase{0, QByteArray("\x00", 1)}, PrefixCase{254, QByteArray("\xFE")},
                                           PrefixCase{255, QByteArray("\xFF\xFF\x00", 3)},
                                           PrefixCase{300, QByteArray("\xFF\x2C\x01")},
                                           PrefixCase{65533, QByteArray("\xFF\xFD\xFF")},
                                           PrefixCase{65534, QByteArray("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
                                           PrefixCase{70000, QByteArray("\xFF\xFF\xFF\x70\x11\x01\x00", 7)}));

TEST(Archive, IntegersAreLittleEndian)
{
    ArchiveWriter w;
    w.writeI32(5005);
    w.writeU16(0xC5C5);
    w.writeI32(-1);
    // 5005 is 0x138D, so it is stored as 8D 13 00 00.
    EXPECT_EQ(w.data(), QByteArray("\x8D\x13\x00\x00\xC5\xC5\xFF\xFF\xFF\xFF", 10));
    ArchiveReader r(w.data());
    EXPECT_EQ(r.readI32(), 5005);
    EXPECT_EQ(r.readU16(), 0xC5C5);
    EXPECT_EQ(r.readI32(), -1);
    EXPECT_TRUE(r.ok());
}

TEST(Archive, TruncationIsReportedWithItsPlaceAndIsSticky)
{
    ArchiveReader r(QByteArray("\x01\x00\x00\x00\x02\x00", 6));
    r.setContext(QStringLiteral("第3项"));
    EXPECT_EQ(r.readI32(), 1);
    EXPECT_EQ(r.readI32(), 0);
    EXPECT_FALSE(r.ok());
    // The second integer starts at byte 4 and finds two of its four bytes, hence two missing.
    EXPECT_EQ(r.error(), QStringLiteral("文件在第3项内结束（6字节中的第4字节，还差2字节）"));
    // Two bytes are still unread and the next is 02, yet a failed reader yields 0 and does not go
    // on.
    EXPECT_EQ(r.readU8(), 0); // still failed, no crash
}

TEST(Archive, HugeLengthPrefixAllocatesNothing)
{
    // 0xFF 0xFFFF then a 4 GiB length in a 7-byte file.
    ArchiveReader r(QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7));
    EXPECT_TRUE(r.readTextBytes().isEmpty());
    // An empty result is also what a valid text of length 0 gives, so only ok() shows the failure.
    EXPECT_FALSE(r.ok());
}

TEST(Archive, NestedScopeNamesThePartInsideTheOuterRecordAndRestoresIt)
{
    ArchiveReader r(QByteArray("\x01\x00", 2));
    r.setContext(QStringLiteral("第2号显示屏的记录"));
    {
        ArchiveContextScope scope(r);
        scope.set(QStringLiteral("第1页"));
        EXPECT_EQ(r.context(), QStringLiteral("第2号显示屏的记录，第1页"));
        // Needs four bytes and finds two, so the reader fails while the inner name is in force.
        // The message keeps that name after the scope has ended and the context is back to the
        // outer one.
        r.readI32();
    }
    EXPECT_EQ(r.context(), QStringLiteral("第2号显示屏的记录"));
    EXPECT_TRUE(r.error().contains(QStringLiteral("文件在第2号显示屏的记录，第1页内结束"))) << r.error().toStdString();

    ArchiveReader bare(QByteArray(4, '\0'));
    ArchiveContextScope scope(bare);
    scope.set(QStringLiteral("page 1"));
    EXPECT_EQ(bare.context(), QStringLiteral("page 1"));
}

TEST(Archive, CountThatCannotFitTheBytesLeftFailsTheArchive)
{
    struct Case {
        int32_t count;
        qint64 entryBytes;
        bool fits;
    };
    // Twelve bytes less the two read first leave ten. Two entries of 5 fit exactly, three need 15.
    // For -1 the product would lie below ten, so a negative count has to be refused for itself.
    // The largest count asks for about 79 billion bytes, more than 32 bits can hold.
    const Case cases[] = {{0, 37, true}, {2, 5, true}, {3, 5, false}, {-1, 1, false}, {0x7FFFFFFF, 37, false}};
    for (const Case& c : cases) {
        ArchiveReader r(QByteArray(12, '\0'));
        r.readU16();
        EXPECT_EQ(r.countFits(c.count, c.entryBytes, QStringLiteral("页面数")), c.fits) << c.count;
        EXPECT_EQ(r.ok(), c.fits) << c.count;
        if (!c.fits) {
            EXPECT_EQ(r.error(), QStringLiteral("页面数%1超出剩余的10字节（第2字节处）").arg(c.count));
        }
    }
    ArchiveReader failed{QByteArray()};
    failed.readU8();
    // Once the reader has failed, even a count of 0 does not fit, so a caller can rely on this one
    // answer.
    EXPECT_FALSE(failed.countFits(0, 1, QStringLiteral("页面数")));
}

TEST(VirtualClockTest, SleepAdvancesTime)
{
    VirtualClock c(100);
    c.sleepMs(180);
    EXPECT_EQ(c.nowMs(), 280);
}

namespace {
// A device that records each byte with its parity and answers only 0x55, with 0xAA after 50 ms.
struct Echo : LineDevice {
    std::vector<std::pair<uint8_t, LineParity>> seen;
    void onHostByte(uint8_t b, LineParity p, VirtualLine& line) override
    {
        seen.push_back({b, p});
        if (b == 0x55)
            line.reply(QByteArray("\xAA", 1), 50);
    }
};
} // namespace

TEST(VirtualLineTest, RepliesArriveAtTheirScheduledTime)
{
    VirtualClock clock;
    VirtualLine line(clock);
    auto echo = std::make_shared<Echo>();
    line.attach(echo);
    line.hostWrite(QByteArray("\x01", 1), LineParity::Mark);
    line.hostWrite(QByteArray("\x55", 1), LineParity::Space);
    ASSERT_EQ(echo->seen.size(), 2u);
    EXPECT_EQ(echo->seen[0].second, LineParity::Mark);
    EXPECT_EQ(echo->seen[1].second, LineParity::Space);
    // The reply is already scheduled but not yet due, so it does not count as pending.
    EXPECT_EQ(line.pending(), 0);
    // A wait that finds nothing uses up its whole 20 ms. The next one may last 100 ms but ends at
    // 50, the moment the reply is due, not at 120.
    EXPECT_FALSE(line.waitReadable(20));
    EXPECT_EQ(clock.nowMs(), 20);
    EXPECT_TRUE(line.waitReadable(100));
    EXPECT_EQ(clock.nowMs(), 50);
    EXPECT_EQ(line.read(), QByteArray("\xAA", 1));
}

TEST(VirtualLineTest, LineRateMakesBytesTakeTheirTime)
{
    VirtualClock clock;
    VirtualLine line(clock);
    line.attach(std::make_shared<Echo>());
    line.setLineRate(11000); // 1 ms per byte
    // The 0x55 is sent last, so the device's answer cannot start before all ten bytes have crossed
    // the line.
    line.hostWrite(QByteArray(9, '\x00') + QByteArray("\x55", 1), LineParity::Space);
    // 10 bytes out (10 ms), 50 ms thinking, 1 byte back (1 ms).
    ASSERT_TRUE(line.waitReadable(1000));
    EXPECT_EQ(clock.nowMs(), 61);
}

TEST(Paths, ClosingRemovesOnlyPageDocuments)
{
    const QString dir = PrivateTempDir();
    // Nobody but the owner may read the directory.
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    for (const char* name : {"KvLineTemp1.kvl~", "KvLineTemp2.kvl~", "1文本1.rtf", "keep.kvl"}) {
        QFile f(dir + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The count is exact, so page documents already lying in the directory would upset it. Of the
    // four files only the two .kvl~ ones go; the plain .kvl and the .rtf stay.
    EXPECT_EQ(removeTemporaryPageDocuments(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/KvLineTemp1.kvl~")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/1文本1.rtf")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/keep.kvl")));
}
