/*
 * Imports pictures into an AreaContent through addAreaPicture and checks the pages that result,
 * dot by dot where the input allows it. Files are written to a temporary directory, either by Qt
 * or from bytes made by the GIF fixture, and patternColour predicts the colour expected at each
 * position. Stills are stretched to the area, while GIF frames keep their size and are cut or
 * padded with black. The last test covers the limit on the bytes of a whole program.
 */
#include "area/AreaEditing.h"
#include "area/AreaPictures.h"
#include "area_render/GifWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Neighbouring dots mostly differ, so a shift or a wrong scale shows up at once: (0,0) is red,
// (1,0) gives 3 and is black, (0,1) gives 5 % 4 = 1 and is green. The x / 7 term breaks the period
// of four across a row.
QRgb patternColour(int x, int y)
{
    static const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 0)};
    return colours[(x * 3 + y * 5 + (x / 7)) % 4];
}

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value. The file
// closes when f goes out of scope, so the bytes are on disk before the caller opens the path.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
}

// With block = 2 a dot of the pattern covers 2 × 2 pixels, and scaling by half gives back
// patternColour(x, y) exactly, with no mixed colours at the edges.
QImage patternImage(int w, int h, int block = 1)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, patternColour(x / block, y / block));
    return img;
}

} // namespace

TEST(AreaPictures, StillPictureIsStretchedToTheArea)
{
    QTemporaryDir dir;
    // 256 × 64 made of 2 × 2 blocks, halved into 128 × 32: one dot per block.
    const QString bmp = dir.filePath(QStringLiteral("wide.bmp"));
    ASSERT_TRUE(patternImage(256, 64, 2).save(bmp, "BMP"));
    AreaContent content;
    const auto added = addAreaPicture(content, bmp, 128, 32, PartMaskBits::AreaSet);
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    ASSERT_EQ(content.pages.size(), 1u);
    const AreaPage& p = content.pages[0];
    EXPECT_EQ(p.image.size(), QSize(128, 32));
    // The mask drops the alpha byte, so only the colour is compared.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(p.image.pixel(x, y) & 0xFFFFFF, patternColour(x, y) & 0xFFFFFF) << x << "," << y;
    // The defaults of a still: effect 0, speed 4, no clearing, dwell 10. Source 1 is a picture at
    // position 1.
    EXPECT_EQ(std::make_tuple(p.effect, p.speed, p.clearFirst, p.dwell, p.source), std::make_tuple(0, 4, 0, 10, 1u));
    EXPECT_EQ(p.name, QStringLiteral("图片1"));
    EXPECT_EQ(content.pictures.at(0).name, QStringLiteral("图片1"));

    // A 64 × 64 JPEG, left half red and right half green, in a 128 × 32 area below a clock line:
    // twice as wide, half as high.
    QImage jpg(64, 64, QImage::Format_RGB32);
    jpg.fill(qRgb(230, 0, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            jpg.setPixel(x, y, qRgb(0, 230, 0));
    // The upper-case extension is deliberate: the type must be recognised whatever its case.
    const QString jpgPath = dir.filePath(QStringLiteral("square.JPG"));
    ASSERT_TRUE(jpg.save(jpgPath, "JPEG", 95));
    ASSERT_TRUE(addAreaPicture(content, jpgPath, 128, 48, PartMaskBits::AreaSet | PartMaskBits::TimeTempSet).ok());
    // Fetched after the add, because growing the page list may move its elements and leave the
    // earlier reference p invalid.
    const AreaPage& q = content.pages.back();
    EXPECT_EQ(std::make_tuple(q.y, q.width, q.height), std::make_tuple(16, 128, 32));
    // The colour edge at column 32 of the file lands at column 64 of the page. The samples sit
    // four columns to either side and use a threshold, since JPEG and smoothing blur the edge.
    EXPECT_GT(qRed(q.image.pixel(60, 16)), 128);
    EXPECT_LT(qGreen(q.image.pixel(60, 16)), 128);
    EXPECT_GT(qGreen(q.image.pixel(68, 16)), 128);
    EXPECT_EQ(q.source, 2u);
}

TEST(AreaPictures, UnreadableStillIsABlackPageUndecodableGifNone)
{
    QTemporaryDir dir;
    AreaContent content;
    const QString still = writeBytes(dir, QStringLiteral("broken.bmp"), QByteArray("not a picture"));
    ASSERT_TRUE(addAreaPicture(content, still, 64, 32, PartMaskBits::AreaSet).ok());
    ASSERT_EQ(content.pages.size(), 1u);
    EXPECT_EQ(content.pages[0].image.size(), QSize(64, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(content.pages[0].image.pixel(x, y) & 0xFFFFFF, 0u);
    const QString gif = writeBytes(dir, QStringLiteral("broken.gif"), QByteArray("GIF89a garbage"));
    const auto added = addAreaPicture(content, gif, 64, 32, PartMaskBits::AreaSet);
    // The broken GIF is accepted and gets its entry in the picture list, but has no pages; the
    // broken still above gave one black page.
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added->pageCount, 0);
    EXPECT_EQ(content.pictures.size(), 2u);
    EXPECT_EQ(content.pages.size(), 1u);
    // No extension: refused, nothing changes.
    EXPECT_FALSE(addAreaPicture(content, writeBytes(dir, QStringLiteral("noext"), QByteArray("x")), 64, 32, PartMaskBits::AreaSet).ok());
    EXPECT_EQ(content.pictures.size(), 2u);
    // Both accepted files used up a number, the refused one did not.
    EXPECT_EQ(content.nextPictureNumber, 2);
}

TEST(AreaPictures, GifFramesAtNaturalSizeWithDwellFromDelay)
{
    QTemporaryDir dir;
    std::vector<QImage> frames;
    for (int i = 0; i < 4; ++i) {
        QImage f = patternImage(200, 200);
        f.setPixel(0, 0, i % 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)); // frames differ
        frames.push_back(f);
    }
    const QString path = writeBytes(dir, QStringLiteral("anim.GIF"), gif_fixture::write(frames, {5, 10, 25, 0}));
    AreaContent content;
    // Three pictures already: the new pages carry low byte 4, whatever their name's number.
    content.nextPictureNumber = 9;
    content.pictures = {PictureItem{QStringLiteral("图片2")}, PictureItem{QStringLiteral("图片5")}, PictureItem{QStringLiteral("图片9")}};
    const auto added = addAreaPicture(content, path, 128, 96, PartMaskBits::AreaSet);
    ASSERT_TRUE(added.ok());
    ASSERT_EQ(content.pages.size(), 4u);
    // Dwell is the frame delay divided by ten, rounded down, and at least 1: 5 gives 1, 10 gives
    // 1, 25 gives 2 and 0 gives 1.
    const int dwell[] = {1, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        const AreaPage& p = content.pages[size_t(i)];
        EXPECT_EQ(p.dwell, dwell[i]) << i;
        EXPECT_EQ(p.effect, 1);
        EXPECT_EQ(p.speed, 4);
        EXPECT_EQ(p.source, 4u);
        // The name takes the counter plus one, 9 + 1 = 10, while the source takes the position in
        // the list, 4.
        EXPECT_EQ(p.name, QStringLiteral("图片10"));
        EXPECT_EQ(p.image.size(), QSize(128, 96));
        // The corner dot alternates between green and red, which proves that the frames arrive in
        // order and that none is repeated.
        EXPECT_EQ(p.image.pixel(0, 0) & 0xFFFFFF, i % 2 ? 0xFF0000u : 0x00FF00u);
        // The 200 × 200 frame is cut, not scaled, so page dot (x, y) equals pattern dot (x, y).
        // Columns start at 1 to stay clear of the marker dot in the corner.
        for (int y = 0; y < 96; y += 5)
            for (int x = 1; x < 128; x += 3)
                ASSERT_EQ(p.image.pixel(x, y) & 0xFFFFFF, patternColour(x, y) & 0xFFFFFF);
    }
    EXPECT_EQ(added->position, 4);

    // A 64 × 16 GIF leaves the rest of the page black.
    const QString small = writeBytes(dir, QStringLiteral("small.gif"), gif_fixture::write({patternImage(64, 16)}, {100}));
    ASSERT_TRUE(addAreaPicture(content, small, 128, 96, PartMaskBits::AreaSet).ok());
    const AreaPage& s = content.pages.back();
    EXPECT_EQ(s.dwell, 10);
    EXPECT_EQ(s.image.pixel(3, 3) & 0xFFFFFF, patternColour(3, 3) & 0xFFFFFF);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            if (x >= 64 || y >= 16) {
                ASSERT_EQ(s.image.pixel(x, y) & 0xFFFFFF, 0u);
            }
}

TEST(AreaPictures, MorePagesThanTheCardTakesAreRefused)
{
    QTemporaryDir dir;
    // 128 × 64 pages take 2060 bytes each: 244 fit in 503807 bytes, 245 do not.
    EXPECT_EQ(areaPageSendBytes(128, 64, PartMaskBits::AreaSet), 2060);
    // A page takes 12 bytes plus two bits per dot: 128 × 32 / 4 + 12 = 1036, and 100 × 64 / 4 + 12
    // = 1612. A height of 40 gives 0, as it is not one the card can show.
    EXPECT_EQ(areaPageSendBytes(128, 32, PartMaskBits::AreaSet), 1036);
    EXPECT_EQ(areaPageSendBytes(100, 64, PartMaskBits::AreaSet | PartMaskBits::LineTextSet), 1612);
    EXPECT_EQ(areaPageSendBytes(128, 40, PartMaskBits::AreaSet), 0);
    // Frames of 2 × 2 keep the file small; the page size comes from the area, so the byte count is
    // the same as for large frames.
    std::vector<QImage> frames(245, patternImage(2, 2));
    const QString path = writeBytes(dir, QStringLiteral("long.gif"), gif_fixture::write(frames, std::vector<int>(245, 10)));
    AreaContent content;
    // 245 × 2060 = 504700 is over the limit. The refusal covers the whole GIF: no pages, no
    // picture entry, and the counter stays at 0.
    const auto refused = addAreaPicture(content, path, 128, 64, PartMaskBits::AreaSet);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("发送的内容过大")));
    EXPECT_TRUE(content.isEmpty());
    EXPECT_EQ(content.nextPictureNumber, 0);
    // One frame less gives 244 × 2060 = 502640, the largest count that fits.
    frames.pop_back();
    const QString fits = writeBytes(dir, QStringLiteral("fits.gif"), gif_fixture::write(frames, std::vector<int>(244, 10)));
    ASSERT_TRUE(addAreaPicture(content, fits, 128, 64, PartMaskBits::AreaSet).ok());
    EXPECT_EQ(content.pages.size(), 244u);
    EXPECT_EQ(areaProgramBytes(content, PartMaskBits::AreaSet), 244 * 2060);
}
