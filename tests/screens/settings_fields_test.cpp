#include "core/Archive.h"
#include "screens/SettingsFile.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Every stored field holds a value no other field holds, so two fields exchanged in the
// list change the bytes, the fields read back and the --json output.
ScreenConfig distinct()
{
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
    EXPECT_EQ(w.data().toHex(' '), kDistinctRecord.toHex(' '));

    ArchiveReader r(kDistinctRecord);
    ScreenConfig back;
    back.currentAddress = distinct().currentAddress;
    ASSERT_TRUE(SettingsFile::recordFields().read(r, back)) << r.error().toStdString();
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
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(o.value(QLatin1String(name)).toInt(), value) << name;
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("东"));
    EXPECT_EQ(o.value("deviceName").toString(), QStringLiteral("西"));
    EXPECT_EQ(o.value("ipAddress").toString(), QStringLiteral("112.113.114.115"));
    EXPECT_EQ(o.size(), 18);
}

// Values outside a model's limits are damage: the entries before are kept, the bad one and
// the later ones are not used.
TEST(SettingsFields, ValuesOutsideTheModelsLimitsAreRefusedOnLoad)
{
    struct Case {
        const char* what;
        void (*spoil)(ScreenConfig&);
        const char* message;
    };
    const Case cases[] = {
        {"address 2^31-1", [](ScreenConfig& c) { c.address = INT32_MAX; }, "地址为2147483647，超出0..127"},
        {"negative address", [](ScreenConfig& c) { c.address = -1; }, "地址为-1"},
        {"height 536870912", [](ScreenConfig& c) { c.height = 536870912; }, "高度为536870912，超出8..128"},
        {"KV1200-1 height 32", [](ScreenConfig& c) { c.model = 0; c.height = 32; }, "超出8..16（KV1200-1 屏）"},
        {"KV1200-1 bicolour 512", [](ScreenConfig& c) { c.model = 0; c.colorMode = 1; c.width = 512; }, "宽度为512，超出16..256"},
        {"width 0", [](ScreenConfig& c) { c.width = 0; }, "宽度为0，超出16..1024"},
        {"model 4", [](ScreenConfig& c) { c.model = 4; }, "型号为4"},
        {"KV1300-I 1536 x 64", [](ScreenConfig& c) { c.model = 3; c.width = 1536; c.height = 64; }, "超过 24576 点"},
        {"KV1300-I button mode 48 high", [](ScreenConfig& c) { c.model = 3; c.programMode = 1; c.height = 48; }, "高度为48，超出8..32"},
        {"115200 on a KV1200", [](ScreenConfig& c) { c.baudRate = 115200; }, "不提供 115200 bit/s 的波特率"},
        {"rate 0", [](ScreenConfig& c) { c.baudRate = 0; }, "不提供 0 bit/s"},
        {"port 0", [](ScreenConfig& c) { c.comPort = 0; }, "串口号为0，超出1..20"},
        {"interface 2", [](ScreenConfig& c) { c.serialInterface = 2; }, "接口为2"},
        {"colour 2", [](ScreenConfig& c) { c.colorMode = 2; }, "颜色方式为2"},
        {"row order 3", [](ScreenConfig& c) { c.rowOrder = 3; }, "行顺序为3"},
        {"start mode -1", [](ScreenConfig& c) { c.startMode = -1; }, "启动方式为-1"},
        {"OE 5", [](ScreenConfig& c) { c.oeLevel = 5; }, "OE 电平为5"},
    };
    for (const Case& k : cases) {
        ScreenTable t;
        for (int i = 0; i < 3; ++i)
            t.addScreen();
        t.at(1).model = 2; // KV1200-3: room for the size cases
        k.spoil(t.at(1));
        const auto r = SettingsFile::decode(SettingsFile::encode(t));
        EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Damaged) << k.what;
        EXPECT_EQ(r.table.size(), 1) << k.what;
        EXPECT_TRUE(r.detail.contains(QStringLiteral("第2项"))) << r.detail.toStdString();
        EXPECT_TRUE(r.detail.contains(QString::fromUtf8(k.message))) << k.what << ": " << r.detail.toStdString();
    }
}

TEST(SettingsFields, LimitsOfEveryModelStillLoad)
{
    ScreenTable t;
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
        t.addScreen(20, 1, e[4]);
        ScreenConfig& c = t.at(t.size() - 1);
        c.model = e[0];
        c.colorMode = e[1];
        c.width = e[2];
        c.height = e[3];
    }
    const auto r = SettingsFile::decode(SettingsFile::encode(t));
    EXPECT_EQ(r.outcome, SettingsFile::LoadOutcome::Loaded) << r.detail.toStdString();
    EXPECT_EQ(r.table.size(), int(edges.size()));
}
