// The virtual card as a display: glyphs without a font library, colours of a mono screen,
// clocks that run, pages that play, and what a card keeps when switched off.
#include "emulator/Playback.h"
#include "emulator/TestHost.h"
#include "emulator/VirtualCardSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::emu;
using namespace glint::emu::test;

namespace {

const QDateTime kClock(QDate(2026, 12, 18), QTime(10, 20, 30));

// Unifont's published 8 × 16 bitmaps (unifont.hex) of the letters of "Welcome".
const std::map<char, const char*> kUnifont = {
    {'W', "00000000424242425A5A666642420000"}, {'e', "0000000000003C42427E4040423C0000"},
    {'l', "000000180808080808080808083E0000"}, {'c', "0000000000003C4240404040423C0000"},
    {'o', "0000000000003C4242424242423C0000"}, {'m', "00000000000076494949494949490000"},
};

// A KV1200-1 font-library record: marker, count, 64 words (code | colour << 8), effect,
// speed, dwell, C5 C5.
QByteArray fontRecord(const QByteArray& text, int colour, uint16_t marker = 0x5C5C)
{
    QByteArray r;
    putU16(r, marker);
    putU16(r, int(text.size()));
    for (int i = 0; i < 64; ++i)
        putU16(r, i < text.size() ? uint8_t(text[i]) | colour << 8 : 0x20 | colour << 8);
    putU16(r, 1);
    putU16(r, 0);
    putU16(r, 10);
    putU16(r, 0xC5C5);
    return r;
}

// The two-column row packing of a 32-row area page, written here from the byte layout:
// v(x, y) is the 2-bit dot value (3 black, 2 red, 1 green, 0 yellow).
QByteArray twoColumnPage(int w, const std::function<int(int, int)>& v, int effect, int speed, int dwell)
{
    QByteArray dots;
    for (int r = 0; r < 16; ++r)
        for (int j = 0; j < w / 2; ++j)
            dots.append(char(v(2 * j, r) | v(2 * j, r + 16) << 2 | v(2 * j + 1, r) << 4 | v(2 * j + 1, r + 16) << 6));
    QByteArray e;
    putU16(e, 0x4C4C);
    putU16(e, int(dots.size() / 2));
    e.append(dots);
    putU16(e, effect);
    putU16(e, speed);
    putU16(e, dwell);
    putU16(e, 0xC5C5);
    return e;
}

// 55, c·W, effect, speed, dwell, AA, then c column-packed segments of v(segment, x, y).
QByteArray lineText(int w, int segments, const std::function<int(int, int, int)>& v, int effect, int speed, int dwell)
{
    QByteArray b = bytes({0x55});
    putU16(b, segments * w);
    b.append(char(effect));
    b.append(char(speed));
    putU16(b, dwell);
    b.append(char(0xAA));
    for (int s = 0; s < segments; ++s)
        for (int x = 0; x < w; ++x)
            for (int g = 0; g < 4; ++g) {
                int byte = 0;
                for (int k = 0; k < 4; ++k)
                    byte |= v(s, x, 4 * g + k) << (2 * k);
                b.append(char(byte));
            }
    return b;
}

// 55, k, 0, colour, W, AA, the fields, a black W × 16 line.
QByteArray timeLine(int w, int colour, const std::vector<std::pair<char, int>>& fields)
{
    QByteArray b = bytes({0x55, int(fields.size()), 0, colour});
    putU16(b, w);
    b.append(char(0xAA));
    for (const auto& [letter, x] : fields) {
        putU16(b, letter);
        putU16(b, x);
    }
    b.append(QByteArray(4 * w, char(0xFF)));
    return b;
}

bool sameCells(const QImage& a, const QImage& b, QRect r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

int countGreen(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGreen(img.pixel(x, y)) > 128;
    return n;
}

int countRed(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qRed(img.pixel(x, y)) > 128;
    return n;
}

// A 64 × 64 KV1200-3 card with a time line, a 32-row area and a single line.
struct GraphicTextCard {
    Host host;
    std::shared_ptr<VirtualCard> card;
    explicit GraphicTextCard(int colorMode = 1)
    {
        CardOptions o;
        o.width = 64;
        o.height = 64;
        o.colorMode = colorMode;
        o.clock = kClock;
        card = host.add(4, Kv1200_3, o);
    }
    void send(const QByteArray& area, int presence, const QByteArray& time, const QByteArray& line)
    {
        ASSERT_GE(host.select(4, 0xC3).size(), 4);
        if (!area.isEmpty()) {
            ASSERT_TRUE(host.block(0x50, area));
        }
        ASSERT_TRUE(host.block(0x59, bytes({presence})));
        if (!time.isEmpty()) {
            ASSERT_TRUE(host.block(0x58, time));
        }
        if (!line.isEmpty()) {
            ASSERT_TRUE(host.block(0x57, line));
        }
        host.raw({0x55, 0xAA, 0x53, 0xF0});
    }
};

} // namespace

TEST(CardGlyphs, WelcomeWithoutFontFilesIsUnifontCellForCell)
{
    Host host;
    CardOptions o;
    o.width = 64;
    o.height = 16;
    auto card = host.add(0, Kv1200_1, o);
    ASSERT_GE(host.select(0).size(), 4);
    ASSERT_TRUE(host.block(0x50, fontRecord("Welcome", 1)));
    const auto pages = card->renderPages();
    ASSERT_EQ(pages.size(), 1u);
    const QImage& img = pages[0];
    const QByteArray text("Welcome");
    for (int i = 0; i < text.size(); ++i) {
        const QByteArray want = QByteArray::fromHex(kUnifont.at(text[i]));
        for (int y = 0; y < 16; ++y) {
            int row = 0;
            for (int x = 0; x < 8; ++x)
                if (qRed(img.pixel(8 * i + x, y)) > 128)
                    row |= 0x80 >> x;
            EXPECT_EQ(row, uint8_t(want[y])) << "letter " << text[i] << " row " << y;
        }
    }
}

TEST(CardGlyphs, DownloadedLibraryComesFirst)
{
    // An ASC16 whose "W" is a full block: the card draws the library's glyph, not Unifont's.
    QByteArray asc(4096, '\0');
    for (int y = 0; y < 16; ++y)
        asc['W' * 16 + y] = char(0xFF);
    const CardFont font(asc, QByteArray());
    EXPECT_TRUE(font.fromLibrary('W'));
    const auto dots = font.glyph('W');
    EXPECT_EQ(std::count(dots.begin(), dots.end(), true), 128);
    // Without a library, a wide GBK glyph is 16 dots wide and whole.
    const CardFont none{QByteArray(), QByteArray()};
    const auto zhong = none.glyph(0xD6, 0xD0); // 中
    ASSERT_EQ(zhong.size(), 256u);
    // Its frame spans more than an 8-dot cell: ink left of column 4 and right of column 11.
    int minX = 16, maxX = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (zhong[y * 16 + x]) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_LT(minX, 4);
    EXPECT_GT(maxX, 11);
}

TEST(MonoScreen, NoGreenDotForAnyPageKind)
{
    GraphicTextCard g(0);
    // Area: yellow and green columns; line: green; time line colour code 2 (green).
    const QByteArray area = twoColumnPage(64, [](int x, int) { return x % 3 == 0 ? 0 : x % 3 == 1 ? 1 : 2; }, 1, 0, 5);
    g.send(area, 7, timeLine(64, 2, {{'s', 0}, {'s', 8}}), lineText(64, 1, [](int, int x, int) { return x % 2 ? 1 : 0; }, 1, 0, 5));
    const int64_t t = g.host.clock.nowMs() + 5000;
    for (const QImage& img : g.card->renderPages(t))
        EXPECT_EQ(countGreen(img), 0);
    for (const QImage& img : g.card->screenImages(t))
        EXPECT_EQ(countGreen(img), 0);
    const QImage frame = g.card->displayFrame(t);
    EXPECT_EQ(countGreen(frame), 0);
    EXPECT_GT(countRed(frame), 0); // yellow dots still light red

    // A strip card: a picture (green and yellow dots) and a text page in green.
    Host host;
    CardOptions o;
    o.width = 32;
    o.height = 16;
    o.colorMode = 0;
    auto strip = host.add(1, Kv1200_1, o);
    ASSERT_GE(host.select(1).size(), 4);
    QByteArray pic;
    putU16(pic, 0x4C4C);
    putU16(pic, 32 / 8 * 16); // n words: (W/8) groups × 16 rows, 2 bytes each
    for (int r = 0; r < 16; ++r)
        for (int gq = 0; gq < 4; ++gq)
            pic.append(bytes({0x0F, 0xFF})); // red in 4 dots, green in all 8
    putU16(pic, 1);
    putU16(pic, 0);
    putU16(pic, 10);
    putU16(pic, 0xC5C5);
    ASSERT_TRUE(host.block(0x50, pic + fontRecord("AB", 2)));
    const auto pages = strip->renderPages();
    ASSERT_EQ(pages.size(), 2u);
    for (const QImage& img : pages)
        EXPECT_EQ(countGreen(img), 0);
    EXPECT_GT(countRed(pages[0]), 0);
    EXPECT_GT(countRed(pages[1]), 0);
}

TEST(LiveClock, SecondsFieldChangesOverTwoSeconds)
{
    GraphicTextCard g;
    // hh:mm:ss at x = 0: the seconds cells at 48 and 56.
    g.send({}, 4, timeLine(64, 1, {{'h', 0}, {'h', 8}, {'m', 24}, {'m', 32}, {'s', 48}, {'s', 56}}), {});
    const int64_t t0 = g.host.clock.nowMs();
    const QImage a = g.card->displayFrame(t0);
    const QImage b = g.card->displayFrame(t0 + 2000);
    EXPECT_FALSE(sameCells(a, b, QRect(48, 0, 16, 16))) << "the seconds did not move";
    EXPECT_TRUE(sameCells(a, b, QRect(0, 0, 40, 16))); // 10:20 stays
    EXPECT_GT(countRed(a), 0);

    // A strip time page ticks too: "ss" placeholders.
    Host host;
    CardOptions o;
    o.width = 32;
    o.height = 16;
    o.clock = kClock;
    auto strip = host.add(0, Kv1200_1, o);
    ASSERT_GE(host.select(0).size(), 4);
    ASSERT_TRUE(host.block(0x50, fontRecord("ss", 1, 0x5D5D)));
    const int64_t s0 = host.clock.nowMs();
    EXPECT_NE(strip->renderPages(s0)[0], strip->renderPages(s0 + 2000)[0]);
    EXPECT_NE(strip->displayFrame(s0 + 100), strip->displayFrame(s0 + 2100));
}

TEST(Playback, AreaPagesEnterWithTheirEffectSpeedDwellAndClearFlag)
{
    GraphicTextCard g;
    // Page 1 red, covers from the left (effect 2) at speed 0 (2 ms a step), dwell 1 s.
    // Page 2 green, flip (1), with the clear flag, dwell 1 s.
    const QByteArray area = twoColumnPage(64, [](int, int) { return 2; }, 2, 0, 10)
                            + twoColumnPage(64, [](int, int) { return 1; }, 1, 0x20, 10);
    g.send(area, 2, {}, {});
    const int64_t t0 = g.card->snapshot().programAtMs;
    ASSERT_GE(t0, 0);
    // Halfway in (32 steps of 2 ms): the left half red, the right half still black.
    const QImage half = g.card->displayFrame(t0 + 64);
    EXPECT_EQ(half.pixel(10, 5), qRgb(255, 0, 0));
    EXPECT_EQ(half.pixel(50, 5), qRgb(0, 0, 0));
    // Entered and dwelling.
    EXPECT_EQ(g.card->displayFrame(t0 + 128 + 500).pixel(50, 5), qRgb(255, 0, 0));
    // After 128 ms entry + 1000 ms dwell the second page is shown at once.
    EXPECT_EQ(g.card->displayFrame(t0 + 128 + 1000 + 1).pixel(50, 5), qRgb(0, 255, 0));
    // Then the list starts again from the first page, entering over the last one.
    const QImage again = g.card->displayFrame(t0 + 128 + 1000 + 1000 + 64);
    EXPECT_EQ(again.pixel(10, 5), qRgb(255, 0, 0));
    EXPECT_EQ(again.pixel(50, 5), qRgb(0, 255, 0));
    // Only the area rows are drawn: no time line or single line in the presence byte.
    EXPECT_EQ(half.height(), 64);
}

TEST(Playback, EntryEffectsReachTheNewPage)
{
    QImage from(16, 8, QImage::Format_RGB32), to(16, 8, QImage::Format_RGB32);
    from.fill(qRgb(255, 0, 0));
    to.fill(qRgb(0, 255, 0));
    for (int e = 0; e <= 14; ++e) {
        const int steps = entrySteps(e, 16, 8, 5);
        EXPECT_EQ(entryFrame(from, to, e, steps, steps, 5), to) << e;
        if (steps > 1) {
            const QImage mid = entryFrame(from, to, e, steps / 2, steps, 5);
            EXPECT_NE(mid, to) << e;
            EXPECT_NE(mid, from) << e;
        }
    }
    // Move left: the old page leaves on the left, the new one comes in on the right.
    const QImage m = entryFrame(from, to, 10, 4, 16);
    EXPECT_EQ(m.pixel(11, 0), qRgb(255, 0, 0));
    EXPECT_EQ(m.pixel(12, 0), qRgb(0, 255, 0));
}

TEST(Playback, SingleLineScrollsInFromTheRight)
{
    GraphicTextCard g;
    // Two segments: all red, then all yellow; scroll left (effect 0), speed 1 (4 ms a step).
    g.send({}, 1, {}, lineText(64, 2, [](int s, int, int) { return s == 0 ? 2 : 0; }, 0, 1, 10));
    const int64_t t0 = g.card->snapshot().programAtMs;
    const QImage mid = g.card->displayFrame(t0 + 4 * 16);
    EXPECT_EQ(mid.pixel(47, 60), qRgb(0, 0, 0));
    EXPECT_EQ(mid.pixel(48, 60), qRgb(255, 0, 0));
    const int64_t second = t0 + 4 * 64 + 1000;
    const QImage next = g.card->displayFrame(second + 4 * 16);
    EXPECT_EQ(next.pixel(47, 60), qRgb(255, 0, 0));
    EXPECT_EQ(next.pixel(48, 60), qRgb(255, 255, 0));
    // The line sits in the bottom 16 rows only.
    EXPECT_EQ(next.pixel(48, 40), qRgb(0, 0, 0));
}

TEST(CardMemoryFiles, CardsComeBackWithWhatTheyHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VirtualClock clock(5000);
    std::vector<CardSpec> specs(2);
    specs[0].address = 0;
    specs[0].model = Kv1200_1;
    specs[0].options.width = 64;
    specs[0].options.clock = kClock;
    specs[1].address = 3;
    specs[1].model = Kv1200_3;
    specs[1].options.width = 64;
    specs[1].options.height = 64;
    CardState before0, before3;
    std::vector<QImage> images3;
    {
        VirtualCardSet set(clock, specs);
        VirtualLine& line = set.line();
        auto write = [&](const QByteArray& b, LineParity p) {
            line.hostWrite(b, p);
            clock.advance(50);
            line.read();
        };
        write(bytes({0}), LineParity::Mark);
        write(bytes({0xC0, 0, 0xAA, 0xAA}), LineParity::Space);
        write(kv1200Frame(0x50, fontRecord("HELLO", 3)), LineParity::Space);
        write(bytes({0x55, 0xAA, 0x52, 0xF0}), LineParity::Space); // off
        write(bytes({3}), LineParity::Mark);
        write(bytes({0xC3, 3, 0xAA, 0xAA}), LineParity::Space);
        write(kv1200Frame(0x50, twoColumnPage(64, [](int x, int) { return x % 4; }, 3, 4, 7)), LineParity::Space);
        write(kv1200Frame(0x59, bytes({2})), LineParity::Space);
        before0 = set.state(0);
        before3 = set.state(3);
        images3 = set.renderedPages(3);
        ASSERT_FALSE(before0.powerOn);
        ASSERT_EQ(before0.pages.size(), 1u);
        ASSERT_EQ(before3.pages.size(), 1u);
        const Status st = set.save(dir.path());
        ASSERT_TRUE(st.ok) << st.message.toStdString();
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("virtual-card-1.json"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("virtual-card-4.json"))));

    VirtualCardSet fresh(clock, specs);
    const Status st = fresh.restore(dir.path());
    ASSERT_TRUE(st.ok) << st.message.toStdString();
    const CardState a = fresh.state(0), b = fresh.state(3);
    EXPECT_EQ(a.programData, before0.programData);
    EXPECT_EQ(a.pages.size(), 1u);
    EXPECT_EQ(a.powerOn, before0.powerOn);
    EXPECT_GE(a.clock, kClock);
    EXPECT_EQ(b.programData, before3.programData);
    EXPECT_EQ(b.partMask, 2);
    ASSERT_EQ(b.pages.size(), 1u);
    EXPECT_EQ(b.pages[0].effect, 3);
    EXPECT_EQ(fresh.renderedPages(3), images3);

    // A damaged file is named; the other card still comes back.
    QFile f(dir.filePath(QStringLiteral("virtual-card-1.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"format\": 1, \"screen\": ");
    f.close();
    VirtualCardSet third(clock, specs);
    const Status bad = third.restore(dir.path());
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.message.contains(QStringLiteral("virtual-card-1.json"))) << bad.message.toStdString();
    EXPECT_TRUE(third.state(0).programData.isEmpty());
    EXPECT_EQ(third.state(3).programData, before3.programData);
}
