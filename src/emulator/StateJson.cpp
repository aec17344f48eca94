/*
 * Turns a snapshot of one card into a JSON tree. cardStateToJson copies the scalar fields across,
 * then adds nested objects for the parameter blocks, fonts, decoded pages and link counters. The
 * file-local helpers go back to raw received bytes where a decoded page does not hold the answer,
 * checking the length before they read. Some blocks the card has not received are left out and
 * others come out empty, so a reader has to test for a key before using it.
 */
#include "emulator/StateJson.h"

#include "core/TextCodec.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace glint::emu {

namespace {

// Lower-case pairs with a space between them: bytes 55 and AA become "55 aa", and an empty array
// gives an empty string.
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

// The text a font-library page holds, without colour codes.
QString pageText(const DecodedPage& p, int model)
{
    // Model 3 content is a run of text bytes with colour codes mixed in, while the other models
    // use two bytes per text byte, so each layout needs its own loop before the shared GBK
    // conversion.
    QByteArray bytes;
    if (model == 3) {
        const QByteArray& s = p.content;
        for (qsizetype i = 0; i < s.size(); ++i) {
            // A colour code is a tilde and a byte from F0 to F2: 41 7E F1 42 yields 41 42. A tilde
            // before another byte, or at the very end, stays as text. The cast matters because
            // char may be signed, and F1 would then compare as negative.
            if (s[i] == '~' && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) >= 0xF0 && static_cast<uint8_t>(s[i + 1]) <= 0xF2) {
                ++i;
                continue;
            }
            bytes.append(s[i]);
        }
        // The seven leading bytes are cut after the colour codes are gone, so the count is of
        // stripped bytes; shorter content is left whole.
        if (p.kind == PageKind::Countdown && bytes.size() >= 7)
            bytes = bytes.mid(7);
    } else {
        // The second byte of a pair is skipped. Five bytes give those at 0 and 2; an unpaired last
        // byte is dropped.
        for (qsizetype i = 0; i + 1 < p.content.size(); i += 2)
            bytes.append(p.content[i]);
    }
    // Converted in one go, since a GBK character may span two of the collected bytes.
    return fromGbk(bytes);
}

// (letter, x) of each field dot of a time-temperature line.
QJsonArray timeTempFields(const DecodedPage& p)
{
    QJsonArray fields;
    for (int i = 0; i < p.count; ++i) {
        // Seven leading bytes are followed by four per field, so field 2 starts at 15 and needs 19
        // bytes of content. A count beyond what the content holds ends the list early instead of
        // reading past it.
        const qsizetype e = 7 + 4LL * i;
        if (e + 4 > p.content.size())
            break;
        const auto u = [&](qsizetype k) { return static_cast<uint8_t>(p.content[k]); };
        // Both values are little-endian words: 2C 01 is x = 300.
        fields.append(QJsonObject{{QStringLiteral("letter"), QString(QChar(u(e) | u(e + 1) << 8))},
                                  {QStringLiteral("x"), u(e + 2) | u(e + 3) << 8}});
    }
    return fields;
}

// The parts of a graphic-text card as it received them.
QJsonObject graphicTextJson(const CardState& s)
{
    QJsonObject g;
    // A negative mask has its high bits set, so without the sign test -1 would report each part as
    // present. Mask 5 means the time line and the line text, without the area.
    const int mask = s.partMask;
    g[QStringLiteral("presence")] = mask;
    g[QStringLiteral("parts")] = QJsonObject{{QStringLiteral("timeTemp"), mask >= 0 && (mask & 4)},
                                             {QStringLiteral("area"), mask >= 0 && (mask & 2)},
                                             {QStringLiteral("lineText"), mask >= 0 && (mask & 1)}};
    int area = 0, segments = 0;
    for (const DecodedPage& p : s.pages) {
        area += p.kind == PageKind::AreaPage;
        segments += p.kind == PageKind::LineText;
    }
    g[QStringLiteral("area")] = QJsonObject{{QStringLiteral("pages"), area},
                                            {QStringLiteral("bytes"), static_cast<int>(s.programData.size())}};
    const QByteArray& l = s.lineTextData;
    // The header read here ends at index 6; a block under eight bytes gets no lineText entry.
    if (l.size() >= 8) {
        const auto u = [&](qsizetype k) { return static_cast<uint8_t>(l[k]); };
        g[QStringLiteral("lineText")] = QJsonObject{
            {QStringLiteral("columns"), u(1) | u(2) << 8}, {QStringLiteral("segments"), segments},
            {QStringLiteral("effect"), u(3)}, {QStringLiteral("speed"), u(4)},
            {QStringLiteral("dwell"), u(5) | u(6) << 8}, {QStringLiteral("bytes"), static_cast<int>(l.size())}};
    }
    const QByteArray& t = s.timeTempData;
    if (t.size() >= 7) {
        const auto u = [&](qsizetype k) { return static_cast<uint8_t>(t[k]); };
        QJsonObject tt{{QStringLiteral("fieldDots"), u(1)}, {QStringLiteral("colourCode"), u(3)},
                       {QStringLiteral("width"), u(4) | u(5) << 8}, {QStringLiteral("bytes"), static_cast<int>(t.size())}};
        // The fields come from the decoded page: without one the key is missing, and with several
        // the last one wins.
        for (const DecodedPage& p : s.pages)
            if (p.kind == PageKind::TimeTemp)
                tt[QStringLiteral("fields")] = timeTempFields(p);
        g[QStringLiteral("timeTemp")] = tt;
    }
    return g;
}

} // namespace

QJsonObject cardStateToJson(const CardState& s)
{
    QJsonObject o;
    // The number the card was created with, counted from 1. It stays put when a configuration
    // command changes address.
    o[QStringLiteral("screen")] = s.initialAddress + 1;
    o[QStringLiteral("address")] = s.address;
    o[QStringLiteral("model")] = s.model;
    o[QStringLiteral("modelName")] = QString::fromLatin1(cardModelName(s.model));
    o[QStringLiteral("outdoor")] = s.outdoor;
    o[QStringLiteral("selected")] = s.selected;
    o[QStringLiteral("width")] = s.width;
    o[QStringLiteral("height")] = s.height;
    o[QStringLiteral("colorMode")] = s.colorMode;
    o[QStringLiteral("power")] = s.powerOn ? QStringLiteral("on") : QStringLiteral("off");
    o[QStringLiteral("brightness")] = s.brightness;
    o[QStringLiteral("clockSet")] = s.clockSet;
    // The stored starting time, not advanced to the present.
    o[QStringLiteral("clock")] = s.clock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    o[QStringLiteral("clockWeekday")] = s.clockWeekday;
    o[QStringLiteral("temperature")] = s.temperature;

    // Holds one block at most, KV1200 before KV1300, and stays an empty object when neither is
    // valid.
    QJsonObject params;
    if (s.kv1200Params.valid) {
        const auto& k = s.kv1200Params;
        params = QJsonObject{{QStringLiteral("address"), k.address}, {QStringLiteral("mono"), k.mono},
                             {QStringLiteral("width"), k.width}, {QStringLiteral("height"), k.height},
                             {QStringLiteral("rowOrder"), k.rowOrder}, {QStringLiteral("raw"), hex(k.raw)}};
    } else if (s.kv1300Params.valid) {
        const auto& k = s.kv1300Params;
        params = QJsonObject{{QStringLiteral("address"), k.address}, {QStringLiteral("rateCode"), k.rateCode},
                             {QStringLiteral("colorMode"), k.colorMode}, {QStringLiteral("width"), k.width},
                             {QStringLiteral("height"), k.height}, {QStringLiteral("startMode"), k.startMode},
                             {QStringLiteral("oeLevel"), k.oeLevel}, {QStringLiteral("programMode"), k.programMode},
                             {QStringLiteral("raw"), hex(k.raw)}};
    }
    o[QStringLiteral("parameters")] = params;
    o[QStringLiteral("hardwareBlock")] = hex(s.hardwareBlock);
    if (s.outdoorConfig.valid) {
        const auto& c = s.outdoorConfig;
        o[QStringLiteral("outdoorConfig")] = QJsonObject{
            {QStringLiteral("scanRatio"), c.scanRatio}, {QStringLiteral("rowsPerZone"), c.rowsPerZone},
            {QStringLiteral("ratio"), c.ratio}, {QStringLiteral("outputMode"), c.outputMode},
            {QStringLiteral("reverse"), c.reverse}, {QStringLiteral("rowOffset"), c.rowOffset},
            {QStringLiteral("raw"), hex(c.raw)}};
    }
    if (s.addressConfig.valid) {
        const auto& a = s.addressConfig;
        o[QStringLiteral("addressConfig")] = QJsonObject{{QStringLiteral("newAddress"), a.newAddress},
                                                         {QStringLiteral("width"), a.width},
                                                         {QStringLiteral("height"), a.height},
                                                         {QStringLiteral("raw"), hex(a.raw)}};
    }
    o[QStringLiteral("fonts")] = QJsonObject{{QStringLiteral("asc16"), static_cast<int>(s.asc16.size())},
                                             {QStringLiteral("hzk16"), static_cast<int>(s.hzk16.size())},
                                             {QStringLiteral("en"), static_cast<int>(s.en.size())},
                                             {QStringLiteral("complete"), s.fontComplete},
                                             {QStringLiteral("downloads"), s.fontDownloads}};

    QJsonArray pages;
    for (const DecodedPage& p : s.pages) {
        QJsonObject j;
        j[QStringLiteral("kind")] = QString::fromLatin1(pageKindName(p.kind));
        j[QStringLiteral("list")] = p.list;
        if (p.marker)
            j[QStringLiteral("marker")] = p.marker;
        if (p.type >= 0)
            j[QStringLiteral("type")] = p.type;
        j[QStringLiteral("count")] = p.count;
        j[QStringLiteral("effect")] = p.effect;
        j[QStringLiteral("speed")] = p.speed;
        j[QStringLiteral("dwell")] = p.dwell;
        // The speed byte of an area page is split: 0x23 gives speedIndex 3 with clearFirst true.
        if (p.kind == PageKind::AreaPage) {
            j[QStringLiteral("speedIndex")] = p.speed & 0x1F;
            j[QStringLiteral("clearFirst")] = (p.speed & 0x20) != 0;
        }
        if (p.kind == PageKind::TimeTemp)
            j[QStringLiteral("fields")] = timeTempFields(p);
        j[QStringLiteral("hasImage")] = p.hasImage;
        // A hash stands in for the bitmap, so two states can be compared without carrying the
        // dots. Text is written just for pages with no image.
        if (p.hasImage) {
            j[QStringLiteral("imageSize")] = p.imageSize;
            j[QStringLiteral("imageWidth")] = p.imageWidth;
            j[QStringLiteral("imageHeight")] = p.imageHeight;
            j[QStringLiteral("bitmapSha1")] = QString::fromLatin1(QCryptographicHash::hash(p.bitmap, QCryptographicHash::Sha1).toHex());
        } else {
            j[QStringLiteral("text")] = pageText(p, s.model);
        }
        pages.append(j);
    }
    o[QStringLiteral("pages")] = pages;
    o[QStringLiteral("programs")] = s.programs;
    o[QStringLiteral("programBytes")] = static_cast<int>(s.programData.size());
    o[QStringLiteral("programError")] = s.programError;
    o[QStringLiteral("partMask")] = s.partMask;
    if (s.model == Kv1200_3)
        o[QStringLiteral("graphicText")] = graphicTextJson(s);

    o[QStringLiteral("link")] = QJsonObject{
        {QStringLiteral("selections"), s.selections}, {QStringLiteral("framesAcked"), s.framesAcked},
        {QStringLiteral("badFrames"), s.badFrames}, {QStringLiteral("acksDropped"), s.acksDropped},
        {QStringLiteral("acksCorrupted"), s.acksCorrupted}, {QStringLiteral("trailers"), s.trailers},
        {QStringLiteral("resets"), s.resets}, {QStringLiteral("versionQueries"), s.versionQueries},
        {QStringLiteral("cableTests"), s.cableTests}, {QStringLiteral("lastCounter"), s.lastCounter},
        {QStringLiteral("counterJumps"), s.counterJumps}};
    // QJsonValue has no unsigned 64-bit form, hence the cast.
    o[QStringLiteral("revision")] = static_cast<qint64>(s.revision);
    return o;
}

} // namespace glint::emu
