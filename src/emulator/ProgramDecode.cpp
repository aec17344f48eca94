/*
 * Turns the program images a card received into DecodedPage records. Each decoder wraps its input
 * in Bytes, asks has before it reads a stretch, and finds the next page from the lengths or
 * offsets stored in the data. On damage it stops, sets error and returns the pages it already has,
 * so a result can carry both. Effect, speed and dwell stay the raw stored numbers. imageSize
 * counts 16-bit words in the strip and area decoders, but bytes in the others.
 */
#include "emulator/ProgramDecode.h"
#include "core/Localize.h"

#include <array>

namespace glint::emu {

namespace {

// Bounds-checked little-endian reads over a received image.
class Bytes {
public:
    explicit Bytes(const QByteArray& d) : d_(d) {}
    qsizetype size() const { return d_.size(); }
    // Comparing n with the bytes left, instead of adding at + n, keeps a huge offset from
    // overflowing the test. Zero bytes at the very end count as present.
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= d_.size() && n <= d_.size() - at; }
    // The reads from here on check nothing themselves, so has must have covered their bytes first.
    // Low byte first: 34 12 reads as 0x1234.
    uint8_t u8(qsizetype at) const { return static_cast<uint8_t>(d_[at]); }
    uint16_t u16(qsizetype at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    uint32_t u32(qsizetype at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
    QByteArray mid(qsizetype at, qsizetype n) const { return d_.mid(at, n); }

private:
    // A reference, not a copy: the byte array must outlive this reader.
    const QByteArray& d_;
};

PageKind kindOfMarker(uint16_t marker)
{
    switch (marker) {
    case 0x5C5C: return PageKind::FontText;
    case 0x5D5D: return PageKind::Time;
    case 0x5E5E: return PageKind::Temperature;
    case 0x4C4C: return PageKind::Bitmap;
    default: return PageKind::Unknown;
    }
}

PageKind kindOfKv1300Type(int type)
{
    switch (type) {
    case 0: return PageKind::FontText;
    case 1: return PageKind::Bitmap;
    case 2: return PageKind::Time;
    case 3: return PageKind::Temperature;
    case 4: return PageKind::Countdown;
    default: return PageKind::Unknown;
    }
}

QString hex4(uint32_t v) { return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")); }

} // namespace

const char* pageKindName(PageKind kind)
{
    switch (kind) {
    case PageKind::FontText: return "text";
    case PageKind::Bitmap: return "bitmap";
    case PageKind::Time: return "time";
    case PageKind::Countdown: return "countdown";
    case PageKind::Temperature: return "temperature";
    case PageKind::AreaPage: return "area";
    case PageKind::LineText: return "line-text";
    case PageKind::TimeTemp: return "time-temperature";
    default: return "unknown";
    }
}

// Entries 0 to 13 hold each of 0..13 once, so they can be reversed; stored 6 becomes 10, for
// example. Numbers outside the table pass through.
int kv1300EffectFromStored(int stored)
{
    static constexpr std::array<int, 15> map{0, 1, 5, 6, 7, 8, 10, 12, 11, 13, 2, 9, 3, 4, 2};
    return stored >= 0 && stored < 15 ? map[stored] : stored;
}

// Searches the same table, so both directions stay in step when it changes. An effect that is not
// found, such as 14, is returned as it is.
int storedEffectFromKv1300(int effect)
{
    for (int s = 0; s < 14; ++s)
        if (kv1300EffectFromStored(s) == effect)
            return s;
    return effect;
}

// Character records have fixed room, so they take 4 + 2 × 64 + 8 = 140 bytes, or 524 on model 1;
// bitmap records are as long as their word count says. Each page moves pos on by at least 12
// bytes, so the loop ends. An empty image gives no pages and no error.
DecodeResult decodeStripProgram(const QByteArray& image, int model, int screenWidth, int screenHeight)
{
    DecodeResult r;
    const Bytes b(image);
    const int words = model == 1 ? 256 : 64;
    qsizetype pos = 0;
    int index = 0;
    while (pos < b.size()) {
        ++index;
        if (!b.has(pos, 4)) {
            r.error = LocalizeUiText(QStringLiteral("节目在第 %1 页的头部中结束（%3 字节中的第 %2 字节）")).arg(index).arg(pos).arg(b.size());
            break;
        }
        DecodedPage p;
        p.marker = b.u16(pos);
        p.kind = kindOfMarker(p.marker);
        // Without a known marker the record's length is unknown too, so nothing behind it can be
        // found.
        if (p.kind == PageKind::Unknown) {
            r.error = LocalizeUiText(QStringLiteral("第 %1 页（第 %2 字节）有未知的标记 %3")).arg(index).arg(pos).arg(hex4(p.marker));
            break;
        }
        const int field = b.u16(pos + 2);
        qsizetype tail;
        if (p.kind == PageKind::Bitmap) {
            p.hasImage = true;
            p.imageSize = field;
            if (!b.has(pos + 4, 2LL * field + 8)) {
                r.error = LocalizeUiText(QStringLiteral("节目在第 %1 页的图像中结束（第 %3 字节处说有 %2 字节）")).arg(index).arg(2 * field).arg(pos);
                break;
            }
            p.bitmap = b.mid(pos + 4, 2LL * field);
            // width/8 groups × rows × 2 bytes = 2n: rows follow from the screen width when
            // that fits, else from the screen height.
            int rows = screenHeight == 16 ? 16 : 32;
            // 256 words at width 128 give 8 × 256 / 128 = 16 rows. At width 192, 2048 does not
            // divide evenly, so the screen height decides; with 16 rows the picture is then 128
            // wide.
            if (screenWidth > 0 && (8 * field) % screenWidth == 0) {
                const int fromWidth = 8 * field / screenWidth;
                if (fromWidth == 16 || fromWidth == 32)
                    rows = fromWidth;
            }
            p.imageHeight = rows;
            p.imageWidth = 8 * field / rows;
            tail = pos + 4 + 2LL * field;
        } else {
            p.count = field;
            if (!b.has(pos + 4, 2LL * words + 8)) {
                r.error = LocalizeUiText(QStringLiteral("节目在第 %1 页的文字中结束（第 %2 字节）")).arg(index).arg(pos);
                break;
            }
            // count keeps the number the record claims, while content stops at the room the record
            // has, so count can be larger than the words in content.
            const int used = std::min(field, words);
            p.content = b.mid(pos + 4, 2LL * used);
            tail = pos + 4 + 2LL * words;
        }
        p.effect = b.u16(tail);
        p.speed = b.u16(tail + 2);
        p.dwell = b.u16(tail + 4);
        p.tag = b.u16(tail + 6);
        r.pages.push_back(p);
        pos = tail + 8;
        // The page is already stored here, so one with a wrong end mark is still returned; only
        // the reading on stops.
        if (p.tag != 0xC5C5) {
            r.error = LocalizeUiText(QStringLiteral("第 %1 页不是以 C5 C5 结尾（第 %3 字节处是 %2）")).arg(index).arg(hex4(p.tag)).arg(tail + 6);
            break;
        }
    }
    return r;
}

DecodeResult decodeKv1300Program(const QByteArray& image, int screenWidth, int screenHeight, int colorMode)
{
    DecodeResult r;
    const Bytes b(image);
    constexpr qsizetype kHeader = 1024;
    if (!b.has(0, kHeader)) {
        r.error = LocalizeUiText(QStringLiteral("图像只有 %1 字节，不够 1024 字节的头部")).arg(b.size());
        return r;
    }
    const uint32_t announced = b.u32(1020);
    // A wrong length is reported but decoding goes on, so a result can have this error and all its
    // pages. A later error replaces the text.
    if (announced != static_cast<uint32_t>(b.size()))
        r.error = LocalizeUiText(QStringLiteral("头部说有 %1 字节，收到的是 %2 字节")).arg(announced).arg(b.size());

    struct Block {
        int list;
        qsizetype start;
    };
    std::vector<Block> blocks;
    // A normal program starts with 01 and seven zero bytes. Read as a table, that would be one
    // list, number 0 at offset 0, which is the same single block.
    bool normal = b.u8(0) == 1;
    for (int i = 1; i < 8 && normal; ++i)
        normal = b.u8(i) == 0;
    if (normal) {
        blocks.push_back({0, kHeader});
    } else {
        const int lists = b.u16(0);
        // The limit keeps the 6-byte table entries inside the header checked above: 2 + 170 × 6 =
        // 1022 of 1024 bytes.
        if (lists == 0 || lists > 170) {
            r.error = LocalizeUiText(QStringLiteral("头部说有 %1 个页表（允许 1 到 170 个）")).arg(lists);
            return r;
        }
        for (int i = 0; i < lists; ++i) {
            const qsizetype e = 2 + 6LL * i;
            // Table offsets count from the end of the header, not from the start of the image.
            blocks.push_back({b.u16(e), kHeader + static_cast<qsizetype>(b.u32(e + 2))});
        }
    }

    const int groupBytes = colorMode ? 2 : 1;
    for (const Block& block : blocks) {
        if (!b.has(block.start, 2)) {
            r.error = LocalizeUiText(QStringLiteral("第 %1 个页表从第 %2 字节开始，超出了图像")).arg(block.list).arg(block.start);
            return r;
        }
        const int count = b.u16(block.start);
        // The next offsets count from here, just behind the record count, not from the record that
        // holds them.
        const qsizetype chain = block.start + 2;
        qsizetype at = 0;
        for (int k = 0; k < count; ++k) {
            const qsizetype e = chain + at;
            if (!b.has(e, 16)) {
                r.error = LocalizeUiText(QStringLiteral("图像在第 %2 个页表的第 %1 条记录中结束（第 %3 字节）")).arg(k + 1).arg(block.list).arg(e);
                return r;
            }
            DecodedPage p;
            p.list = block.list;
            p.type = b.u16(e);
            // An unknown type does not stop the reading, as the record still gives its data length
            // and the next offset.
            p.kind = kindOfKv1300Type(p.type);
            p.effect = b.u16(e + 2);
            p.dwell = b.u16(e + 4);
            p.speed = b.u16(e + 6);
            const int n = b.u16(e + 8);
            const uint32_t next = b.u32(e + 12);
            if (!b.has(e + 16, n)) {
                r.error = LocalizeUiText(QStringLiteral("图像在第 %2 个页表第 %1 条记录的数据中结束（第 %4 字节处的 %3 字节）")).arg(k + 1).arg(block.list).arg(n).arg(e + 16);
                return r;
            }
            if (p.kind == PageKind::Bitmap) {
                p.hasImage = true;
                p.imageSize = n;
                p.bitmap = b.mid(e + 16, n);
                const int rowBytes = screenWidth / 8 * groupBytes;
                p.imageWidth = screenWidth;
                // 128 columns in colour take 128 / 8 × 2 = 32 bytes a row, so 512 bytes give 16
                // rows. Data beyond the screen height adds no rows, and a width below 8 gives 0.
                p.imageHeight = rowBytes > 0 ? std::min(n / rowBytes, std::max(screenHeight, 0)) : 0;
            } else {
                p.count = n;
                p.content = b.mid(e + 16, n);
            }
            r.pages.push_back(p);
            if (k + 1 < count) {
                if (next == 0) {
                    r.error = LocalizeUiText(QStringLiteral("第 %1 个页表在 %3 条记录的第 %2 条之后结束")).arg(block.list).arg(k + 1).arg(count);
                    return r;
                }
                // Offsets must grow, which rules out a chain that loops. Gaps between records are
                // accepted, and the last record's next is not looked at.
                if (static_cast<qsizetype>(next) <= at) {
                    r.error = LocalizeUiText(QStringLiteral("第 %2 个页表的第 %1 条记录指回第 %3 字节")).arg(k + 1).arg(block.list).arg(next);
                    return r;
                }
                at = next;
            }
        }
    }
    return r;
}

DecodeResult decodeAreaProgram(const QByteArray& image, int screenWidth, int screenHeight)
{
    DecodeResult r;
    const Bytes b(image);
    qsizetype pos = 0;
    int index = 0;
    while (pos < b.size()) {
        ++index;
        if (!b.has(pos, 4) || b.u16(pos) != 0x4C4C) {
            r.error = LocalizeUiText(QStringLiteral("图文区第 %1 页（第 %2 字节）不是以 4C 4C 开头")).arg(index).arg(pos);
            break;
        }
        const int words = b.u16(pos + 2);
        if (!b.has(pos + 4, 2LL * words + 8)) {
            r.error = LocalizeUiText(QStringLiteral("图文区图像在第 %1 页中结束")).arg(index);
            break;
        }
        DecodedPage p;
        p.kind = PageKind::AreaPage;
        p.marker = 0x4C4C;
        p.hasImage = true;
        p.imageSize = words;
        p.bitmap = b.mid(pos + 4, 2LL * words);
        const qsizetype tail = pos + 4 + 2LL * words;
        p.effect = b.u16(tail);
        p.speed = b.u16(tail + 2);
        p.dwell = b.u16(tail + 4);
        p.tag = b.u16(tail + 6);
        p.imageWidth = screenWidth;
        const qsizetype bytes = 2LL * words;
        // At two bits a dot and width 128, 32 rows take 16 × 64 = 1024 bytes and 64 rows take
        // 2048. On a screen above 64 rows the size is not consulted.
        if (screenHeight > 64)
            p.imageHeight = 128;
        else if (bytes == 16LL * (screenWidth / 2))
            p.imageHeight = 32;
        else if (bytes == 16LL * screenWidth)
            p.imageHeight = 64;
        else
            p.imageHeight = 0; // a packing the card does not know for its width
        r.pages.push_back(p);
        pos = tail + 8;
        if (p.tag != 0xC5C5) {
            r.error = LocalizeUiText(QStringLiteral("图文区第 %1 页不是以 C5 C5 结尾")).arg(index);
            break;
        }
    }
    return r;
}

// All segments share the effect, speed and dwell of the one header. 256 columns at width 128 make
// two segments of 512 bytes, at bytes 8 and 520; 0 columns make no page and no error.
DecodeResult decodeLineText(const QByteArray& data, int screenWidth)
{
    DecodeResult r;
    const Bytes b(data);
    if (!b.has(0, 8) || b.u8(0) != 0x55 || b.u8(7) != 0xAA) {
        r.error = LocalizeUiText(QStringLiteral("单行文本部分的开头不是它 8 字节的头部"));
        return r;
    }
    const int columns = b.u16(1);
    if (screenWidth <= 0 || columns % screenWidth != 0) {
        r.error = LocalizeUiText(QStringLiteral("单行文本部分有 %1 列，不是宽度 %2 的倍数")).arg(columns).arg(screenWidth);
        return r;
    }
    const int segments = columns / screenWidth;
    for (int s = 0; s < segments; ++s) {
        const qsizetype at = 8 + 4LL * screenWidth * s;
        if (!b.has(at, 4LL * screenWidth)) {
            r.error = LocalizeUiText(QStringLiteral("单行文本部分在 %2 段中的第 %1 段里结束")).arg(s + 1).arg(segments);
            break;
        }
        DecodedPage p;
        p.kind = PageKind::LineText;
        p.hasImage = true;
        p.effect = b.u8(3);
        p.speed = b.u8(4);
        p.dwell = b.u16(5);
        p.bitmap = b.mid(at, 4LL * screenWidth);
        p.imageSize = p.bitmap.size();
        p.imageWidth = screenWidth;
        p.imageHeight = 16;
        r.pages.push_back(p);
    }
    return r;
}

DecodeResult decodeTimeTemp(const QByteArray& data)
{
    DecodeResult r;
    const Bytes b(data);
    if (!b.has(0, 7) || b.u8(0) != 0x55 || b.u8(6) != 0xAA) {
        r.error = LocalizeUiText(QStringLiteral("时间温度部分的开头不是它 7 字节的头部"));
        return r;
    }
    const int fields = b.u8(1);
    const int width = b.u16(4);
    // 6 fields and 128 columns need 7 + 24 + 512 = 543 bytes.
    if (!b.has(7, 4LL * fields + 4LL * width)) {
        r.error = LocalizeUiText(QStringLiteral("时间温度部分提前结束：说有 %1 个字段点和 %2 列")).arg(fields).arg(width);
        return r;
    }
    DecodedPage p;
    p.kind = PageKind::TimeTemp;
    p.count = fields;
    // content includes the 7-byte header, so the field entries start at its byte 7, as they do in
    // the part.
    p.content = b.mid(0, 7 + 4LL * fields);
    p.hasImage = true;
    p.bitmap = b.mid(7 + 4LL * fields, 4LL * width);
    p.imageSize = p.bitmap.size();
    p.imageWidth = width;
    p.imageHeight = 16;
    r.pages.push_back(p);
    return r;
}

} // namespace glint::emu
