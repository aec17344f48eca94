/*
 * Draws strip pages into images in memory and counts or compares the lit dots, so neither a window
 * nor stored reference pictures are needed. Pages with time or temperature codes are checked by
 * drawing a second page that holds the expected result as plain font text and comparing the two
 * images; both use the same glyphs, so the comparison does not depend on their shapes. A fixed
 * time keeps the results repeatable. The remaining tests cover wrapping, colours, image pages,
 * selection results and page counts that do not fit the record.
 */
#include "PageFixtures.h"
#include "strip/PagePreview.h"
#include "strip/TimePages.h"

#include <gtest/gtest.h>

namespace glint::test {
namespace {

// Month, day, hour, minute and second are single digits, so a missing leading zero shows up in the
// compared images.
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9)); // a Tuesday

// The colour code goes into the high byte and the character into the low one: 'A' with code 3
// becomes 0x0341. The uint8_t cast keeps GBK bytes above 0x7F from sign-extending into the colour.
StripPage kv12Page(StripPageKind kind, const QByteArray& bytes, int colourCode = 3)
{
    StripPage p;
    p.kind = uint16_t(kind);
    for (int i = 0; i < bytes.size(); ++i)
        p.setWord(i, uint16_t(colourCode << 8 | uint8_t(bytes[i])));
    p.count = int16_t(bytes.size());
    return p;
}

// These bytes have no colour byte beside them; the text itself sets the colour with a marker such
// as ~ followed by 0xF0. std::copy does not check its target, so bytes must fit into content.
StripPage kv13Page(StripPageKind kind, const QByteArray& bytes)
{
    StripPage p;
    p.kind = uint16_t(kind);
    std::copy(bytes.begin(), bytes.end(), p.content.begin());
    p.count = int16_t(bytes.size());
    return p;
}

// Lit dots inside a rectangle, and whether every lit dot has exactly the given colour.
int litDots(const QImage& img, const QRect& r, QRgb* onlyColour = nullptr, bool* allThatColour = nullptr)
{
    // With no lit dot at all the colour answer stays true, so callers also check that the count is
    // above zero.
    int n = 0;
    if (allThatColour)
        *allThatColour = true;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y) & 0xFFFFFF;
            if (c == 0)
                continue;
            ++n;
            if (onlyColour && allThatColour && c != (*onlyColour & 0xFFFFFF))
                *allThatColour = false;
        }
    return n;
}

TEST(PagePreview, Kv1200WordsWrapToTheSecondRowAtScreenWidth)
{
    StripPageSet set = makeSet(0, 64, 32);
    const StripPage p = kv12Page(StripPageKind::FontTextPage, "ABCDEFGHIJ");
    QImage area(100, 40, QImage::Format_RGB32);
    ASSERT_EQ(showSelectedPage(set, 0, area, kNow), PreviewOutcome::OutOfRange);
    set.appendPage(p);
    ASSERT_EQ(showSelectedPage(set, 0, area, kNow), PreviewOutcome::Drawn);
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_GT(litDots(area, QRect(cell * 8, 0, 8, 16)), 0) << "top row cell " << cell;
    EXPECT_GT(litDots(area, QRect(0, 16, 8, 16)), 0) << "I at x = 0 on the second row";
    EXPECT_GT(litDots(area, QRect(8, 16, 8, 16)), 0) << "J at x = 8 on the second row";
    EXPECT_EQ(litDots(area, QRect(16, 16, 84, 24)), 0);
    EXPECT_EQ(litDots(area, QRect(64, 0, 36, 16)), 0);
}

TEST(PagePreview, Kv1200ColourComesFromTheWordsHighByte)
{
    // The low two bits of the code choose the colour, bit 0 for red and bit 1 for green: 0x13 & 3
    // = 3 is yellow, while 0x10 further down leaves 0.
    const struct {
        int code;
        QRgb colour;
    } cases[] = {{1, qRgb(255, 0, 0)}, {2, qRgb(0, 255, 0)}, {3, qRgb(255, 255, 0)}, {0x13, qRgb(255, 255, 0)}};
    for (const auto& c : cases) {
        StripPageSet set = makeSet(0, 64, 16);
        set.appendPage(kv12Page(StripPageKind::FontTextPage, "WW", c.code));
        QImage area(64, 16, QImage::Format_RGB32);
        showSelectedPage(set, 0, area, kNow);
        QRgb want = c.colour;
        bool all = false;
        EXPECT_GT(litDots(area, area.rect(), &want, &all), 10) << c.code;
        // Antialiased glyph edges would bring in-between shades and fail here.
        EXPECT_TRUE(all) << "only pure LED colours, code " << c.code;
    }
    // colour bits 0: black, nothing visible
    StripPageSet set = makeSet(0, 64, 16);
    set.appendPage(kv12Page(StripPageKind::FontTextPage, "WW", 0x10));
    QImage area(64, 16, QImage::Format_RGB32);
    showSelectedPage(set, 0, area, kNow);
    EXPECT_EQ(litDots(area, area.rect()), 0);
}

TEST(PagePreview, Kv1200DoubleByteCharacterTakesSixteenDots)
{
    StripPageSet set = makeSet(0, 64, 16);
    // 中 is two GBK bytes and covers x = 0 to 15, so the three bytes of this text end at x = 23.
    set.appendPage(kv12Page(StripPageKind::FontTextPage, gbk("中A")));
    QImage area(64, 16, QImage::Format_RGB32);
    showSelectedPage(set, 0, area, kNow);
    EXPECT_GT(litDots(area, QRect(8, 0, 8, 16)), 0) << "right half of the wide character";
    EXPECT_GT(litDots(area, QRect(16, 0, 8, 16)), 0) << "A follows at x = 16";
    EXPECT_EQ(litDots(area, QRect(24, 0, 40, 16)), 0);

    // same picture as the character drawn on its own followed by A at 16
    StripPageSet ref = makeSet(0, 64, 16);
    ref.appendPage(kv12Page(StripPageKind::FontTextPage, gbk("中")));
    QImage refArea(64, 16, QImage::Format_RGB32);
    showSelectedPage(ref, 0, refArea, kNow);
    EXPECT_EQ(area.copy(0, 0, 16, 16), refArea.copy(0, 0, 16, 16));
}

TEST(PagePreview, Kv1200TimePageIsShownDecoded)
{
    StripPageSet set = makeSet(0, 128, 16);
    set.appendPage(kv12Page(StripPageKind::TimePage, "    hh:mm:ss    "));
    StripPageSet ref = makeSet(0, 128, 16);
    ref.appendPage(kv12Page(StripPageKind::FontTextPage, "    07:08:09    "));
    QImage a(128, 16, QImage::Format_RGB32), b(128, 16, QImage::Format_RGB32);
    showSelectedPage(set, 0, a, kNow);
    showSelectedPage(ref, 0, b, kNow);
    // Two blank images would be equal as well, so something must be lit before the comparison
    // means anything.
    EXPECT_GT(litDots(a, a.rect()), 0);
    EXPECT_EQ(a, b);
}

// KV1300-I code pages must look exactly like the text the card would fill in.
struct Kv13Case {
    const char* name;
    StripPageKind kind;
    bool countdown;
    QByteArray content;
    QByteArray shownAs; // drawn as a font-library page
};

class Kv13Preview : public ::testing::TestWithParam<Kv13Case> {};

TEST_P(Kv13Preview, CodesDrawnWithSampleValues)
{
    const Kv13Case& c = GetParam();
    StripPageSet set = makeSet(3, 128, 32);
    set.time.countdown = c.countdown;
    set.appendPage(kv13Page(c.kind, c.content));
    StripPageSet ref = makeSet(3, 128, 32);
    ref.appendPage(kv13Page(StripPageKind::FontTextPage, c.shownAs));
    QImage a(128, 32, QImage::Format_RGB32), b(128, 32, QImage::Format_RGB32);
    ASSERT_EQ(showSelectedPage(set, 0, a, kNow), PreviewOutcome::Drawn);
    showSelectedPage(ref, 0, b, kNow);
    EXPECT_GT(litDots(a, a.rect()), 0);
    EXPECT_EQ(a, b);
}

const QByteArray kPrefix("%%~\xF2", 4);
// The length is given because the second byte is zero; without it the array would end after one
// byte.
const QByteArray kHeader("\x32\x00\x0C\x1F\x17\x3B\x3A", 7);

// In the expected texts the leading %% is gone but the ~ marker stays, so colour is compared too.
// %W also swallows the character after it: 星期%W一 becomes 星期二. Temperature and countdown parts are
// drawn with the sample values 30 and 10, and an unknown code such as %Q disappears together with
// its letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, Kv13Preview,
    ::testing::Values(
        Kv13Case{"TemperatureCelsius", StripPageKind::TemperaturePage, false, kPrefix + gbk("室温%T℃"),
                 QByteArray("~\xF2", 2) + gbk("室温30℃")},
        Kv13Case{"TemperatureRedDegrees", StripPageKind::TemperaturePage, false,
                 QByteArray("%%~\xF0", 4) + gbk("T%T度"), QByteArray("~\xF0", 2) + gbk("T30度")},
        Kv13Case{"DateAndTime", StripPageKind::TimePage, false, kPrefix + gbk("%Y-%m-%d 星期%W一 %H:%M:%S"),
                 QByteArray("~\xF2", 2) + gbk("2024-03-05 星期二 07:08:09")},
        Kv13Case{"TwoDigitYearAndTwelveHour", StripPageKind::TimePage, false, kPrefix + gbk("%y年%I点"),
                 QByteArray("~\xF2", 2) + gbk("24年07点")},
        Kv13Case{"CountdownSkipsHeader", StripPageKind::TimePage, true,
                 kHeader + QByteArray("%%~\xF1", 4) + gbk("AB%A天%B小时%C分钟%D秒"),
                 QByteArray("~\xF1", 2) + gbk("AB10天10小时10分钟10秒")},
        Kv13Case{"UnknownCodeDrawsNothing", StripPageKind::TimePage, false, kPrefix + gbk("A%QB"),
                 QByteArray("~\xF2", 2) + gbk("AB")},
        Kv13Case{"PercentIsPlainInFontPages", StripPageKind::FontTextPage, false, gbk("50%H"), gbk("50%H")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PagePreview, Kv1300RowsBreakWhenACharacterWouldPassTheEdge)
{
    StripPageSet set = makeSet(3, 64, 32);
    // The marker takes no width and the seven letters take 56 of 64 dots. 中 needs 16, so it moves
    // whole to the second row and J lands at x = 16. The literal must end after \xF0, or the
    // letters A to F that follow would be read as more hex digits.
    set.appendPage(kv13Page(StripPageKind::FontTextPage, QByteArray("~\xF0", 2) + "ABCDEFG" + gbk("中") + "J"));
    QImage area(64, 48, QImage::Format_RGB32);
    showSelectedPage(set, 0, area, kNow);
    QRgb red = qRgb(255, 0, 0);
    bool allRed = false;
    EXPECT_GT(litDots(area, QRect(48, 0, 8, 16), &red, &allRed), 0);
    EXPECT_TRUE(allRed);
    EXPECT_EQ(litDots(area, QRect(56, 0, 8, 16)), 0) << "中 does not fit the 8 dots left";
    EXPECT_GT(litDots(area, QRect(0, 16, 16, 16)), 0) << "中 starts the second row";
    EXPECT_GT(litDots(area, QRect(16, 16, 8, 16)), 0) << "J follows it";
    EXPECT_EQ(litDots(area, QRect(24, 16, 40, 32)), 0);
}

TEST(PagePreview, ImagePagesAreCopiedUnscaledAndSelectionRules)
{
    StripPageSet set = makeSet(0, 64, 16);
    StripPage pic;
    pic.kind = uint16_t(StripPageKind::PicturePage);
    pic.hasImage = 1;
    pic.image = QImage(64, 16, QImage::Format_RGB32);
    pic.image.fill(Qt::black);
    pic.image.setPixel(0, 0, qRgb(255, 0, 0));
    pic.image.setPixel(63, 15, qRgb(0, 255, 0));
    set.appendPage(pic);

    QImage area(200, 50, QImage::Format_RGB32);
    // litDots() counts white as lit, so old content left anywhere would raise the counts of 2 and
    // 0 expected below.
    area.fill(Qt::white);
    const QImage before = area;
    EXPECT_EQ(showSelectedPage(set, -1, area, kNow), PreviewOutcome::NoSelection);
    EXPECT_EQ(area, before) << "no selection leaves the preview as it was";

    EXPECT_EQ(showSelectedPage(set, 0, area, kNow), PreviewOutcome::Drawn);
    EXPECT_EQ(area.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(area.pixel(63, 15) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(litDots(area, area.rect()), 2);

    area.fill(Qt::white);
    EXPECT_EQ(showSelectedPage(set, 1, area, kNow), PreviewOutcome::OutOfRange);
    EXPECT_EQ(litDots(area, area.rect()), 0);

    EXPECT_EQ(renderStripPage(set, pic, kNow).size(), QSize(64, 16));
    EXPECT_EQ(renderStripPage(set, kv12Page(StripPageKind::FontTextPage, "A"), kNow).size(), QSize(64, 16));
    StripPageSet tall = makeSet(3, 96, 48);
    EXPECT_EQ(renderStripPage(tall, kv13Page(StripPageKind::FontTextPage, "A"), kNow).size(), QSize(96, 48));
}

TEST(PagePreview, DamagedCountsStayInsideTheRecord)
{
    // The counts lie around 304 and its double 608, because a KV1200 page (model 0) counts
    // two-byte words and a KV1300-I page (model 3) counts bytes. 32767 is the largest int16_t.
    for (int count : {-1, 0, 303, 304, 305, 608, 609, 32767}) {
        for (int model : {0, 3}) {
            StripPageSet set = makeSet(model, 64, 16);
            StripPage p;
            p.kind = uint16_t(StripPageKind::TimePage);
            // 0xB0 is a GBK lead byte, so even the last byte counted asks for a second one after
            // it.
            p.content.fill(0xB0);
            p.count = int16_t(count);
            set.appendPage(p);
            QImage area(64, 16, QImage::Format_RGB32);
            EXPECT_EQ(showSelectedPage(set, 0, area, kNow), PreviewOutcome::Drawn);
        }
    }
}

} // namespace
} // namespace glint::test
