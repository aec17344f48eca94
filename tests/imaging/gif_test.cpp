/*
 * Writes small GIFs with the encoder and follows them through the walker, the decoder, the canvas
 * and the picture window. The walker tests compare the frames found with those written, then
 * insert blocks or cut the bytes at offsets worked out from the walker's own results. The decoder
 * tests check pixels and placement, the canvas test the disposal methods, and the window tests
 * loading, animation and shutdown. One fixture with differing delays, offsets and disposals serves
 * most of them.
 */
#include "imaging/GifWalker.h"
#include "imaging/GifWriter.h"
#include "imaging/ui/CPictureWnd.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace glint;

namespace {

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Three frames over a 40×30 screen: a red background, a green patch that disposes to the
// background, a blue patch that restores what was under it; the last has no control block.
struct Fixture {
    QByteArray bytes;
    std::vector<GifWriterFrame> frames;
};

// Builds four frames, each given as image, offset, delay, disposal and whether a control block is
// written. The third, for example, has delay 37 and disposal 3.
Fixture threeFrames()
{
    Fixture f;
    f.frames.push_back({solid(40, 30, Qt::red), {0, 0}, 0, 1, true});
    f.frames.push_back({solid(10, 8, Qt::green), {5, 4}, 5, 2, true});
    f.frames.push_back({solid(12, 6, Qt::blue), {20, 20}, 37, 3, true});
    f.frames.push_back({solid(4, 4, Qt::white), {1, 1}, 0, 0, false});
    f.bytes = encodeGif({40, 30}, f.frames);
    return f;
}

// The 6-byte signature and 7-byte screen descriptor, then 256 colours of 3 bytes: the first block
// starts at 781.
constexpr int kHeaderAndTable = 13 + 768;

} // namespace

TEST(GifWalker, FindsFramesDelaysAndDisposal)
{
    const Fixture f = threeFrames();
    auto walked = walkGif(f.bytes);
    ASSERT_TRUE(walked.ok()) << walked.error().toStdString();
    EXPECT_EQ(walked->width, 40);
    EXPECT_EQ(walked->height, 30);
    ASSERT_EQ(walked->frames.size(), f.frames.size());
    for (size_t i = 0; i < f.frames.size(); ++i) {
        const GifFrameBlock& b = walked->frames[i];
        const GifWriterFrame& w = f.frames[i];
        EXPECT_EQ(b.rect, QRect(w.offset, w.image.size())) << i;
        // A frame without a control block must report 0 for both values rather than inherit them
        // from the frame before.
        EXPECT_EQ(b.delay, w.withControlBlock ? w.delay : 0) << i;
        EXPECT_EQ(b.disposal, w.withControlBlock ? w.disposal : 0) << i;
        // Each frame is cut out as a GIF of its own: the shared header and colour table, its own
        // blocks, then the trailer 0x3B.
        EXPECT_TRUE(b.standalone.startsWith(f.bytes.left(kHeaderAndTable))) << i;
        EXPECT_EQ(b.standalone.back(), char(0x3B)) << i;
    }
}

TEST(GifWalker, SkipsExtensionsAndStopsAtUnknownBlock)
{
    const Fixture f = threeFrames();
    // The literal is split after \x03 because the letters abc are hex digits and would join the
    // escape. The explicit length, 7 bytes for the comment and 6 for the text, keeps the zero
    // bytes inside.
    QByteArray withExtensions = f.bytes;
    // A comment and a plain-text extension before the first image.
    withExtensions.insert(kHeaderAndTable, QByteArray("\x21\xFE\x03" "abc\x00" "\x21\x01\x02xy\x00", 13));
    auto walked = walkGif(withExtensions);
    ASSERT_TRUE(walked.ok()) << walked.error().toStdString();
    EXPECT_EQ(walked->frames.size(), 4u);

    // An unknown block after the first image ends the walk there.
    auto first = walkGif(f.bytes);
    ASSERT_TRUE(first.ok());
    // Without the first 781 bytes and the trailer, this is the image's own stretch of the original
    // file. Finding it there and adding its length gives the place right behind the image.
    const QByteArray firstImage = first->frames[0].standalone;
    // Position after the first image: standalone minus trailer minus the header part.
    const qsizetype afterFirst = f.bytes.indexOf(firstImage.mid(kHeaderAndTable, firstImage.size() - kHeaderAndTable - 1))
        + firstImage.size() - kHeaderAndTable - 1;
    QByteArray cut = f.bytes;
    // 0x99 introduces no GIF block; those start with 0x21, 0x2C or 0x3B. The walk still succeeds,
    // with the frames found so far.
    cut.insert(afterFirst, char(0x99));
    auto stopped = walkGif(cut);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped->frames.size(), 1u);
}

TEST(GifWalker, ControlBlockOfAPlainTextBlockIsNotTheNextImages)
{
    // A graphic control block governs the one graphic block after it, which may be a
    // plain-text extension; the image after that has no control block of its own.
    const Fixture f = threeFrames();
    auto walked = walkGif(f.bytes);
    ASSERT_TRUE(walked.ok());
    // The last frame has no control block, so its 10-byte image descriptor follows the colour
    // table directly.
    const QByteArray lastDescriptor = walked->frames[3].standalone.mid(kHeaderAndTable, 10);
    const qsizetype at = f.bytes.lastIndexOf(lastDescriptor);
    ASSERT_GT(at, kHeaderAndTable);
    // The flags byte 0x08 holds the disposal from bit 2 up, 8 >> 2 = 2, and 0x32 is 50.
    const QByteArray textControl("\x21\xF9\x04\x08\x32\x00\x00\x00", 8); // disposal 2, delay 50
    // A plain-text extension has a 12-byte header block, then data sub-blocks, here one of 2
    // bytes, and a zero byte to end them.
    const QByteArray plainText = QByteArray("\x21\x01\x0C", 3) + QByteArray(12, '\0') + QByteArray("\x02hi\x00", 4);
    QByteArray bytes = f.bytes;
    bytes.insert(at, textControl + plainText);
    auto withText = walkGif(bytes);
    ASSERT_TRUE(withText.ok()) << withText.error().toStdString();
    ASSERT_EQ(withText->frames.size(), 4u);
    const GifFrameBlock& last = withText->frames[3];
    EXPECT_EQ(last.delay, 0);
    EXPECT_EQ(last.disposal, 0);
    EXPECT_FALSE(last.standalone.contains(textControl));
    // The images before keep their own blocks.
    EXPECT_EQ(withText->frames[2].delay, 37);
    EXPECT_EQ(withText->frames[2].disposal, 3);
}

TEST(GifWalker, TruncatedDataIsAnErrorOrFewerFramesNeverACrash)
{
    const QByteArray bytes = threeFrames().bytes;
    // Tries every length short of the whole file. Below 6 bytes the signature is incomplete, below
    // 13 the header and below 781 the colour table; after that an error or fewer frames are both
    // accepted.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        auto walked = walkGif(bytes.left(n));
        if (n < 6) {
            EXPECT_FALSE(walked.ok()) << n;
            continue;
        }
        if (n < 13) {
            EXPECT_TRUE(walked.error().contains(QStringLiteral("文件头"))) << n;
        } else if (n < kHeaderAndTable) {
            EXPECT_TRUE(walked.error().contains(QStringLiteral("全局颜色表"))) << n;
        } else if (walked.ok() && n < bytes.size() - 1) {
            // Only a missing trailer still gives every image.
            EXPECT_LT(walked->frames.size(), 4u) << n;
        }
    }
    // Cut inside the data of image 2.
    auto full = walkGif(bytes);
    ASSERT_TRUE(full.ok());
    // Skips 8 bytes, the size of a graphic control block, so the match begins at the image
    // descriptor. Keeping 4 bytes from there cuts that descriptor short, and the error counts
    // images from 1.
    const qsizetype secondStart = bytes.indexOf(full->frames[1].standalone.mid(kHeaderAndTable + 8, 20));
    ASSERT_GT(secondStart, 0);
    auto cut = walkGif(bytes.left(secondStart + 4));
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().contains(QStringLiteral("第 2 幅图像"))) << cut.error().toStdString();
}

TEST(GifWalker, FrameIntervals)
{
    // Delays are in hundredths of a second, so 37 gives 370 ms. Those below 5 become 100 ms, and 5
    // is the first taken as it stands. The largest gives 655350, which no longer fits in 16 bits.
    const std::pair<int, int> cases[] = {{0, 100}, {1, 100}, {4, 100}, {5, 50}, {10, 100}, {37, 370}, {65535, 655350}};
    for (auto [delay, ms] : cases)
        EXPECT_EQ(gifFrameIntervalMs(delay), ms) << delay;
}

TEST(DecodePicture, AnimatedFramesKeepTheirPixelsAndPlace)
{
    const Fixture f = threeFrames();
    auto pic = decodePicture(f.bytes);
    ASSERT_TRUE(pic.ok()) << pic.error().toStdString();
    EXPECT_EQ(pic->size, QSize(40, 30));
    ASSERT_EQ(pic->frames.size(), 4u);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (size_t i = 0; i < 4; ++i) {
        const DecodedFrame& fr = pic->frames[i];
        // A decoded frame keeps the size of its own patch, not the 40×30 screen; putting it in
        // place is left to its rectangle.
        EXPECT_EQ(fr.image.size(), f.frames[i].image.size()) << i;
        EXPECT_EQ(fr.rect.topLeft(), f.frames[i].offset) << i;
        EXPECT_EQ(QColor(fr.image.pixel(fr.image.width() / 2, fr.image.height() / 2)), colours[i]) << i;
    }
}

TEST(DecodePicture, StillPicturesAndUnreadableData)
{
    // One-image GIF.
    auto one = decodePicture(encodeGif({8, 6}, {{solid(8, 6, Qt::yellow), {0, 0}, 0, 0, true}}));
    ASSERT_TRUE(one.ok()) << one.error().toStdString();
    // One image is a still picture even though it has a control block.
    EXPECT_FALSE(one->animated());
    EXPECT_EQ(QColor(one->frames[0].image.pixel(3, 3)), QColor(Qt::yellow));

    // A PNG made here.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    solid(17, 9, Qt::cyan).save(&buf, "PNG");
    auto still = decodePicture(png);
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still->size, QSize(17, 9));
    EXPECT_EQ(still->frames.size(), 1u);

    // The last entry has a complete 16×16 header without a colour table, but no image follows, so
    // there is nothing to show.
    const QByteArray unreadable[] = {QByteArray(), QByteArray("hello world, not a picture"),
                                     QByteArray("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13)};
    for (const QByteArray& bad : unreadable)
        EXPECT_FALSE(decodePicture(bad).ok()) << bad.toHex().constData();
}

TEST(GifCanvas, DisposalMethods)
{
    // Unlike any frame colour, so a cleared area can be told from a drawn or restored one.
    const QColor bg(10, 20, 30);
    GifCanvas canvas({20, 20}, bg);
    const DecodedFrame base{solid(20, 20, Qt::red), QRect(0, 0, 20, 20), 0, 1};
    const DecodedFrame toBackground{solid(4, 4, Qt::green), QRect(2, 2, 4, 4), 0, 2};
    const DecodedFrame toPrevious{solid(4, 4, Qt::blue), QRect(10, 10, 4, 4), 0, 3};
    const DecodedFrame keep{solid(4, 4, Qt::white), QRect(14, 2, 4, 4), 0, 1};

    // Each frame is drawn and then disposed before the next is drawn. Method 3 depends on that
    // order, as it brings back what lay there before its own draw.
    canvas.draw(base);
    canvas.dispose(base); // method 1 leaves the drawing
    EXPECT_EQ(QColor(canvas.image().pixel(0, 0)), QColor(Qt::red));

    canvas.draw(toBackground);
    EXPECT_EQ(QColor(canvas.image().pixel(3, 3)), QColor(Qt::green));
    canvas.dispose(toBackground);
    EXPECT_EQ(QColor(canvas.image().pixel(3, 3)), bg);
    EXPECT_EQ(QColor(canvas.image().pixel(7, 7)), QColor(Qt::red)) << "only the frame's rectangle";

    canvas.draw(toPrevious);
    EXPECT_EQ(QColor(canvas.image().pixel(11, 11)), QColor(Qt::blue));
    canvas.dispose(toPrevious);
    // The red of the first frame returns, not the background colour that method 2 would leave.
    EXPECT_EQ(QColor(canvas.image().pixel(11, 11)), QColor(Qt::red)) << "what was under it comes back";

    canvas.draw(keep);
    canvas.dispose(keep);
    EXPECT_EQ(QColor(canvas.image().pixel(15, 3)), QColor(Qt::white));
}

TEST(CPictureWnd, StillPictureStartsNoThread)
{
    CPictureWnd wnd;
    ASSERT_TRUE(wnd.load(encodeGif({8, 6}, {{solid(8, 6, Qt::yellow), {0, 0}, 0, 0, true}})).ok);
    EXPECT_EQ(wnd.size(), QSize(8, 6));
    wnd.draw();
    EXPECT_FALSE(wnd.isAnimating());
    EXPECT_EQ(QColor(wnd.snapshot().pixel(4, 3)), QColor(Qt::yellow));
}

TEST(CPictureWnd, UnreadablePictureLeavesWindowEmpty)
{
    CPictureWnd wnd;
    ASSERT_TRUE(wnd.load(threeFrames().bytes).ok);
    EXPECT_TRUE(wnd.isLoaded());
    // A failed load also drops the picture loaded before, so the window never goes on showing the
    // old one.
    EXPECT_FALSE(wnd.load(QByteArray("definitely not a picture")).ok);
    EXPECT_FALSE(wnd.isLoaded());
    EXPECT_EQ(wnd.frameCount(), 0);
    EXPECT_TRUE(wnd.snapshot().isNull());
    // Drawing an empty window has to be harmless and must not start an animation.
    wnd.draw();
    EXPECT_FALSE(wnd.isAnimating());
}

TEST(CPictureWnd, AnimationAdvancesAndStops)
{
    CPictureWnd wnd;
    ASSERT_TRUE(wnd.load(threeFrames().bytes).ok);
    EXPECT_EQ(wnd.frameCount(), 4);
    wnd.show();
    wnd.draw();
    EXPECT_TRUE(wnd.isAnimating());
    // Waits in the event loop until three frames are drawn; their intervals are only 100, 50 and
    // 370 ms, so ten seconds is just an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.framesDrawn() >= 3; }, 10000));
    EXPECT_TRUE(wnd.stop());
    EXPECT_FALSE(wnd.isAnimating());
    const int drawn = wnd.framesDrawn();
    // Keeps the event loop running, so that a draw still queued at the stop would show up in the
    // count.
    QTest::qWait(300);
    EXPECT_EQ(wnd.framesDrawn(), drawn) << "nothing is drawn after the stop";
}

TEST(CPictureWnd, DestroyedDuringLongDelay)
{
    std::vector<GifWriterFrame> frames{{solid(6, 6, Qt::red), {0, 0}, 65535, 0, true},
                                       {solid(6, 6, Qt::green), {0, 0}, 65535, 0, true}};
    auto wnd = std::make_unique<CPictureWnd>();
    ASSERT_TRUE(wnd->load(encodeGif({6, 6}, frames)).ok);
    wnd->draw();
    // The first frame must be out before the window is destroyed, so that the thread has reached
    // its long wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->framesDrawn() >= 1; }, 10000));
    // The thread now sleeps in a 655 s delay; the stop event must end that wait.
    wnd.reset();
    // Getting here is the check: a destructor that sat out the delay would hold the test for
    // almost eleven minutes.
    SUCCEED();
}
