/*
 * Turns a picture file into pages of an area's play list and keeps that list within what the card
 * accepts. addAreaPicture drives it: it works out the area's geometry, decodes the file into
 * images of exactly that size, checks their bytes together with the pages already there, and only
 * then writes to the content. The size functions hold no state and recount the whole page list on
 * each call.
 */
#include "area/AreaPictures.h"
#include "core/Localize.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace glint {
namespace {

// A larger file is not read; decodeAreaPicture then goes on with empty data, as for a file it
// cannot open.
constexpr qint64 kMaxPictureFile = 64LL * 1024 * 1024;

// Sides are raised to at least 1, since a QImage with a zero side is null and cannot be painted
// on.
QImage blackPage(int w, int h)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// Any bit of a nibble counts its whole 16-row strip, so the result is 0, 16 or 32.
int stripRows(uint32_t mask)
{
    return ((mask & PartMaskBits::LineTextNibble) ? 16 : 0) + ((mask & PartMaskBits::TimeTempNibble) ? 16 : 0);
}

} // namespace

qint64 areaPageSendBytes(int width, int height, uint32_t partMask)
{
    if (width <= 0 || height <= 0)
        return 0;
    qint64 packed = 0;
    if (height + stripRows(partMask) > 64)
        packed = 16LL * width;
    else if (height == 48 || height == 64)
        packed = 16LL * width;
    else if (height == 16 || height == 32)
        packed = 16LL * (width / 2);
    else
        return 0;
    // 128×32 without strips takes 4 + 16·64 + 8 = 1036 bytes, and 128×48 takes 4 + 16·128 + 8 =
    // 2060. Halving the width drops an odd column, so 129×32 also counts 1036.
    return 4 + packed + 8;
}

qint64 areaProgramBytes(const AreaContent& content, uint32_t partMask)
{
    qint64 total = 0;
    for (const AreaPage& p : content.pages)
        total += areaPageSendBytes(p.width, p.height, partMask);
    return total;
}

Status checkAreaRoom(const AreaContent& content, uint32_t partMask, const AreaGeometry& g, qint64 adding)
{
    const qint64 each = areaPageSendBytes(g.width, g.height, partMask);
    const qint64 total = areaProgramBytes(content, partMask) + each * adding;
    // A total exactly at the limit still passes.
    if (total > kAreaProgramLimit)
        return Status::failure(LocalizeUiText(QStringLiteral("发送的内容过大：图文区的节目将有%1字节，显示屏最多接收%2字节。"))
                                   .arg(total)
                                   .arg(kAreaProgramLimit));
    return Status::success();
}

Result<PictureFrames> decodeAreaPicture(const QString& path, int width, int height, int maxFrames)
{
    const QString name = QFileInfo(path).fileName().toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Status::failure(LocalizeUiText(QStringLiteral("文件名%1没有扩展名，不能判断图片格式。")).arg(QFileInfo(path).fileName()));
    if (width <= 0 || height <= 0)
        return Status::failure(LocalizeUiText(QStringLiteral("图文区的大小为%1×%2点，不能添加图片。")).arg(width).arg(height));
    const bool gif = name.mid(dot + 1) == QLatin1String("gif");

    QByteArray bytes;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxPictureFile)
            bytes = f.readAll();
    }
    PictureFrames out;
    out.animated = gif;
    if (!gif) {
        QImage page = blackPage(width, height);
        QImage picture = QImage::fromData(bytes);
        if (!picture.isNull()) {
            QPainter p(&page);
            // Fast scaling picks existing dots, so no blended colours appear. The painter ends
            // with this block, before page is moved away.
            p.drawImage(QRect(0, 0, width, height), picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        out.images.push_back(std::move(page));
        out.dwells.push_back(10);
        return out;
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    while (int(out.images.size()) < std::max(1, maxFrames)) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        const int delayMs = std::max(0, reader.nextImageDelay());
        QImage page = blackPage(width, height);
        QPainter p(&page);
        // Drawn unscaled from the top left: a larger frame loses its right and lower parts, a
        // smaller one leaves black there.
        p.drawImage(QPoint(0, 0), frame);
        p.end();
        out.images.push_back(std::move(page));
        // Whole tenths, rounded down but at least 1: 250 ms gives 2, and 40 ms gives 1.
        out.dwells.push_back(std::max(1, delayMs / 10 / 10));
    }
    return out;
}

Result<AddedPicture> addAreaPicture(AreaContent& content, const QString& path, int screenWidth, int screenHeight,
                                    uint32_t partMask)
{
    const AreaGeometry g = AreaGeometry::compute(screenWidth, screenHeight, partMask);
    if (content.pictures.size() >= 255)
        return Status::failure(LocalizeUiText(QStringLiteral("图文区已有255幅图片，不能再添加。")));
    // One frame more than the room left is enough to know the GIF does not fit.
    const qint64 each = areaPageSendBytes(g.width, g.height, partMask);
    const qint64 left = kAreaProgramLimit - areaProgramBytes(content, partMask);
    // For an empty list and pages of 1036 bytes, 503807 / 1036 + 1 = 487 frames, which is 504532
    // bytes and so refused below. The lower bound of 1 covers a list already over the limit.
    const int maxFrames = each > 0 ? int(std::clamp<qint64>(left / each + 1, 1, 1 << 20)) : 4096;
    Result<PictureFrames> frames = decodeAreaPicture(path, g.width, g.height, maxFrames);
    if (!frames)
        return frames.status();
    const Status room = checkAreaRoom(content, partMask, g, qint64(frames->images.size()));
    if (!room)
        return room;

    // Every refusal lies above; from here on content changes. The item goes in before its pages
    // because their source carries its position, which is the list's size after the push.
    AddedPicture added;
    const QString itemName = content.newPictureName();
    content.pictures.push_back(PictureItem{itemName});
    added.position = int(content.pictures.size());
    for (size_t i = 0; i < frames->images.size(); ++i) {
        AreaPage page;
        page.name = itemName;
        page.source = makeAreaSource(ContentKind::Picture, 0, added.position);
        page.x = g.x;
        page.y = g.y;
        page.width = g.width;
        page.height = g.height;
        // A still picture gets effect 0, which planEffect resolves to a random one of 1..13; the
        // frames of a GIF all enter with effect 1.
        page.effect = frames->animated ? 1 : 0;
        page.speed = 4;
        page.clearFirst = 0;
        page.dwell = frames->dwells[i];
        page.image = std::move(frames->images[i]);
        const uint64_t id = content.appendPage(std::move(page));
        if (!added.firstPageId)
            added.firstPageId = id;
        ++added.pageCount;
    }
    return added;
}

} // namespace glint
