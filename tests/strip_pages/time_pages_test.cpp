/*
 * Checks how time and temperature windows turn into strip pages on the two card families. On
 * KV1200 cards the settings fill a template of words, one byte of text in each, which is cut into
 * lines and pages; on KV1300-I cards the pages hold bytes with % codes behind a colour prefix. The
 * tests go through applyTimeWindow and applyTemperatureWindow, or change a set and call
 * generateKv12 or generateKv13 to rebuild its pages. The last group tests the limits on fixed
 * text, where the check functions and the apply functions have to agree.
 */
#include "PageFixtures.h"
#include "strip/TimePages.h"

#include <gtest/gtest.h>

#include <limits>

namespace glint::test {
namespace {

TimeWindowSettings hms(int color = 2)
{
    TimeWindowSettings s = noParts();
    s.showHour = s.showMinute = s.showSecond = 1;
    s.color = color;
    return s;
}

// A one-letter page of a kind that the windows do not produce, used to see that regeneration
// leaves such pages alone. 0x0341 is colour byte 3 with the letter A (0x41).
StripPage textPage(uint16_t effect = 0)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.effect = effect;
    p.count = 1;
    p.setWord(0, 0x0341);
    return p;
}

// ---- KV1200 ----

TEST(Kv12TimePages, HourMinuteSecondIsOneCentredYellowLine)
{
    // 128 dots give 16 cells of 8 dots. The 8 characters of hh:mm:ss leave 8 cells, 4 on each
    // side, and the padding spaces carry the colour byte like the rest.
    StripPageSet set = makeSet(0, 128, 16);
    ASSERT_TRUE(applyTimeWindow(set, hms()).ok);
    EXPECT_EQ(set.time.enabled, 1);
    ASSERT_EQ(set.pages().size(), 1u);
    const StripPage& p = set.pages()[0];
    EXPECT_EQ(p.pageKind(), StripPageKind::TimePage);
    EXPECT_EQ(p.tag, kStripPageTag);
    EXPECT_EQ(p.hasImage, 0);
    EXPECT_EQ(p.count, 16);
    EXPECT_EQ(lowBytes(p), QByteArray("    hh:mm:ss    "));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.word(i) >> 8, 3) << "word " << i;
    for (int i = 32; i < kStripContentBytes; ++i)
        ASSERT_EQ(p.content[size_t(i)], 0);
    EXPECT_EQ(p.effect, 0);
    EXPECT_EQ(p.speed, 4);
    EXPECT_EQ(p.dwell, 10);
}

TEST(Kv12TimePages, ColourSettingGivesColourByte)
{
    for (int color : {0, 1, 2}) {
        StripPageSet set = makeSet(1, 64, 16);
        ASSERT_TRUE(applyTimeWindow(set, hms(color)).ok);
        ASSERT_FALSE(set.pages().empty());
        for (const StripPage& p : set.pages())
            for (int i = 0; i < p.count; ++i)
                ASSERT_EQ(p.word(i) >> 8, color + 1) << "colour " << color;
    }
}

TEST(Kv12TimePages, DoubleByteCharacterNeverCrossesAPage)
{
    TimeWindowSettings s = noParts();
    s.fixedText = QStringLiteral("ABCDEFG中文");
    // A line has 8 cells. After seven letters one is free, too little for the two bytes of 中, so
    // the first page ends at 7 words and the character opens the next.
    StripPageSet set = makeSet(0, 64, 16);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    EXPECT_EQ(lowBytes(set.pages()[0]), QByteArray("ABCDEFG"));
    EXPECT_EQ(lowBytes(set.pages()[1]), gbk("中文"));
}

TEST(Kv12TimePages, TwoCellScreenKeepsEveryDoubleByteCharacterWhole)
{
    // A 16-dot screen: a line of two cells holds one double-byte character exactly.
    TimeWindowSettings s = noParts();
    s.fixedText = QStringLiteral("A中B文C");
    StripPageSet set = makeSet(0, 16, 16);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    std::vector<QByteArray> got;
    for (const StripPage& p : set.pages())
        got.push_back(lowBytes(p));
    // After A one of the two cells is free, so 中 needs a new line, and B after it another: five
    // characters make five pages.
    const std::vector<QByteArray> want{"A", gbk("中"), "B", gbk("文"), "C"};
    EXPECT_EQ(got, want);
}

TEST(Kv12TimePages, TallScreenJoinsLinesInPairsPaddingTheFirst)
{
    TimeWindowSettings s = noParts();
    s.fixedText = QStringLiteral("ABCDEFG中文");
    StripPageSet set = makeSet(0, 64, 32);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 1u);
    const StripPage& p = set.pages()[0];
    EXPECT_EQ(p.count, 8 + 4);
    // The first line breaks off at 7 words and is filled up to 8, so that the second line starts
    // at word 8. The filler has 0x20 in both bytes, where other words have a colour in the high
    // byte.
    EXPECT_EQ(p.word(7), 0x2020);
    EXPECT_EQ(lowBytes(p), QByteArray("ABCDEFG ") + gbk("中文"));

    // Three full lines: a joined page of two and one alone.
    TimeWindowSettings all = noParts();
    all.showYear = all.showMonth = all.showDay = all.showWeekday = all.showHour = all.showMinute = all.showSecond = 1;
    all.twoDigitYear = 1;
    StripPageSet tall = makeSet(0, 64, 32);
    ASSERT_TRUE(applyTimeWindow(tall, all).ok);
    // yy-MM-DD (8), a space, 星期 (4), WW (2), a space and hh:mm:ss (8) add up to 24, which is three
    // lines of 8 without filler.
    ASSERT_EQ(tall.timeTemplate.count, 24);
    ASSERT_EQ(tall.pages().size(), 2u);
    EXPECT_EQ(tall.pages()[0].count, 16);
    EXPECT_EQ(lowBytes(tall.pages()[0]), gbk("yy-MM-DD 星期WW "));
    EXPECT_EQ(tall.pages()[1].count, 8);
    EXPECT_EQ(lowBytes(tall.pages()[1]), QByteArray("hh:mm:ss"));
}

// Page 0 is the text page, 1 and 2 are time pages (12 letters as 8 + 4) and 3 is the temperature
// page. Regeneration builds the window pages anew and gives each the effect, speed and dwell of
// the first old page of its kind. That is why effect 12 on page 2 gives way to the 5 of page 1.
TEST(Kv12TimePages, RegenerationKeepsAttributesOfTheFirstPageOfEachKind)
{
    StripPageSet set = makeSet(0, 64, 16);
    set.appendPage(textPage(9));
    TimeWindowSettings s = noParts();
    s.fixedText = QStringLiteral("ABCDEFGHIJKL"); // two time pages
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    TemperatureWindowSettings t;
    t.fixedText = QStringLiteral("T");
    ASSERT_TRUE(applyTemperatureWindow(set, t).ok);
    ASSERT_EQ(set.pages().size(), 4u);

    ASSERT_TRUE(set.setPageTiming({1}, PageTiming{5, 7, 30}));
    ASSERT_TRUE(set.setPageTiming({2}, PageTiming{.effect = 12, .speed = {}, .dwell = {}})); // the second time page: not the one remembered
    ASSERT_TRUE(set.setPageTiming({3}, PageTiming{3, 1, 2}));
    generateKv12(set);
    ASSERT_EQ(set.pages().size(), 4u);
    EXPECT_EQ(set.pages()[0].effect, 9) << "text page untouched";
    for (int i : {1, 2}) {
        EXPECT_EQ(set.pages()[size_t(i)].pageKind(), StripPageKind::TimePage);
        EXPECT_EQ(set.pages()[size_t(i)].effect, 5);
        EXPECT_EQ(set.pages()[size_t(i)].speed, 7);
        EXPECT_EQ(set.pages()[size_t(i)].dwell, 30);
    }
    EXPECT_EQ(set.pages()[3].pageKind(), StripPageKind::TemperaturePage);
    EXPECT_EQ(set.pages()[3].effect, 3);
    EXPECT_EQ(set.pages()[3].speed, 1);
    EXPECT_EQ(set.pages()[3].dwell, 2);
}

TEST(Kv12TimePages, TemperaturePagesUseTheirColourAndTemplate)
{
    StripPageSet set = makeSet(0, 64, 16);
    TemperatureWindowSettings t;
    t.fixedText = QStringLiteral("室温");
    t.unit = 1;
    t.color = 0;
    ASSERT_TRUE(applyTemperatureWindow(set, t).ok);
    ASSERT_EQ(set.temperatureTemplate.count, 9);
    const auto pages = pagesOfKind(set, StripPageKind::TemperaturePage);
    // 9 words on 8-cell lines: the last "度" moves to a second page.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(lowBytes(*pages[0]) + lowBytes(*pages[1]), gbk("室温TTT度"));
    EXPECT_EQ(pages[0]->count, 7);
    for (const StripPage* p : pages)
        for (int i = 0; i < p->count; ++i)
            ASSERT_EQ(p->word(i) >> 8, 1);
}

TEST(Kv12TimePages, DisabledWindowsMakeNoPagesAndOtherPagesStay)
{
    StripPageSet set = makeSet(0, 128, 16);
    set.appendPage(textPage());
    ASSERT_TRUE(applyTimeWindow(set, hms()).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    // Clearing the flag does not touch the pages; they go when generateKv12 rebuilds the set.
    set.time.enabled = 0;
    generateKv12(set);
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].pageKind(), StripPageKind::FontTextPage);
}

TEST(Kv12TimePages, DamagedTemplateCountsNeverReadPastTheTemplate)
{
    for (int count : {-5, 0, 200, 201, 100000}) {
        StripPageSet set = makeSet(0, 128, 32);
        set.time.enabled = 1;
        set.timeTemplate.count = count;
        set.timeTemplate.words.fill(0xB0); // every word a lead byte
        set.temperature.enabled = 1;
        set.temperatureTemplate.count = count;
        set.temperatureTemplate.words.fill('A');
        generateKv12(set);
        int words = 0;
        for (const StripPage& p : set.pages()) {
            ASSERT_GE(p.count, 0);
            ASSERT_LE(p.count, kStripContentBytes / 2);
            if (p.pageKind() == StripPageKind::TemperaturePage)
                words += p.count;
        }
        // The temperature words are plain letters, so the sum can be exact: 200 of them make
        // twelve full lines of 16 and one of 8, with no filler between. A negative count has to
        // behave like 0, and one above 200 like 200.
        EXPECT_EQ(words, std::clamp(count, 0, 200)) << count;
    }
}

// ---- KV1300-I ----

QByteArray prefix(uint8_t colour) { return QByteArray("%%~") + char(colour); }

// One row of the table test. parts lists the switches by letter, and case matters: m is the month,
// M the minute. The expected text leaves out the four prefix bytes, which are the same for all
// rows.
struct Kv13Case {
    const char* name;
    int width, height, style;
    const char* parts;
    bool twoDigitYear;
    const char* fixedText;
    const char* expectedAfterPrefix;
};

class Kv13TimeCodes : public ::testing::TestWithParam<Kv13Case> {};

TEST_P(Kv13TimeCodes, LastPageHoldsCodesAndCentring)
{
    const Kv13Case& c = GetParam();
    TimeWindowSettings s = noParts();
    s.style = c.style;
    s.twoDigitYear = c.twoDigitYear;
    s.fixedText = QString::fromUtf8(c.fixedText);
    const QByteArray p(c.parts);
    s.showYear = p.contains('y'), s.showMonth = p.contains('m'), s.showDay = p.contains('d');
    s.showWeekday = p.contains('w');
    s.showHour = p.contains('H'), s.showMinute = p.contains('M'), s.showSecond = p.contains('S');
    StripPageSet set = makeSet(3, c.width, c.height);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 1u);
    // The colour byte is 0xF0 plus the colour setting. The rows leave the setting at its default
    // of 2, hence 0xF2.
    const QByteArray expected = prefix(0xF2) + gbk(c.expectedAfterPrefix);
    EXPECT_EQ(contentBytes(set.pages()[0]), expected) << contentBytes(set.pages()[0]).toStdString();
    EXPECT_EQ(set.pages()[0].count, expected.size());
    EXPECT_EQ(set.pages()[0].effect, 1);
    EXPECT_EQ(set.pages()[0].speed, 4);
    EXPECT_EQ(set.pages()[0].dwell, 10);
}

// Centring counts the cells shown, not the bytes of the codes: %Y takes 4 cells, %m takes 2. Spare
// cells are halved, rounded down, and put on the left as spaces. 256 dots are 32 cells, so 26
// cells get (32 - 26) / 2 = 3 spaces, and %H:%S with 5 of 16 gets 5. A date is followed by a
// space, which counts too: %y and its space are 3 cells and get 6. The space is left out where the
// date fills the screen, as 10 cells do on 8.
const Kv13Case kKv13Cases[] = {
    // 4 + 3 + 3 + 1 + 7 + 2 + 3 + 3 = 26 cells, not below 16: no centring
    {"AllPartsStyle0", 128, 16, 0, "ymdwHMS", false, "", "%Y-%m-%d 星期%W一 %H:%M:%S"},
    {"AllPartsStyle0WideCentred", 256, 16, 0, "ymdwHMS", false, "", "   %Y-%m-%d 星期%W一 %H:%M:%S"},
    {"AllPartsStyle1", 128, 16, 1, "ymdwHMS", false, "", "%m/%d/%Y 星期%W一 %H:%M:%S"},
    {"Style1TwoDigitYearOnly", 128, 16, 1, "y", true, "", "      %y "},
    {"Style2Units", 128, 16, 2, "ymdHMS", false, "", "%Y年%m月%d日 %H点%M分%S秒"},
    {"Style2TwoDigitYear", 256, 16, 2, "y", true, "", "             %y年 "},
    {"DateOnlyCentredWithSpace", 128, 16, 0, "ymd", true, "", "   %y-%m-%d "},
    {"MinuteAloneNoColon", 128, 16, 0, "M", false, "", "       %M"},
    {"HourAndSecond", 128, 16, 0, "HS", false, "", "     %H:%S"},
    {"FixedTextCountsCells", 128, 16, 0, "HM", false, "Time", "   Time%H:%M"},
    {"NoSpaceWhenDateFillsScreen", 64, 16, 0, "ymdH", false, "", "%Y-%m-%d%H"},
    {"ExactWidthNoCentring", 64, 32, 0, "HMS", false, "", "%H:%M:%S"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Kv13TimeCodes, ::testing::ValuesIn(kKv13Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kv13TimePages, FixedTextChunksFillWholePagesFirst)
{
    TimeWindowSettings s = noParts();
    s.showHour = 1;
    s.color = 0;
    s.fixedText = QStringLiteral("0123456789ABCDEFGH"); // 18 bytes, 8 per page
    StripPageSet set = makeSet(3, 64, 16);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 3u);
    EXPECT_EQ(contentBytes(set.pages()[0]), prefix(0xF0) + "01234567");
    EXPECT_EQ(set.pages()[0].count, 12);
    EXPECT_EQ(contentBytes(set.pages()[1]), prefix(0xF0) + "89ABCDEF");
    EXPECT_EQ(contentBytes(set.pages()[2]), prefix(0xF0) + "GH%H");

    // Exactly one page of text leaves nothing behind: it all goes on the last page.
    s.fixedText = QStringLiteral("01234567");
    // With eight bytes of text a page of its own would leave the last page with codes alone, so
    // the text stays with %H, although the line then needs 10 cells on a screen of 8.
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(contentBytes(set.pages()[0]), prefix(0xF0) + "01234567%H");
}

TEST(Kv13TimePages, CountdownPagesCarryTheTargetHeader)
{
    TimeWindowSettings s = noParts();
    s.countdown = 1;
    s.showDays = s.showHours = s.showMinutes = s.showSeconds = 1;
    s.fixedText = QStringLiteral("0123456789");
    s.targetYear = 2030 - 1980, s.targetMonth = 12, s.targetDay = 31;
    s.targetHour = 23, s.targetMinute = 59, s.targetSecond = 58;
    s.color = 1;
    StripPageSet set = makeSet(3, 64, 16);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    // The target as bytes: 0x32 is 2030 - 1980 = 50, and after a zero byte come month 12, day 31
    // and 23:59:58. The length has to be given because that zero would end a C string.
    const QByteArray header("\x32\x00\x0C\x1F\x17\x3B\x3A", 7);
    EXPECT_EQ(set.pages()[0].count, 19);
    EXPECT_EQ(contentBytes(set.pages()[0]), header + prefix(0xF1) + "01234567");
    // 7 header bytes, 4 of prefix, 2 letters, and 20 for the four unit codes with their GBK text.
    // The page before has 7 + 4 + 8 = 19.
    EXPECT_EQ(set.pages()[1].count, 33);
    EXPECT_EQ(contentBytes(set.pages()[1]), header + prefix(0xF1) + "89" + gbk("%A天%B小时%C分钟%D秒"));

    // Only the units asked for, and no centring however short the line.
    s.fixedText.clear();
    s.showDays = s.showSeconds = 0;
    StripPageSet wide = makeSet(3, 256, 16);
    ASSERT_TRUE(applyTimeWindow(wide, s).ok);
    ASSERT_EQ(wide.pages().size(), 1u);
    // The line takes 12 bytes or fewer cells of 32, yet %B follows the prefix directly, without
    // spaces.
    EXPECT_EQ(contentBytes(wide.pages()[0]), header + prefix(0xF1) + gbk("%B小时%C分钟"));
}

// The card keeps the target year in one byte: 1980 and 2235 are its ends, and a year past
// either is refused with the set unchanged, never sent cut to a byte.
TEST(Kv13TimePages, CountdownTargetMustFitTheCard)
{
    // The year is stored less 1980, so 1979 gives -1 and 2236 gives 256, both outside 0 to 255.
    // The last two rows have a good year but a day or an hour that does not exist.
    const struct {
        int year, month, day, hour;
        bool fits;
        uint8_t yearByte;
    } cases[] = {
        {1980, 1, 1, 0, true, 0x00},    {2235, 12, 31, 23, true, 0xFF}, {1979, 12, 31, 23, false, 0},
        {2236, 1, 1, 0, false, 0},      {2030, 2, 30, 0, false, 0},      {2030, 1, 1, 24, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        TimeWindowSettings s = noParts();
        s.countdown = 1;
        s.showDays = 1;
        s.targetYear = c.year - 1980, s.targetMonth = c.month, s.targetDay = c.day, s.targetHour = c.hour;
        EXPECT_EQ(checkCountdownTarget(s).ok, c.fits);
        StripPageSet set = makeSet(3, 64, 16);
        const Status applied = applyTimeWindow(set, s);
        EXPECT_EQ(applied.ok, c.fits);
        if (!c.fits) {
            EXPECT_FALSE(applied.message.isEmpty());
            EXPECT_EQ(set.time.enabled, 0);
            EXPECT_TRUE(set.pages().empty());
            continue;
        }
        ASSERT_EQ(set.pages().size(), 1u);
        EXPECT_EQ(uint8_t(contentBytes(set.pages()[0]).at(0)), c.yearByte);
        EXPECT_EQ(countdownTargetDate(set.time), QDate(c.year, c.month, c.day));
    }
    // A stored value far outside does not overflow on its way to the check.
    TimeWindowSettings far = noParts();
    far.countdown = 1;
    far.targetYear = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(checkCountdownTarget(far).ok);
    EXPECT_FALSE(countdownTargetDate(far).isValid());
    // A time/date window never sends its target, whatever it holds.
    far.countdown = 0;
    EXPECT_TRUE(checkCountdownTarget(far).ok);
}

TEST(Kv13TimePages, TemperatureEndsWithUnitCode)
{
    // Ten letters at 8 bytes per page put IJ on the second page together with the code. Unit 0
    // ends in ℃ and unit 1 in 度.
    for (int unit : {0, 1}) {
        TemperatureWindowSettings t;
        t.unit = unit;
        t.fixedText = QStringLiteral("ABCDEFGHIJ");
        StripPageSet set = makeSet(3, 64, 16);
        ASSERT_TRUE(applyTimeWindow(set, hms()).ok);
        ASSERT_TRUE(applyTemperatureWindow(set, t).ok);
        const auto pages = pagesOfKind(set, StripPageKind::TemperaturePage);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(contentBytes(*pages[0]), prefix(0xF2) + "ABCDEFGH");
        const QByteArray last = contentBytes(*pages[1]);
        EXPECT_EQ(last, prefix(0xF2) + "IJ" + gbk(unit ? "%T度" : "%T℃"));
        EXPECT_TRUE(last.endsWith(gbk(unit ? "%T度" : "%T℃")));
        // time pages come first
        EXPECT_EQ(set.pages().front().pageKind(), StripPageKind::TimePage);
        EXPECT_EQ(set.pages().back().pageKind(), StripPageKind::TemperaturePage);
    }
}

TEST(Kv13TimePages, ChunksNeverSplitADoubleByteCharacter)
{
    TemperatureWindowSettings t;
    t.fixedText = QStringLiteral("ABCDEFG中文"); // the 8th byte would be the first half of 中
    StripPageSet set = makeSet(3, 64, 16);
    ASSERT_TRUE(applyTemperatureWindow(set, t).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    EXPECT_EQ(contentBytes(set.pages()[0]), prefix(0xF2) + "ABCDEFG");
    EXPECT_EQ(contentBytes(set.pages()[1]), prefix(0xF2) + gbk("中文%T℃"));
}

TEST(Kv13TimePages, RegenerationKeepsAttributesAndDefaultsDiffer)
{
    StripPageSet set = makeSet(3, 64, 16);
    TimeWindowSettings s = hms();
    s.fixedText = QStringLiteral("0123456789");
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    ASSERT_EQ(set.pages().size(), 2u);
    // Set on the first page alone; after regeneration the second has the same values, because the
    // first time page stands for its kind.
    ASSERT_TRUE(set.setPageTiming({0}, PageTiming{7, 2, 99}));
    generateKv13(set);
    ASSERT_EQ(set.pages().size(), 2u);
    for (const StripPage& p : set.pages()) {
        EXPECT_EQ(p.effect, 7);
        EXPECT_EQ(p.speed, 2);
        EXPECT_EQ(p.dwell, 99);
    }
}

// ---- limits ----

// What the check promises must hold: the characters it says fit are accepted and never
// overflow a page or template, one more is refused.
void expectFitIsExact(StripPageSet set, TimeWindowSettings s)
{
    // Callers must pass a text that is too long, or there is no limit to test. set and s are
    // copies, so shortening the text here does not reach the caller.
    const FixedTextFit fit = checkTimeFixedText(set, s);
    ASSERT_FALSE(fit.fits);
    EXPECT_TRUE(fit.message.contains(QString::number(fit.fittingCharacters))) << fit.message.toStdString();
    const QString full = s.fixedText;

    StripPageSet before = set;
    EXPECT_FALSE(applyTimeWindow(set, s).ok);
    EXPECT_EQ(set.time, before.time) << "a refused text changes nothing";
    EXPECT_EQ(set.pages().size(), before.pages().size());

    // The limit is tried from both sides: one character more fails the check, and the exact number
    // passes both the check and applyTimeWindow.
    s.fixedText = full.left(fit.fittingCharacters + 1);
    EXPECT_FALSE(checkTimeFixedText(set, s).fits);
    s.fixedText = full.left(fit.fittingCharacters);
    ASSERT_TRUE(checkTimeFixedText(set, s).fits);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    EXPECT_FALSE(set.pages().empty());
    if (set.isKv1300()) {
        for (const StripPage& p : set.pages())
            EXPECT_LE(p.count, kStripContentBytes);
    } else {
        EXPECT_LE(set.timeTemplate.count, StripTemplate::kWords);
        // Nothing of the accepted text is lost between template and pages.
        QByteArray shown;
        for (const StripPage& p : set.pages())
            shown += lowBytes(p);
        // The fixed ending means that KV1200 callers have to pass the parts from hms(). Spaces are
        // dropped on both sides of the comparison because centring and filler add some that the
        // text does not have.
        QByteArray wanted = toGbk(s.fixedText) + "hh:mm:ss";
        EXPECT_EQ(shown.replace(' ', ""), wanted.replace(' ', ""));
    }
}

TEST(FixedTextLimits, Kv1200TemplateOf200Words)
{
    TimeWindowSettings s = hms();
    s.fixedText = QString(300, QLatin1Char('A'));
    expectFitIsExact(makeSet(0, 128, 16), s);
    const FixedTextFit fit = checkTimeFixedText(makeSet(0, 128, 16), s);
    EXPECT_EQ(fit.fittingCharacters, 192); // 192 + "hh:mm:ss" = 200 words

    // A repeat takes 9 bytes. Of the 192 words left for text, 21 repeats take 189 and one more
    // Chinese character 2; the next would need words 192 and 193, so the limit falls where a
    // character must not be halved.
    s.fixedText = QString::fromUtf8("欢迎光临 ").repeated(40);
    expectFitIsExact(makeSet(0, 128, 16), s);
}

TEST(FixedTextLimits, Kv1300LastPageOf608Bytes)
{
    // A very wide screen: one page takes 640 bytes of text, more than a page record holds.
    TimeWindowSettings s = hms();
    s.fixedText = QString(700, QLatin1Char('B'));
    expectFitIsExact(makeSet(3, 5120, 16), s);

    // The countdown adds the seven-byte target header and puts the day unit in place of the clock
    // codes, so the room for text has to be worked out anew.
    s.countdown = 1;
    s.showDays = 1;
    expectFitIsExact(makeSet(3, 5120, 16), s);
}

TEST(FixedTextLimits, LongTextOnOrdinaryKv1300ScreenSpreadsOverPages)
{
    TimeWindowSettings s = hms();
    s.fixedText = QString(2000, QLatin1Char('C'));
    StripPageSet set = makeSet(3, 128, 16);
    EXPECT_TRUE(checkTimeFixedText(set, s).fits);
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    // 2000 / 16 = 125 with nothing left over. The last 16 letters share their page with the codes,
    // so there is no page 126.
    EXPECT_EQ(set.pages().size(), 125u); // 16 bytes per page, the last with the codes
}

TEST(FixedTextLimits, TemperatureLimits)
{
    TemperatureWindowSettings t;
    t.fixedText = QString(196, QLatin1Char('x'));
    StripPageSet kv12 = makeSet(0, 128, 16);
    const FixedTextFit fit = checkTemperatureFixedText(kv12, t);
    EXPECT_FALSE(fit.fits);
    // 195 letters, the three words TTT and the two bytes of ℃ make 200. On the KV1300-I screen
    // below the same 196 letters fit, since they spread over pages of 16 bytes.
    EXPECT_EQ(fit.fittingCharacters, 195);
    EXPECT_FALSE(applyTemperatureWindow(kv12, t).ok);
    EXPECT_EQ(kv12.temperature.enabled, 0);
    EXPECT_TRUE(checkTemperatureFixedText(makeSet(3, 128, 16), t).fits);
}

TEST(FixedTextLimits, CharactersWithoutGbkCodeAreRefused)
{
    TimeWindowSettings s = hms();
    // The four bytes are one emoji, which a QString holds as two QChars. It comes after AB, so 2
    // characters fit, and the C behind it does not count although it has a code.
    s.fixedText = QStringLiteral("AB") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("C");
    const FixedTextFit fit = checkTimeFixedText(makeSet(0, 128, 16), s);
    EXPECT_FALSE(fit.fits);
    EXPECT_EQ(fit.fittingCharacters, 2);
}

TEST(TimeWindow, Kv1200CardsHaveNoCountdown)
{
    TimeWindowSettings s = hms();
    s.countdown = 1;
    StripPageSet set = makeSet(0, 128, 16);
    // The call succeeds all the same: the countdown flag is cleared and the window shows the plain
    // clock line.
    ASSERT_TRUE(applyTimeWindow(set, s).ok);
    EXPECT_EQ(set.time.countdown, 0);
    EXPECT_EQ(lowBytes(set.pages()[0]), QByteArray("    hh:mm:ss    "));
}

// A long pasted text: the first character without a GBK form is named, wherever it is, and
// a text too long for the page is cut where the next character would overflow.
TEST(FixedTextFit, LongTextsAreCheckedInOnePass)
{
    StripPageSet set;
    set.setScreen(3, 128, 16, 1);
    TimeWindowSettings s;
    // 15000 characters with a GBK code stand before the Thai letter. fittingCharacters gives their
    // number, while the message names the position of the letter counted from 1, hence 15001.
    s.fixedText = QString(15000, QChar(0x4E2D)) + QChar(0x0E01) + QString(4999, QChar(0x4E2D));
    FixedTextFit fit = checkTimeFixedText(set, s);
    EXPECT_FALSE(fit.fits);
    EXPECT_EQ(fit.fittingCharacters, 15000);
    EXPECT_TRUE(fit.message.contains(QStringLiteral("15001"))) << fit.message.toStdString();

    StripPageSet wide;
    wide.setScreen(3, 5120, 16, 1);
    s.fixedText = QString(20000, QLatin1Char('B'));
    expectFitIsExact(wide, s);
}

} // namespace
} // namespace glint::test

