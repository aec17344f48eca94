/*
 * Feeds picture files to addPictureFile() and checks the pages it adds to a set: labels, timing,
 * packed sizes and the dots of the decoded image. The files are made on the spot from computed
 * patterns or hand-written GIF bytes, so the expected dots can be calculated instead of stored. An
 * animated GIF gives one cropped page per frame, while a still picture gives one page stretched to
 * fit. Adding is held to all or nothing: a refused file leaves the pages and the picture list as
 * they were.
 */
#include "PageFixtures.h"
#include "TinyGif.h"
#include "strip/PicturePages.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace glint::test {
namespace {

const QColor kPalette[4] = {Qt::black, QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QString labelOf(const StripPage& p)
{
    return fromGbk(lowBytes(p));
}

// Frame k of the fixture GIF: palette colour k + 1 in a block of (8 + 8k) × 4 dots at the
// top-left corner of an 80 × 20 screen, black elsewhere.
GifFrame blockFrame(int k, int delay)
{
    GifFrame f;
    f.delayCentiseconds = delay;
    // k can run from 0 to 2: k + 1 must be a palette index of at most 3, since the GIF writer uses
    // 4 and 5 as control codes.
    f.pixels.assign(80 * 20, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8 + 8 * k; ++x)
            f.pixels[size_t(y * 80 + x)] = uint8_t(k + 1);
    // a dot past the 64 × 16 page that must be cut off
    f.pixels[size_t(18 * 80 + 70)] = 3;
    return f;
}

TEST(PicturePages, AnimatedGifGivesOnePagePerFrameWithItsDelay)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("anim.GIF"),
                                   makeGif(80, 20, {blockFrame(0, 5), blockFrame(1, 20), blockFrame(2, 150)}, kPalette));
    StripPageSet set = makeSet(0, 64, 16);
    const Result<int> added = addPictureFile(set, path);
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(*added, 3);
    ASSERT_EQ(set.pictureList().size(), 3u);
    ASSERT_EQ(set.pages().size(), 3u);

    // The delays of 5, 20 and 150 hundredths of a second are 50, 200 and 1500 ms. At one dwell
    // step per 100 ms they give 1 (the minimum), 2 and 15.
    const int dwell[3] = {1, 2, 15};
    const QRgb colour[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0)};
    for (int k = 0; k < 3; ++k) {
        const StripPage& p = set.pages()[size_t(k)];
        SCOPED_TRACE(k);
        EXPECT_EQ(p.pageKind(), StripPageKind::PicturePage);
        EXPECT_EQ(p.tag, kStripPageTag);
        EXPECT_EQ(p.hasImage, 1);
        EXPECT_EQ(labelOf(p), QStringLiteral("外部图片%1").arg(k + 1));
        EXPECT_EQ(p.count, gbk("外部图片1").size());
        for (int i = 0; i < p.count; ++i)
            EXPECT_EQ(p.word(i) >> 8, 3);
        EXPECT_EQ(p.effect, 1);
        EXPECT_EQ(p.speed, 4);
        EXPECT_EQ(p.dwell, dwell[k]);
        // The data holds two bits per dot, 64 × 16 / 4 = 256 bytes, while imageSize on a KV1200 is
        // half of that, 128.
        EXPECT_EQ(p.imageSize, 128);
        EXPECT_EQ(p.imageData.size(), 256);
        ASSERT_EQ(p.image.size(), QSize(64, 16));
        // frames sit at their own size in the top-left corner
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                // A frame shrunk to 64 × 16 would move the stray dot from (70, 18) to about (56,
                // 14) and fail here; cropping loses it.
                const bool inBlock = y < 4 && x < 8 + 8 * k;
                ASSERT_EQ(p.image.pixel(x, y) & 0xFFFFFF, inBlock ? colour[k] & 0xFFFFFF : 0u)
                    << "dot " << x << "," << y;
            }
    }
    EXPECT_EQ(set.pictureCounter, 3);
}

TEST(PicturePages, FrameDelayToDwell)
{
    // Milliseconds are divided by 100 and rounded down, with 1 as the floor: 199 gives 1, 1500
    // gives 15, and a zero or negative delay still gives 1.
    const struct {
        int ms;
        int dwell;
    } cases[] = {{0, 1}, {50, 1}, {90, 1}, {100, 1}, {199, 1}, {200, 2}, {1500, 15}, {-10, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(gifFrameDwell(c.ms), c.dwell) << c.ms;
}

QImage pattern32x8()
{
    QImage img(32, 8, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0)};
    // Stripes three dots wide move on by one colour per row, so a scaling error of a single dot
    // shows. At (5, 2) the index is (1 + 2) % 4 = 3, yellow.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixel(x, y, colours[(x / 3 + y) % 4]);
    return img;
}

QByteArray encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    EXPECT_TRUE(w.write(img)) << format;
    return bytes;
}

TEST(PicturePages, StillPictureIsStretchedToThePage)
{
    // The KV1200 rows expect imageSize to be half the data length. For KV1300-I the two agree: 64
    // × 16 / 4 = 256 with two colours, and 64 × 32 / 8 = 256 with one.
    const struct {
        const char* format;
        int model, width, height, colorMode;
        int imageSize, dataBytes, pageHeight;
    } cases[] = {
        {"bmp", 0, 64, 32, 1, 256, 512, 32},  // KV1200 tall: 32 packed rows
        {"png", 1, 64, 16, 1, 128, 256, 16},  // KV1200: 16 rows
        {"bmp", 3, 64, 16, 1, 256, 256, 16},  // KV1300-I bicolour
        {"png", 3, 64, 32, 0, 256, 256, 32},  // KV1300-I monochrome
    };
    const QImage src = pattern32x8();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " model " + std::to_string(c.model));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("pic.") + QLatin1String(c.format), encoded(src, c.format));
        StripPageSet set = makeSet(c.model, c.width, c.height, c.colorMode);
        const Result<int> added = addPictureFile(set, path);
        ASSERT_TRUE(added.ok()) << added.error().toStdString();
        ASSERT_EQ(set.pages().size(), 1u);
        const StripPage& p = set.pages()[0];
        EXPECT_EQ(p.effect, 0);
        EXPECT_EQ(p.speed, 4);
        EXPECT_EQ(p.dwell, 10);
        EXPECT_EQ(p.imageSize, c.imageSize);
        EXPECT_EQ(p.imageData.size(), c.dataBytes);
        ASSERT_EQ(p.image.size(), QSize(c.width, c.pageHeight));
        // Page sizes must be whole multiples of the 32 × 8 source for this lookup to hold. On the
        // 64 × 32 KV1200 page sx = 2 and sy = 4, so dot (5, 9) comes from source dot (2, 2), which
        // is green.
        const int sx = c.width / 32, sy = c.pageHeight / 8;
        for (int y = 0; y < c.pageHeight; ++y)
            for (int x = 0; x < c.width; ++x) {
                QRgb want = src.pixel(x / sx, y / sy);
                // The red part alone survives, so yellow turns red and green turns black.
                if (c.model == 3 && c.colorMode == 0)
                    want = qRgb(qRed(want), 0, 0); // a monochrome card shows red only
                ASSERT_EQ(p.image.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << "dot " << x << "," << y;
            }
    }
}

TEST(PicturePages, JpegOfSolidColourKeepsItsColour)
{
    QImage img(40, 10, QImage::Format_RGB32);
    // JPEG is lossy and 230 is below full brightness, yet the page must show pure green, so near
    // values have to snap to fully on or off. A solid colour keeps compression noise at edges out
    // of the test.
    img.fill(QColor(0, 230, 0));
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("photo.jpeg"), encoded(img, "jpg"));
    StripPageSet set = makeSet(0, 64, 16);
    ASSERT_TRUE(addPictureFile(set, path).ok());
    ASSERT_EQ(set.pages().size(), 1u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(set.pages()[0].image.pixel(x, y) & 0xFFFFFF, 0x00FF00u);
}

TEST(PicturePages, UnreadableFilesAddNothing)
{
    QTemporaryDir dir;
    // Thirteen bytes are the signature and the screen descriptor, so cut.gif below ends before its
    // colour table.
    const QByteArray gif = makeGif(8, 8, {blockFrame(0, 10)}, kPalette);
    // The file without an extension holds a valid PNG and is refused all the same; the last entry
    // is a directory, not a file.
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.bmp")),
        writeFile(dir, QStringLiteral("notes.bmp"), "this is not a picture\n"),
        writeFile(dir, QStringLiteral("empty.jpg"), QByteArray()),
        writeFile(dir, QStringLiteral("words.gif"), "GIF? no, just text"),
        writeFile(dir, QStringLiteral("cut.gif"), gif.left(13)),
        writeFile(dir, QStringLiteral("noextension"), encoded(pattern32x8(), "png")),
        dir.path(),
    };
    for (const QString& path : cases) {
        StripPageSet set = makeSet(0, 64, 16);
        StripPage text;
        text.kind = uint16_t(StripPageKind::FontTextPage);
        set.appendPage(text);
        const Result<int> added = addPictureFile(set, path);
        EXPECT_FALSE(added.ok()) << path.toStdString();
        EXPECT_FALSE(added.error().isEmpty());
        EXPECT_TRUE(set.pictureList().empty());
        EXPECT_EQ(set.pages().size(), 1u);
        EXPECT_EQ(set.pictureCounter, 0);
    }
}

TEST(PicturePages, LabelsCountOnAndPicturesStayLast)
{
    QTemporaryDir dir;
    const QString bmp = writeFile(dir, QStringLiteral("a.bmp"), encoded(pattern32x8(), "bmp"));
    const QString gif = writeFile(dir, QStringLiteral("b.gif"), makeGif(80, 20, {blockFrame(0, 5), blockFrame(1, 5)}, kPalette));
    StripPageSet set = makeSet(0, 64, 16);
    ASSERT_TRUE(addPictureFile(set, bmp).ok());
    ASSERT_TRUE(addPictureFile(set, gif).ok());
    StripPage text;
    text.kind = uint16_t(StripPageKind::FontTextPage);
    // The text page is added after the pictures, yet must come first once regeneratePages() has
    // put the order right: text, time, pictures. The bitmap is number 1 and the GIF frames 2 and
    // 3, because the counter carries on within one set.
    set.appendPage(text);
    set.time.enabled = 1;
    // Eight words fill the 64-dot width and give one time page, hence 1 + 1 + 3 = 5 pages.
    set.timeTemplate.count = 8;
    for (int i = 0; i < 8; ++i)
        set.timeTemplate.words[size_t(i)] = 'x';
    set.regeneratePages();
    ASSERT_EQ(set.pages().size(), 5u);
    EXPECT_EQ(set.pages()[0].pageKind(), StripPageKind::FontTextPage);
    EXPECT_EQ(set.pages()[1].pageKind(), StripPageKind::TimePage);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(labelOf(set.pages()[size_t(2 + i)]), QStringLiteral("外部图片%1").arg(i + 1));
}

// A GIF of `frames` frames on a screen of width × height, each frame one dot: cheap to
// make and to count however large the screen is.
QByteArray dotFramesGif(int width, int height, int frames)
{
    QByteArray g("GIF89a");
    auto u16 = [&](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    u16(width);
    u16(height);
    g.append(char(0x81));
    g.append('\0');
    g.append('\0');
    for (const QColor& c : kPalette)
        g.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    for (int k = 0; k < frames; ++k) {
        g.append("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);
        g.append('\x2C');
        u16(0), u16(0), u16(1), u16(1);
        g.append('\0');
        g.append('\x02');
        // clear (4), colour 1, end (5) in 3-bit codes
        const uint32_t bits = 4u | (1u << 3) | (5u << 6);
        // 4 + 8 + 320 = 0x14C needs nine bits, so it goes out as the two bytes 4C 01 after a block
        // length of 2; the final zero ends the image data.
        g.append('\x02').append(char(bits & 0xFF)).append(char(bits >> 8)).append('\0');
    }
    g.append('\x3B');
    return g;
}

// A GIF whose pages could never fit the card's program is refused with a message before
// its frames are decoded; one that fits exactly is taken whole.
TEST(PicturePages, AGifTooLargeForTheProgramIsRefusedUpFront)
{
    QTemporaryDir dir;
    // At four bytes a dot, one 1024 × 1024 frame takes 4 MiB and 5000 of them about 20 GiB, so the
    // refusal has to come without decoding them all.
    const QString huge = writeFile(dir, QStringLiteral("huge.gif"), dotFramesGif(1024, 1024, 5000));
    StripPageSet set = makeSet(3, 256, 32, 1); // 2048 bytes a page: 114 pages at most
    PictureRefusal why = PictureRefusal::None;
    const Result<int> added = addPictureFile(set, huge, &why);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(why, PictureRefusal::TooLarge);
    EXPECT_TRUE(added.error().contains(QStringLiteral("5000"))) << added.error().toStdString();
    EXPECT_TRUE(added.error().contains(QStringLiteral("114"))) << added.error().toStdString();
    EXPECT_TRUE(set.pictureList().empty());
    EXPECT_TRUE(set.pages().empty());
    EXPECT_EQ(set.pictureCounter, 0);

    // KV1200 64 × 16: 256 bytes a page, 1024 pages fill the 262144 bytes.
    struct Case {
        int frames;
        bool fits;
    } cases[] = {{1024, true}, {1025, false}};
    for (const Case& c : cases) {
        StripPageSet kv12 = makeSet(0, 64, 16);
        const QString path = writeFile(dir, QStringLiteral("f%1.gif").arg(c.frames), dotFramesGif(64, 16, c.frames));
        // why still holds TooLarge from the huge file when the first case runs, so a success must
        // write None and not just leave it alone.
        const Result<int> r = addPictureFile(kv12, path, &why);
        EXPECT_EQ(r.ok(), c.fits) << c.frames;
        EXPECT_EQ(why, c.fits ? PictureRefusal::None : PictureRefusal::TooLarge) << c.frames;
        EXPECT_EQ(int(kv12.pictureList().size()), c.fits ? c.frames : 0);
    }
    // What the set already carries counts too.
    StripPageSet full = makeSet(0, 64, 16);
    ASSERT_TRUE(addPictureFile(full, writeFile(dir, QStringLiteral("a.gif"), dotFramesGif(64, 16, 1000))).ok());
    // 1000 pages leave 6144 bytes, room for 24 more, so the next file with 25 frames fails by one
    // page and adds none.
    EXPECT_EQ(pictureRoomBytes(full), 262144 - 1000 * 256);
    EXPECT_FALSE(addPictureFile(full, writeFile(dir, QStringLiteral("b.gif"), dotFramesGif(64, 16, 25)), &why).ok());
    EXPECT_EQ(why, PictureRefusal::TooLarge);
    EXPECT_EQ(full.pictureList().size(), 1000u);
    // A broken file is still just unreadable.
    EXPECT_FALSE(addPictureFile(full, writeFile(dir, QStringLiteral("x.gif"), QByteArray("GIF89a junk")), &why).ok());
    // Little room is left in the set, yet the broken file must be reported as unreadable and not
    // as too large.
    EXPECT_EQ(why, PictureRefusal::Unreadable);
}

} // namespace
} // namespace glint::test
