/*
 * Serialises strip pages into little-endian program images, either as plain records in a row or as
 * a KV13 header followed by chains of linked records. Both builders check sizes before appending,
 * and a refusal returns empty bytes with a reason that refusalText words for the user. The KV13
 * builder assembles the record area first, because the header needs the total size and, in mode 1,
 * the offset of each set.
 */
#include "transmit/ProgramImage.h"

#include "core/Localize.h"

#include <QtEndian>

namespace glint {
namespace {

// Overwrites bytes in place and does not grow the array, which must already reach past at;
// appendU16 is the one that extends it.
void putU16(QByteArray& b, int at, uint16_t v) { qToLittleEndian<uint16_t>(v, b.data() + at); }
void putU32(QByteArray& b, int at, uint32_t v) { qToLittleEndian<uint32_t>(v, b.data() + at); }
void appendU16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// The card has no picture marker of its own: pictures travel as graphic pages.
uint16_t wireMarker(uint16_t kind)
{
    return kind == uint16_t(StripPageKind::PicturePage) ? uint16_t(StripPageKind::GraphicTextPage) : kind;
}

// An image decides the type before the page kind is looked at; without one, kinds not listed count
// as type 0.
int kv13RecordType(const StripPage& p)
{
    if (p.hasImage)
        return 1;
    switch (p.pageKind()) {
    case StripPageKind::FontTextPage: return 0;
    case StripPageKind::TimePage: return p.word(0) == 0x2525 ? 2 : 4;
    case StripPageKind::TemperaturePage: return 3;
    default: return 0;
    }
}

QByteArray kv13RecordData(const StripPage& p)
{
    if (p.hasImage)
        return p.imageData;
    // The clamp turns a negative count into an empty record and caps a large one at the content
    // size.
    const int n = std::clamp<int>(p.count, 0, kStripContentBytes);
    return QByteArray(reinterpret_cast<const char*>(p.content.data()), n);
}

} // namespace

QString refusalText(ImageRefusal r)
{
    switch (r) {
    case ImageRefusal::None: return {};
    case ImageRefusal::NoContent: return QStringLiteral("状态：当前显示屏没有节目内容！");
    case ImageRefusal::TooManyPageSets: return QStringLiteral("页面数超过最大值，170个页面！");
    case ImageRefusal::TooLarge: return QStringLiteral("发送内容过大！");
    }
    return {};
}

// NoContent answers false: its text opens with the status prefix and belongs on the status line.
bool refusalIsMessageBox(ImageRefusal r) { return r == ImageRefusal::TooManyPageSets || r == ImageRefusal::TooLarge; }

// Twelve bytes surround the content: marker, size, effect, speed, dwell and tag.
// buildStripProgramImage relies on that sum. An imageSize outside 0 to 0xFFFF must be refused
// before the call.
QByteArray stripRecordBytes(int model, const StripPage& page)
{
    QByteArray out;
    appendU16(out, wireMarker(page.kind));
    if (page.hasImage) {
        appendU16(out, uint16_t(page.imageSize));
        // The packed image holds 2 × imageSize bytes; a short one is padded dark so the
        // record keeps the length its header announces.
        QByteArray bits = page.imageData.left(2 * page.imageSize);
        bits.append(QByteArray(2 * page.imageSize - bits.size(), '\0'));
        out.append(bits);
    } else {
        appendU16(out, uint16_t(page.count));
        // The block has a fixed length whatever count says: 512 bytes for model 1, else 128.
        const int words = model == 1 ? 256 : 64;
        out.append(reinterpret_cast<const char*>(page.content.data()), 2 * words);
    }
    appendU16(out, page.effect);
    appendU16(out, page.speed);
    appendU16(out, page.dwell);
    appendU16(out, page.tag);
    return out;
}

ProgramImage buildStripProgramImage(int model, const std::vector<const StripPageSet*>& sets)
{
    ProgramImage img;
    for (const StripPageSet* set : sets) {
        for (const StripPage& p : set->pages()) {
            // The record announces its image in a 16-bit word count.
            if (p.hasImage && (p.imageSize < 0 || p.imageSize > 0xFFFF))
                return {QByteArray(), ImageRefusal::TooLarge};
            // Must match the length stripRecordBytes produces: an image of 1000 words takes 2012
            // bytes. The 64-bit factor keeps the doubling from overflowing.
            const qsizetype recordSize = p.hasImage ? 2LL * p.imageSize + 12 : (model == 1 ? 524 : 140);
            if (img.bytes.size() + recordSize > kStripImageCapacity) {
                return {QByteArray(), ImageRefusal::TooLarge};
            }
            img.bytes.append(stripRecordBytes(model, p));
        }
    }
    return img;
}

// Stored effects 10 and 14 both become 2, and anything outside 0 to 14 becomes 0.
int kv13Effect(int storedEffect)
{
    static const int map[15] = {0, 1, 5, 6, 7, 8, 10, 12, 11, 13, 2, 9, 3, 4, 2};
    return storedEffect >= 0 && storedEffect < 15 ? map[storedEffect] : 0;
}

// Both bytes hold the same count, and an exact multiple moves up as well: 4095 gives 1, 4096 gives
// 2.
QByteArray kv13SizePayload(int imageSize)
{
    const char b = char(imageSize / 4096 + 1);
    return QByteArray(2, b);
}

ProgramImage buildKv13ProgramImage(int programMode, const std::vector<const StripPageSet*>& sets)
{
    if (sets.empty())
        return {QByteArray(), ImageRefusal::NoContent};
    // Only mode 1 needs a table entry for each set; other modes join the sets into one chain, so
    // their number does not matter.
    if (programMode == 1 && sets.size() > size_t(kKv13MaxButtonPageSets))
        return {QByteArray(), ImageRefusal::TooManyPageSets};

    // The record area is assembled first; its size decides S.
    QByteArray area;
    std::vector<uint32_t> blockOffsets;

    // Appends one chain (records of the given sets) to area; returns false when too large.
    auto appendChain = [&](const std::vector<const StripPage*>& records) {
        // Links count from the chain's first entry, leaving out the page count before it. Records
        // with 100 and 50 data bytes put the second at 116 and the third at 182.
        const qsizetype chainStart = area.size();
        for (size_t i = 0; i < records.size(); ++i) {
            const StripPage& p = *records[i];
            const QByteArray data = kv13RecordData(p);
            const qsizetype recordStart = area.size();
            // The entry holds the data byte count in 16 bits.
            if (data.size() > 0xFFFF)
                return false;
            // An early stop while the area grows; the header and the padding are counted only in
            // the later check on s.
            if (recordStart - chainStart + 16 + data.size() + (programMode == 1 ? chainStart : 0) > kKv13ImageCapacity)
                return false;
            QByteArray entry(16, '\0');
            putU16(entry, 0, uint16_t(kv13RecordType(p)));
            putU16(entry, 2, uint16_t(kv13Effect(p.effect)));
            // Dwell 0 is what tells stored effect 14 from 10 once both have been mapped to 2.
            putU16(entry, 4, p.effect == 14 ? 0 : p.dwell);
            putU16(entry, 6, p.speed);
            putU16(entry, 8, uint16_t(data.size()));
            const bool last = i + 1 == records.size();
            const qsizetype next = recordStart - chainStart + 16 + data.size();
            // 0 ends the chain and cannot be mistaken for a link, as a real one is at least 16.
            putU32(entry, 12, last ? 0 : uint32_t(next));
            area.append(entry);
            area.append(data);
        }
        return true;
    };

    if (programMode == 1) {
        for (const StripPageSet* set : sets) {
            // Taken before the count is appended, so the offset points at the count and is
            // relative to the record area, not to the image.
            blockOffsets.push_back(uint32_t(area.size()));
            area.append(QByteArray(2, '\0'));
            putU16(area, int(area.size() - 2), uint16_t(set->pages().size()));
            std::vector<const StripPage*> records;
            for (const StripPage& p : set->pages())
                records.push_back(&p);
            if (!appendChain(records))
                return {QByteArray(), ImageRefusal::TooLarge};
        }
    } else {
        std::vector<const StripPage*> records;
        for (const StripPageSet* set : sets)
            for (const StripPage& p : set->pages())
                records.push_back(&p);
        // Sets may be present and still hold no pages, which the check at the top does not catch.
        if (records.empty())
            return {QByteArray(), ImageRefusal::NoContent};
        area.append(QByteArray(2, '\0'));
        putU16(area, 0, uint16_t(records.size()));
        if (!appendChain(records))
            return {QByteArray(), ImageRefusal::TooLarge};
    }

    qint64 s = kKv13HeaderSize + area.size();
    if (s % 4)
        s += 4 - s % 4;
    if (s > kKv13ImageCapacity)
        return {QByteArray(), ImageRefusal::TooLarge};

    QByteArray image(int(s), '\0');
    if (programMode == 1) {
        putU16(image, 0, uint16_t(sets.size()));
        for (size_t g = 0; g < blockOffsets.size(); ++g) {
            // Entry 169 starts at 1016 and its offset fills 1018 to 1021, so the size at 1020 has
            // to be written after the table.
            const int at = 2 + int(g) * 6;
            putU16(image, at, uint16_t(g));
            putU32(image, at + 2, blockOffsets[g]);
        }
    } else {
        // Byte 1 stays 0, so the first word reads as 1 and no table follows.
        image[0] = 1;
    }
    // With 170 button page sets the last table entry reaches into S; the size wins, since
    // the card cannot take the transfer without it.
    putU32(image, 1020, uint32_t(s));
    std::copy(area.begin(), area.end(), image.begin() + kKv13HeaderSize);
    return {image, ImageRefusal::None};
}

} // namespace glint
