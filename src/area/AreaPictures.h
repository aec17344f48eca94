#pragma once
#include "area/AreaContent.h"
#include "core/Status.h"

#include <QImage>
#include <QString>
#include <vector>

namespace glint {

// The program image the card takes for the area holds at most this many bytes.
constexpr qint64 kAreaProgramLimit = 503807;

// Bytes one area page takes in that image (0 for a height the card does not take): the
// 4-byte head, the packed dots (16·⌊W/2⌋ for 16 or 32 rows, 16·W for 48 or 64 rows or when
// the page and the strips exceed 64 rows) and the 8-byte tail.
qint64 areaPageSendBytes(int width, int height, uint32_t partMask);
qint64 areaProgramBytes(const AreaContent& content, uint32_t partMask);
// Refused ("发送的内容过大") when `adding` more pages of this size would pass the limit.
Status checkAreaRoom(const AreaContent& content, uint32_t partMask, const AreaGeometry& g, qint64 adding);

// One decoded picture file, ready to become pages.
struct PictureFrames {
    bool animated = false;        // a GIF: one page per frame at natural size
    std::vector<QImage> images;   // area-size pages (still: one, black when unreadable)
    std::vector<int> dwells;      // tenths of a second, per page
};
// Decodes a picture for an area of width × height by its name's extension: "gif" (any
// case) is animated, anything else a still picture stretched to the area. A still picture
// that cannot be read gives one black page; a GIF that cannot be decoded gives none.
// A path without "." is refused. At most maxFrames frames are decoded (the caller sets it
// just past what the card could take, so a long GIF is refused without filling memory).
Result<PictureFrames> decodeAreaPicture(const QString& path, int width, int height, int maxFrames = 4096);

// "添加图片": decodes path for the area of (screenWidth, screenHeight, partMask), adds the
// item "图片n" at the end of the pictures and its pages at the end of the page list.
// Refused, with nothing changed, when the pages would not fit the card.
struct AddedPicture {
    int position = 0;   // 1-based among the picture items
    int pageCount = 0;
    uint64_t firstPageId = 0; // 0 when no page was made
};
Result<AddedPicture> addAreaPicture(AreaContent& content, const QString& path, int screenWidth, int screenHeight,
                                    uint32_t partMask);

} // namespace glint
