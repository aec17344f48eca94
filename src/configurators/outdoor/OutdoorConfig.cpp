/*
 * Turns the outdoor dialog's list positions into two byte forms: the packet for the card and the
 * settings file. validate() checks the positions, and buildPacket() derives the scan values from
 * them and adds a checksum. encodeSettings() and decodeSettings() share one fixed field order, and
 * decoding replaces a default only with a value that is in range. loadSettings() and
 * saveSettings() wrap these two around a file, whose place settingsPath() chooses.
 */
#include "configurators/outdoor/OutdoorConfig.h"
#include "core/Localize.h"

#include "core/Archive.h"
#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace glint::outdoor {
namespace {

// Both ends are included, so a list that starts at 1 shows index + 1. Its length must agree with
// the bounds in validate() and the counts in decodeSettings().
QStringList numbered(const QString& prefix, int first, int last)
{
    QStringList l;
    for (int i = first; i <= last; ++i)
        l << prefix + QString::number(i);
    return l;
}

// Writes the low byte first: 256 becomes 00 01. Bits above the sixteenth are dropped.
void put16(QByteArray& b, int offset, int v)
{
    b[offset] = static_cast<char>(v & 0xFF);
    b[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Finds the smallest k with 2^k >= v, which is exact for the powers of two passed here: 16 gives
// 4, and 1 gives 0.
int log2of(int v)
{
    int k = 0;
    while ((1 << k) < v)
        ++k;
    return k;
}

} // namespace

// The first failing check decides the message. Address and port are reported as the user sees
// them, so index 64 is named as address 65.
Status validate(const OutdoorSettings& s)
{
    auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!within(s.controller, 0, 2))
        return Status::failure(LocalizeUiText(QStringLiteral("控制卡型号必须是 1..3")));
    if (!within(s.address, 0, 63))
        return Status::failure(LocalizeUiText(QStringLiteral("地址 %1：必须是 1..64")).arg(s.address + 1));
    if (!within(s.port, 0, 15))
        return Status::failure(LocalizeUiText(QStringLiteral("串口 COM%1：必须是 COM1..COM16")).arg(s.port + 1));
    if (!within(s.rate, 0, 2))
        return Status::failure(LocalizeUiText(QStringLiteral("波特率必须是 9600、19200 或 57600")));
    if (!within(s.scanMode, 0, 4) || !within(s.scanOutput, 0, 4))
        return Status::failure(LocalizeUiText(QStringLiteral("扫描方式和每区行数必须是 1、2、4、8 或 16")));
    if (!within(s.rowOrder, 0, 4))
        return Status::failure(LocalizeUiText(QStringLiteral("行顺序必须是 0..4")));
    if (!within(s.rowOffset, 0, 2))
        return Status::failure(LocalizeUiText(QStringLiteral("行偏移必须是 +1、-1 或 normal")));
    if (!within(s.reverse, 0, 1) || !within(s.fold, 0, 1))
        return Status::failure(LocalizeUiText(QStringLiteral("反向和折叠是 0 或 1")));
    return Status::success();
}

QStringList controllerItems() { return {QStringLiteral("KV1200-I"), QStringLiteral("KV1200-II"), QStringLiteral("KV1200-III")}; }
QStringList addressItems() { return numbered(QString(), 1, 64); }
QStringList portItems() { return numbered(QStringLiteral("COM"), 1, 16); }
QStringList rateItems() { return {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("57600")}; }
QStringList scanModeItems()
{
    return {QStringLiteral("静态扫描方式"), QStringLiteral("1/2扫描方式"), QStringLiteral("1/4扫描方式"),
            QStringLiteral("1/8扫描方式"), QStringLiteral("1/16扫描方式")};
}
QStringList scanOutputItems()
{
    return {QStringLiteral("每区1行"), QStringLiteral("每区2行"), QStringLiteral("每区4行"), QStringLiteral("每区8行"),
            QStringLiteral("每区16行")};
}
QStringList rowOrderItems()
{
    return {QStringLiteral("正常输出"), QStringLiteral("每8行反相"), QStringLiteral("每4行反相"), QStringLiteral("每2行反相"),
            QStringLiteral("全部反相")};
}
QStringList rowOffsetItems() { return {QStringLiteral("+1"), QStringLiteral("-1"), QStringLiteral("正常")}; }

// The cases follow the order of rateItems(); index 0 is served by the default.
int rateValue(int index)
{
    switch (index) {
    case 1: return 19200;
    case 2: return 57600;
    default: return 9600;
    }
}

QByteArray buildPacket(const OutdoorSettings& s)
{
    // The clamp keeps the shifts valid and B between 1 and 16, so the divisions below cannot hit
    // zero.
    const int B = 1 << std::clamp(s.scanMode, 0, 4);
    const int C = 1 << std::clamp(s.scanOutput, 0, 4);
    const int E = s.rowOrder;
    const int F = s.rowOffset;
    int A = 0;
    // Reversal takes precedence: the hidden boxes count only when it is off, and one or several of
    // them give the same 1.
    if (s.reverse)
        A = 0x80;
    else if (s.hidden2 || s.hidden4 || s.hidden8)
        A = 1;
    // Integer division, so R exceeds 1 only when C is at least twice B: C = 16 with B = 4 gives 4,
    // while C = 2 with B = 4 gives 1.
    const int R = C / B > 1 ? C / B : 1;

    // O depends on R, on whether E is 0 and, once A is set, on fold. With R = 4, E = 0, fold = 1
    // and reversal on, it goes from 1 to 5, and the high bit then makes it 0x85.
    int O = C / B > 1 ? (E == 0 ? 1 : 2) : 0;
    if (A != 0) {
        if (s.fold == 1)
            O = R == 1 ? 4 : (E == 0 ? 5 : 6);
        else
            O = R == 1 ? 0 : (E == 0 ? 7 : 8);
    }
    if (A & 0x80)
        O |= 0x80;

    // Bytes 26 to 33 are not written below and stay zero.
    QByteArray p(kPacketSize, '\0');
    p[0] = static_cast<char>(0x55);
    p[1] = static_cast<char>(0xAA);
    put16(p, 2, B);
    put16(p, 4, C);
    put16(p, 6, R);
    put16(p, 8, log2of(C));
    put16(p, 10, C - 1);
    put16(p, 12, log2of(B));
    put16(p, 14, B - 1);
    put16(p, 16, (16 / B) * 128);
    put16(p, 18, O);
    put16(p, 20, C * 16);
    put16(p, 22, A);
    put16(p, 24, 0xFF00 + F);
    // Sums the payload without the two leading marker bytes. The cast matters where char is
    // signed, since 0xFF would otherwise count as -1.
    int S = 0;
    for (int i = 2; i <= 25; ++i)
        S += static_cast<uint8_t>(p[i]);
    p[34] = static_cast<char>(S & 0xFF);
    // The high byte is taken after the low checksum byte has been added to the sum. The default
    // settings give S = 457 (0x1C9), so byte 34 is 0xC9; 457 + 201 = 658 (0x292), so byte 35 is 2,
    // not 1.
    p[35] = static_cast<char>(((S + (S & 0xFF)) >> 8) & 0xFF);
    p[36] = static_cast<char>(0x5F);
    p[37] = static_cast<char>(0xF5);
    return p;
}

QByteArray encodeSettings(const OutdoorSettings& s)
{
    ArchiveWriter w;
    // This order is the file format and must stay the same as in decodeSettings(). fold is not
    // stored, so a loaded file leaves it at 1.
    for (int v : {s.controller, s.address, s.port, s.rate, s.scanMode, s.scanOutput, s.rowOrder, s.rowOffset,
                  s.hidden2, s.hidden4, s.hidden8, s.reverse})
        w.writeI32(v);
    return w.data();
}

SettingsLoad decodeSettings(const QByteArray& bytes)
{
    SettingsLoad r;
    r.found = true;
    OutdoorSettings& s = r.settings;
    struct Field {
        int* value;
        int count; // list size (2 for the boxes)
    };
    const Field fields[] = {{&s.controller, 3}, {&s.address, 64}, {&s.port, 16}, {&s.rate, 3},
                            {&s.scanMode, 5}, {&s.scanOutput, 5}, {&s.rowOrder, 5}, {&s.rowOffset, 3},
                            {&s.hidden2, 2}, {&s.hidden4, 2}, {&s.hidden8, 2}, {&s.reverse, 2}};
    ArchiveReader in(bytes);
    QStringList bad;
    int index = 1;
    for (const Field& f : fields) {
        in.setContext(LocalizeUiText(QStringLiteral("第%1个值")).arg(index));
        const int32_t v = in.readI32();
        // A short file ends decoding here. Values already read are kept, the rest stay at their
        // defaults, and this message replaces any list of bad values.
        if (!in.ok()) {
            r.problem = LocalizeUiText(QStringLiteral("文件在 12 个值中的第 %1 个里结束")).arg(index);
            return r;
        }
        // A bad value does not stop the loop: an address of 64 is noted as value 2, address stays
        // 0, and the port is read next.
        if (v >= 0 && v < f.count)
            *f.value = v;
        else
            bad << QString::number(index);
        ++index;
    }
    if (!bad.isEmpty())
        r.problem = LocalizeUiText(QStringLiteral("超出范围的值（保持默认值）：%1")).arg(bad.join(QStringLiteral("、")));
    else if (!in.atEnd())
        r.problem = LocalizeUiText(QStringLiteral("十二个值后面还有 %1 字节")).arg(in.remaining());
    return r;
}

// A file that cannot be opened yields the defaults with found false and no problem text.
SettingsLoad loadSettings(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file is 48 bytes; anything much larger is not ours.
    return decodeSettings(f.read(4096));
}

Status saveSettings(const OutdoorSettings& s, const QString& path)
{
    return AtomicFile::write(path, encodeSettings(s));
}

QString settingsPath()
{
    // applicationDirPath() needs an application object; without one, the directory is taken from
    // the running executable's link in /proc.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QFileInfo dir(exeDir);
    if (dir.isDir() && dir.isWritable())
        return exeDir + QLatin1Char('/') + QLatin1String(kFileName);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    // GenericConfigLocation carries no application name, so the subdirectory is added by hand and
    // created before its path is returned.
    base += QStringLiteral("/glintboard");
    QDir().mkpath(base);
    return base + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace glint::outdoor
