/*
 * Checks the binary records of an area and of a line text against bytes built by hand, then reads
 * them back. Bytes assembles the expected stream, written() produces the real one, and the tests
 * compare the two or feed damaged streams to the readers. Texts have a second store: their
 * documents are files named by screen and text number, which writing embeds in the record and
 * reading puts back on disk, so a test must use the same screen number throughout. Packing, naming
 * counters, geometry and page list operations are tested on their own.
 */
#include "area/AreaContent.h"
#include "area/LineTextPart.h"
#include "core/Localize.h"
#include "core/TextCodec.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Builds expected records without using ArchiveWriter, so an error in the writer cannot hide
// itself. The methods return the object so that fields can be chained in stored order.
struct Bytes {
    QByteArray b;
    Bytes& i32(int32_t v)
    {
        // Lowest byte first: 0x55AA becomes AA 55 00 00. The cast to unsigned gives negative
        // values their two's complement bytes, so -3 becomes FD FF FF FF.
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& text(const QByteArray& gbk)
    {
        // The prefix counts GBK bytes, not characters. A value of 0xFF announces a longer length
        // form, so this helper only suits texts shorter than 255 bytes.
        b.append(char(gbk.size())); // short texts only
        b.append(gbk);
        return *this;
    }
    Bytes& raw(const QByteArray& x)
    {
        b.append(x);
        return *this;
    }
};

// The screen number matters only when the area has texts: it selects the document files that are
// embedded.
QByteArray written(const AreaContent& a, int screen = 0)
{
    ArchiveWriter w;
    a.write(w, screen);
    return w.data();
}

QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

AreaPage page(int w, int h, QRgb c)
{
    AreaPage p;
    p.name = QStringLiteral("图片1");
    p.source = makeAreaSource(ContentKind::Picture, 0, 1);
    p.width = w;
    p.height = h;
    p.image = filled(w, h, c);
    return p;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed assertion leaves only this helper, not the calling test, which would go on without
    // the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file distinct from an empty one in comparisons.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(AreaRecord, EmptyAreaIsEightBytes)
{
    // The eight bytes are a page count of 0 and the terminator 0x55AA, both as four-byte integers.
    // No item count stands between them: items are read until the terminator.
    AreaContent a;
    EXPECT_EQ(written(a), QByteArray::fromHex("00000000AA550000"));
    AreaContent back;
    ArchiveReader r(QByteArray::fromHex("00000000AA550000"));
    EXPECT_TRUE(back.read(r, 0));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_TRUE(r.atEnd());
}

TEST(AreaRecord, PageEntryFieldOrder)
{
    AreaContent a;
    AreaPage p = page(8, 2, qRgb(255, 0, 0));
    p.effect = 3;
    p.dwell = 77;
    p.speed = 9;
    p.clearFirst = 1;
    p.x = 0;
    p.y = 16;
    p.source = makeAreaSource(ContentKind::Text, 2, 1);
    p.name = QStringLiteral("0文本2-1页");
    a.appendPage(p);
    Bytes e;
    // After the page count come name, effect, dwell, speed, clearFirst, x, y, width, height and
    // source. The source 0x010201 holds the content kind from bit 16 up (1, text), then the text
    // number 2 and the page number 1 in a byte each.
    e.i32(1).text(toGbk(p.name)).i32(3).i32(77).i32(9).i32(1).i32(0).i32(16).i32(8).i32(2).i32(0x010201);
    e.raw(QByteArray(4, char(0x55))); // four red dots a byte, two rows of two bytes
    e.i32(0x55AA);
    EXPECT_EQ(written(a), e.b);
}

TEST(AreaRecord, LongNameUsesTwoByteLength)
{
    AreaContent a;
    AreaPage p = page(4, 1, qRgb(0, 0, 0));
    p.name = QString(300, QLatin1Char('n'));
    a.appendPage(p);
    const QByteArray out = written(a);
    // The page count takes bytes 0 to 3, so the name starts at 4. 300 is 0x012C: the prefix is FF
    // 2C 01, and the first character follows at 7.
    EXPECT_EQ(uint8_t(out[4]), 0xFF);
    EXPECT_EQ(uint8_t(out[5]), 300 & 0xFF);
    EXPECT_EQ(uint8_t(out[6]), 300 >> 8);
    EXPECT_EQ(out[7], 'n');
}

struct DotCase {
    QRgb in;
    int bits; // 0 black, 1 red, 2 green, 3 yellow
};

// A channel counts as lit from 128 up and blue is ignored, so (127, 127, 255) is black while (128,
// 128, 0) is yellow.
TEST(PackedPageImage, ClassifiesByTopBitOfRedAndGreen)
{
    const DotCase cases[] = {{qRgb(200, 100, 0), 1},   {qRgb(100, 200, 50), 2}, {qRgb(255, 255, 255), 3},
                             {qRgb(128, 128, 0), 3},   {qRgb(127, 127, 255), 0}, {qRgb(0, 0, 0), 0}};
    for (const DotCase& c : cases) {
        QImage img = filled(4, 1, qRgb(0, 0, 0));
        // Dots fill a byte from its low bits, two bits each, so dot 2 sits in bits 4 and 5. Red
        // there gives 0x10, yellow 0x30. The other dots stay black to expose a wrong shift.
        img.setPixel(2, 0, c.in);
        const QByteArray b = PackedPageImage::pack(img, 4, 1);
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(uint8_t(b[0]), c.bits << 4) << std::hex << c.in;
        const QImage back = PackedPageImage::unpack(b, 4, 1);
        // Packing keeps only on or off per channel, so (200, 100, 0) comes back as full red, not
        // as the original colour.
        const QRgb want = qRgb(c.bits & 1 ? 255 : 0, c.bits & 2 ? 255 : 0, 0);
        EXPECT_EQ(back.pixel(2, 0), want);
    }
}

TEST(PackedPageImage, SizeAndOddWidths)
{
    // Four dots a byte: 128 / 4 = 32 bytes a row, times 96 rows is 3072.
    EXPECT_EQ(PackedPageImage::pack(filled(128, 96, qRgb(255, 0, 0)), 128, 96).size(), 3072);
    // 6 × 2: rows of one byte, three bytes in all, the last one zero; dots 4 and 5 read back black.
    const QByteArray b = PackedPageImage::pack(filled(6, 2, qRgb(255, 255, 0)), 6, 2);
    // The size comes from the total, 6 × 2 / 4 = 3, while each row advances by 6 / 4 = 1 byte. The
    // two roundings differ, which leaves the spare byte at the end and loses the last two dots of
    // each row.
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(uint8_t(b[0]), 0xFF);
    EXPECT_EQ(uint8_t(b[1]), 0xFF);
    EXPECT_EQ(uint8_t(b[2]), 0x00);
    const QImage back = PackedPageImage::unpack(b, 6, 2);
    ASSERT_EQ(back.size(), QSize(6, 2));
    EXPECT_EQ(back.pixel(3, 1), qRgb(255, 255, 0));
    EXPECT_EQ(back.pixel(4, 1), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(5, 0), qRgb(0, 0, 0));
}

TEST(AreaNames, TrailingNumber)
{
    // Zero stands for no number found. The digits need not end the name, as the page name giving 1
    // shows, and a final digit is not enough, as "a9" giving 0 shows.
    const struct {
        const char* name;
        int number;
    } cases[] = {{"图片2", 2},  {"图片12", 12}, {"图片123", 123}, {"文本7", 7},
                 {"文本", 0},   {"", 0},        {"a9", 0},         {"0文本2-1页", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(trailingNumber(QString::fromUtf8(c.name)), c.number) << c.name;
}

TEST(AreaNames, CountersStartAtOneAndOnlyGrow)
{
    AreaContent a;
    EXPECT_EQ(a.newPictureName(), QStringLiteral("图片1"));
    EXPECT_EQ(a.newPictureName(), QStringLiteral("图片2"));
    EXPECT_EQ(a.newTextName(), QStringLiteral("文本1"));
    // Clearing the content keeps the counters, so a name handed out before is not handed out
    // again: the next picture is 3, not 1.
    a.clearContent();
    EXPECT_EQ(a.newPictureName(), QStringLiteral("图片3"));
}

namespace {
// Builds a record with no pages and the given items. A picture (tag 0) is just a name; a text (tag
// 1) adds a document length of 3, the bytes "rtf" and five style values.
QByteArray itemsRecord(const std::vector<std::pair<int, QString>>& items)
{
    Bytes b;
    b.i32(0);
    for (const auto& [tag, name] : items) {
        b.i32(tag).text(toGbk(name));
        if (tag == 1)
            b.i32(3).raw("rtf").i32(1).i32(2).i32(1).i32(4).i32(1);
    }
    b.i32(0x55AA);
    return b.b;
}
} // namespace

TEST(AreaRecord, CountersFollowTheLastLoadedName)
{
    const struct {
        // The counter follows the last name read, not the highest. Loading 5 and then 2 makes the
        // next picture 3, even though a 5 exists. Pictures and texts count separately.
        std::vector<std::pair<int, QString>> items;
        QString nextPicture, nextText;
    } cases[] = {
        {{{0, QStringLiteral("图片2")}, {0, QStringLiteral("图片5")}}, QStringLiteral("图片6"), QStringLiteral("文本1")},
        {{{0, QStringLiteral("图片5")}, {0, QStringLiteral("图片2")}}, QStringLiteral("图片3"), QStringLiteral("文本1")},
        {{{1, QStringLiteral("文本12")}}, QStringLiteral("图片1"), QStringLiteral("文本13")},
    };
    for (const auto& c : cases) {
        AreaContent a;
        ArchiveReader r(itemsRecord(c.items));
        ASSERT_TRUE(a.read(r, 5)) << r.error().toStdString();
        EXPECT_EQ(a.newPictureName(), c.nextPicture);
        EXPECT_EQ(a.newTextName(), c.nextText);
    }
}

TEST(AreaRecord, TextItemDocumentAndStyle)
{
    AreaContent a;
    // Reading has a side effect: it writes the embedded document to the file for screen 5 and text
    // 12, checked at the end of this test.
    ArchiveReader r(itemsRecord({{1, QStringLiteral("文本12")}}));
    ASSERT_TRUE(a.read(r, 5));
    ASSERT_EQ(a.texts.size(), 1u);
    const TextItem& t = a.texts[0];
    EXPECT_EQ(t.name, QStringLiteral("文本12"));
    EXPECT_EQ(t.style.background, 1);
    EXPECT_EQ(t.style.effectColor, 2);
    EXPECT_EQ(t.style.effectKind, 1);
    EXPECT_EQ(t.style.lineSpacing, 4);
    EXPECT_EQ(t.style.verticalCenter, 1);
    EXPECT_EQ(t.style.singleLine, 0);
    EXPECT_TRUE(textDocumentPath(5, 12).endsWith(QStringLiteral("/5文本12.rtf")));
    EXPECT_EQ(readFile(textDocumentPath(5, 12)), QByteArray("rtf"));
}

TEST(AreaRecord, SingleLineIsNotStored)
{
    AreaContent a;
    TextItem t;
    // A fresh area hands out number 1, which must match the document written below for screen 9.
    // Naming the text otherwise would embed a different file.
    t.name = a.newTextName();
    t.style.singleLine = 1;
    t.style.background = 3;
    a.texts.push_back(t);
    writeFile(textDocumentPath(9, 1), "{\\rtf1 x}");
    AreaContent back;
    ArchiveReader r(written(a, 9));
    ASSERT_TRUE(back.read(r, 9));
    ASSERT_EQ(back.texts.size(), 1u);
    // The flag was set to 1 before writing. The background value survives, so the style itself was
    // stored and only this field was left out.
    EXPECT_EQ(back.texts[0].style.singleLine, 0);
    EXPECT_EQ(back.texts[0].style.background, 3);
}

TEST(AreaRecord, UnreadableDocumentIsWrittenEmpty)
{
    AreaContent a;
    TextItem t;
    t.name = QStringLiteral("文本44");
    a.texts.push_back(t);
    // A document left by an earlier run would be embedded and change the bytes, so it is removed
    // first.
    QFile::remove(textDocumentPath(11, 44));
    Bytes e;
    // No pages, tag 1, the name, a document length of 0, five zero style values and the
    // terminator. A missing document does not make writing fail or drop the text.
    e.i32(0).i32(1).text(toGbk(t.name)).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0x55AA);
    EXPECT_EQ(written(a, 11), e.b);
}

TEST(AreaRecord, UnknownTagsStandAlone)
{
    Bytes b;
    // Tags 7 and -5 have no payload: the reader skips just their four bytes. If it took more after
    // the 7, it would swallow the picture entry that follows.
    b.i32(0).i32(7).i32(0).text(toGbk(QStringLiteral("图片3"))).i32(-5).i32(0x55AA);
    AreaContent a;
    ArchiveReader r(b.b);
    ASSERT_TRUE(a.read(r, 0));
    ASSERT_EQ(a.pictures.size(), 1u);
    EXPECT_EQ(a.pictures[0].name, QStringLiteral("图片3"));
    EXPECT_TRUE(r.atEnd());
}

namespace {
// An area with two pages, a picture item and a text item, so that a round trip passes through each
// kind of entry. It also writes the text's document, so the area must be written with the same
// screen number.
AreaContent fullArea(int screen)
{
    AreaContent a;
    AreaPage p1 = page(64, 16, qRgb(255, 0, 0));
    // One green dot in a red page shows a shifted or mirrored image, which a single colour would
    // not.
    p1.image.setPixel(5, 5, qRgb(0, 255, 0));
    p1.name = a.newPictureName();
    a.appendPage(p1);
    a.pictures.push_back({p1.name});
    AreaPage p2 = page(64, 16, qRgb(255, 255, 0));
    p2.name = QStringLiteral("%1文本1-1页").arg(screen);
    p2.source = makeAreaSource(ContentKind::Text, 1, 1);
    p2.effect = 14;
    p2.y = 16;
    a.appendPage(p2);
    TextItem t;
    t.name = a.newTextName();
    t.style = {1, 3, 1, 2, 3, 0};
    a.texts.push_back(t);
    writeFile(textDocumentPath(screen, 1), "{\\rtf1\\ansi text}");
    return a;
}
} // namespace

TEST(AreaRecord, RoundTripsByteForByte)
{
    const AreaContent a = fullArea(3);
    const QByteArray first = written(a, 3);
    // Reading writes the document back under screen 3, and the second written() call embeds it
    // from there. Equal bytes therefore cover the document's way through the disk too.
    AreaContent back;
    ArchiveReader r(first);
    ASSERT_TRUE(back.read(r, 3)) << r.error().toStdString();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(written(back, 3), first);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0].image.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_NE(back.pages[0].pageId, back.pages[1].pageId);
    EXPECT_NE(back.pages[0].pageId, a.pages[0].pageId); // ids are never reused
}

TEST(AreaRecord, EveryTruncationIsRefused)
{
    const QByteArray full = written(fullArea(4), 4);
    // Cuts the record at each length from 0 to one byte short of the whole, so cuts inside the
    // terminator are refused as well.
    for (qsizetype n = 0; n < full.size(); ++n) {
        AreaContent a;
        ArchiveReader r(full.left(n));
        EXPECT_FALSE(a.read(r, 4)) << n;
        EXPECT_FALSE(r.error().isEmpty());
    }
}

TEST(AreaRecord, ImpossibleCountsAndSizesAreRefused)
{
    // Each record promises more than it holds or gives an impossible size. A 4096 × 4096 image
    // would need 4096 × 4096 / 4 = 4194304 bytes, and none follow; the document claims 1 << 30
    // bytes at the end of the data.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"page count", Bytes().i32(2000000000).i32(0x55AA).b},
        {"negative count", Bytes().i32(-3).b},
        {"image past end", Bytes().i32(1).text("p").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(4096).i32(4096).i32(0).b},
        {"negative size", Bytes().i32(1).text("p").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(-8).i32(8).i32(0).b},
        {"document past end", Bytes().i32(0).i32(1).text("t").i32(1 << 30).b},
        {"name past end", Bytes().i32(0).i32(0).raw(QByteArray::fromHex("FFFFFFFFFFFF7F")).b},
    };
    for (const auto& c : cases) {
        AreaContent a;
        ArchiveReader r(c.bytes);
        EXPECT_FALSE(a.read(r, 0)) << c.name;
        EXPECT_FALSE(r.error().isEmpty()) << c.name;
        // Reading starts from an empty area here, and a refused record must not leave a half-read
        // page in it.
        EXPECT_TRUE(a.pages.empty()) << c.name;
    }
}

TEST(AreaRecord, SmallestPageEntriesAreNotTakenForDamage)
{
    // An entry is at least a one-byte name prefix, nine i32 and no image bytes: 37 bytes.
    // Three such pages and the terminator are a whole record.
    Bytes b;
    b.i32(3);
    // Height 0 means no image bytes although the width is 128. A plausibility check on the page
    // count that assumed more than 37 bytes an entry would refuse this record.
    for (int i = 0; i < 3; ++i)
        b.text("").i32(i).i32(10).i32(4).i32(0).i32(0).i32(16).i32(128).i32(0).i32(makeAreaSource(ContentKind::Picture, 0, 1));
    b.i32(0x55AA);
    // 4 for the count, 111 for the pages and 4 for the terminator: 119 bytes.
    ASSERT_EQ(b.b.size(), 4 + 3 * 37 + 4);
    AreaContent a;
    ArchiveReader r(b.b);
    ASSERT_TRUE(a.read(r, 0)) << r.error().toStdString();
    EXPECT_TRUE(r.atEnd());
    ASSERT_EQ(a.pages.size(), 3u);
    EXPECT_EQ(a.pages[2].effect, 2);
    EXPECT_EQ(a.pages[2].width, 128);
    EXPECT_EQ(a.pages[2].height, 0);
    EXPECT_EQ(written(a), b.b);
}

TEST(AreaGeometry, StripsTakeSixteenDots)
{
    // In these cases a bit in the top hex digit takes 16 dots from the top and a bit in the lowest
    // digit takes 16 from the bottom; the middle digit takes none. Several bits in one digit still
    // take a single strip: 0x123 gives y = 16 and height 64 - 16 - 16 = 32.
    const struct {
        uint32_t mask;
        AreaGeometry g;
    } cases[] = {{0x020, {0, 0, 128, 64}}, {0x120, {0, 16, 128, 48}}, {0x023, {0, 0, 128, 48}},
                 {0x123, {0, 16, 128, 32}}, {0x8F1, {0, 16, 128, 32}}, {0x000, {0, 0, 128, 64}}};
    for (const auto& c : cases)
        EXPECT_EQ(AreaGeometry::compute(128, 64, c.mask), c.g) << std::hex << c.mask;
}

TEST(AreaContent, PageListOperations)
{
    AreaContent a;
    const uint64_t id1 = a.appendPage(page(4, 4, 0));
    AreaPage t = page(4, 4, 0);
    t.source = makeAreaSource(ContentKind::Text, 1, 1);
    const uint64_t id2 = a.appendPage(t);
    // Index 0 swaps the picture with the text behind it; index 1 is the last page and has no next,
    // so the call returns false and changes nothing.
    EXPECT_TRUE(a.swapWithNext(0));
    EXPECT_FALSE(a.swapWithNext(1));
    EXPECT_EQ(a.pages[0].pageId, id2);
    ASSERT_NE(a.findPage(id1), nullptr);
    EXPECT_EQ(a.findPage(id1)->kind(), ContentKind::Picture);
    // The predicate gets a page's source value, whose bits from 16 up are the content kind. The
    // result is the number of pages removed, and a removed page's id finds nothing afterwards.
    EXPECT_EQ(a.removePagesIf([](uint32_t s) { return (s >> 16) == uint32_t(ContentKind::Text); }), 1);
    EXPECT_EQ(a.findPage(id2), nullptr);
    EXPECT_EQ(effectShortName(14), QStringLiteral("向左连移"));
    // An effect number past the last named one gives an empty text.
    EXPECT_TRUE(effectShortName(15).isEmpty());
}

TEST(LineTextRecord, FieldOrderAndDefaults)
{
    LineTextPart p;
    EXPECT_EQ(p.effect, 0);
    EXPECT_EQ(p.dwell, 10);
    EXPECT_EQ(p.speed, 4);
    EXPECT_EQ(p.fontFace, DefaultFaceName());
    p.effect = 1;
    p.speed = 12;
    p.dwell = 33;
    p.colorIndex = 2;
    p.fontFace = QStringLiteral("黑体");
    // A line break and a Chinese character in one text: its prefix must be the GBK length, 2 + 2 +
    // 2 = 6 bytes, not the 5 characters.
    p.text = QStringLiteral("AB\r\n中");
    p.italic = 1;
    p.bold = 0;
    p.underline = 1;
    ArchiveWriter w;
    p.write(w);
    Bytes e;
    // Speed comes before dwell here, the reverse of a page entry, and italic comes before bold.
    // The differing values 12 and 33 would reveal a swap.
    e.i32(1).i32(12).i32(33).i32(2).text(toGbk(p.fontFace)).text(toGbk(p.text)).i32(1).i32(0).i32(1);
    EXPECT_EQ(w.data(), e.b);
    LineTextPart back;
    ArchiveReader r(w.data());
    ASSERT_TRUE(back.read(r));
    EXPECT_EQ(back.text, p.text);
    EXPECT_EQ(back.fontFace, p.fontFace);
    ArchiveWriter again;
    back.write(again);
    EXPECT_EQ(again.data(), w.data());
    back.reset();
    EXPECT_TRUE(back.text.isEmpty());
    EXPECT_EQ(back.dwell, 10);
}

TEST(LineTextRecord, TruncationKeepsThePart)
{
    LineTextPart p;
    p.text = QStringLiteral("hello");
    ArchiveWriter w;
    p.write(w);
    for (qsizetype n = 0; n < w.size(); ++n) {
        LineTextPart q;
        q.text = QStringLiteral("kept");
        ArchiveReader r(w.data().left(n));
        EXPECT_FALSE(q.read(r));
        // A failed read leaves the part's text as it was, even when the cut lies behind the text
        // in the record. Values must therefore be taken over only after the whole part has been
        // read.
        EXPECT_EQ(q.text, QStringLiteral("kept"));
    }
}

// Every stored field of a page and of a text style holds its own value: two fields
// exchanged in a field list change the bytes, what is read back and the --json output.
TEST(AreaRecord, FieldListsKeepTheStoredOrderWithDistinctValues)
{
    AreaPage p;
    p.name = QStringLiteral("页");
    p.effect = 11;
    p.dwell = 12;
    p.speed = 13;
    p.clearFirst = 14;
    p.x = 15;
    p.y = 16;
    p.width = 4;
    p.height = 1;
    p.source = 0x00030201;
    p.image = filled(4, 1, qRgb(0, 255, 0));
    Bytes e;
    e.text(toGbk(p.name)).i32(11).i32(12).i32(13).i32(14).i32(15).i32(16).i32(4).i32(1).i32(0x00030201);
    e.raw(QByteArray(1, char(0xAA))); // four green dots
    ArchiveWriter w;
    // The field list writes a bare page entry, without the page count or terminator that
    // AreaContent::write puts around the pages. The image bytes belong to the list too.
    AreaContent::pageFields().write(w, p);
    EXPECT_EQ(w.data().toHex(' '), e.b.toHex(' '));

    ArchiveReader r(e.b);
    AreaPage back;
    ASSERT_TRUE(AreaContent::pageFields().read(r, back)) << r.error().toStdString();
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ((std::array{back.effect, back.dwell, back.speed, back.clearFirst, back.x, back.y, back.width, back.height}),
              (std::array{11, 12, 13, 14, 15, 16, 4, 1}));
    EXPECT_EQ(back.source, p.source);
    EXPECT_EQ(back.image.pixel(3, 0), qRgb(0, 255, 0));
    // The same field list also gives the JSON names, so a name tied to the wrong member shows
    // here, where a round trip through bytes would still match.
    const QJsonObject j = AreaContent::pageFields().toJson(p);
    EXPECT_EQ(j.value("dwell").toInt(), 12);
    EXPECT_EQ(j.value("clearFirst").toInt(), 14);
    EXPECT_EQ(j.value("y").toInt(), 16);
    EXPECT_EQ(j.value("source").toInteger(), 0x00030201);

    // singleLine is left at its default. It is not stored, so with another value the style read
    // back would not equal s in the comparison below.
    AreaTextStyle s;
    s.background = 21;
    s.effectColor = 22;
    s.effectKind = 23;
    s.lineSpacing = 24;
    s.verticalCenter = 25;
    ArchiveWriter ws;
    AreaContent::textStyleFields().write(ws, s);
    Bytes es;
    es.i32(21).i32(22).i32(23).i32(24).i32(25);
    EXPECT_EQ(ws.data(), es.b);
    ArchiveReader rs(es.b);
    AreaTextStyle sb;
    ASSERT_TRUE(AreaContent::textStyleFields().read(rs, sb));
    EXPECT_EQ(sb, s);
    EXPECT_EQ(AreaContent::textStyleFields().toJson(s).value("lineSpacing").toInt(), 24);
}
