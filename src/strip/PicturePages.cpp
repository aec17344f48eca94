/*
 * Turns a picture file into strip pages packed for the card. The file is read whole into memory
 * and its possible frame count weighed against the program bytes still free. Then every frame is
 * decoded before the set is touched, so a file that fails halfway leaves no partial result. Each
 * decoded frame is packed into a page and appended to the set's picture records, and the page list
 * is rebuilt once at the end. The set supplies the screen size, card family, colour mode and label
 * counter that all these steps share.
 */
#include "strip/PicturePages.h"
#include "core/ErrorText.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "strip/PackedStripImage.h"
#include "strip/StripPageSet.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace glint {
namespace {

// Larger files are no pictures for a strip screen; reading them whole would only cost memory.
constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;

// Sizes are raised to at least 1 because a QImage with a zero side is null and cannot be painted
// on. The fill is needed since a new QImage holds uninitialised pixels.
QImage blackCanvas(int width, int height)
{
    QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

QString tooManyFrames(int frames, int maxFrames)
{
    return LocalizeUiText(QStringLiteral("图片有%1帧，显示屏的节目最多只能容纳%2帧，无法发送。")).arg(frames).arg(maxFrames);
}

// Only meaningful after a failed read, as it words the reader's last error; codes without their
// own case, such as UnknownError, get the general text.
QString readerError(const QImageReader& reader)
{
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: return errnoText(ENOENT);
    case QImageReader::DeviceError: return reasonInQtMessage(reader.errorString(), LocalizeUiText(QStringLiteral("读取出错")));
    case QImageReader::UnsupportedFormatError: return LocalizeUiText(QStringLiteral("不是能读的图片格式"));
    case QImageReader::InvalidDataError: return LocalizeUiText(QStringLiteral("图片数据有误，无法解码"));
    default: return LocalizeUiText(QStringLiteral("不是能解码的图片"));
    }
}

} // namespace

int picturePageHeight(const StripPageSet& set) { return set.tall ? set.height : 16; }

uint16_t gifFrameDwell(int delayMs)
{
    // The division drops the remainder, so 250 ms gives 2 tenths and 50 ms, raised to 100, gives
    // 1. The cap keeps very long delays from wrapping in the 16-bit result.
    const int ms = delayMs < 99 ? 100 : delayMs;
    return uint16_t(std::min(ms / 100, 0xFFFF));
}

StripPage makePicturePage(StripPageSet& set, const QImage& pageImage, uint16_t effect, uint16_t speed,
                          uint16_t dwell)
{
    const int W = set.width;
    const int P = picturePageHeight(set);
    QImage canvas = blackCanvas(W, P);
    {
        // The inner scope ends the painter before the canvas is packed.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, pageImage);
    }

    StripPage page;
    page.kind = uint16_t(StripPageKind::PicturePage);
    page.tag = kStripPageTag;
    page.hasImage = 1;
    page.effect = effect;
    page.speed = speed;
    page.dwell = dwell;
    if (set.isKv1300()) {
        page.imageData = PackedStripImage::packKv1300(canvas, W, set.height, set.colorMode);
        page.imageSize = PackedStripImage::kv1300ImageSize(W, set.height, set.colorMode);
        // The page's image is read back from the packed bytes, so it shows the card's own colours,
        // not those of the source picture.
        page.image = PackedStripImage::unpackKv1300(page.imageData, W, set.height, set.colorMode);
    } else {
        // The card form has 16 or 32 rows whatever the screen height. On a 24-dot screen 32 rows
        // are packed, the last 8 dark, and the unpacked image keeps 24.
        const int rows = set.tall ? 32 : 16;
        page.imageData = PackedStripImage::packKv1200(canvas, W, rows);
        page.imageSize = PackedStripImage::kv1200ImageSize(W, rows);
        page.image = PackedStripImage::unpackKv1200(page.imageData, W, P);
    }

    const QByteArray label = toGbk(QStringLiteral("外部图片%1").arg(++set.pictureCounter));
    // Each GBK byte takes a word of its own with 3 in the high byte, so the digit 1 (0x31) is
    // stored as 0x0331. Without the uint8_t cast a byte from 0x80 up could be sign-extended and
    // overwrite that 3. "外部图片1" fills 9 words.
    for (qsizetype i = 0; i < label.size(); ++i)
        page.setWord(int(i), uint16_t(3 << 8 | uint8_t(label[i])));
    page.count = int16_t(label.size());
    return page;
}

namespace {

// The frames of a picture file, already placed in W × P page images, with the dwell of each
// (tenths of a second) and the effect to use. Decided by the file name's extension: "gif" is
// read frame by frame, anything else as a still picture stretched to the page.
struct PictureFrame {
    QImage image;
    uint16_t effect = 0;
    uint16_t speed = 4;
    uint16_t dwell = 10;
};

// The extension picks the still or frame-by-frame path, while the content picks the decoder, so a
// misnamed picture can still be read. overLimit separates too many frames from a decoding failure.
Result<std::vector<PictureFrame>> readFrames(const QString& path, const QByteArray& bytes, int width, int pageHeight,
                                             int maxFrames, bool& overLimit)
{
    overLimit = false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return Status::failure(LocalizeUiText(QStringLiteral("%1：文件名没有扩展名（.bmp、.jpg、.png、.gif ……）")).arg(path));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    std::vector<PictureFrame> frames;

    if (suffix == QLatin1String("gif")) {
        // Every frame at its own size in the top-left corner; larger frames are cut off.
        QImage frame;
        while (reader.read(&frame)) {
            // Checked before the frame is stored: with a limit of 3, the fourth successful read
            // ends here and the message reports 4 frames.
            if (maxFrames > 0 && int(frames.size()) >= maxFrames) {
                overLimit = true;
                return Status::failure(tooManyFrames(int(frames.size()) + 1, maxFrames));
            }
            QImage canvas = blackCanvas(width, pageHeight);
            {
                QPainter painter(&canvas);
                // Transparent parts of a frame stay black, since it is drawn over the canvas.
                painter.drawImage(0, 0, frame);
            }
            frames.push_back({canvas, 1, 4, gifFrameDwell(reader.nextImageDelay())});
            if (!reader.canRead())
                break;
        }
        // Only a failure on the very first frame is an error; if a later one cannot be read, the
        // frames before it are kept.
        if (frames.empty())
            return Status::failure(LocalizeUiText(QStringLiteral("%1：%2")).arg(path, readerError(reader)));
        return frames;
    }

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return Status::failure(LocalizeUiText(QStringLiteral("%1：%2")).arg(path, readerError(reader)));
    // Enlarging keeps each source dot a sharp block; shrinking averages so detail survives.
    const bool enlarging = picture.width() <= width && picture.height() <= pageHeight;
    const QImage stretched = picture.scaled(std::max(width, 1), std::max(pageHeight, 1), Qt::IgnoreAspectRatio,
                                            enlarging ? Qt::FastTransformation : Qt::SmoothTransformation);
    // Still pictures use effect 0, GIF frames effect 1; a dwell of 10 is one second.
    frames.push_back({stretched.convertToFormat(QImage::Format_RGB32), 0, 4, 10});
    return frames;
}

} // namespace

qint64 picturePageBytes(const StripPageSet& set)
{
    if (set.isKv1300())
        return qint64(PackedStripImage::kv1300ImageSize(set.width, set.height, set.colorMode));
    // The size function counts 16-bit units, hence the doubling: 64 dots by 32 rows is 256 units,
    // or 512 bytes.
    return 2LL * PackedStripImage::kv1200ImageSize(set.width, set.tall ? 32 : 16);
}

qint64 pictureRoomBytes(const StripPageSet& set)
{
    // Any page carrying an image counts, not only pictures. The sum runs over the page list, so
    // records not yet regenerated into it are missed.
    qint64 used = 0;
    for (const StripPage& p : set.pages())
        if (p.hasImage == 1)
            used += p.imageData.size();
    const qint64 capacity = set.isKv1300() ? kKv1300ProgramBytes : kKv1200ProgramBytes;
    return std::max<qint64>(0, capacity - used);
}

Result<int> addPictureFile(StripPageSet& set, const QString& path, PictureRefusal* why)
{
    PictureRefusal dummy;
    PictureRefusal& refusal = why ? *why : dummy;
    // Set first so that every early return below reports it; later steps overwrite it where
    // another outcome applies.
    refusal = PictureRefusal::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("%1：%2")).arg(path, fileErrorText(file)));
    // A device or pipe has no end to read up to.
    if (!QFileInfo(path).isFile())
        return Status::failure(LocalizeUiText(QStringLiteral("%1：不是普通文件")).arg(path));
    if (file.size() > kMaxPictureFileBytes)
        return Status::failure(LocalizeUiText(QStringLiteral("%1：文件大于 %2 MB")).arg(path).arg(kMaxPictureFileBytes >> 20));
    const QByteArray bytes = file.read(kMaxPictureFileBytes);
    if (bytes.size() != file.size())
        return Status::failure(LocalizeUiText(QStringLiteral("%1：文件没能完整读出")).arg(path));

    // Every frame becomes a page of the same size: count them first (a walk over the blocks,
    // nothing decoded) and refuse what the card could never hold.
    const qint64 perPage = std::max<qint64>(1, picturePageBytes(set));
    // With 512-byte pages an empty KV1200 set has room for 262144 / 512 = 512 frames. The cap
    // keeps the value within int, and perPage is at least 1 to avoid dividing by zero.
    const int maxFrames = int(std::min<qint64>(pictureRoomBytes(set) / perPage, 1 << 20));
    if (maxFrames < 1) {
        refusal = PictureRefusal::TooLarge;
        return Status::failure(LocalizeUiText(QStringLiteral("显示屏的节目已满，无法再增加图片。")));
    }
    if (QFileInfo(path).suffix().toLower() == QLatin1String("gif")) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader counter(&buffer);
        // A count of 0 or -1, which Qt gives when it cannot tell, passes here; readFrames then
        // enforces the limit while decoding.
        if (const int n = counter.imageCount(); n > maxFrames) {
            refusal = PictureRefusal::TooLarge;
            return Status::failure(tooManyFrames(n, maxFrames));
        }
    }

    bool overLimit = false;
    auto frames = readFrames(path, bytes, set.width, picturePageHeight(set), maxFrames, overLimit);
    if (!frames) {
        // Decoding stopped at the limit when the count was not known up front.
        if (overLimit)
            refusal = PictureRefusal::TooLarge;
        return frames.status();
    }
    // New records go to the end of pictureList, because regeneratePages matches existing picture
    // pages to records by position when it carries their timing over.
    for (const PictureFrame& f : frames.value())
        set.addPictureRecord(makePicturePage(set, f.image, f.effect, f.speed, f.dwell));
    // addPictureRecord leaves the page list alone, so the new pages appear in it only after this
    // call.
    set.regeneratePages();
    refusal = PictureRefusal::None;
    return int(frames->size());
}

} // namespace glint
