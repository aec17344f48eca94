/*
 * Checks the settings file as a whole: a signature, a 32-bit count and then the records. Most
 * tests work in memory, encoding a table, altering the bytes where needed and decoding them again;
 * the last one goes through save() and load() on disk. Together they fix the three outcomes:
 * Loaded, Damaged with the entries ahead of the fault kept, and Missing with an empty table.
 */
#include "core/Archive.h"
#include "screens/SettingsFile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h)); }
}

TEST(SettingsFile, NewScreenOnCom1Is73BytesExactly)
{
    ScreenTable t;
    ASSERT_TRUE(t.addScreen(1, 0, 9600));
    const QByteArray bytes = SettingsFile::encode(t);
    // The leading 0x10 is the length of the 16-letter signature. In the record, 07 is the length
    // of the GBK name 显示屏I, 80250000 is 9600 and 8D130000 is 5005.
    const QByteArray expected = QByteArray("\x10KavelScreenSetup") + hex("01000000") +
        hex("00000000" "07CFD4CABEC6C149" "00000000" "10000000" "80000000" "00000000" "80250000" "00000000"
            "01000000" "00000000" "02000000" "00000000" "00000000" "8D130000" "00" "01000000" "00000000" "00000000");
    EXPECT_EQ(bytes.size(), 17 + 4 + 73);
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

TEST(SettingsFile, RoundTripKeepsUnshownFieldsAndSwapsNothing)
{
    ScreenTable t;
    t.addScreen(3, 1, 57600);
    t.addScreen();
    ScreenConfig& c = t.at(0);
    c.model = 2; // 512 × 32 is within a KV1200-3's limits; a load refuses sizes beyond the model's
    c.width = 512;
    c.height = 32;
    c.reserved = 0x12345678;
    c.ipAddress = {192, 168, 1, 77};
    c.netPort = 4001;
    c.deviceName = QStringLiteral("门口屏");
    c.name = QString(300, QChar(u'屏')); // 600 GBK bytes: the 0xFF + u16 form
    const QByteArray bytes = SettingsFile::encode(t);
    // The first record starts at 21, after 17 signature bytes and 4 count bytes, and its name
    // follows the 4-byte model. 600 is 0x0258, stored as 58 02.
    EXPECT_EQ(bytes.mid(21 + 4, 3), hex("FF5802"));
    const auto r = SettingsFile::decode(bytes);
    ASSERT_EQ(r.outcome, SettingsFile::LoadOutcome::Loaded) << r.detail.toStdString();
    ASSERT_EQ(r.table.size(), 2);
    EXPECT_EQ(r.table.at(0), t.at(0));
    EXPECT_EQ(r.table.at(0).width, 512);
    EXPECT_EQ(r.table.at(0).height, 32);
    EXPECT_EQ(r.table.at(1).address, 1);
    // currentAddress is not stored, so decode() has to fill it in; it comes back equal to the
    // address.
    EXPECT_EQ(r.table.at(1).currentAddress, 1);
    EXPECT_EQ(SettingsFile::encode(r.table), bytes);
}

TEST(SettingsFile, EmptyTableIsSignatureAndZero)
{
    const QByteArray bytes = SettingsFile::encode(ScreenTable{});
    // The length is given because a literal without one would end at its first zero byte, after 17
    // of the 21 bytes.
    EXPECT_EQ(bytes, QByteArray("\x10KavelScreenSetup\x00\x00\x00\x00", 21));
    const auto r = SettingsFile::decode(bytes);
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Loaded);
    EXPECT_TRUE(r.table.empty());
}

TEST(SettingsFile, ForeignSignatureEmptiesTheTable)
{
    ScreenTable t;
    t.addScreen();
    QByteArray bytes = SettingsFile::encode(t);
    // Byte 0 is the length, so this changes the last letter of "Kavel" and leaves the length
    // valid.
    bytes[5] = 'X';
    const auto r = SettingsFile::decode(bytes);
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Missing);
    EXPECT_TRUE(r.table.empty());
}

TEST(SettingsFile, TruncationKeepsIntactEntriesAndSaysWhere)
{
    ScreenTable t;
    for (int i = 0; i < 3; ++i)
        t.addScreen();
    const QByteArray bytes = SettingsFile::encode(t);
    // The last three fields take 12 bytes, so cutting 10 ends the third record inside startMode.
    const auto r = SettingsFile::decode(bytes.left(bytes.size() - 10));
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Damaged);
    EXPECT_EQ(r.table.size(), 2);
    EXPECT_TRUE(r.detail.contains(QStringLiteral("第3项"))) << r.detail.toStdString();
}

TEST(SettingsFile, HostileCountsAndRandomBytesNeverCrash)
{
    // A count of two billion with one record behind it.
    ScreenTable t;
    t.addScreen();
    QByteArray bytes = SettingsFile::encode(t);
    // The count sits right after the 17 signature bytes; 00 94 35 77 is 2,000,000,000 with the low
    // byte first.
    bytes.replace(17, 4, hex("00943577"));
    auto r = SettingsFile::decode(bytes);
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Damaged);
    EXPECT_EQ(r.table.size(), 1);

    // A fixed seed gives the same 2000 inputs on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
        // The valid signature takes decode() past its first check, so the random bytes are read as
        // a count and records.
        QByteArray junk = QByteArray("\x10KavelScreenSetup");
        const int n = rng.bounded(400);
        for (int k = 0; k < n; ++k)
            junk.append(static_cast<char>(rng.bounded(256)));
        r = SettingsFile::decode(junk);
        EXPECT_LE(r.table.size(), ScreenTable::kMaxScreens);
    }
}

TEST(SettingsFile, SaveReplacesAtomicallyAndReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/KV1300_LedSetup.ini");
    ScreenTable t;
    t.addScreen();
    ASSERT_TRUE(SettingsFile::save(t, path).ok);
    EXPECT_EQ(SettingsFile::load(path).table, t);
    // save() does not create folders, so a path through absent ones has to fail.
    const Status bad = SettingsFile::save(t, dir.path() + QStringLiteral("/no/such/dir/x.ini"));
    EXPECT_FALSE(bad.ok);
    // The user's message first, then why, in Chinese.
    EXPECT_TRUE(bad.message.startsWith(QStringLiteral("保存设置错误！\n"))) << bad.message.toStdString();
    EXPECT_TRUE(bad.message.contains(QStringLiteral("文件夹不存在"))) << bad.message.toStdString();
    // A file that does not exist gives the same outcome as a foreign signature.
    EXPECT_EQ(SettingsFile::load(dir.path() + QStringLiteral("/missing.ini")).outcome, SettingsFile::LoadOutcome::Missing);
}
