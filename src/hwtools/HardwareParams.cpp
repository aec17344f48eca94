/*
 * Converts a card's hardware parameters between three forms: the struct the program edits, the
 * byte block the card exchanges, and a section of an INI profile. build() validates with check()
 * before packing, and parseReadBack() takes the same first 12 bytes apart again. The scan-mode
 * helpers map list positions to powers of two, and the profile reader uses them to bring stored
 * values back into the lists. The profile functions leave file syntax to ProfileFile and supply
 * the GBK keys and the defaults.
 */
#include "hwtools/HardwareParams.h"

#include "core/Localize.h"
#include "core/Paths.h"
#include "core/TextCodec.h"

namespace glint {

namespace HardwareBlock {

uint16_t checksum(const uint8_t* b)
{
    uint32_t sum = 0;
    // Each pair is read low byte first: 0x01, 0x02 adds 0x0201. Six words can't overflow 32 bits,
    // so one cut to 16 bits at the end is enough.
    for (int i = 0; i < 12; i += 2)
        sum += static_cast<uint32_t>(b[i]) | (static_cast<uint32_t>(b[i + 1]) << 8);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// That is 14 bytes of header and checksum plus the text, rounded up to a multiple of 4. A text of
// 2 bytes gives 19 & ~3 = 16, an exact fit; 3 bytes give 20, of which 17 are used.
int blockLength(int textBytes) { return (textBytes + 17) & ~3; }

Status check(const HardwareParams& p)
{
    auto refuse = [](const QString& text) { return Status::failure(LocalizeUiText(text)); };
    // The length travels in the single byte 9 of the block, which can't hold more than 255.
    if (p.ramText.size() > kMaxRamText)
        return refuse(QStringLiteral("RAM启动默认内容不能超过255个字节（现为%1个字节）！").arg(p.ramText.size()));
    if (p.loopValue < 1 || p.loopValue > 255)
        return refuse(QStringLiteral("按钮节目循环值必须在1到255之间！"));
    if (p.pageInterval < 0 || p.pageInterval > 255)
        return refuse(QStringLiteral("RAM翻页时间间隔必须在0到255秒之间！"));
    const int fields[] = {p.newAddress, p.specialFunction, p.dataDirection, p.scanMode, p.scanOutput,
                          p.rowOrder, p.columnOrder, p.foldPoints, p.loopMode};
    for (int v : fields)
        if (v < 0 || v > 255)
            return refuse(QStringLiteral("硬件参数超出范围！"));
    if (p.newAddress < 1)
        return refuse(QStringLiteral("控制卡地址必须在1到128之间！"));
    return Status::success();
}

Result<QByteArray> build(const HardwareParams& p)
{
    // Every cast to a byte below depends on this test; without it a value such as 256 would be
    // sent as 0.
    if (const Status fits = check(p); !fits)
        return fits;

    const int n = static_cast<int>(p.ramText.size());
    // Zero-filled, so the padding after the text has a fixed value.
    QByteArray block(blockLength(n), '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    b[0] = static_cast<uint8_t>(p.newAddress);
    b[1] = static_cast<uint8_t>(p.specialFunction);
    b[2] = static_cast<uint8_t>(p.dataDirection);
    b[3] = static_cast<uint8_t>(p.pageInterval);
    b[4] = static_cast<uint8_t>(p.scanMode);
    b[5] = static_cast<uint8_t>(p.scanOutput);
    b[6] = static_cast<uint8_t>(p.rowOrder);
    b[7] = static_cast<uint8_t>(p.columnOrder);
    b[8] = static_cast<uint8_t>(p.foldPoints);
    b[9] = static_cast<uint8_t>(n);
    b[10] = static_cast<uint8_t>(p.loopMode);
    b[11] = static_cast<uint8_t>(p.loopValue);
    // Taken once bytes 0 to 11 are all set; neither the checksum itself nor the text is covered by
    // it.
    const uint16_t sum = checksum(b);
    // Low byte first, the same order in which checksum() reads its words.
    b[12] = static_cast<uint8_t>(sum & 0xFF);
    b[13] = static_cast<uint8_t>(sum >> 8);
    std::copy(p.ramText.begin(), p.ramText.end(), block.begin() + 14);
    return block;
}

ReadBack parseReadBack(const QByteArray& reply, const HardwareParams& base)
{
    ReadBack r;
    // Starting from base keeps ramText, and a rejected reply hands base back unchanged with valid
    // still false.
    r.params = base;
    if (reply.size() < kReadBackSize)
        return r;
    const auto* b = reinterpret_cast<const uint8_t*>(reply.constData());
    if (b[0] < 1 || b[11] < 1)
        return r;
    HardwareParams& p = r.params;
    p.newAddress = b[0];
    p.specialFunction = b[1];
    p.dataDirection = b[2];
    p.pageInterval = b[3];
    p.scanMode = b[4];
    p.scanOutput = b[5];
    p.rowOrder = b[6];
    p.columnOrder = b[7];
    // Byte 8 of the reply is not taken over; the profile reader fixes this field at 8 as well.
    p.foldPoints = 8;
    p.loopMode = b[10];
    p.loopValue = b[11];
    r.ramTextLength = b[9];
    r.valid = true;
    return r;
}

} // namespace HardwareBlock

namespace ScanModes {

QStringList scanModeItems()
{
    // The order is tied to 16 >> k in the functions below: a new or moved item would shift the
    // meaning of every index.
    return {QStringLiteral("1/16扫描"), QStringLiteral("1/8扫描"), QStringLiteral("1/4扫描"),
            QStringLiteral("1/2扫描"), QStringLiteral("静态扫描")};
}

int scanModeIndex(int value)
{
    for (int k = 0; k < 5; ++k)
        if ((16 >> k) == value)
            return k;
    return 0;
}

int scanModeValue(int index) { return index >= 0 && index < 5 ? 16 >> index : 16; }

QStringList scanOutputItems(int scanModeIndex)
{
    // The mode's own index is also the last item offered: index 2 (1/4) lists 16, 8 and 4 rows. An
    // index out of range counts as 0 and leaves only 16.
    const int last = scanModeIndex >= 0 && scanModeIndex < 5 ? scanModeIndex : 0;
    QStringList items;
    for (int k = 0; k <= last; ++k)
        items << QStringLiteral("每区%1行").arg(16 >> k);
    return items;
}

int scanOutputIndex(int scanModeIndex, int rows)
{
    const int last = scanModeIndex >= 0 && scanModeIndex < 5 ? scanModeIndex : 0;
    for (int k = 0; k <= last; ++k)
        if ((16 >> k) == rows)
            return k;
    // Also taken for a row count that exists but is too small for the mode: 2 rows at mode index 2
    // give item 0, which is 16 rows.
    return 0;
}

} // namespace ScanModes

namespace ScanModeProfile {
namespace {

struct Keys {
    QByteArray special = toGbk(QStringLiteral("特殊功能"));
    QByteArray loopMode = toGbk(QStringLiteral("按键循环方式"));
    QByteArray loopValue = toGbk(QStringLiteral("按键循环方式值"));
    QByteArray ramText = toGbk(QStringLiteral("RAM默认启动内容"));
    QByteArray interval = toGbk(QStringLiteral("RAM默认停留时间"));
    QByteArray direction = toGbk(QStringLiteral("数据方向"));
    QByteArray scanMode = toGbk(QStringLiteral("扫描方式"));
    QByteArray scanOutput = toGbk(QStringLiteral("扫描输出"));
    QByteArray fold = toGbk(QStringLiteral("打折点数"));
    QByteArray rowOrder = toGbk(QStringLiteral("行顺序"));
    QByteArray columnOrder = toGbk(QStringLiteral("列顺序"));
};

const Keys& keys()
{
    // Built on first use and kept, so the GBK conversions run once; C++ makes this initialisation
    // thread-safe.
    static const Keys k;
    return k;
}

// A list value as stored; outside 0..count-1 the list shows its first item.
int listValue(int v, int count) { return v >= 0 && v < count ? v : 0; }

} // namespace

QString defaultPath() { return ProgramDirectory() + QLatin1Char('/') + QLatin1String(kFileName); }

QByteArray sectionName(int address1) { return toGbk(QStringLiteral("地址%1").arg(address1)); }

HardwareParams read(const ProfileFile& profile, int address1)
{
    const Keys& k = keys();
    const QByteArray section = sectionName(address1);
    // The default applies only when the section or key is absent. A key that is present but empty
    // yields an empty value, which num turns into 0.
    auto get = [&](const QByteArray& key, const char* def) { return profile.value(section, key).value_or(QByteArray(def)); };
    auto num = [&](const QByteArray& key, const char* def) { return ProfileFile::toInt(get(key, def)); };

    HardwareParams p;
    p.newAddress = address1;
    p.specialFunction = listValue(num(k.special, "0"), 4);
    p.loopMode = listValue(num(k.loopMode, "1"), 3);
    // Not forced into 1..255 here, unlike the list values; check() refuses a bad one when the
    // block is built. The same goes for pageInterval.
    p.loopValue = num(k.loopValue, "1");
    p.ramText = get(k.ramText, "RAM");
    p.pageInterval = num(k.interval, "2");
    p.dataDirection = listValue(num(k.direction, "0"), 2);
    // Going to an index and back normalises the value: a stored 5 matches no item, takes index 0
    // and becomes 16.
    p.scanMode = ScanModes::scanModeValue(ScanModes::scanModeIndex(num(k.scanMode, "16")));
    const int modeIndex = ScanModes::scanModeIndex(p.scanMode);
    // Depends on the scan mode settled above, since that decides which row counts are allowed.
    p.scanOutput = 16 >> ScanModes::scanOutputIndex(modeIndex, num(k.scanOutput, "16"));
    p.foldPoints = 8;
    p.rowOrder = listValue(num(k.rowOrder, "0"), 2);
    p.columnOrder = listValue(num(k.columnOrder, "0"), 2);
    return p;
}

void write(ProfileFile& profile, const HardwareParams& p)
{
    const Keys& k = keys();
    // The section follows newAddress, so parameters with a changed address go to that address's
    // section and the former one stays as it was.
    const QByteArray section = sectionName(p.newAddress);
    auto put = [&](const QByteArray& key, int v) { profile.setValue(section, key, QByteArray::number(v)); };
    put(k.special, p.specialFunction);
    put(k.loopMode, p.loopMode);
    put(k.loopValue, p.loopValue);
    profile.setValue(section, k.ramText, p.ramText);
    put(k.interval, p.pageInterval);
    put(k.direction, p.dataDirection);
    put(k.scanMode, p.scanMode);
    put(k.scanOutput, p.scanOutput);
    put(k.fold, p.foldPoints);
    put(k.rowOrder, p.rowOrder);
    put(k.columnOrder, p.columnOrder);
}

Result<HardwareParams> load(const QString& path, int address1)
{
    auto profile = ProfileFile::load(path);
    if (!profile)
        return profile.status();
    return read(*profile, address1);
}

Status store(const QString& path, const HardwareParams& p)
{
    // The file is read first so that other cards' sections and unknown lines survive the save; if
    // reading fails, nothing is written.
    auto profile = ProfileFile::load(path);
    if (!profile)
        return profile.status();
    write(profile.value(), p);
    return profile->save(path);
}

} // namespace ScanModeProfile

} // namespace glint
