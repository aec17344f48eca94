#pragma once
#include "core/Archive.h"
#include "core/FieldList.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace glint {

// Which parts a graphic-text screen carries; each part owns one nibble of the word.
namespace PartMaskBits {
constexpr uint32_t TimeTempSet = 0x100; // set by adding the part
constexpr uint32_t AreaSet = 0x020;
constexpr uint32_t LineTextSet = 0x003;
constexpr uint32_t TimeTempNibble = 0xF00; // any bit of the nibble means "present"
constexpr uint32_t AreaNibble = 0x0F0;
constexpr uint32_t LineTextNibble = 0x00F;
} // namespace PartMaskBits

// The rectangle the graphic-text area takes: the full width, less a 16-dot strip at the top
// for a time-temperature part and at the bottom for a single-line text part.
struct AreaGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    static AreaGeometry compute(int screenWidth, int screenHeight, uint32_t partMask);
    bool operator==(const AreaGeometry&) const = default;
};

enum class ContentKind : uint32_t { Picture = 0, Text = 1, Table = 2 };

// The page's origin: kind in bits 16–23, item position (1-based) in 8–15, sub-number in 0–7.
constexpr uint32_t makeAreaSource(ContentKind kind, int item, int sub)
{
    return (uint32_t(kind) & 0xFF) << 16 | (uint32_t(item) & 0xFF) << 8 | (uint32_t(sub) & 0xFF);
}

struct AreaTextStyle {
    int32_t verticalCenter = 0; // 上下居中
    int32_t lineSpacing = 0;    // 0 "缺省", i ≥ 1: i − 1 blank dots between lines
    int32_t effectKind = 0;     // 0 "套色" outline, 1 "阴影" shadow
    int32_t effectColor = 0;    // 0 none, 1 red, 2 green, 3 yellow
    int32_t background = 0;     // 0 black, 1 yellow, 2 red, 3 green
    int32_t singleLine = 0;     // not stored: always 0 after a load
    bool operator==(const AreaTextStyle&) const = default;
};

// One finished picture of the whole area with how it enters and how long it stays.
struct AreaPage {
    QString name;
    uint32_t source = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t effect = 0;     // EffectCode 0..14
    int32_t speed = 4;      // 0 fast .. 29 slow
    int32_t clearFirst = 0; // 播放时清场
    int32_t dwell = 10;     // tenths of a second
    QImage image;           // width × height
    uint64_t pageId = 0;    // unique in the run; never stored

    ContentKind kind() const { return ContentKind((source >> 16) & 0xFF); }
    int item() const { return int((source >> 8) & 0xFF); }
    int subNumber() const { return int(source & 0xFF); }
};

struct PictureItem {
    QString name; // "图片%d"
};

struct TextItem {
    QString name; // "文本%d"; its number also names the document file
    AreaTextStyle style;
    int number() const;
};

// Short name of a stored effect ("随机" … "向左连移"); empty for any other value.
QString effectShortName(int effect);

// The stored form of an area page image: rows top to bottom, ⌊width/4⌋ bytes a row, dot k of
// a byte in bits 2k (red) and 2k+1 (green); ⌊width·height/4⌋ bytes in all, the tail zero.
namespace PackedPageImage {
qint64 byteSize(int width, int height);
QByteArray pack(const QImage& image, int width, int height);
// Black, red, green or yellow dots; a null image when the size is unusable.
QImage unpack(const QByteArray& bytes, int width, int height);
} // namespace PackedPageImage

// The number a picture or text name ends in: the last three GBK bytes, less a leading
// double-byte fragment, read as leading decimal digits (0 when none).
int trailingNumber(const QByteArray& gbkName);
int trailingNumber(const QString& name);

// The graphic-text area of one screen: its pages in play order and the items that made them.
class AreaContent {
public:
    std::vector<AreaPage> pages;
    std::vector<PictureItem> pictures;
    std::vector<TextItem> texts;
    int nextPictureNumber = 0; // incremented before use: the first name is 图片1
    int nextTextNumber = 0;

    // Appends a page with a fresh pageId (shared by all areas, never reused) and returns it.
    uint64_t appendPage(AreaPage page);
    int removePagesIf(const std::function<bool(uint32_t source)>& match);
    // Exchanges page i and page i + 1; false when there is no such pair.
    bool swapWithNext(int i);
    const AreaPage* findPage(uint64_t pageId) const;
    AreaPage* findPage(uint64_t pageId);

    QString newPictureName(); // "图片%d" with the next number
    QString newTextName();    // "文本%d" with the next number

    // Removes every item and page; the counters only grow.
    void clearContent();
    bool isEmpty() const { return pages.empty() && pictures.empty() && texts.empty(); }

    // The project record. screenIndex names the text documents ("%d文本%d.rtf").
    // read() returns false with the reason in the archive; what was read before stays.
    void write(ArchiveWriter& w, int screenIndex) const;
    bool read(ArchiveReader& r, int screenIndex);

    static uint64_t issuePageId();

    // The stored fields of a page (its packed image last, shown only as a size) and of a
    // text item's style, in file order; they drive write(), read() and glintctl's --json.
    static const FieldList<AreaPage>& pageFields();
    static const FieldList<AreaTextStyle>& textStyleFields();
};

// Where the document of text number n of a screen lives while the program runs.
QString textDocumentPath(int screenIndex, int number);

} // namespace glint
