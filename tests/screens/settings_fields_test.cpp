/*
 * Pins down how a screen entry is stored and which values the rules accept. The record fields are
 * written, read and turned into JSON from one entry of distinct values, then whole tables go
 * through SettingsFile's encode and decode and are judged by ScreenRules. Decoding and judging are
 * separate steps: a table with a refused value still loads, and the problem shows only when the
 * rules are asked. The last tests hold the limits themselves, where a value must still pass.
 */
#include "core/Archive.h"
#include "screens/ScreenRules.h"
#include "screens/SettingsFile.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Every stored field holds a value no other field holds, so two fields exchanged in the
// list change the bytes, the fields read back and the --json output.
ScreenConfig distinct()
{
    // The numbers run on from 101 in the order of the record, and most would be refused by the
    // rules. That does no harm here, since the record fields are written and read without judging
    // the values.
    ScreenConfig c;
    c.model = 101;
    c.name = QStringLiteral("东");
    c.address = 102;
    c.height = 103;
    c.width = 104;
    c.reserved = 105;
    c.baudRate = 106;
    c.serialInterface = 107;
    c.comPort = 108;
    c.colorMode = 109;
    c.rowOrder = 110;
    c.commMethod = 111;
    c.ipAddress = {112, 113, 114, 115};
    c.netPort = 116;
    c.deviceName = QStringLiteral("西");
    c.startMode = 117;
    c.oeLevel = 118;
    c.programMode = 119;
    return c;
}

// Numbers are four bytes with the lowest first, so 101 is 65000000. A name is a length byte and
// then its encoded bytes, and the network address is four single bytes. With 15 numbers, two
// three-byte names and the address, the record is 70 bytes long.
const QByteArray kDistinctRecord = QByteArray::fromHex("65000000"   // model
                                                       "02b6ab"     // name 东
                                                       "66000000"   // address
                                                       "67000000"   // height
                                                       "68000000"   // width
                                                       "69000000"   // reserved
                                                       "6a000000"   // baudRate
                                                       "6b000000"   // serialInterface
                                                       "6c000000"   // comPort
                                                       "6d000000"   // colorMode
                                                       "6e000000"   // rowOrder
                                                       "6f000000"   // commMethod
                                                       "70717273"   // ipAddress
                                                       "74000000"   // netPort
                                                       "02cef7"     // deviceName 西
                                                       "75000000"   // startMode
                                                       "76000000"   // oeLevel
                                                       "77000000"); // programMode

} // namespace

TEST(SettingsFields, RecordOrderIsTheFilesOrder)
{
    ArchiveWriter w;
    SettingsFile::recordFields().write(w, distinct());
    // Compared as spaced hex, so a failure prints bytes that can be matched against the list
    // above.
    EXPECT_EQ(w.data().toHex(' '), kDistinctRecord.toHex(' '));

    ArchiveReader r(kDistinctRecord);
    ScreenConfig back;
    // The record has no place for the current address, so it is set by hand for the whole-entry
    // comparison below.
    back.currentAddress = distinct().currentAddress;
    ASSERT_TRUE(SettingsFile::recordFields().read(r, back)) << r.error().toStdString();
    // Nothing may be left over: a field missing from the list would leave bytes unread.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back, distinct());
}

TEST(SettingsFields, JsonShowsEachFieldUnderItsName)
{
    const QJsonObject o = SettingsFile::recordFields().toJson(distinct());
    const std::pair<const char*, int> numbers[] = {
        {"model", 101},     {"address", 102},   {"height", 103},          {"width", 104},
        {"reserved", 105},  {"baudRate", 106},  {"serialInterface", 107}, {"comPort", 108},
        {"colorMode", 109}, {"rowOrder", 110},  {"commMethod", 111},      {"netPort", 116},
        {"startMode", 117}, {"oeLevel", 118},   {"programMode", 119},
    };
    // A missing key reads as 0, and none of the expected numbers is 0, so a renamed or dropped
    // field fails here.
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(o.value(QLatin1String(name)).toInt(), value) << name;
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("东"));
    EXPECT_EQ(o.value("deviceName").toString(), QStringLiteral("西"));
    EXPECT_EQ(o.value("ipAddress").toString(), QStringLiteral("112.113.114.115"));
    // The 15 numbers above plus the two names and the network address. A field added to the record
    // has to be added here and to the distinct values too.
    EXPECT_EQ(o.size(), 18);
}

// A value the rules refuse marks its entry invalid: the entry is kept exactly as stored
// (and written back so), the entries after it stay, and the problem names the entry and
// the field.
TEST(SettingsFields, ValuesTheRulesRefuseKeepTheEntryAndNameTheField)
{
    // Each case damages one entry through a plain function pointer, so its lambda cannot capture
    // anything. The field must match exactly, while the message is only a part of the full text.
    struct Case {
        const char* what;
        void (*spoil)(ScreenConfig&);
        const char* field;
        const char* message;
    };
    // Addresses are shown one higher than stored: -1 appears as 0, and 2147483647 as 2147483648,
    // which no longer fits in 32 bits. Two colours halve the KV1200-1 width limit from 512 to 256.
    // A size with too many dots, such as 1536 × 64, is reported under the width.
    const Case cases[] = {
        {"address 2^31-1", [](ScreenConfig& c) { c.address = INT32_MAX; }, "address", "控制卡地址为2147483648，超出范围1..128"},
        {"negative address", [](ScreenConfig& c) { c.address = -1; }, "address", "控制卡地址为0"},
        {"height 536870912", [](ScreenConfig& c) { c.height = 536870912; }, "height", "纵向点数为536870912，超出KV1200-3的范围8..128"},
        {"KV1200-1 height 32", [](ScreenConfig& c) { c.model = 0; c.height = 32; }, "height", "纵向点数为32，超出KV1200-1的范围8..16"},
        {"KV1200-1 bicolour 512", [](ScreenConfig& c) { c.model = 0; c.colorMode = 1; c.width = 512; }, "width", "横向点数为512，超出KV1200-1的范围16..256"},
        {"width 0", [](ScreenConfig& c) { c.width = 0; }, "width", "横向点数为0，超出KV1200-3的范围16..1024"},
        {"width 100000", [](ScreenConfig& c) { c.model = 1; c.width = 100000; }, "width", "横向点数为100000，超出KV1200-2的范围16..1024"},
        {"model 4", [](ScreenConfig& c) { c.model = 4; }, "model", "控制器型号为4，超出范围0..3"},
        {"model 9", [](ScreenConfig& c) { c.model = 9; }, "model", "控制器型号为9"},
        {"KV1300-I 1536 x 64", [](ScreenConfig& c) { c.model = 3; c.width = 1536; c.height = 64; }, "width", "1536×64=98304，超出KV1300-I单色屏的24576点"},
        {"115200 on a KV1200", [](ScreenConfig& c) { c.baudRate = 115200; }, "baudRate", "波特率为115200，KV1200-3只能用9600、19200、57600"},
        {"rate 0", [](ScreenConfig& c) { c.baudRate = 0; }, "baudRate", "波特率为0"},
        {"port 0", [](ScreenConfig& c) { c.comPort = 0; }, "comPort", "串口号为0，超出范围1..20"},
        {"interface 2", [](ScreenConfig& c) { c.serialInterface = 2; }, "serialInterface", "串行接口为2"},
        {"colour 2", [](ScreenConfig& c) { c.colorMode = 2; }, "colorMode", "颜色为2"},
        {"row order 3", [](ScreenConfig& c) { c.rowOrder = 3; }, "rowOrder", "行顺序为3"},
        {"start mode -1", [](ScreenConfig& c) { c.startMode = -1; }, "startMode", "启动方式为-1"},
        {"OE 5", [](ScreenConfig& c) { c.oeLevel = 5; }, "oeLevel", "OE方向为5"},
        {"program mode 2", [](ScreenConfig& c) { c.programMode = 2; }, "programMode", "节目数据为2"},
    };
    for (const Case& k : cases) {
        ScreenTable t;
        // The ports become 1, 2 and 3, which lets the check on the third entry recognise it by its
        // port.
        for (int i = 0; i < 3; ++i)
            t.addScreen(i + 1, 0, 9600);
        t.at(1).model = 2; // KV1200-3: room for the size cases
        k.spoil(t.at(1));
        const QByteArray bytes = SettingsFile::encode(t);
        const auto r = SettingsFile::decode(bytes);
        EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Loaded) << k.what << ": " << r.detail.toStdString();
        ASSERT_EQ(r.table.size(), 3) << k.what;
        ScreenConfig stored = t.at(1);
        // Decoding sets the current address from the stored one. The address cases changed the
        // address after the entry was added, so the expected entry has to follow.
        stored.currentAddress = stored.address;
        EXPECT_EQ(r.table.at(1), stored) << k.what << ": kept as stored";
        EXPECT_EQ(r.table.at(2).comPort, 3) << k.what << ": the entry after it is kept";
        // Saving a table must not repair or drop an entry the rules refuse.
        EXPECT_EQ(SettingsFile::encode(r.table), bytes) << k.what << ": written back unchanged";

        const ScreenRules::EntryProblem p = ScreenRules::entryProblem(r.table.at(1));
        EXPECT_EQ(p.field, QLatin1String(k.field)) << k.what;
        EXPECT_TRUE(p.text.contains(QString::fromUtf8(k.message))) << k.what << ": " << p.text.toStdString();
        EXPECT_FALSE(ScreenRules::entryProblem(r.table.at(0))) << k.what;
        const QStringList problems = ScreenRules::tableProblems(r.table);
        ASSERT_EQ(problems.size(), 1) << k.what;
        // The 2 is the entry's position and not its stored address, since the prefix is the same
        // in the cases that spoil the address.
        EXPECT_TRUE(problems[0].startsWith(QStringLiteral("第2项（2-"))) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].endsWith(p.text)) << problems[0].toStdString();
    }
}

TEST(SettingsFields, LimitsOfEveryModelStillLoad)
{
    ScreenTable t;
    // Largest sizes for the model and colour, apart from the height of 8, which is the smallest.
    // On the KV1300-I the dots set the limit: 384 × 64 is 24576 in one colour, and 768 × 16 is
    // 12288 in two.
    const std::array<std::array<int, 5>, 6> edges = {{
        // model, colour, width, height, rate
        {0, 0, 512, 16, 57600},
        {0, 1, 256, 8, 19200},
        {1, 1, 1024, 32, 9600},
        {2, 0, 1024, 128, 57600},
        {3, 0, 384, 64, 115200},
        {3, 1, 768, 16, 115200},
    }};
    for (const auto& e : edges) {
        // Port 20 is the top of its range as well.
        t.addScreen(20, 1, e[4]);
        // Fetched anew after each addition, so the reference is never held while the table grows.
        ScreenConfig& c = t.at(t.size() - 1);
        c.model = e[0];
        c.colorMode = e[1];
        c.width = e[2];
        c.height = e[3];
    }
    const auto r = SettingsFile::decode(SettingsFile::encode(t));
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Loaded) << r.detail.toStdString();
    EXPECT_EQ(r.table.size(), int(edges.size()));
    // The outcome alone proves little, because a table with refused values also counts as loaded;
    // only an empty problem list shows that the limits are accepted.
    EXPECT_TRUE(ScreenRules::tableProblems(r.table).isEmpty()) << ScreenRules::tableProblems(r.table).join('\n').toStdString();
}

// The external-button program mode keeps the KV1300-I height range of 8..64: the editor
// cuts a taller height once, when the mode is switched, and the height can be raised again.
TEST(SettingsFields, Kv1300ButtonModeTakesTheFullHeight)
{
    ScreenConfig c;
    c.model = 3;
    c.programMode = 1;
    // 320 × 48 is a height above the 32 the mode switch cuts to; 384 × 64 uses the full height and
    // all 24576 dots.
    for (const auto& [w, h] : {std::pair{320, 48}, std::pair{384, 64}}) {
        c.width = w;
        c.height = h;
        EXPECT_FALSE(ScreenRules::entryProblem(c)) << w << "x" << h << ": " << ScreenRules::entryProblem(c).text.toStdString();
    }
    c.height = 80;
    // 384 × 80 is 30720 dots and so breaks the dot limit too, but the height is named: its range
    // is judged before the product.
    EXPECT_EQ(ScreenRules::entryProblem(c).field, QStringLiteral("height"));
}
