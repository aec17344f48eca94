/*
 * Splits a GIF into its images, decodes pictures into 32-bit frames and composes those frames on a
 * canvas. walkGif() steps through the blocks and wraps each image as a small GIF of its own, which
 * decodePicture() hands to Qt's reader one at a time; still pictures are decoded whole. Frames
 * therefore hold only their own pixels, and GifCanvas adds the effect of earlier ones. A player
 * calls draw() for a frame, shows the canvas for gifFrameIntervalMs(), then calls dispose() with
 * the same frame before drawing the next.
 */
#include "imaging/GifWalker.h"
#include "core/Localize.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace glint {
namespace {

// The 6-byte signature plus the 7-byte logical screen descriptor.
constexpr int kHeaderSize = 13;
// Decoded frames are kept as 32-bit pictures; a hostile file with thousands of huge frames
// must not exhaust memory.
constexpr qint64 kMaxDecodedBytes = 256ll * 1024 * 1024;

// Reads a little-endian word: bytes 40 01 (hex) give 320. The casts keep bytes above 127 from
// turning negative where char is signed. The caller must have checked that at + 1 is inside the
// data.
int u16(const QByteArray& d, qsizetype at)
{
    return static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8);
}

// Skips a chain of data sub-blocks starting at pos; returns the position after the zero
// terminator, or -1 when the chain runs past the end.
qsizetype skipSubBlocks(const QByteArray& d, qsizetype pos)
{
    // For the bytes 02 AA BB 00 at position 0, the length 2 moves pos to 3, the zero there ends
    // the chain, and 4 is returned. A length that jumps past the data ends the loop and gives -1.
    while (pos < d.size()) {
        const int len = static_cast<uint8_t>(d[pos]);
        ++pos;
        if (len == 0)
            return pos;
        pos += len;
    }
    return -1;
}

QImage decodeBytes(const QByteArray& bytes, const QByteArray& format)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // With an empty format Qt works out the type from the content. A failed read gives a null
    // image, which callers test for.
    QImageReader reader(&buf, format);
    QImage img = reader.read();
    return img;
}

} // namespace

bool isGif(const QByteArray& data)
{
    return data.size() >= 6 && (data.startsWith("GIF87a") || data.startsWith("GIF89a"));
}

// A delay of 5 gives 50 ms, the shortest result, while 4 gives 100 ms.
int gifFrameIntervalMs(int delay) { return delay > 4 ? delay * 10 : 100; }

Result<GifStructure> walkGif(const QByteArray& d)
{
    if (!isGif(d))
        return Status::failure(LocalizeUiText(QStringLiteral("不是 GIF 图片")));
    if (d.size() < kHeaderSize)
        return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在文件头中结束")));
    GifStructure gif;
    gif.width = u16(d, 6);
    gif.height = u16(d, 8);
    const int packed = static_cast<uint8_t>(d[10]);
    qsizetype globalTable = 0;
    // Bit 7 says a table is present and the low three bits give its size: a value of 1 there means
    // 4 colours of 3 bytes, so 12 bytes and a head of 25.
    if (packed & 0x80)
        globalTable = 3 * (qsizetype(1) << ((packed & 7) + 1));
    if (kHeaderSize + globalTable > d.size())
        return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在全局颜色表中结束")));
    const QByteArray head = d.left(kHeaderSize + globalTable);

    qsizetype pos = kHeaderSize + globalTable;
    // Holds until the next image, which takes it over and clears it, so timing and disposal never
    // carry on to a later image.
    QByteArray control; // the graphic control block waiting for its image
    int image = 0;
    while (pos < d.size()) {
        const uint8_t kind = static_cast<uint8_t>(d[pos]);
        if (kind == 0x3B)
            break;
        if (kind == 0x21) {
            if (pos + 2 > d.size())
                return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 字节处的扩展块中结束")).arg(pos));
            const uint8_t label = static_cast<uint8_t>(d[pos + 1]);
            if (label == 0xF9) {
                if (pos + 8 > d.size())
                    return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 字节处的图形控制块中结束")).arg(pos));
                // 8 bytes: introducer, label, size 4, packed, delay (2), transparent index, terminator
                const qsizetype end = skipSubBlocks(d, pos + 2);
                if (end < 0)
                    return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 字节处的图形控制块中结束")).arg(pos));
                control = d.mid(pos, end - pos);
                pos = end;
                continue;
            }
            if (label == 0x01 || label == 0xFE || label == 0xFF) {
                const qsizetype end = skipSubBlocks(d, pos + 2);
                if (end < 0)
                    return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 字节处的扩展块中结束")).arg(pos));
                // A plain-text block is a graphic block: a control block before it was its own.
                if (label == 0x01)
                    control.clear();
                pos = end;
                continue;
            }
            // Ending here is not an error: the images found so far are returned.
            break; // an extension nobody knows: the walk ends here
        }
        if (kind == 0x2C) {
            const qsizetype start = pos;
            if (pos + 10 > d.size())
                return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 幅图像的描述中结束")).arg(image + 1));
            GifFrameBlock frame;
            frame.rect = QRect(u16(d, pos + 1), u16(d, pos + 3), u16(d, pos + 5), u16(d, pos + 7));
            const int ipacked = static_cast<uint8_t>(d[pos + 9]);
            pos += 10;
            // A local colour table follows the descriptor and is sized like the global one; it
            // stays inside the copied image bytes.
            if (ipacked & 0x80)
                pos += 3 * (qsizetype(1) << ((ipacked & 7) + 1));
            pos += 1; // LZW minimum code size
            if (pos > d.size())
                return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 幅图像的颜色表中结束")).arg(image + 1));
            const qsizetype end = skipSubBlocks(d, pos);
            if (end < 0)
                return Status::failure(LocalizeUiText(QStringLiteral("GIF 文件在第 %1 幅图像的数据中结束")).arg(image + 1));
            // A control block whose chain ends early, such as 21 F9 00, has no delay bytes;
            // disposal and delay then stay 0. Otherwise a packed byte of 08 gives disposal 2.
            if (control.size() >= 6) {
                frame.disposal = (static_cast<uint8_t>(control[3]) >> 2) & 7;
                frame.delay = u16(control, 4);
            }
            // The head brings the screen size and global colours, and the control block brings the
            // transparent index, so the image decodes correctly without its neighbours.
            frame.standalone = head + control + d.mid(start, end - start) + QByteArray(1, char(0x3B));
            gif.frames.push_back(std::move(frame));
            control.clear();
            ++image;
            pos = end;
            continue;
        }
        break; // anything else ends the walk
    }
    return gif;
}

Result<DecodedPicture> decodePicture(const QByteArray& data)
{
    DecodedPicture pic;
    if (isGif(data)) {
        auto walked = walkGif(data);
        if (!walked)
            return walked.status();
        const GifStructure& gif = *walked;
        pic.size = QSize(gif.width, gif.height);
        // A single image needs no splitting, so the original bytes are decoded directly and the
        // frame starts at the origin with no delay or disposal.
        if (gif.frames.size() == 1) {
            QImage img = decodeBytes(data, "gif");
            if (img.isNull())
                return Status::failure(LocalizeUiText(QStringLiteral("GIF 图片无法解码")));
            pic.frames.push_back({img.convertToFormat(QImage::Format_ARGB32), QRect(QPoint(0, 0), img.size()), 0, 0});
            return pic;
        }
        qint64 bytes = 0;
        for (const GifFrameBlock& block : gif.frames) {
            if (block.rect.isEmpty())
                continue;
            // Counted from the declared size before decoding, so the limit applies before the
            // memory is used. Frames of 1920 × 1080 take 8,294,400 bytes each: 32 fit and the 33rd
            // is refused.
            bytes += qint64(block.rect.width()) * block.rect.height() * 4;
            if (bytes > kMaxDecodedBytes)
                return Status::failure(LocalizeUiText(QStringLiteral("动画太大，无法播放")));
            QImage img = decodeBytes(block.standalone, "gif");
            if (img.isNull())
                continue; // an image that does not decode is skipped
            img = img.convertToFormat(QImage::Format_ARGB32);
            // The decoder may give the frame alone or the frame placed on the logical screen.
            if (img.size() != block.rect.size()) {
                const QRect inside = block.rect.intersected(img.rect());
                if (inside.isEmpty())
                    continue;
                img = img.copy(block.rect);
            }
            pic.frames.push_back({img, block.rect, block.delay, block.disposal});
        }
        // Also reached when the walk found no image at all.
        if (pic.frames.empty())
            return Status::failure(LocalizeUiText(QStringLiteral("GIF 中没有一幅图像能解码")));
        return pic;
    }
    QImage img = decodeBytes(data, QByteArray());
    if (img.isNull())
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取这种图片格式")));
    pic.size = img.size();
    pic.frames.push_back({img.convertToFormat(QImage::Format_ARGB32), QRect(QPoint(0, 0), img.size()), 0, 0});
    return pic;
}

GifCanvas::GifCanvas(QSize size, QColor background)
    : canvas_(size, QImage::Format_ARGB32), background_(background)
{
    clear();
}

void GifCanvas::clear()
{
    canvas_.fill(background_);
    // Drops the saved area too, so a later dispose() cannot paint pixels from before the clear.
    saved_ = QImage();
}

void GifCanvas::draw(const DecodedFrame& frame)
{
    // The copy must be taken before painting, or dispose() would put the frame itself back.
    if (frame.disposal == 3) {
        savedRect_ = frame.rect;
        saved_ = canvas_.copy(frame.rect);
    }
    // Painted with the default blending, so transparent pixels let earlier frames show through.
    QPainter p(&canvas_);
    p.drawImage(frame.rect, frame.image);
}

void GifCanvas::dispose(const DecodedFrame& frame)
{
    if (frame.disposal == 2) {
        QPainter p(&canvas_);
        // Source mode replaces pixels instead of blending; otherwise a transparent background
        // would leave the frame visible.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(frame.rect, background_);
    } else if (frame.disposal == 3 && !saved_.isNull()) {
        // Replacing matters here as well, since transparent pixels in the saved area must
        // overwrite the frame. The saved picture is then released, so it is put back only once.
        QPainter p(&canvas_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(savedRect_.topLeft(), saved_);
        saved_ = QImage();
    }
}

} // namespace glint
