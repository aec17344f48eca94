/*
 * Checks the step before paging, where settings become a template of placeholder words, and the
 * reverse step for display, where placeholders in a page are replaced by a given time. The
 * template builders are called directly, without a page set, so line layout and the 200-word limit
 * are tested on their own. Both directions use one word per GBK byte, so a double-byte character
 * takes two words.
 */
#include "PageFixtures.h"
#include "strip/TimePages.h"

#include <gtest/gtest.h>

namespace glint::test {
namespace {

// Width is in dots at 8 per cell. The expected text includes the centring spaces and runs all
// lines together without a separator.
struct TemplateCase {
    const char* name;
    int width;
    int style;
    const char* parts; // y m d w H M S
    bool twoDigitYear;
    const char* fixedText;
    const char* expected; // template words as text
};

TimeWindowSettings withParts(const TemplateCase& c)
{
    TimeWindowSettings s = noParts();
    s.style = c.style;
    s.twoDigitYear = c.twoDigitYear;
    s.fixedText = QString::fromUtf8(c.fixedText);
    const QByteArray p(c.parts);
    // The lookup is case-sensitive, which keeps month (m) apart from minute (M).
    s.showYear = p.contains('y');
    s.showMonth = p.contains('m');
    s.showDay = p.contains('d');
    s.showWeekday = p.contains('w');
    s.showHour = p.contains('H');
    s.showMinute = p.contains('M');
    s.showSecond = p.contains('S');
    return s;
}

class Kv12TimeTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(Kv12TimeTemplate, LaysOutCentredLines)
{
    const TemplateCase& c = GetParam();
    const auto t = buildKv12TimeTemplate(withParts(c), c.width);
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    const QByteArray expected = gbk(c.expected);
    EXPECT_EQ(lowBytes(*t), expected) << fromGbk(lowBytes(*t)).toStdString();
    // The size is taken after conversion to GBK, so a Chinese character counts as two words.
    EXPECT_EQ(t->count, expected.size());
    EXPECT_EQ(t->count % (c.width / 8), 0) << "whole lines only";
    for (int i = t->count; i < StripTemplate::kWords; ++i)
        ASSERT_EQ(t->words[size_t(i)], 0) << "word " << i << " past the count";
}

// Spare cells are split on both sides, with the odd one on the right: mm:ss uses 5 of 16 cells, so
// 5 spaces go before it and 6 after. A space in the text allows a line break and is dropped there,
// so OPEN is centred as 4 cells. A word wider than the line disappears if a space follows it.
const TemplateCase kTemplateCases[] = {
    {"HmsStyle0", 128, 0, "HMS", false, "", "    hh:mm:ss    "},
    {"DateStyle2", 128, 2, "ymd", false, "", " YYYY年MM月DD日 "},
    {"YearOnlyStyle1NoSlash", 128, 1, "y", false, "", "      YYYY      "},
    {"Style1TwoDigitYear", 128, 1, "ymd", true, "", "    MM/DD/yy    "},
    {"Style0AllPartsTwoLines", 128, 0, "ymdwHMS", false, "", "   YYYY-MM-DD   星期WW hh:mm:ss "},
    {"Style0AllPartsOneWideLine", 256, 0, "ymdwHMS", false, "", "   YYYY-MM-DD 星期WW hh:mm:ss   "},
    {"Style2TimeUnits", 128, 2, "HMS", false, "", "  hh时mm分ss秒  "},
    {"Style2EverythingTwoLines", 256, 2, "ymdwHMS", false, "",
     "     YYYY年MM月DD日 星期WW      "
     "          hh时mm分ss秒          "},
    {"WeekdayAlone", 64, 0, "w", false, "", " 星期WW "},
    {"MinuteSecondColon", 128, 0, "MS", false, "", "     mm:ss      "},
    {"HourSecondColon", 128, 0, "HS", false, "", "     hh:ss      "},
    {"Style0MonthDayNoYear", 128, 0, "md", false, "", "     MM-DD      "},
    {"FixedTextBeforeTime", 128, 0, "HM", false, "欢迎光临", " 欢迎光临hh:mm  "},
    {"FixedTextWithSpaceBreaksLine", 64, 0, "HMS", false, "OPEN ", "  OPEN  hh:mm:ss"},
    {"WordWiderThanLineDropped", 64, 0, "HM", false, "ABCDEFGHIJ ", " hh:mm  "},
    {"WordOfExactWidthMakesNoBlankLine", 64, 0, "HMS", false, "ABCDEFGH ", "ABCDEFGHhh:mm:ss"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Kv12TimeTemplate, ::testing::ValuesIn(kTemplateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kv12TimeTemplateLimits, RefusesNarrowScreenAndOverflow)
{
    TimeWindowSettings s = noParts();
    s.showHour = 1;
    // Seven dots are less than one 8-dot cell, so no line can be laid out.
    EXPECT_FALSE(buildKv12TimeTemplate(s, 7).ok());

    // One unbroken line may be wider than the screen; it still has to fit 200 words.
    s = noParts();
    s.showHour = s.showMinute = s.showSecond = 1;
    s.fixedText = QString(192, QLatin1Char('A'));
    const auto fits = buildKv12TimeTemplate(s, 128);
    ASSERT_TRUE(fits.ok());
    // 192 letters and 8 time characters make 200. That is no multiple of 16, so this overlong line
    // was not padded to whole lines.
    EXPECT_EQ(fits->count, 200);
    s.fixedText += QLatin1Char('A');
    EXPECT_FALSE(buildKv12TimeTemplate(s, 128).ok());
}

TEST(Kv12TemperatureTemplate, FixedTextThenPlaceholderThenUnit)
{
    struct {
        const char* text;
        int unit;
        const char* expected;
    } const cases[] = {
        {"室温", 0, "室温TTT℃"},
        {"室温", 1, "室温TTT度"},
        {"", 0, "TTT℃"},
        {"Temp ", 1, "Temp TTT度"},
    };
    for (const auto& c : cases) {
        TemperatureWindowSettings s;
        s.fixedText = QString::fromUtf8(c.text);
        s.unit = c.unit;
        const auto t = buildKv12TemperatureTemplate(s);
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(lowBytes(*t), gbk(c.expected)) << c.expected;
        // TTT takes three words and the unit, a double-byte character, takes two.
        EXPECT_EQ(t->count, gbk(c.text).size() + 5);
    }
    TemperatureWindowSettings s;
    // 195 + 5 fills the template exactly, and one more letter makes 201.
    s.fixedText = QString(195, QLatin1Char('x'));
    EXPECT_TRUE(buildKv12TemperatureTemplate(s).ok());
    s.fixedText += QLatin1Char('x');
    EXPECT_FALSE(buildKv12TemperatureTemplate(s).ok());
}

// ---- display decoding ----

TEST(DecodeTimeLine, ReplacesEveryPlaceholderWithTheGivenTime)
{
    // Single-digit values show that each field is padded with a zero to two digits.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9)); // a Tuesday
    struct {
        const char* words;
        const char* shown;
    } const cases[] = {
        {"YYYY-MM-DD 星期WW hh:mm:ss", "2024-03-05 星期二 07:08:09"},
        {"MM/DD/yy", "03/05/24"},
        {"YYYY年MM月DD日hh时mm分ss秒", "2024年03月05日07时08分09秒"},
        {"    hh:mm:ss    ", "    07:08:09    "},
        {"Mm yY", "Mm yY"}, // not placeholders
    };
    for (const auto& c : cases) {
        StripPage page;
        page.kind = uint16_t(StripPageKind::TimePage);
        const QByteArray b = gbk(c.words);
        // The cast to an unsigned byte matters for GBK bytes of 0x80 and above. Where char is
        // signed they would be sign-extended and overwrite the colour 2 in the high byte.
        for (int i = 0; i < b.size(); ++i)
            page.setWord(i, uint16_t(0x0200 | uint8_t(b[i])));
        page.count = int16_t(b.size());
        EXPECT_EQ(decodeTimeLine(page, when), QString::fromUtf8(c.shown)) << c.words;
        for (uint16_t w : decodeTimeWords(page, when))
            ASSERT_EQ(w >> 8, 2) << "replacement keeps the placeholder's colour";
    }
}

TEST(DecodeTimeLine, SundayAndSecondByteOfADoubleByteCharacter)
{
    StripPage page;
    // 0xB0 0x4D is one double-byte character whose second byte is 'M'; the 'M' after it
    // must not be taken for "MM".
    const uint16_t words[] = {0x03B0, 0x034D, 0x034D, 0x0357, 0x0357};
    const QDateTime sunday(QDate(2024, 3, 10), QTime(0, 0, 0));
    const auto out = decodeTimeWords(words, 5, sunday);
    // Replacement keeps the length: the two W words become the two GBK bytes of the weekday
    // character.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], 0x03B0);
    EXPECT_EQ(out[1], 0x034D);
    EXPECT_EQ(out[2], 0x034D);
    // Taking the low bytes removes the colour, so the pair can be read back as one GBK character.
    QByteArray week;
    week.append(char(out[3] & 0xFF)).append(char(out[4] & 0xFF));
    EXPECT_EQ(fromGbk(week), QStringLiteral("日"));
}

} // namespace
} // namespace glint::test
