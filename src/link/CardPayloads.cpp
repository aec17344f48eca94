/*
 * Turns times and card records into the byte blocks a card receives, and turns its version reply
 * into display text or a card kind. The functions keep no state and send nothing themselves, so
 * sending a block and fetching a reply stay with the caller. Small helpers fix the number
 * encodings, and the replies are handled as GBK bytes that may end early at a NUL.
 */
#include "link/CardPayloads.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "link/WireFormats.h"

namespace glint {

namespace {

void putU16(QByteArray& out, int v) { appendU16(out, static_cast<uint16_t>(v & 0xFFFF)); }

uint8_t bcd(int v)
{
    // Any int folds into 0 to 99 first, so both digits fit their nibbles: 55 gives 0x55, 105 gives
    // 0x05 and -3 gives 0x97.
    v = ((v % 100) + 100) % 100;
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

QByteArray raw(std::initializer_list<uint8_t> list) { return byteString(list); }

// Sunday = 0 … Saturday = 6.
int weekdayFromSunday(const QDateTime& t) { return t.date().dayOfWeek() % 7; }

QByteArray cString(const QByteArray& b)
{
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

} // namespace

QByteArray kv1200ClockPayload(const QDateTime& t, int linkMode)
{
    QByteArray p;
    const QTime tm = t.time();
    const QDate d = t.date();
    putU16(p, tm.second());
    putU16(p, tm.minute());
    putU16(p, tm.hour());
    putU16(p, d.day());
    putU16(p, d.month());
    putU16(p, weekdayFromSunday(t) + (linkMode == 2 ? 0 : 1));
    putU16(p, d.year());
    return p;
}

QByteArray kv1300ClockPayload(const QDateTime& t)
{
    const QTime tm = t.time();
    const QDate d = t.date();
    return raw({bcd(d.year() - 1970), bcd(weekdayFromSunday(t) + 1), bcd(d.month()), bcd(d.day()), bcd(tm.hour()),
                bcd(tm.minute()), bcd(tm.second()), 0});
}

QByteArray kv1200ParameterBlock(const CardParameters& s)
{
    const int height = s.model == 1 && s.height == 24 ? 32 : s.height;
    // Width travels in units of 16 pixels, so 128 becomes 8 and a remainder is dropped.
    return raw({0x55, static_cast<uint8_t>(s.address), static_cast<uint8_t>(s.colorMode == 0 ? 1 : 0),
                static_cast<uint8_t>(s.width / 16), static_cast<uint8_t>(height), static_cast<uint8_t>(s.rowOrder), 0xAA});
}

QByteArray kv1300ParameterBlock(const CardParameters& s)
{
    // Any rate other than the three tested here gets code 3.
    const int rateCode = s.rate == 9600 ? 0 : s.rate == 19200 ? 1 : s.rate == 57600 ? 2 : 3;
    QByteArray p = raw({static_cast<uint8_t>(s.address), 3, static_cast<uint8_t>(rateCode), static_cast<uint8_t>(s.colorMode)});
    putU16(p, s.width);
    putU16(p, s.height);
    putU16(p, s.startMode);
    putU16(p, s.oeLevel);
    putU16(p, s.programMode);
    // The sum covers the seven low-byte-first words written so far: four single bytes plus five
    // 16-bit fields make 14 bytes. A new field before it must raise the loop bound too. Address 1
    // makes the first word 0x0301.
    uint32_t sum = 0;
    for (int i = 0; i < 14; i += 2)
        sum += static_cast<uint8_t>(p[i]) | (static_cast<uint8_t>(p[i + 1]) << 8);
    putU16(p, static_cast<int>(sum & 0xFFFF));
    p.append(QByteArray(4, '\0'));
    return p;
}

QString kv1200VersionText(const QByteArray& reply)
{
    // Indexes 0 to 11 are read below. A reply starting "KV1216" shows as KV1200-2 with scan 1/16,
    // and the next six characters fill year, month and day.
    if (reply.size() < 12)
        return {};
    auto c = [&](int i) { return QString(QChar::fromLatin1(reply[i])); };
    const QString out = QStringLiteral("控制卡型号:") + c(0) + c(1) + c(2) + QStringLiteral("200-") + c(3)
        + QStringLiteral("\n扫描方式:1/") + c(4) + c(5) + QStringLiteral("\n更新日期:20") + c(6) + c(7)
        + QStringLiteral("年") + c(8) + c(9) + QStringLiteral("月") + c(10) + c(11) + QStringLiteral("日");
    return LocalizeUiText(out);
}

QString kv1300VersionText(const QByteArray& reply)
{
    return QStringLiteral("KV1300版本号:") + fromGbk(cString(reply.left(18)));
}

CardKind cardKindFromVersion(const QByteArray& reply)
{
    const QByteArray text = cString(reply.left(18));
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.indexOf(')');
    // A missing ")" gives -1, which is below any valid open, so this one test also covers that
    // case.
    if (open < 0 || close < open)
        return CardKind::Neither;
    const QByteArray part = text.mid(open, close - open + 1);
    if (part == toGbk(QStringLiteral("(室内)")))
        return CardKind::Indoor;
    if (part == toGbk(QStringLiteral("(室外)")))
        return CardKind::Outdoor;
    return CardKind::Neither;
}

} // namespace glint
