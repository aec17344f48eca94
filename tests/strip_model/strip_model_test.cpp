/*
 * Checks how a StripPageSet becomes its archive record and comes back, and how page images are
 * packed into dots. Expected bytes are laid down by hand or found at fixed offsets, so a mistake
 * shared by writer and reader still shows. The round trips write one set and read the bytes into a
 * second one, which is given the same screen first. Other cases cut or overwrite the bytes and
 * expect a refusal with a message. The page list cases follow pictures, which live both in the
 * pages and in pictureList and must agree after each refresh.
 */
#include "core/Archive.h"
#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "strip/PackedStripImage.h"
#include "strip/PagePreview.h"
#include "strip/StripPageSet.h"
#include "strip/TimePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>

using namespace glint;

namespace {

// Little-endian bytes built by hand, independent of the archive code.
struct Bytes {
    QByteArray b;
    Bytes& i32(int32_t v)
    {
        // Lowest byte first: 128 becomes 80 00 00 00. The cast to unsigned keeps the shifts well
        // defined for negative values, so -1 gives four FF bytes.
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
        return *this;
    }
    Bytes& zeros(int n)
    {
        b.append(QByteArray(n, '\0'));
        return *this;
    }
    Bytes& raw(const QByteArray& x)
    {
        b.append(x);
        return *this;
    }
};

QByteArray written(const StripPageSet& set)
{
    ArchiveWriter w;
    set.write(w);
    return w.data();
}

// A QImage built from a size and format starts with undefined pixels, so it is filled before a
// test sets single dots. RGB32 gives setPixel a plain colour to store, with no colour table.
QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Builds a page as a caller would hand it over: packed bytes, their declared size and the source
// picture together. The bytes must be packed for the model of the set that takes the page, since
// the two cards differ in layout and in what the size counts. Effect, speed and dwell are non-zero
// and differ from each other, so a mix-up can be seen.
StripPage imagePage(StripPageKind kind, const QImage& img, int model, int height, int colorMode)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.hasImage = 1;
    p.effect = 3;
    p.speed = 7;
    p.dwell = 25;
    if (model == 3) {
        p.imageData = PackedStripImage::packKv1300(img, img.width(), height, colorMode);
        p.imageSize = PackedStripImage::kv1300ImageSize(img.width(), height, colorMode);
    } else {
        // The KV1200 packing works on the row count derived from the screen height, and the
        // packing and the size must use the same one. The KV1300 branch takes the height directly
        // along with the colour mode.
        const int rows = PackedStripImage::kv1200Rows(height);
        p.imageData = PackedStripImage::packKv1200(img, img.width(), rows);
        p.imageSize = PackedStripImage::kv1200ImageSize(img.width(), rows);
    }
    p.image = img;
    return p;
}

// Offset of the first page entry of a set without a document.
constexpr int kFirstEntry = 7 * 4 + 4 + 4;
// Six 16-bit fields, the 608 content bytes and the 32-bit hasImage make 624 bytes. An image size
// and the image bytes follow only for pages whose image is stored.
constexpr int kEntryFixed = 12 + 608 + 4;
// Holds only while both fixed texts are empty. The time settings are 22 integers and one text
// length byte, 22 * 4 + 1 = 89; the temperature settings are three integers and one such byte, 13.
// Each template is a count and 400 bytes of words, 404. The sum is 910.
constexpr int kTail = 89 + 404 + 13 + 404;

} // namespace

TEST(StripPageSetRecord, EmptySetIsWrittenFieldByField)
{
    StripPageSet set;
    set.setScreen(0, 128, 16, 0);
    set.applyNewSetEditorDefaults();
    // The countdown target is taken from the clock when the set is made, so the expected bytes
    // copy it from the set; the other values are spelled out.
    const TimeWindowSettings& t = set.time;
    Bytes e;
    e.i32(128).i32(16);
    e.i32(0).i32(0).i32(0).i32(0).i32(1); // editor defaults of a 16-dot screen
    e.i32(0);                             // no document
    e.i32(0);                             // no pages
    e.i32(0).i32(0);                      // style, enabled
    for (int i = 0; i < 7; ++i)
        e.i32(1);
    e.raw(QByteArray(1, '\0')); // empty fixed text
    // Colour 2, then twoDigitYear and countdown, both off.
    e.i32(2).i32(0).i32(0);
    e.i32(t.targetYear).i32(t.targetMonth).i32(t.targetDay).i32(t.targetHour).i32(t.targetMinute).i32(t.targetSecond);
    e.i32(1).i32(1).i32(1).i32(1);
    e.i32(0).zeros(400);
    // The temperature block in its own order: enabled, empty text, unit, colour.
    e.i32(0).raw(QByteArray(1, '\0')).i32(0).i32(2);
    e.i32(0).zeros(400);
    EXPECT_EQ(written(set), e.b);
    // 36 + 910 = 946 bytes. This ties the offsets used by the later tests to the record spelled
    // out here: if a field is added, the constants have to change with it.
    EXPECT_EQ(e.b.size(), kFirstEntry + kTail);
}

TEST(StripPageSetRecord, NewSetDefaultsFollowScreenHeight)
{
    // Taken before any set exists, so the target year cannot lie earlier than this one.
    const QDateTime before = QDateTime::currentDateTime();
    for (int h : {16, 32, 64}) {
        StripPageSet set;
        set.setScreen(1, 64, h, 0);
        set.applyNewSetEditorDefaults();
        EXPECT_EQ(set.tall, h != 16);
        EXPECT_EQ(set.editor.textMode, h == 16 ? 0 : 1) << h;
        EXPECT_EQ(set.editor.singleLine, 1);
        EXPECT_EQ(set.time.color, 2);
        EXPECT_EQ(set.temperature.color, 2);
        // The countdown target is "now", counted from 1980.
        EXPECT_GE(set.time.targetYear, before.date().year() - 1980);
        // One year of slack covers a run that passes midnight on New Year's Eve between the two
        // clock readings.
        EXPECT_LE(set.time.targetYear, before.date().year() - 1980 + 1);
    }
}

struct ImageCase {
    const char* name;
    int model, width, height, colorMode;
    StripPageKind kind;
    // The size field and the number of bytes that follow it are separate columns because they
    // differ on the KV1200 cards.
    int imageSize, bytes;
};

class StripImageSizes : public ::testing::TestWithParam<ImageCase> {};

TEST_P(StripImageSizes, EntryCarriesImageSizeAndBytes)
{
    const ImageCase& c = GetParam();
    StripPageSet set;
    set.setScreen(c.model, c.width, c.height, c.colorMode);
    const int rows = c.model == 3 ? c.height : PackedStripImage::kv1200Rows(c.height);
    // Yellow lights both red and green, so neither colour plane is empty.
    set.appendPage(imagePage(c.kind, filled(c.width, rows, qRgb(255, 255, 0)), c.model, c.height, c.colorMode));
    const QByteArray out = written(set);
    ArchiveReader r(out);
    // Skips the 32 bytes before the page count: seven integers of screen and editor values and the
    // zero that stands for no document.
    r.readBytes(kFirstEntry - 4);
    EXPECT_EQ(r.readI32(), 1);
    r.readBytes(kEntryFixed);
    EXPECT_EQ(r.readI32(), c.imageSize);
    // The total length proves that exactly c.bytes of image data were stored and that the tail
    // still follows. For kv1200_32row it is 36 + 624 + 4 + 512 + 910 = 2086.
    EXPECT_EQ(out.size(), kFirstEntry + kEntryFixed + 4 + c.bytes + kTail);
}

// For KV1200 the size counts one colour plane: 64 / 8 * 32 = 256, with 512 bytes stored for red
// and green, even in colour mode 0. For KV1300 the size is the byte count itself: 64 / 8 * 16 * 2
// = 256 in two colours, 128 in one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StripImageSizes,
    ::testing::Values(
        ImageCase{"kv1200_32row", 1, 64, 32, 0, StripPageKind::GraphicTextPage, 256, 512},
        ImageCase{"kv1200_16row", 0, 64, 16, 1, StripPageKind::GraphicTextPage, 128, 256},
        ImageCase{"kv1300_bicolour", 3, 64, 16, 1, StripPageKind::PicturePage, 256, 256},
        ImageCase{"kv1300_mono", 3, 64, 16, 0, StripPageKind::PicturePage, 128, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripPageSetRecord, Kv1300TextPageImagesAreNotStored)
{
    StripPageSet set;
    set.setScreen(3, 64, 16, 1);
    set.appendPage(imagePage(StripPageKind::GraphicTextPage, filled(64, 16, qRgb(255, 0, 0)), 3, 16, 1));
    // The page was given packed bytes, yet neither an image size nor image data may appear: 36 +
    // 624 + 910 = 1570 bytes.
    EXPECT_EQ(written(set).size(), kFirstEntry + kEntryFixed + kTail);
}

// Red and green bytes alternate for each group of eight dots, and dot k is bit k. A channel counts
// as lit from 129 upwards, so 128 is the value just below the limit.
TEST(PackedStripImage, Kv1200BitOrderAndThreshold)
{
    QImage img = filled(16, 16, qRgb(0, 0, 0));
    img.setPixel(0, 0, qRgb(129, 0, 0));   // red, dot 0
    img.setPixel(2, 0, qRgb(0, 200, 0));   // green, dot 2
    img.setPixel(7, 0, qRgb(255, 255, 0)); // yellow, dot 7
    img.setPixel(1, 0, qRgb(128, 128, 0)); // 128 is not lit
    img.setPixel(9, 1, qRgb(255, 0, 0));   // second group of row 1
    const QByteArray p = PackedStripImage::packKv1200(img, 16, 16);
    ASSERT_EQ(p.size(), 16 / 8 * 16 * 2);
    // Dots 0 and 7 are red: 0x01 + 0x80.
    EXPECT_EQ(uint8_t(p[0]), 0x81); // red byte of group 0
    // Dots 2 and 7 are green: 0x04 + 0x80.
    EXPECT_EQ(uint8_t(p[1]), 0x84); // green byte
    EXPECT_EQ(uint8_t(p[2]), 0);
    // A row of 16 dots takes 4 bytes, so row 1 starts at byte 4 and its second group at byte 6.
    // Dot 9 is bit 1 of that group.
    EXPECT_EQ(uint8_t(p[6]), 0x02); // row 1, group 1, red
    const QImage back = PackedStripImage::unpackKv1200(p, 16, 16);
    // Brightness is not kept: the dot packed from red 129 comes back as full 255.
    EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(2, 0), qRgb(0, 255, 0));
    EXPECT_EQ(back.pixel(7, 0), qRgb(255, 255, 0));
    EXPECT_EQ(back.pixel(9, 1), qRgb(255, 0, 0));
}

// Pictures arrive in any format; the packed bytes must not depend on it, and dots outside
// a picture smaller than the page stay dark.
TEST(PackedStripImage, SameBytesWhateverThePictureFormatAndDarkOutsideIt)
{
    // The source is 20 by 3 but is packed as 24 by 4, which leaves four columns and one row
    // outside it. Each column x has a dot in row x % 3, yellow for even x and red for odd x.
    QImage src(20, 3, QImage::Format_RGB32);
    src.fill(qRgb(0, 0, 0));
    for (int x = 0; x < 20; ++x)
        src.setPixel(x, x % 3, x % 2 ? qRgb(255, 0, 0) : qRgb(255, 255, 0));
    // Column 19 already has a red dot in row 1; this adds a green one in row 0, so the last group
    // also holds a dot with green alone.
    src.setPixel(19, 0, qRgb(0, 255, 0));
    const QByteArray kv12 = PackedStripImage::packKv1200(src, 24, 4);
    const QByteArray kv13 = PackedStripImage::packKv1300(src, 24, 4, 1);
    ASSERT_EQ(kv12.size(), 3 * 4 * 2);
    ASSERT_EQ(kv13.size(), 3 * 4 * 2);
    EXPECT_EQ(uint8_t(kv12[0]), 0x49);  // row 0, dots 0, 3, 6: bit k
    EXPECT_EQ(uint8_t(kv12[1]), 0x41);  // of those 0 and 6 are yellow
    EXPECT_EQ(uint8_t(kv13[0]), 0x92);  // the same dots, bit 7 - k
    EXPECT_EQ(uint8_t(kv12[4]), 0x04);  // group 2 of row 0: dot 18 yellow
    EXPECT_EQ(uint8_t(kv12[5]), 0x0C);  // and dot 19 green only
    EXPECT_EQ(kv12.mid(18), QByteArray(6, '\0')); // row 3 is below the picture
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
                             QImage::Format_Indexed8}) {
        const QImage img = src.convertToFormat(f);
        EXPECT_EQ(PackedStripImage::packKv1200(img, 24, 4), kv12) << int(f);
        EXPECT_EQ(PackedStripImage::packKv1300(img, 24, 4, 1), kv13) << int(f);
        // Mono packing is compared with that of the source picture, as its bytes are not spelled
        // out above.
        EXPECT_EQ(PackedStripImage::packKv1300(img, 24, 4, 0), PackedStripImage::packKv1300(src, 24, 4, 0)) << int(f);
    }
    // A null picture packs as a dark page of full size, 3 * 4 * 2 = 24 bytes, so callers still get
    // the length they asked for.
    EXPECT_TRUE(PackedStripImage::packKv1200(QImage(), 24, 4) == QByteArray(24, '\0'));
}

// KV1300 also alternates red and green bytes in two colours, but dot k is bit 7 - k. The mono form
// has one byte per group and follows red alone.
TEST(PackedStripImage, Kv1300BitOrderForBothColourModes)
{
    QImage img = filled(16, 2, qRgb(0, 0, 0));
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(15, 1, qRgb(255, 255, 0));
    const QByteArray bi = PackedStripImage::packKv1300(img, 16, 2, 1);
    ASSERT_EQ(bi.size(), 8);
    EXPECT_EQ(uint8_t(bi[0]), 0x80);
    EXPECT_EQ(uint8_t(bi[1]), 0x40);
    // Row 1 starts at byte 4, and its second group is bytes 6 and 7. Dot 15 is the last of the
    // group, hence bit 0 in both, as yellow lights both colours.
    EXPECT_EQ(uint8_t(bi[6]), 0x01);
    EXPECT_EQ(uint8_t(bi[7]), 0x01);
    const QByteArray mono = PackedStripImage::packKv1300(img, 16, 2, 0);
    ASSERT_EQ(mono.size(), 4);
    EXPECT_EQ(uint8_t(mono[0]), 0x80); // green alone is dark on a mono screen
    // Two bytes per row here, so dot 15 of row 1 is in byte 3. It is lit because yellow contains
    // red.
    EXPECT_EQ(uint8_t(mono[3]), 0x01);
    const QImage back = PackedStripImage::unpackKv1300(bi, 16, 2, 1);
    EXPECT_EQ(back.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(back.pixel(15, 1), qRgb(255, 255, 0));
    // Fewer rows than asked for when the data is short.
    EXPECT_EQ(PackedStripImage::unpackKv1300(bi.left(4), 16, 2, 1).height(), 1);
    EXPECT_TRUE(PackedStripImage::unpackKv1300(QByteArray(), 16, 2, 1).isNull());
}

namespace {

// Builds a set with every kind of content the record holds except a document: a font text page, a
// graphic page, two pictures, time pages and both templates. The document file is not created
// here, so a test that wants one must write it to documentPath() before storing the set.
StripPageSet richKv1200Set()
{
    StripPageSet set;
    set.setScreen(1, 64, 32, 0);
    set.applyNewSetEditorDefaults();
    set.editor.effectColor = 2;
    set.editor.lineSpacing = 3;
    StripPage text;
    text.kind = uint16_t(StripPageKind::FontTextPage);
    text.count = 3;
    text.setWord(0, 0x0141);
    text.setWord(1, 0x02B0);
    text.setWord(2, 0x02A1);
    text.effect = 5;
    text.speed = 9;
    text.dwell = 40;
    set.appendPage(text);
    QImage g = filled(64, 32, qRgb(0, 0, 0));
    g.setPixel(3, 5, qRgb(255, 0, 0));
    set.appendPage(imagePage(StripPageKind::GraphicTextPage, g, 1, 32, 0));
    for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 255, 0)}) {
        // The red picture is recorded first and the green one second; the order test recognises
        // them by these colours.
        StripPage pic = imagePage(StripPageKind::PicturePage, filled(64, 32, c), 1, 32, 0);
        set.addPictureRecord(pic);
    }
    set.time.fixedText = QStringLiteral("北京时间");
    auto tt = buildKv12TimeTemplate(set.time, set.width);
    // EXPECT is used since the ASSERT macros cannot return from a function with a result. That is
    // why value() needs its own ok() check below.
    EXPECT_TRUE(tt.ok()) << tt.error().toStdString();
    if (tt.ok())
        set.timeTemplate = tt.value();
    set.time.enabled = 1;
    set.temperature.fixedText = QStringLiteral("室温");
    set.temperature.enabled = 1;
    auto temp = buildKv12TemperatureTemplate(set.temperature);
    EXPECT_TRUE(temp.ok());
    if (temp.ok())
        set.temperatureTemplate = temp.value();
    // Comes after the templates and enabled flags are set, because the time pages are produced
    // from those settings.
    set.regeneratePages();
    int timePages = 0;
    for (const StripPage& p : set.pages())
        timePages += p.pageKind() == StripPageKind::TimePage;
    // Guards the fixture itself: without time pages the round trips would pass while leaving them
    // untested.
    EXPECT_GT(timePages, 0);
    return set;
}

} // namespace

TEST(StripPageSetRecord, RoundTripsByteForByteWithDocument)
{
    StripPageSet set = richKv1200Set();
    {
        // The inner block closes the file, which flushes the text to disk before written() reads
        // it into the record.
        QFile f(set.documentPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 hello}");
    }
    const QByteArray first = written(set);

    StripPageSet loaded;
    loaded.setScreen(1, 64, 32, 0);
    ArchiveReader r(first);
    ASSERT_TRUE(loaded.read(r)) << r.error().toStdString();
    // Nothing may be left over, otherwise whatever follows the set in an archive would be read
    // from the wrong position.
    EXPECT_TRUE(r.atEnd());
    // Each set keeps its document in a file of its own; with a shared path, editing one set would
    // change the other.
    EXPECT_NE(loaded.documentPath(), set.documentPath());
    QFile doc(loaded.documentPath());
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_EQ(doc.readAll(), QByteArray("{\\rtf1 hello}"));
    EXPECT_EQ(loaded.editor, set.editor);
    EXPECT_EQ(loaded.time, set.time);
    EXPECT_EQ(loaded.timeTemplate, set.timeTemplate);
    EXPECT_EQ(loaded.temperatureTemplate, set.temperatureTemplate);
    // Writing the loaded set again also covers the fields not compared one by one, such as the
    // pages.
    EXPECT_EQ(written(loaded), first);
    // The graphic page keeps its packed bytes only; its dots come back from them.
    const StripPage* g = nullptr;
    // The pointer refers into the page list of loaded, so that set must not be changed while g is
    // in use.
    for (const StripPage& p : loaded.pages())
        if (p.pageKind() == StripPageKind::GraphicTextPage)
            g = &p;
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->image.isNull());
    const QImage dots = stripPageDots(loaded, *g);
    ASSERT_EQ(dots.size(), QSize(64, 32));
    EXPECT_EQ(dots.pixel(3, 5), qRgb(255, 0, 0));
    EXPECT_EQ(dots.pixel(4, 5), qRgb(0, 0, 0));
}

TEST(StripPageSetRecord, PicturesEndTheListInStoredOrder)
{
    StripPageSet set = richKv1200Set();
    StripPageSet loaded;
    loaded.setScreen(1, 64, 32, 0);
    ArchiveReader r(written(set));
    ASSERT_TRUE(loaded.read(r));
    ASSERT_EQ(loaded.pictureList().size(), 2u);
    ASSERT_GE(loaded.pages().size(), 4u);
    const size_t n = loaded.pages().size();
    EXPECT_EQ(loaded.pages()[n - 2].pageKind(), StripPageKind::PicturePage);
    // Pictures have their image again after loading, unlike graphic text pages, which keep only
    // packed bytes.
    EXPECT_EQ(loaded.pages()[n - 2].image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(loaded.pages()[n - 1].image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(loaded.pages().front().pageKind(), StripPageKind::FontTextPage);
    EXPECT_EQ(loaded.pictureCounter, 0);
}

TEST(StripPageSetRecord, MissingDocumentIsWrittenAsNone)
{
    StripPageSet set;
    set.setScreen(0, 128, 16, 0);
    // A path is set but no file exists there. The record must then say that there is no document,
    // since a reader would otherwise expect a length and text.
    set.document = QDir(PrivateTempDir()).filePath(QStringLiteral("KvLineTempMissing.kvl~"));
    ArchiveReader r(written(set));
    r.readBytes(7 * 4);
    EXPECT_EQ(r.readI32(), 0);
}

TEST(StripPageSetRecord, DocumentNamesAreUniqueAndPrivate)
{
    StripPageSet a, b;
    const QString pa = a.documentPath();
    // The path must stay the same between calls, as the text is saved under it first and read from
    // it later when the set is written.
    EXPECT_EQ(a.documentPath(), pa); // fixed once chosen
    EXPECT_NE(pa, b.documentPath());
    EXPECT_TRUE(QFileInfo(pa).fileName().startsWith(QStringLiteral("KvLineTemp")));
    EXPECT_TRUE(pa.endsWith(QStringLiteral(".kvl~")));
    EXPECT_EQ(QFileInfo(pa).absolutePath(), QFileInfo(PrivateTempDir()).absoluteFilePath());
}

TEST(StripPageSetRecord, Kv1300RestoresPageAttributesByPosition)
{
    StripPageSet set;
    set.setScreen(3, 64, 16, 1);
    for (int i = 0; i < 3; ++i) {
        StripPage p = imagePage(StripPageKind::PicturePage, filled(64, 16, qRgb(255, 0, 0)), 3, 16, 1);
        // Every page has its own three values and the same red image, so only the position can
        // tell which attributes belong to which page.
        p.effect = uint16_t(10 + i);
        p.speed = uint16_t(20 + i);
        p.dwell = uint16_t(30 + i);
        set.addPictureRecord(p);
    }
    set.refreshPageList();
    StripPageSet loaded;
    loaded.setScreen(3, 64, 16, 1);
    ArchiveReader r(written(set));
    ASSERT_TRUE(loaded.read(r)) << r.error().toStdString();
    ASSERT_EQ(loaded.pages().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.pages()[size_t(i)].effect, 10 + i);
        EXPECT_EQ(loaded.pages()[size_t(i)].speed, 20 + i);
        EXPECT_EQ(loaded.pages()[size_t(i)].dwell, 30 + i);
        // 64 / 8 * 16 rows * 2 colours: picture bytes are stored for this card, unlike those of
        // its text pages.
        EXPECT_EQ(loaded.pages()[size_t(i)].imageData.size(), 256);
    }
}

TEST(StripPageSetRecord, FixedTextPrefixSwitchesAt255Bytes)
{
    // Lengths up to 254 fit the single prefix byte. From 255 on that byte is 0xFF as a marker and
    // a 16-bit length follows, low byte first, so 255 is stored as FF FF 00 and the text starts
    // two bytes later.
    for (int len : {254, 255}) {
        StripPageSet set;
        set.time.fixedText = QString(len, QLatin1Char('x'));
        const QByteArray out = written(set);
        // 36 + 36 = 72: with no pages, the text prefix follows style, enabled and the seven show
        // flags.
        const int at = kFirstEntry + 9 * 4;
        if (len == 254) {
            EXPECT_EQ(uint8_t(out[at]), 254);
            EXPECT_EQ(out[at + 1], 'x');
        } else {
            EXPECT_EQ(uint8_t(out[at]), 0xFF);
            EXPECT_EQ(uint8_t(out[at + 1]), 0xFF);
            EXPECT_EQ(uint8_t(out[at + 2]), 0x00);
            EXPECT_EQ(out[at + 3], 'x');
        }
        StripPageSet back;
        ArchiveReader r(out);
        ASSERT_TRUE(back.read(r));
        EXPECT_EQ(back.time.fixedText.size(), len);
    }
}

TEST(StripPageSetRecord, RefreshPutsPicturesLastInListOrder)
{
    StripPageSet set;
    StripPage pic;
    pic.kind = uint16_t(StripPageKind::PicturePage);
    pic.dwell = 3;
    StripPage text;
    text.kind = uint16_t(StripPageKind::FontTextPage);
    // A picture listed first, then text: the picture moves behind the text. The picture
    // (dwell 3) is the first record of pictureList, a second one (dwell 2) follows.
    set.appendPage(pic);
    set.appendPage(text);
    StripPage p2 = pic;
    p2.dwell = 2;
    set.addPictureRecord(p2);
    set.refreshPageList();
    ASSERT_EQ(set.pages().size(), 3u);
    EXPECT_EQ(set.pages()[0].pageKind(), StripPageKind::FontTextPage);
    EXPECT_EQ(set.pages()[1].dwell, 3);
    EXPECT_EQ(set.pages()[2].dwell, 2);
    // Removing the pages must take their records along, or the next refresh would bring the
    // pictures back.
    set.removePagesOfKind(StripPageKind::PicturePage);
    EXPECT_EQ(set.pages().size(), 1u);
    EXPECT_TRUE(set.pictureList().empty());
}

TEST(StripPageSetRecord, RefreshKeepsWhatThePageListEditedOnPictures)
{
    StripPageSet set;
    StripPage a;
    a.kind = uint16_t(StripPageKind::PicturePage);
    a.hasImage = 1;
    a.imageData = QByteArray("A");
    StripPage b = a;
    b.imageData = QByteArray("B");
    set.addPictureRecord(a);
    set.addPictureRecord(b);
    set.refreshPageList();
    // The page list sets the second picture's attributes.
    ASSERT_TRUE(set.setPageTiming({1}, PageTiming{7, 20, 45}));
    set.refreshPageList();
    ASSERT_EQ(set.pages().size(), 2u);
    EXPECT_EQ(set.pages()[1].imageData, QByteArray("B"));
    EXPECT_EQ(set.pages()[1].effect, 7);
    EXPECT_EQ(set.pages()[1].speed, 20);
    EXPECT_EQ(set.pages()[1].dwell, 45);
    EXPECT_EQ(set.pictureList()[1].dwell, 45);
    EXPECT_EQ(set.pages()[0].dwell, 0);
    // A picture added to the list since (not yet in the pages) keeps its own values.
    StripPage c = a;
    c.imageData = QByteArray("C");
    c.dwell = 9;
    set.addPictureRecord(c);
    set.refreshPageList();
    ASSERT_EQ(set.pages().size(), 3u);
    EXPECT_EQ(set.pages()[2].dwell, 9);
    EXPECT_EQ(set.pages()[1].dwell, 45);
}

TEST(StripPageSetRecord, EveryTruncationIsRefusedWithoutCrash)
{
    StripPageSet set = richKv1200Set();
    const QByteArray full = written(set);
    // Single steps up to 700 cut inside every field of the header and of the first page entry,
    // which ends at 36 + 624 = 660. Beyond that, steps of 37 keep the run short. The full length
    // is left out, as it would be read successfully.
    for (qsizetype n = 0; n < full.size(); n += (n < 700 ? 1 : 37)) {
        StripPageSet s;
        s.setScreen(1, 64, 32, 0);
        ArchiveReader r(full.left(n));
        EXPECT_FALSE(s.read(r)) << n;
        EXPECT_FALSE(r.error().isEmpty()) << n;
    }
}

struct Corruption {
    const char* name;
    int offset;     // where the i32 is overwritten
    int32_t value;
    // Matched against the error text, so a refusal for another reason does not pass.
    const char* expect; // a word of the message
};

class StripCorruption : public ::testing::TestWithParam<Corruption> {};

TEST_P(StripCorruption, IsRefusedWithMessage)
{
    const Corruption& c = GetParam();
    StripPageSet set;
    set.setScreen(1, 64, 32, 0);
    set.appendPage(imagePage(StripPageKind::GraphicTextPage, filled(64, 32, qRgb(255, 0, 0)), 1, 32, 0));
    QByteArray bytes = written(set);
    for (int i = 0; i < 4; ++i)
        bytes[c.offset + i] = char((uint32_t(c.value) >> (8 * i)) & 0xFF);
    StripPageSet s;
    s.setScreen(1, 64, 32, 0);
    ArchiveReader r(bytes);
    EXPECT_FALSE(s.read(r));
    EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.expect))) << r.error().toStdString();
    // A failed read may leave the page it was working on, but a corrupt count must not fill the
    // list.
    EXPECT_LE(s.pages().size(), 1u);
}

// The page count is at offset 32 and the image size of the first page at 660. The size 100000
// exceeds the whole 2086-byte record, while 0x7FFFFFFF is the largest 32-bit integer and has to be
// refused without overflowing a length calculation.
INSTANTIATE_TEST_SUITE_P(
    Fields, StripCorruption,
    ::testing::Values(Corruption{"page_count", kFirstEntry - 4, 2000000000, "页数"},
                      Corruption{"negative_page_count", kFirstEntry - 4, -1, "页数"},
                      Corruption{"image_size_past_end", kFirstEntry + kEntryFixed, 100000, "第1页"},
                      Corruption{"image_size_huge", kFirstEntry + kEntryFixed, 0x7FFFFFFF, "不可能"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripPageSetRecord, DocumentLengthPastEndIsRefused)
{
    StripPageSet set;
    Bytes b;
    // Seven header integers, then 1 for a document being present and a length of 1 GiB, where the
    // data ends. The claimed length must be refused against what is left.
    b.i32(128).i32(16).i32(0).i32(0).i32(0).i32(0).i32(1).i32(1).i32(1 << 30);
    ArchiveReader r(b.b);
    EXPECT_FALSE(set.read(r));
    EXPECT_TRUE(r.error().contains(QStringLiteral("文字文档"))) << r.error().toStdString();
}

// Where the set's text cannot be kept (a full temporary directory), the read fails with the
// reason: going on would drop the text, and the next save would store the set without it.
TEST(StripPageSetRecord, ADocumentThatCannotBeKeptFailsTheRead)
{
    StripPageSet set = richKv1200Set();
    {
        QFile f(set.documentPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 hello}");
    }
    const QByteArray bytes = written(set);
    // Only the write step reports a full disk; 0 lets the other steps go on.
    AtomicFile::setFaultHookForTesting([](AtomicFile::Step s) { return s == AtomicFile::Step::Write ? ENOSPC : 0; });
    StripPageSet loaded;
    loaded.setScreen(1, 64, 32, 0);
    ArchiveReader r(bytes);
    // The result is kept so that the hook is cleared before any check. Left in place, it would
    // also fail the second read below.
    const bool read = loaded.read(r);
    AtomicFile::setFaultHookForTesting({});
    EXPECT_FALSE(read);
    EXPECT_TRUE(r.error().contains(QStringLiteral("磁盘空间不足"))) << r.error().toStdString();
    // A failed write must not leave a partial document under the final name.
    EXPECT_FALSE(QFileInfo::exists(loaded.documentPath()));

    // The same bytes load once the hook is gone, which shows that the failure came from the disk
    // and not from the record.
    StripPageSet again;
    again.setScreen(1, 64, 32, 0);
    ArchiveReader r2(bytes);
    EXPECT_TRUE(again.read(r2)) << r2.error().toStdString();
}
