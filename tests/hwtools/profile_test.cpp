/*
 * Checks how an INI-style profile held as GBK bytes is parsed, edited and written, and how
 * hardware parameters are mapped onto it. The ProfileFile tests work in memory: parse or setValue
 * first, then value or toBytes. The ScanModeProfile tests go through a file in a temporary
 * directory, or hand a parsed profile straight to read. Parameters live in one section per
 * address, so the address given to load must match the newAddress that was stored.
 */
#include "core/TextCodec.h"
#include "hwtools/HardwareParams.h"
#include "hwtools/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {
// The literals here are UTF-8 while profiles hold GBK bytes, so names outside ASCII must pass
// through this before a lookup or comparison.
QByteArray gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }
} // namespace

TEST(ProfileFile, ReadsWindowsStyleFile)
{
    // Blanks around names and values, quotes, comments, CRLF, an ASCII section name in
    // another case.
    const QByteArray file = gbk("; comment\r\n[地址1]\r\n 特殊功能 = 3 \r\nRAM默认启动内容=\"  padded \"\r\n"
                                "[Other]\r\nKey=v\r\n[地址2]\r\n特殊功能=1\r\n");
    const ProfileFile p = ProfileFile::parse(file);
    EXPECT_EQ(p.value(gbk("地址1"), gbk("特殊功能")), QByteArray("3"));
    EXPECT_EQ(p.value(gbk("地址1"), gbk("RAM默认启动内容")), QByteArray("  padded "));
    EXPECT_EQ(p.value(gbk("地址2"), gbk("特殊功能")), QByteArray("1"));
    EXPECT_EQ(p.value("OTHER", "key"), QByteArray("v"));
    EXPECT_FALSE(p.value(gbk("地址3"), gbk("特殊功能")).has_value());
    EXPECT_FALSE(p.value(gbk("地址1"), "Key").has_value()) << "keys belong to their own section";
}

TEST(ProfileFile, GbkTrailBytesAreNotCaseFolded)
{
    // Two GBK characters that differ only in a trail byte in the ASCII letter range.
    QByteArray upper("\x81\x41", 2), lower("\x81\x61", 2);
    ProfileFile p;
    // Folding byte by byte would turn 0x41 into 0x61, make both keys equal and let the second
    // setValue overwrite the first.
    p.setValue("s", upper, "1");
    p.setValue("s", lower, "2");
    EXPECT_EQ(p.value("s", upper), QByteArray("1"));
    EXPECT_EQ(p.value("s", lower), QByteArray("2"));
}

TEST(ProfileFile, SetValueReplacesAppendsAndKeepsTheRest)
{
    const QByteArray file = "; keep me\r\n[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n";
    ProfileFile p = ProfileFile::parse(file);
    p.setValue("a", "x", "10");
    // A new key lands after the last entry of its section, ahead of the blank line before [b]; a
    // new section goes to the end with a blank line in front.
    p.setValue("a", "w", "new");
    p.setValue("c", "q", "9");
    EXPECT_EQ(p.toBytes(), QByteArray("; keep me\r\n[a]\r\nx=10\r\ny=2\r\nw=new\r\n\r\n[b]\r\nz=3\r\n\r\n[c]\r\nq=9\r\n"));
    EXPECT_EQ(ProfileFile::parse(p.toBytes()).value("c", "q"), QByteArray("9"));
}

TEST(ProfileFile, ValuesCannotInjectLines)
{
    ProfileFile p;
    // Written out unchanged, this value would read back as a section b with y=2. What x holds
    // afterwards is left open.
    p.setValue("a", "x", "1\r\n[b]\r\ny=2");
    const ProfileFile back = ProfileFile::parse(p.toBytes());
    EXPECT_FALSE(back.value("b", "y").has_value());
    EXPECT_TRUE(back.value("a", "x").has_value());
    p.setValue("a", "blank", "  two sides ");
    EXPECT_EQ(ProfileFile::parse(p.toBytes()).value("a", "blank"), QByteArray("  two sides "));
}

TEST(ProfileFile, ToIntIsDecimalConversion)
{
    struct Case {
        const char* text;
        int value;
    };
    // Conversion stops at the first character that is no digit, gives 0 when no digit was read,
    // and clamps: 99999999999 does not fit an int and becomes 0x7FFFFFFF.
    for (const Case c : {Case{"16", 16}, Case{" 8", 8}, Case{"-3", -3}, Case{"+4", 4}, Case{"12abc", 12},
                         Case{"abc", 0}, Case{"", 0}, Case{"99999999999", 0x7FFFFFFF}})
        EXPECT_EQ(ProfileFile::toInt(c.text), c.value) << c.text;
}

TEST(ScanModeProfile, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    auto p = ScanModeProfile::load(dir.filePath("KV1300ScanMode.ini"), 3);
    ASSERT_TRUE(p.ok());
    // The address comes from the argument of load, since there is no file to supply one.
    EXPECT_EQ(p->newAddress, 3);
    EXPECT_EQ(p->specialFunction, 0);
    EXPECT_EQ(p->loopMode, 1);
    EXPECT_EQ(p->loopValue, 1);
    EXPECT_EQ(p->ramText, QByteArray("RAM"));
    EXPECT_EQ(p->pageInterval, 2);
    EXPECT_EQ(p->scanMode, 16);
    EXPECT_EQ(p->scanOutput, 16);
    EXPECT_EQ(p->foldPoints, 8);
    EXPECT_EQ(p->rowOrder, 0);
    EXPECT_EQ(p->columnOrder, 0);
}

TEST(ScanModeProfile, StoreWritesGbkKeysInTheNewAddressSection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KV1300ScanMode.ini");
    HardwareParams p;
    p.newAddress = 5;
    p.scanMode = 4;
    p.scanOutput = 4;
    p.ramText = toGbk(QStringLiteral("欢迎光临"));
    p.specialFunction = 3;
    p.loopMode = 2;
    p.loopValue = 200;
    ASSERT_TRUE(ScanModeProfile::store(path, p).ok);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_TRUE(raw.startsWith(gbk("[地址5]\r\n"))) << raw.toHex().constData();
    EXPECT_TRUE(raw.contains(gbk("扫描方式=4\r\n")));
    EXPECT_TRUE(raw.contains(gbk("扫描输出=4\r\n")));
    EXPECT_TRUE(raw.contains(gbk("RAM默认启动内容=欢迎光临\r\n")));
    // foldPoints was not set above, so this shows that store also writes fields still at their
    // default.
    EXPECT_TRUE(raw.contains(gbk("打折点数=8\r\n")));

    auto back = ScanModeProfile::load(path, 5);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), p);
    // Another address still reads defaults.
    EXPECT_EQ(ScanModeProfile::load(path, 4)->scanMode, 16);
}

TEST(ScanModeProfile, LongRamTextSurvives)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KV1300ScanMode.ini");
    HardwareParams p;
    p.ramText = QByteArray(200, 'z');
    ASSERT_TRUE(ScanModeProfile::store(path, p).ok);
    EXPECT_EQ(ScanModeProfile::load(path, 1)->ramText, p.ramText);
}

TEST(ScanModeProfile, ForeignValuesFallBackToListItems)
{
    const QByteArray file = gbk("[地址2]\r\n扫描方式=5\r\n扫描输出=2\r\n特殊功能=9\r\n数据方向=x\r\n行顺序=1\r\n");
    const HardwareParams p = ScanModeProfile::read(ProfileFile::parse(file), 2);
    EXPECT_EQ(p.scanMode, 16) << "5 is no scan mode";
    // The output is judged against the corrected scan mode: 5 has already become 16, and 2 rows do
    // not go with that.
    EXPECT_EQ(p.scanOutput, 16) << "1/16 scan only has 16 rows";
    EXPECT_EQ(p.specialFunction, 0);
    EXPECT_EQ(p.dataDirection, 0);
    EXPECT_EQ(p.rowOrder, 1);
}
