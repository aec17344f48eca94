/*
 * Builds program images byte by byte, has them decoded into pages and compares the pages and their
 * pictures with what went in. Most tests send an image through Host to an emulated card and then
 * look at snapshot() and renderPages(); others call the decoders directly. Text is checked through
 * a marker font whose glyphs carry their own character code in the top row, so the drawn
 * characters can be read back from the dots. Damaged and random images check that decoding stops
 * with a message and keeps the pages found before the damage.
 */
#include "TestHost.h"
#include "core/TextCodec.h"
#include "emulator/PageRender.h"
#include "emulator/ProgramDecode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace glint;
using namespace glint::emu;
using namespace glint::emu::test;

namespace {

const QRgb kBlack = qRgb(0, 0, 0), kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kYellow = qRgb(255, 255, 0);

// A picture with every colour in it, different in each row.
QImage referencePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    const QRgb colours[] = {kBlack, kRed, kGreen, kYellow};
    // The colour index mixes x and y so that swapped axes, mirrored groups or a shifted row change
    // the picture: dot (1,0) gives 3, yellow, while dot (0,1) gives 5 % 4 = 1, red.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colours[(x * 3 + y * 5 + (x * y) % 7) % 4]);
    return img;
}

// The test colours have channels of 0 or 255 only, so the threshold splits them cleanly; yellow
// counts as both red and green.
bool redLit(QRgb c) { return qRed(c) > 128; }
bool greenLit(QRgb c) { return qGreen(c) > 128; }

// KV1200 strip packing: rows, groups of 8 dots, red byte then green byte, dot k = bit k.
QByteArray packKv1200(const QImage& img)
{
    // A 64 × 16 picture gives 16 rows of 8 groups of 2 bytes, 256 in all. The width has to be a
    // multiple of 8, as dots beyond the last full group are left out.
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        for (int g = 0; g < img.width() / 8; ++g) {
            uint8_t r = 0, gr = 0;
            for (int k = 0; k < 8; ++k) {
                const QRgb c = img.pixel(g * 8 + k, y);
                // Red in dots 0 and 3 gives 0x09 here; the KV1300 packing below turns the same
                // dots into 0x90.
                r |= redLit(c) ? (1 << k) : 0;
                gr |= greenLit(c) ? (1 << k) : 0;
            }
            out.append(static_cast<char>(r));
            out.append(static_cast<char>(gr));
        }
    return out;
}

// KV1300 packing: rows, groups of 8, red (then green on bicolour), dot k = bit 7 - k.
QByteArray packKv1300(const QImage& img, int colorMode)
{
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        for (int g = 0; g < img.width() / 8; ++g) {
            uint8_t r = 0, gr = 0;
            for (int k = 0; k < 8; ++k) {
                const QRgb c = img.pixel(g * 8 + k, y);
                r |= redLit(c) ? (0x80 >> k) : 0;
                gr |= greenLit(c) ? (0x80 >> k) : 0;
            }
            out.append(static_cast<char>(r));
            // With colour mode 0 the green byte is left out, which halves the size: 128 bytes for
            // 64 × 16 instead of 256.
            if (colorMode)
                out.append(static_cast<char>(gr));
        }
    return out;
}

// Marker and word count take 4 bytes, the slots 2 bytes each, and effect, speed, dwell and tag 8
// more: 140 bytes for 64 slots, 524 for 256. Unused slots are zero. Words beyond slotCount would
// be cut off while the count still includes them.
QByteArray textRecord(uint16_t marker, const std::vector<int>& words, int slotCount, int effect, int speed, int dwell)
{
    QByteArray r;
    putU16(r, marker);
    putU16(r, static_cast<int>(words.size()));
    for (int i = 0; i < slotCount; ++i)
        putU16(r, i < static_cast<int>(words.size()) ? words[i] : 0);
    for (int v : {effect, speed, dwell, 0xC5C5})
        putU16(r, v);
    return r;
}

QByteArray bitmapRecord(const QByteArray& packed, int effect, int speed, int dwell)
{
    QByteArray r;
    putU16(r, 0x4C4C);
    // The size field counts 16-bit words, so 256 packed bytes are announced as 128.
    putU16(r, static_cast<int>(packed.size() / 2));
    r.append(packed);
    for (int v : {effect, speed, dwell, 0xC5C5})
        putU16(r, v);
    return r;
}

std::vector<int> words(const QByteArray& gbk, int colour)
{
    std::vector<int> w;
    // The colour goes in the high byte: 'h' (0x68) in colour 3 is 0x0368. A two-byte character
    // becomes two words of the same colour. The cast keeps bytes from 0x80 up from being
    // sign-extended over the colour.
    for (char c : gbk)
        w.push_back(colour << 8 | static_cast<uint8_t>(c));
    return w;
}

// A font library whose glyph for byte c has c itself as its top row: a rendered cell
// tells which character the card drew there.
QByteArray markerAsc16()
{
    // 256 glyphs of 16 row bytes each; the glyph of 'A' (0x41) starts at 0x410, and its rows below
    // the first stay dark.
    QByteArray asc(4096, '\0');
    for (int c = 0; c < 256; ++c)
        asc[c * 16] = static_cast<char>(c);
    return asc;
}

// The character code drawn in the 8-dot cell at (x0, y0), and the colour of its dots.
std::pair<int, QRgb> cell(const QImage& img, int x0, int y0)
{
    // The leftmost dot is the top bit, so 'A' (0x41) lights dots 1 and 7. An empty cell gives code
    // 0 and black; otherwise the colour is that of the last lit dot.
    int code = 0;
    QRgb colour = kBlack;
    for (int k = 0; k < 8; ++k) {
        const QRgb c = img.pixel(x0 + k, y0);
        if (c != kBlack) {
            code |= 0x80 >> k;
            colour = c;
        }
    }
    return {code, colour};
}

QString cellsText(const QImage& img, int y0, int cells)
{
    QString s;
    for (int i = 0; i < cells; ++i) {
        // y0 has to be the top row of a text line, since the marker glyphs are dark below it. A
        // dark cell reads as a space, just like a drawn 0x20.
        const int code = cell(img, i * 8, y0).first;
        s.append(code == 0 ? QChar(' ') : QChar(code));
    }
    return s;
}

// Mirrors each byte, so 0x41 becomes 0x82. The strip cards get their font library in this form,
// and cell() then finds the unmirrored codes on the screen.
QByteArray bitReversed(const QByteArray& in)
{
    QByteArray out(in.size(), '\0');
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto v = static_cast<uint8_t>(in[i]);
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b))
                r |= static_cast<uint8_t>(0x80 >> b);
        out[i] = static_cast<char>(r);
    }
    return out;
}

void expectSameImage(const QImage& a, const QImage& b)
{
    ASSERT_EQ(a.size(), b.size());
    // The sizes are compared first so that both pictures have each dot that is read. The mask
    // drops the alpha byte, which can differ between image formats.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y) & 0xFFFFFF, b.pixel(x, y) & 0xFFFFFF) << "dot " << x << "," << y;
}

// --- strip program -------------------------------------------------------------------------

TEST(StripProgram, CardDecodesAndRendersEveryPageKind)
{
    Host host;
    CardOptions o;
    o.width = 64;
    o.height = 16;
    auto card = host.add(0, Kv1200_1, o);
    // The card has to be selected before it is sent blocks and frames, so a missing answer here
    // ends the test at once.
    ASSERT_FALSE(host.select(0).isEmpty());
    ASSERT_TRUE(host.block(0x54, bitReversed(markerAsc16() + QByteArray(267616, '\0'))));

    const QImage picture = referencePicture(64, 16);
    const QByteArray celsius = toGbk(QStringLiteral("℃"));
    QByteArray image;
    // The high bytes 1, 2 and 3 are red, green and yellow, as the three cells of the first page
    // show below.
    image += textRecord(0x5C5C, {0x0141, 0x0242, 0x0343}, 64, 2, 5, 30);
    image += bitmapRecord(packKv1200(picture), 11, 0, 0);
    image += textRecord(0x5D5D, words("hh:mm", 3), 64, 1, 4, 10);
    image += textRecord(0x5E5E, words(QByteArray("TTT") + celsius, 1), 64, 0, 4, 10);
    // A text record is 4 + 128 + 8 bytes and the 64 × 16 bitmap 4 + 256 + 8.
    ASSERT_EQ(image.size(), 140 + 268 + 140 + 140);
    ASSERT_TRUE(host.block(0x50, image));
    host.raw({0x55, 0xAA, 0x53, 0xF0});
    QByteArray t;
    // The clock is set after the program is stored, so the time page can show 10:20 only if it is
    // filled in when it is drawn.
    for (int v : {30, 20, 10, 6, 5, 2, 2024})
        putU16(t, v);
    ASSERT_FALSE(host.frame(0x51, t).isEmpty());

    const CardState s = card->snapshot();
    EXPECT_TRUE(s.programError.isEmpty()) << qPrintable(s.programError);
    ASSERT_EQ(s.pages.size(), 4u);
    struct Want {
        PageKind kind;
        int count, effect, speed, dwell;
        bool image;
    };
    // The count is in words as sent: "hh:mm" is 5, and so is "TTT" with the two bytes of the
    // degree sign. A bitmap page has a count of 0 and gives its length in imageSize instead.
    const Want want[] = {{PageKind::FontText, 3, 2, 5, 30, false},
                         {PageKind::Bitmap, 0, 11, 0, 0, true},
                         {PageKind::Time, 5, 1, 4, 10, false},
                         {PageKind::Temperature, 5, 0, 4, 10, false}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.pages[i].kind, want[i].kind);
        EXPECT_EQ(s.pages[i].count, want[i].count);
        EXPECT_EQ(s.pages[i].effect, want[i].effect);
        EXPECT_EQ(s.pages[i].speed, want[i].speed);
        EXPECT_EQ(s.pages[i].dwell, want[i].dwell);
        EXPECT_EQ(s.pages[i].hasImage, want[i].image);
        EXPECT_EQ(s.pages[i].tag, 0xC5C5);
    }
    // 128 words are the 256 packed bytes.
    EXPECT_EQ(s.pages[1].imageSize, 128);
    EXPECT_EQ(s.pages[1].imageWidth, 64);
    EXPECT_EQ(s.pages[1].imageHeight, 16);

    const auto shown = card->renderPages();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(cell(shown[0], 0, 0), std::make_pair(int('A'), kRed));
    EXPECT_EQ(cell(shown[0], 8, 0), std::make_pair(int('B'), kGreen));
    EXPECT_EQ(cell(shown[0], 16, 0), std::make_pair(int('C'), kYellow));
    expectSameImage(shown[1], picture);
    EXPECT_EQ(cellsText(shown[2], 0, 5), QStringLiteral("10:20"));
    EXPECT_EQ(cell(shown[2], 0, 0).second, kYellow);
    // The two digits fill a field of three places from the right, so the first cell stays dark.
    // The test sets no temperature; 25 is what the emulated card starts with.
    EXPECT_EQ(cellsText(shown[3], 0, 3), QStringLiteral(" 25"));

    // The rendered display survives a round trip through PNG.
    QTemporaryDir dir;
    for (size_t k = 0; k < shown.size(); ++k) {
        const QString path = dir.filePath(QStringLiteral("page-%1.png").arg(k + 1));
        ASSERT_TRUE(shown[k].save(path, "PNG"));
        expectSameImage(QImage(path).convertToFormat(QImage::Format_RGB32), shown[k]);
    }
}

TEST(StripProgram, TallScreenTextUsesTwoLinesAndThirtyTwoRowImages)
{
    Host host;
    CardOptions o;
    o.width = 32;
    o.height = 32;
    auto card = host.add(0, Kv1200_2, o);
    // This model answers to a selection with 0xC2, and the KV1200-3 further down to one with 0xC3.
    ASSERT_FALSE(host.select(0, 0xC2).isEmpty());
    ASSERT_TRUE(host.block(0x54, bitReversed(markerAsc16() + QByteArray(267616, '\0'))));
    const QImage picture = referencePicture(32, 32);
    // Two lines of four cells joined: "AB" + spaces up to 4, then "CD".
    QByteArray image = textRecord(0x5C5C, {0x0141, 0x0142, 0x2020, 0x2020, 0x0243, 0x0244}, 256, 0, 4, 10);
    image += bitmapRecord(packKv1200(picture), 0, 4, 10);
    // 256 slots make the text record 4 + 512 + 8 = 524 bytes, and 32 rows of 4 groups of 2 bytes
    // make the picture 256.
    ASSERT_EQ(image.size(), 524 + 4 + 256 + 8);
    ASSERT_TRUE(host.block(0x50, image));
    host.raw({0x55, 0xAA, 0x53, 0xF0});
    const CardState s = card->snapshot();
    ASSERT_EQ(s.pages.size(), 2u) << qPrintable(s.programError);
    EXPECT_EQ(s.pages[1].imageHeight, 32);
    const auto shown = card->renderPages();
    EXPECT_EQ(cellsText(shown[0], 0, 4), QStringLiteral("AB  "));
    // The second text line starts at row 16, so its marker row is there. The two space words after
    // "AB" are what pushes "CD" down, as a line holds four cells.
    EXPECT_EQ(cellsText(shown[0], 16, 4), QStringLiteral("CD  "));
    expectSameImage(shown[1], picture);
}

// --- KV1300 program ------------------------------------------------------------------------

struct Kv13Record {
    // Dwell comes before speed here, the other way round than in the strip records.
    int type, effect, dwell, speed;
    QByteArray data;
};

QByteArray kv1300Chain(const std::vector<Kv13Record>& records)
{
    QByteArray chain;
    for (size_t i = 0; i < records.size(); ++i) {
        const Kv13Record& r = records[i];
        // Offsets count from the start of the chain. A record header is six 16-bit fields and a
        // 32-bit link, 16 bytes, so with 2 bytes of data in the first record the second starts at
        // 18.
        const qsizetype next = chain.size() + 16 + r.data.size();
        for (int v : {r.type, r.effect, r.dwell, r.speed, static_cast<int>(r.data.size()), 0})
            putU16(chain, v);
        // A link of 0 marks the last record; no real link can be 0, because that is where the
        // first record starts.
        putU32(chain, i + 1 < records.size() ? static_cast<uint32_t>(next) : 0);
        chain.append(r.data);
    }
    return chain;
}

QByteArray kv1300Image(const QByteArray& header, const QByteArray& area)
{
    // The header is filled up or cut to exactly 1024 bytes, so the area starts at offset 1024.
    QByteArray img = header.leftJustified(1024, '\0', true);
    img.append(area);
    while (img.size() % 4)
        img.append('\0');
    // The size is taken after the padding to a multiple of 4 and goes low byte first into the last
    // four header bytes, 1020 to 1023.
    const uint32_t size = static_cast<uint32_t>(img.size());
    for (int i = 0; i < 4; ++i)
        img[1020 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return img;
}

TEST(Kv1300Program, CardDecodesAndRendersANormalProgram)
{
    Host host;
    CardOptions o;
    o.clock = QDateTime(QDate(2024, 5, 6), QTime(10, 20, 30));
    auto card = host.add(0, Kv1300_I, o);
    // The card is connected before it gets commands; without an answer here the rest of the test
    // would mean nothing.
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    // Parameters: 64 × 16 bicolour, normal programs.
    QByteArray params = bytes({0, 3, 3, 1});
    for (int v : {64, 16, 0, 0, 0})
        putU16(params, v);
    // The checksum adds the first 14 bytes as seven little-endian words: 0x0300 + 0x0103 + 64 + 16
    // = 1107, with the last three words zero.
    uint32_t sum = 0;
    for (int i = 0; i < 14; i += 2)
        sum += static_cast<uint8_t>(params[i]) | (static_cast<uint8_t>(params[i + 1]) << 8);
    putU16(params, static_cast<int>(sum));
    params.append(QByteArray(4, '\0'));
    ASSERT_TRUE(host.command(1, 0x800D, params));
    ASSERT_TRUE(host.command(1, 0x800F, bytes({0x54, 0x02, 0x05, 0x06, 0x10, 0x20, 0x30, 0})));

    const QImage picture = referencePicture(64, 16);
    // 5, 7, 10, 20, 30 is 7 May 10:20:30, exactly one day after the time used for drawing, so the
    // hours and minutes left read 24:00. The text starts after these seven bytes.
    QByteArray countdown = bytes({44, 0, 5, 7, 10, 20, 30});
    countdown += QByteArray("%%~\xF1%B:%C");
    // The literals are split because a hex escape takes in all hex digits that follow: "\xF0AB" in
    // one piece would be a single escape. The codes after '~' set the colour, F0 red and F1 green.
    const std::vector<Kv13Record> records = {
        {0, 5, 30, 3, QByteArray("~\xF0" "AB~\xF1" "C")},
        {1, 2, 0, 0, packKv1300(picture, 1)},
        {2, 1, 10, 4, QByteArray("%%~\xF2%H:%M")},
        {4, 1, 10, 4, countdown},
        {3, 1, 10, 4, QByteArray("%%~\xF0%T") + toGbk(QStringLiteral("℃"))},
    };
    // The area starts with the record count, and the offsets in the chain count from behind it.
    QByteArray area;
    putU16(area, static_cast<int>(records.size()));
    area += kv1300Chain(records);
    const QByteArray image = kv1300Image(bytes({1}), area);
    const int blocks = image.size() / 4096 + 1;
    ASSERT_TRUE(host.command(1, 0x8016, bytes({blocks, blocks})));
    ASSERT_TRUE(host.command(1, 0x8017, image));
    // This closing packet gets no answer; the decoded pages are looked up in the snapshot instead.
    EXPECT_TRUE(host.packet(1, 0x8018).isEmpty());

    const CardState s = card->snapshot();
    EXPECT_TRUE(s.programError.isEmpty()) << qPrintable(s.programError);
    EXPECT_EQ(s.programData, image);
    ASSERT_EQ(s.pages.size(), records.size());
    const PageKind kinds[] = {PageKind::FontText, PageKind::Bitmap, PageKind::Time, PageKind::Countdown, PageKind::Temperature};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.pages[i].kind, kinds[i]);
        EXPECT_EQ(s.pages[i].type, records[i].type);
        EXPECT_EQ(s.pages[i].effect, records[i].effect);
        EXPECT_EQ(s.pages[i].dwell, records[i].dwell);
        EXPECT_EQ(s.pages[i].speed, records[i].speed);
        // Pages keep the record's data just as sent, colour codes and countdown target included:
        // bitmaps in one field, everything else in the other.
        if (s.pages[i].hasImage)
            EXPECT_EQ(s.pages[i].bitmap, records[i].data);
        else
            EXPECT_EQ(s.pages[i].content, records[i].data);
    }

    // Render with the built-in glyphs replaced by the marker library for the digits.
    CardFont font(markerAsc16(), {});
    // The pages are drawn outside the card with a fixed time and the marker font, because this
    // card was never sent a font library that cell() could read.
    RenderContext ctx;
    ctx.width = 64;
    ctx.height = 16;
    ctx.model = Kv1300_I;
    ctx.now = QDateTime(QDate(2024, 5, 6), QTime(10, 20, 30));
    ctx.font = &font;
    const QImage text = renderPage(s.pages[0], ctx);
    EXPECT_EQ(cell(text, 0, 0), std::make_pair(int('A'), kRed));
    EXPECT_EQ(cell(text, 8, 0), std::make_pair(int('B'), kRed));
    EXPECT_EQ(cell(text, 16, 0), std::make_pair(int('C'), kGreen));
    expectSameImage(renderPage(s.pages[1], ctx), picture);
    EXPECT_EQ(cellsText(renderPage(s.pages[2], ctx), 0, 5), QStringLiteral("10:20"));
    const QImage left = renderPage(s.pages[3], ctx);
    EXPECT_EQ(cellsText(left, 0, 5), QStringLiteral("24:00"));
    EXPECT_EQ(cell(left, 0, 0).second, kGreen);
    EXPECT_EQ(cellsText(renderPage(s.pages[4], ctx), 0, 2), QStringLiteral("25"));
    // The card's own rendering agrees on the picture.
    expectSameImage(card->renderPages()[1], picture);
}

TEST(Kv1300Program, FirstPayloadMustAnnounceTheBlocksTheImageTakes)
{
    // The card makes room in 4096-byte blocks as the first payload says: S / 4096 + 1.
    QByteArray area;
    putU16(area, 1);
    // 1024 + 2 + 16 + 5000 bytes are 6042, padded to 6044.
    area += kv1300Chain({{1, 0, 10, 0, QByteArray(5000, '\x0F')}});
    const QByteArray image = kv1300Image(bytes({1}), area); // 6044 bytes: two blocks
    ASSERT_EQ(image.size() / 4096 + 1, 2);
    struct Case {
        QByteArray first;
        bool fine;
    };
    // Both numbers have to be 2: once both are too small, once only the second. A wrong
    // announcement is reported, but the image is still stored and its page decoded.
    for (const Case& c : {Case{bytes({2, 2}), true}, Case{bytes({1, 1}), false}, Case{bytes({2, 1}), false}}) {
        SCOPED_TRACE(c.first.toHex().constData());
        Host host;
        auto card = host.add(0, Kv1300_I, sized(64, 16, 1));
        ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
        ASSERT_TRUE(host.command(1, 0x8016, c.first));
        ASSERT_TRUE(host.command(1, 0x8017, image));
        EXPECT_TRUE(host.packet(1, 0x8018).isEmpty());
        const CardState s = card->snapshot();
        EXPECT_EQ(s.programData, image);
        EXPECT_EQ(s.pages.size(), 1u);
        if (c.fine)
            EXPECT_TRUE(s.programError.isEmpty()) << qPrintable(s.programError);
        else
            EXPECT_TRUE(s.programError.contains(QLatin1String("4096"))) << qPrintable(s.programError);
    }
}

TEST(Kv1300Program, ExternalButtonProgramKeepsItsPageLists)
{
    const QByteArray first = kv1300Chain({{0, 1, 10, 4, QByteArray("~\xF0X")}});
    const QByteArray second = kv1300Chain({{0, 2, 20, 5, QByteArray("~\xF1YZ")}, {0, 3, 30, 6, QByteArray("~\xF2W")}});
    QByteArray area;
    putU16(area, 1);
    area += first;
    // The count, one record header and three data bytes come first, so the second list starts at
    // offset 21 of the area.
    const qsizetype secondAt = area.size();
    putU16(area, 2);
    area += second;
    QByteArray header;
    // The header holds the number of lists, then a 16-bit number and a 32-bit area offset for
    // each: list 0 at 0 and list 1 at secondAt. Each offset points at the list's own record count.
    putU16(header, 2);
    putU16(header, 0);
    putU32(header, 0);
    putU16(header, 1);
    putU32(header, static_cast<uint32_t>(secondAt));
    const DecodeResult r = decodeKv1300Program(kv1300Image(header, area), 64, 16, 1);
    EXPECT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.pages[0].list, 0);
    EXPECT_EQ(r.pages[1].list, 1);
    EXPECT_EQ(r.pages[2].list, 1);
    EXPECT_EQ(r.pages[2].content, QByteArray("~\xF2W"));
    EXPECT_EQ(r.pages[1].dwell, 20);
}

TEST(Kv1300Program, EffectNumbersMapBothWays)
{
    // Stored numbers 10 and 14 both map to 2, so the way back cannot be unique. The loop therefore
    // compares the wire numbers after a round trip, not the stored ones.
    const int wire[15] = {0, 1, 5, 6, 7, 8, 10, 12, 11, 13, 2, 9, 3, 4, 2};
    for (int stored = 0; stored < 15; ++stored) {
        EXPECT_EQ(kv1300EffectFromStored(stored), wire[stored]) << stored;
        EXPECT_EQ(kv1300EffectFromStored(storedEffectFromKv1300(wire[stored])), wire[stored]) << stored;
    }
    // Of the two stored numbers that share wire number 2, the lower one is chosen.
    EXPECT_EQ(storedEffectFromKv1300(2), 10);
}

// --- damaged images ------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    // A function and not a ready result, so that the decoder runs inside the test and not while
    // the parameters are set up.
    std::function<DecodeResult()> decode;
    const char* errorPart;
    // Pages that were decoded in full before the damage and have to be kept.
    size_t pagesBefore;
};

class DamagedImages : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedImages, StopWithAClearMessage)
{
    const DamageCase& c = GetParam();
    const DecodeResult r = c.decode();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << qPrintable(r.error);
    EXPECT_EQ(r.pages.size(), c.pagesBefore);
}

QByteArray goodText() { return textRecord(0x5C5C, {0x0141}, 64, 0, 4, 10); }

// The count is given apart from the records so that the two can disagree. The damage is done on
// the finished image, after size and padding are written, so only the bytes it touches are wrong.
QByteArray normalKv13(const std::vector<Kv13Record>& records, int count, const std::function<void(QByteArray&)>& damage = {})
{
    QByteArray area;
    putU16(area, count);
    area += kv1300Chain(records);
    QByteArray img = kv1300Image(bytes({1}), area);
    if (damage)
        damage(img);
    return img;
}

// The expected messages name the page or record counted from 1, so one good page before the damage
// means page 2 in the text and pagesBefore 1. The bytes 12 34 are read low byte first, hence
// marker 0x3412. A 140-byte record with 64 slots, read as the model with 256 slots, ends in the
// middle of its text.
INSTANTIATE_TEST_SUITE_P(
    Decoders, DamagedImages,
    ::testing::Values(
        DamageCase{"strip_cut_in_header", [] { return decodeStripProgram(goodText() + bytes({0x5C}), 0, 64, 16); }, "第 2 页的头部", 1},
        DamageCase{"strip_cut_in_image",
                   [] { return decodeStripProgram(goodText() + bitmapRecord(QByteArray(256, '\1'), 0, 0, 0).left(100), 0, 64, 16); },
                   "第 2 页的图像中结束", 1},
        DamageCase{"strip_cut_in_text", [] { return decodeStripProgram(goodText().left(60), 0, 64, 16); }, "第 1 页的文字中结束", 0},
        DamageCase{"strip_unknown_marker", [] { return decodeStripProgram(goodText() + bytes({0x12, 0x34, 0, 0}), 0, 64, 16); }, "未知的标记 0x3412", 1},
        DamageCase{"strip_bad_tag",
                   [] {
                       QByteArray r = goodText();
                       // Spoils the last byte of the first page's tag. That page is still kept,
                       // but the good one after it is not decoded any more.
                       r[r.size() - 1] = 0;
                       return decodeStripProgram(r + goodText(), 0, 64, 16);
                   },
                   "C5 C5", 1},
        DamageCase{"strip_kv1200_1_record_read_as_kv1200_2", [] { return decodeStripProgram(goodText(), 1, 64, 16); }, "第 1 页的文字中结束", 0},
        DamageCase{"kv1300_short_header", [] { return decodeKv1300Program(QByteArray(500, '\0'), 64, 16, 1); }, "1024 字节的头部", 0},
        DamageCase{"kv1300_chain_ends_early", [] { return decodeKv1300Program(normalKv13({{0, 0, 0, 0, "ab"}}, 2), 64, 16, 1); }, "2 条记录的第 1 条之后结束", 1},
        DamageCase{"kv1300_points_back",
                   [] {
                       // With two data bytes each, the records start at 0, 18 and 36 behind the
                       // count at 1024, that is from 1026 on. The link is judged only after its
                       // own record was decoded, so two pages remain.
                       return decodeKv1300Program(normalKv13({{0, 0, 0, 0, "ab"}, {0, 0, 0, 0, "cd"}, {0, 0, 0, 0, "ef"}}, 3,
                                                             [](QByteArray& img) {
                                                                 // second record's next offset → 0 (itself: back)
                                                                 const int e = 1026 + 18 + 12;
                                                                 // The link is at byte 12 of the record, and 18 is
                                                                 // where the second record itself starts; it was 36
                                                                 // before.
                                                                 img[e] = 18;
                                                             }),
                                                  64, 16, 1);
                   },
                   "指回", 2},
        DamageCase{"kv1300_data_beyond_image",
                   [] {
                       // Byte 8 of a record is the low byte of its data size. It grows from 2 to
                       // 240, while the data starts at 1042 and the image ends at 1044.
                       return decodeKv1300Program(normalKv13({{0, 0, 0, 0, "ab"}}, 1, [](QByteArray& img) { img[1026 + 8] = char(0xF0); }), 64, 16, 1);
                   },
                   "第 1 条记录的数据中结束", 0},
        DamageCase{"kv1300_too_many_lists",
                   [] {
                       QByteArray h;
                       // The area is empty, so the number of lists alone has to stop the decoder.
                       putU16(h, 200);
                       return decodeKv1300Program(kv1300Image(h, {}), 64, 16, 1);
                   },
                   "200 个页表", 0},
        DamageCase{"area_without_marker", [] { return decodeAreaProgram(bytes({1, 2, 3, 4, 5}), 32, 32); }, "不是以 4C 4C 开头", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedImages, RandomBytesNeverReadPastTheInput)
{
    // A fixed start value makes the same bytes in each run, so a failure can be repeated.
    uint32_t x = 99;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        // The upper half is used because the low bits of such a generator repeat after short
        // cycles. The unsigned arithmetic wraps around as intended.
        return x >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 2999, so empty and very short inputs can occur too.
        QByteArray junk(static_cast<int>(next() % 3000), '\0');
        for (auto& c : junk)
            c = static_cast<char>(next());
        if (round % 3 == 0 && junk.size() > 8) {
            junk[0] = 0x4C; // steer some into the record paths
            junk[1] = 0x4C;
        }
        for (const DecodeResult& r : {decodeStripProgram(junk, round % 2, 64, 16), decodeKv1300Program(junk, 64, 16, 1),
                                      decodeAreaProgram(junk, 64, 32), decodeLineText(junk, 64), decodeTimeTemp(junk)}) {
            for (const auto& p : r.pages) {
                // A page can hold no more bytes than came in; a larger sum would mean that a
                // decoder trusted a length field. Each page is drawn as well, since odd sizes have
                // to be survived there too.
                EXPECT_LE(p.bitmap.size() + p.content.size(), junk.size());
                (void)renderPage(p, RenderContext{});
            }
        }
    }
}

// --- KV1200-3 parts ------------------------------------------------------------------------

int dotValue(QRgb c) { return (redLit(c) ? 0 : 1) | (greenLit(c) ? 0 : 2); }

TEST(GraphicTextProgram, AreaPagesAndTextLineAreUnpacked)
{
    Host host;
    CardOptions o;
    o.width = 32;
    o.height = 32;
    auto card = host.add(0, Kv1200_3, o);
    ASSERT_FALSE(host.select(0, 0xC3).isEmpty());
    // Area page 32 × 16 above a 16-row text line, two-column packing over 32 rows.
    const QImage area = referencePicture(32, 16);
    QByteArray packed;
    // One byte holds two neighbouring columns in rows r and r + 16, two bits a dot: for r = 0 and
    // j = 0 the bits from the lowest up are dots (0,0), (0,16), (1,0) and (1,16). That makes 16 ×
    // 16 = 256 bytes for 32 × 32 dots.
    for (int r = 0; r < 16; ++r)
        for (int j = 0; j < 16; ++j) {
            // Rows from 16 down belong to the text line. They are packed as 0, which would be
            // yellow, so the comparison with a 32 × 16 picture also shows that the page leaves
            // them out.
            auto v = [&](int x, int y) { return y < 16 ? dotValue(area.pixel(x, y)) : 0; };
            packed.append(static_cast<char>(v(2 * j, r) | v(2 * j, r + 16) << 2 | v(2 * j + 1, r) << 4 | v(2 * j + 1, r + 16) << 6));
        }
    QByteArray image = bytes({0x4C, 0x4C});
    putU16(image, static_cast<int>(packed.size() / 2));
    image += packed;
    for (int v : {3, 0x24, 10, 0xC5C5})
        putU16(image, v);
    ASSERT_TRUE(host.block(0x50, image));
    // The value sent here comes back as partMask in the snapshot.
    ASSERT_FALSE(host.frame(0x59, bytes({0x03})).isEmpty());
    // The text line: two segments, column packing.
    const QImage line = referencePicture(64, 16);
    QByteArray part = bytes({0x55});
    putU16(part, 64);
    part += bytes({10, 2});
    putU16(part, 0);
    part += bytes({0xAA});
    // The line goes column by column, 4 bytes each, with four dots a byte from the top down and
    // the uppermost in the lowest two bits: 64 columns take 256 bytes.
    for (int x = 0; x < 64; ++x)
        for (int g = 0; g < 4; ++g) {
            int b = 0;
            for (int j = 0; j < 4; ++j)
                b |= dotValue(line.pixel(x, 4 * g + j)) << (2 * j);
            part.append(static_cast<char>(b));
        }
    ASSERT_TRUE(host.block(0x57, part));
    host.raw({0x55, 0xAA, 0x53, 0xF0});

    const CardState s = card->snapshot();
    EXPECT_EQ(s.partMask, 3);
    // One area page and two pieces of the text line, because 64 columns are cut at the screen
    // width of 32.
    ASSERT_EQ(s.pages.size(), 3u) << qPrintable(s.programError);
    EXPECT_EQ(s.pages[0].kind, PageKind::AreaPage);
    EXPECT_EQ(s.pages[0].speed, 0x24);
    EXPECT_EQ(s.pages[1].kind, PageKind::LineText);
    EXPECT_EQ(s.pages[1].effect, 10);
    const auto shown = card->renderPages();
    expectSameImage(shown[0], area);
    expectSameImage(shown[1], line.copy(0, 0, 32, 16));
    expectSameImage(shown[2], line.copy(32, 0, 32, 16));
}

} // namespace

namespace {

TEST(GraphicTextProgram, TimeLineFieldsShowTheCardsClock)
{
    // "hh:mm" on 40 columns: field dots h at 0 and 8, m at 24 and 32; green.
    QByteArray part = bytes({0x55, 4, 0, 2});
    putU16(part, 40);
    part += bytes({0xAA});
    // Each field is a letter and a column, both 16-bit, so the four take 16 bytes. Every 'h' or
    // 'm' stands for one digit, the first of a pair for the tens.
    for (auto [letter, x] : {std::pair{'h', 0}, {'h', 8}, {'m', 24}, {'m', 32}}) {
        putU16(part, letter);
        putU16(part, x);
    }
    // 0xFF is four dots of value 3, all dark, and each of the 40 columns takes 4 bytes.
    part += QByteArray(4 * 40, char(0xFF)); // a dark text bitmap: only the fields light up
    const DecodeResult r = decodeTimeTemp(part);
    ASSERT_TRUE(r.error.isEmpty()) << qPrintable(r.error);
    ASSERT_EQ(r.pages.size(), 1u);
    CardFont font(markerAsc16(), {});
    RenderContext ctx;
    ctx.width = 40;
    ctx.model = Kv1200_3;
    ctx.now = QDateTime(QDate(2024, 5, 6), QTime(9, 7, 0));
    ctx.font = &font;
    const QImage shown = renderPage(r.pages[0], ctx);
    // Hours and minutes below 10 get a leading zero. Columns 16 to 23 have no field, and the
    // bitmap is dark there, so the third cell reads as a space.
    EXPECT_EQ(cellsText(shown, 0, 5), QStringLiteral("09 07"));
    EXPECT_EQ(cell(shown, 0, 0).second, kGreen);
    // 7 header bytes and 16 field bytes leave only 7 of the 160 bitmap bytes in 30, which has to
    // be reported.
    EXPECT_FALSE(decodeTimeTemp(part.left(30)).error.isEmpty());
}

} // namespace
