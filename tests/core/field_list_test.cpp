/*
 * Checks FieldList, which describes a record once and derives writing, reading and JSON output
 * from that description. A sample record with fields of different kinds is written to an archive
 * and compared byte by byte, read back, and shown as JSON. The last two tests damage the data,
 * with a value out of range or a record cut short, and check that the error names the field and
 * that earlier fields keep what was read.
 */
#include "core/FieldList.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// Holds a member for each kind of field the list below uses. The defaulted comparison covers every
// member, so one that was not restored makes the round trip fail.
struct Sample {
    int32_t a = 0;
    QString name;
    uint16_t w = 0;
    int16_t s = 0;
    uint32_t u = 0;
    uint8_t b = 0;
    std::array<uint8_t, 4> ip{};
    std::array<uint16_t, 3> words{};
    QByteArray raw;
    int32_t ranged = 0;
    int32_t derived = 0;
    bool operator==(const Sample&) const = default;
};

// Built once and shared by the tests. The order of the calls is the order of the bytes in the
// archive, so moving a line changes the format.
const FieldList<Sample>& sampleFields()
{
    static const auto list = FieldList<Sample>()
                                 .i32("a", &Sample::a)
                                 .text("name", &Sample::name)
                                 .u16("w", &Sample::w)
                                 .i16("s", &Sample::s)
                                 .u32("u", &Sample::u)
                                 .u8("b", &Sample::b)
                                 .bytes("ip", &Sample::ip, FieldList<Sample>::dottedQuad)
                                 .words("words", &Sample::words)
                                 .textBytes("raw", &Sample::raw)
                                 .i32("ranged", &Sample::ranged, 8, 128)
                                 .custom(
                                     "derived", [](ArchiveWriter& w, const Sample& t) { w.writeI32(t.derived * 2); },
                                     [](ArchiveReader& r, Sample& t) { t.derived = r.readI32() / 2; },
                                     [](const Sample& t) { return QJsonValue(t.derived); });
    return list;
}

// Values are chosen to expose wrong widths or signs: negative numbers, and a u that does not fit a
// signed 32-bit integer. ranged has to stay within 8 to 128, or the round trip fails.
Sample filled()
{
    Sample s;
    s.a = -7;
    s.name = QStringLiteral("屏");
    s.w = 0xBEEF;
    s.s = -2;
    s.u = 0xF0000001u;
    s.b = 0x5A;
    s.ip = {192, 168, 3, 9};
    s.words = {0x1111, 0x2222, 0x3333};
    s.raw = QByteArray("\xCE\xC4", 2); // 文
    s.ranged = 99;
    s.derived = 21;
    return s;
}

} // namespace

TEST(FieldList, WritesEveryFieldInOrderInTheArchiveEncodings)
{
    ArchiveWriter w;
    sampleFields().write(w, filled());
    // Integers are stored low byte first, so -7 becomes f9ffffff. Both texts start with a length
    // byte counting encoded bytes, so the single character in name has length 02.
    const QByteArray expected = QByteArray::fromHex("f9ffffff"       // a
                                                    "02c6c1"         // name "屏"
                                                    "efbe"           // w
                                                    "feff"           // s
                                                    "010000f0"       // u
                                                    "5a"             // b
                                                    "c0a80309"       // ip
                                                    "111122223333"   // words
                                                    "02cec4"         // raw
                                                    "63000000"       // ranged
                                                    "2a000000");     // derived × 2
    EXPECT_EQ(w.data().toHex(), expected.toHex());
}

TEST(FieldList, ReadsBackWhatItWrote)
{
    ArchiveWriter w;
    sampleFields().write(w, filled());
    ArchiveReader r(w.data());
    Sample back;
    ASSERT_TRUE(sampleFields().read(r, back)) << r.error().toStdString();
    // Nothing may be left over, which shows that reading consumes as many bytes as writing
    // produced.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back, filled());
}

TEST(FieldList, JsonNamesEveryShownFieldWithItsValue)
{
    const QJsonObject o = sampleFields().toJson(filled());
    EXPECT_EQ(o.value("a").toInt(), -7);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("屏"));
    EXPECT_EQ(o.value("w").toInt(), 0xBEEF);
    EXPECT_EQ(o.value("s").toInt(), -2);
    // 0xF0000001 is above the signed 32-bit range, so it is read and compared as a 64-bit number.
    EXPECT_EQ(o.value("u").toInteger(), qint64(0xF0000001u));
    EXPECT_EQ(o.value("ip").toString(), QStringLiteral("192.168.3.9"));
    EXPECT_EQ(o.value("words").toArray().at(2).toInt(), 0x3333);
    // The raw bytes CE C4 are GBK text and appear in JSON as the decoded character.
    EXPECT_EQ(o.value("raw").toString(), QStringLiteral("文"));
    EXPECT_EQ(o.value("derived").toInt(), 21);
    EXPECT_EQ(sampleFields().names().join(','), QStringLiteral("a,name,w,s,u,b,ip,words,raw,ranged,derived"));
}

TEST(FieldList, AValueOutsideItsRangeFailsTheReadAndNamesTheField)
{
    // 7 and 129 lie just outside the limits, and the other two are the extremes of the type.
    for (int32_t bad : {7, 129, INT32_MAX, INT32_MIN}) {
        Sample s = filled();
        s.ranged = bad;
        ArchiveWriter w;
        // Writing does not check the range, which is what lets the bad value reach the reader
        // here.
        sampleFields().write(w, s);
        ArchiveReader r(w.data());
        r.setContext(QStringLiteral("entry 3"));
        Sample back;
        EXPECT_FALSE(sampleFields().read(r, back));
        EXPECT_EQ(back.ranged, 0) << "a refused value is never stored";
        EXPECT_EQ(back.raw, filled().raw) << "fields before the bad one are kept";
        // The field name is added to the caller's context only while that field is read, giving
        // "entry 3，ranged为7，超出范围8..128" for the first value.
        EXPECT_TRUE(r.error().contains(QStringLiteral("entry 3，ranged为%1，超出范围8..128").arg(bad)))
            << r.error().toStdString();
        EXPECT_EQ(r.context(), QStringLiteral("entry 3")) << "the caller's context comes back";
    }
}

TEST(FieldList, ACutRecordNamesTheFieldItEndsIn)
{
    ArchiveWriter w;
    sampleFields().write(w, filled());
    // Tries each length short of the full 37 bytes. A cut at 33 falls between ranged and derived,
    // so a failure inside the custom reader must be noticed although that function returns
    // nothing. A cut inside ranged must be reported as the end of the file and not as a value out
    // of range.
    for (qsizetype cut = 0; cut < w.size(); ++cut) {
        ArchiveReader r(w.data().left(cut));
        Sample back;
        EXPECT_FALSE(sampleFields().read(r, back)) << cut;
        EXPECT_TRUE(r.error().contains(QStringLiteral("文件在"))) << r.error().toStdString();
    }
    // Five bytes hold the whole of a and the length byte of name, but none of its text. So a is
    // kept and name stays empty.
    ArchiveReader r(w.data().left(5)); // inside the name
    Sample back;
    sampleFields().read(r, back);
    EXPECT_TRUE(r.error().contains(QStringLiteral("文件在name内结束"))) << r.error().toStdString();
    EXPECT_EQ(back.a, -7);
    EXPECT_TRUE(back.name.isEmpty());
}
