/*
 * Checks the time and temperature part without its dialog: its stored record, the template text
 * built from its fields, the sample line and picture, and edits applied to it. Records are
 * compared byte by byte with ones built by hand, then read back. A part becomes a template such as
 * "hh%:mm%", in one form for the preview and one for the controller; the preview form is expanded
 * with a given UTC instant and drawn at an x that follows from the alignment. The instants are
 * fixed, so results do not depend on when the tests run.
 */
#include "core/Localize.h"
#include "core/TextCodec.h"
#include "timetemp/TimeTempPart.h"
#include "timetemp/TimeTempSample.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

using namespace glint;

namespace {
// Builds the expected record independently of ArchiveWriter, so a mistake there cannot hide
// itself. Each call returns the object, so calls chain in record order.
struct Bytes {
    QByteArray b;
    // Four bytes, lowest first: 3 becomes 03 00 00 00. The cast to unsigned keeps the shift well
    // defined for negative values.
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // One length byte, then the text. The length counts GBK bytes, not characters: 欢迎 gives 4. A
    // single byte is enough for the short texts used here.
    Bytes& text(const QByteArray& gbk)
    {
        b.append(char(gbk.size()));
        b.append(gbk);
        return *this;
    }
};

// Clears the seven date and time fields and sets the listed ones through member pointers, so their
// order in the list has no effect. showTime keeps its default of 1.
TimeTempPart only(std::initializer_list<int32_t TimeTempPart::*> fields, int format, const QString& fixed = {})
{
    TimeTempPart p;
    p.year = p.month = p.day = p.hour = p.minute = p.second = p.weekday = 0;
    for (auto f : fields)
        p.*f = 1;
    p.timeFormat = format;
    p.fixedText = fixed;
    return p;
}
} // namespace

TEST(TimeTempRecord, DefaultsAndFieldOrder)
{
    TimeTempPart p;
    EXPECT_EQ(p.showTime, 1);
    EXPECT_EQ(p.showTemperature, 0);
    EXPECT_EQ(p.colorRgb(), QColor(255, 255, 0));
    EXPECT_EQ(p.fontHeight, 16);
    p.timeFormat = 2;
    p.year = 0;
    p.weekday = 0;
    p.showTemperature = 1;
    p.fixedText = QStringLiteral("欢迎");
    p.temperatureFormat = 1;
    p.colorIndex = 2;
    p.alignment = 1;
    ArchiveWriter w;
    p.write(w);
    Bytes e;
    // Weekday sits between day and hour, and the text between showTemperature and
    // temperatureFormat: ten integers, the text, then three more, 57 bytes with this text.
    e.i32(1).i32(2).i32(0).i32(1).i32(1).i32(0).i32(1).i32(1).i32(1).i32(1).text(toGbk(p.fixedText));
    e.i32(1).i32(2).i32(1);
    EXPECT_EQ(w.data(), e.b);
}

TEST(TimeTempRecord, EveryFieldInItsPlace)
{
    // Every field holds a value of its own, so two fields swapped in the list show here.
    TimeTempPart p;
    p.showTime = 3;
    p.timeFormat = 2;
    p.year = 4;
    p.month = 5;
    p.day = 6;
    p.weekday = 7;
    p.hour = 8;
    p.minute = 9;
    p.second = 10;
    p.showTemperature = 11;
    p.fixedText = QStringLiteral("欢迎");
    p.temperatureFormat = 12;
    p.colorIndex = 13;
    p.alignment = 14;
    ArchiveWriter w;
    p.write(w);
    Bytes e;
    e.i32(3).i32(2).i32(4).i32(5).i32(6).i32(7).i32(8).i32(9).i32(10).i32(11).text(toGbk(p.fixedText));
    e.i32(12).i32(13).i32(14);
    EXPECT_EQ(w.data().toHex(), e.b.toHex());
    const QJsonObject json = TimeTempPart::fields().toJson(p);
    // Thirteen integers and the fixed text; the hint and the font face are not among the listed
    // fields.
    EXPECT_EQ(json.size(), 14);
    EXPECT_EQ(json.value(QStringLiteral("weekday")).toInt(), 7);
    EXPECT_EQ(json.value(QStringLiteral("temperatureFormat")).toInt(), 12);
    EXPECT_FALSE(json.contains(QStringLiteral("hintText")));
    TimeTempPart back;
    ArchiveReader r(w.data());
    ASSERT_TRUE(back.read(r));
    ArchiveWriter again;
    back.write(again);
    EXPECT_EQ(again.data(), w.data());
}

TEST(TimeTempRecord, ReadDropsHintAndFace)
{
    TimeTempPart p;
    p.hintText = QStringLiteral("室温");
    p.fontFace = QStringLiteral("黑体");
    p.colorIndex = 1;
    p.fixedText = QStringLiteral("ABC");
    ArchiveWriter w;
    p.write(w);
    TimeTempPart back;
    // Filled beforehand, so the checks below show that read() resets both fields and does not
    // merely leave them alone.
    back.hintText = QStringLiteral("old");
    back.fontFace = QStringLiteral("old");
    ArchiveReader r(w.data());
    ASSERT_TRUE(back.read(r));
    // The reader must stop exactly at the end, or whatever follows the record in an archive would
    // be read from the wrong place.
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(back.hintText.isEmpty());
    EXPECT_EQ(back.fontFace, DefaultFaceName());
    EXPECT_EQ(back.fixedText, QStringLiteral("ABC"));
    EXPECT_EQ(back.colorRgb(), QColor(255, 0, 0));
    // Tries every shorter prefix of the 56-byte record. From 44 bytes on the fixed text is
    // complete, yet a failed read must still leave the old text in the part.
    for (qsizetype n = 0; n < w.size(); ++n) {
        TimeTempPart q;
        q.fixedText = QStringLiteral("kept");
        ArchiveReader t(w.data().left(n));
        EXPECT_FALSE(q.read(t)) << n;
        EXPECT_EQ(q.fixedText, QStringLiteral("kept"));
    }
}

TEST(TimeTempTemplate, FieldCombinations)
{
    using P = TimeTempPart;
    // The year is YY% in the preview form and YYYY% in the controller form. Format 0 joins date
    // fields with '-', 1 with '/', and 2 puts 年, 月 and 日 after them. Separators appear only
    // between fields that are shown, and a space parts date, weekday and time. Fixed text goes in
    // front without a space.
    const struct {
        TimeTempPart part;
        const char* preview;
        const char* controller;
    } cases[] = {
        {TimeTempPart(), "YY%-MM%-DD% 星期WW% hh%:mm%:ss%", "YYYY%-MM%-DD% 星期WW% hh%:mm%:ss%"},
        {only({&P::year}, 1, QStringLiteral("ABC")), "ABCYY%", "ABCYYYY%"},
        {only({&P::hour, &P::second}, 0), "hh%:ss%", "hh%:ss%"},
        {only({&P::minute}, 0), "mm%", "mm%"},
        {only({&P::weekday}, 0), "星期WW%", "星期WW%"},
        {only({&P::day, &P::weekday}, 0), "DD% 星期WW%", "DD% 星期WW%"},
        {only({&P::month, &P::day, &P::year}, 1), "MM%/DD%/YY%", "MM%/DD%/YYYY%"},
        {only({&P::year, &P::month, &P::day, &P::minute}, 2), "YY%年MM%月DD%日 mm%", "YYYY%年MM%月DD%日 mm%"},
        {only({&P::weekday, &P::second}, 0), "星期WW% ss%", "星期WW% ss%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeTempTemplate::build(c.part, TimeTempTemplateForm::Preview).text, QString::fromUtf8(c.preview));
        EXPECT_EQ(TimeTempTemplate::build(c.part, TimeTempTemplateForm::Controller).text,
                  QString::fromUtf8(c.controller));
    }
}

TEST(TimeTempTemplate, TemperatureTail)
{
    // With no clock fields left, the line is fixed text, hint, TTT% and the unit: ℃ for format 0,
    // 度 for format 1.
    TimeTempPart p = only({}, 0, QStringLiteral("X"));
    p.showTemperature = 1;
    p.hintText = QStringLiteral("温度");
    EXPECT_EQ(TimeTempTemplate::build(p, TimeTempTemplateForm::Preview).text, QStringLiteral("X温度TTT%℃"));
    p.temperatureFormat = 1;
    EXPECT_EQ(TimeTempTemplate::build(p, TimeTempTemplateForm::Controller).text, QStringLiteral("X温度TTT%度"));
}

TEST(TimeTempTemplate, PreviewExpansion)
{
    // Wednesday 2008-10-01 20:30:05 UTC shows hour 04, and China's date by then: Thursday the 2nd.
    const QDateTime utc(QDate(2008, 10, 1), QTime(20, 30, 5), Qt::UTC);
    EXPECT_EQ(sampleLineText(TimeTempPart(), utc), QStringLiteral("2008-10-02 星期四 04:30:05"));
    // The last second of the day at UTC + 8; one second later, in the next check, day, month and
    // year all roll over.
    EXPECT_EQ(sampleLineText(TimeTempPart(), QDateTime(QDate(2008, 12, 31), QTime(15, 59, 59), Qt::UTC)),
              QStringLiteral("2008-12-31 星期三 23:59:59"));
    EXPECT_EQ(sampleLineText(TimeTempPart(), QDateTime(QDate(2008, 12, 31), QTime(16, 0, 0), Qt::UTC)),
              QStringLiteral("2009-01-01 星期四 00:00:00"));
    // A clock given in another zone is read as the instant it is.
    EXPECT_EQ(sampleLineText(TimeTempPart(), utc.toOffsetFromUtc(-5 * 3600)), QStringLiteral("2008-10-02 星期四 04:30:05"));
    // Letters are replaced only as a full token ending in '%': the lone letters and the bare DD
    // stay, MM% becomes 10, and TTT% becomes three blanks since the preview has no reading to
    // show.
    TimeTempTemplate t{QStringLiteral("DMTWYhms DD MM%x TTT%")};
    EXPECT_EQ(t.expandPreview(utc), QStringLiteral("DMTWYhms DD 10x    "));
    TimeTempTemplate sunday{QStringLiteral("WW%")};
    EXPECT_EQ(sunday.expandPreview(QDateTime(QDate(2008, 10, 5), QTime(1, 0), Qt::UTC)), QStringLiteral("日"));
    // With showTime at 0 the line is the temperature tail alone, even though showTemperature keeps
    // its default of 0.
    TimeTempPart noTime;
    noTime.showTime = 0;
    noTime.hintText = QStringLiteral("室温");
    EXPECT_EQ(sampleLineText(noTime, utc), QStringLiteral("室温   ℃"));
}

TEST(TimeTempTemplate, AlignmentNeverNegative)
{
    // Arguments are alignment, line width and text width. Centre is (128 - 40) / 2 = 44 and right
    // is 128 - 40 = 88. A text of 300 would start at -172 or -86, so it is held at 0 and its
    // beginning stays visible.
    EXPECT_EQ(sampleLineX(0, 128, 40), 0);
    EXPECT_EQ(sampleLineX(1, 128, 40), 44);
    EXPECT_EQ(sampleLineX(2, 128, 40), 88);
    EXPECT_EQ(sampleLineX(2, 128, 300), 0);
    EXPECT_EQ(sampleLineX(1, 128, 300), 0);
}

namespace {
// Renderings are compared against the 16-dot face itself, whatever face "宋体" stands for.
TimeTempPart unifontPart()
{
    TimeTempPart p;
    p.fontFace = QStringLiteral("Unifont");
    return p;
}

// Draws the expected picture directly with QPainter at a given x. drawText() takes the baseline,
// so y is the font's ascent, which puts the top of the text at row 0.
QImage drawnAt(const TimeTempPart& part, int width, int x, const QString& text)
{
    QImage img(width, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    const QFont f = timeTempFont(part);
    p.setFont(f);
    p.setPen(part.colorRgb());
    p.drawText(QPoint(x, QFontMetrics(f, &img).ascent()), text);
    return img;
}
} // namespace

TEST(TimeTempSample, DrawsTheClockByAlignment)
{
    const QDateTime utc(QDate(2008, 10, 1), QTime(20, 30, 5), Qt::UTC);
    TimeTempPart p = unifontPart();
    // QFontInfo reports the face actually found; Qt silently substitutes another for a missing
    // one, and the 8-dot cells below would no longer hold.
    ASSERT_EQ(QFontInfo(timeTempFont(p)).family(), QStringLiteral("Unifont")) << "fonts-unifont is not installed";
    p.year = p.month = p.day = p.weekday = p.second = 0;
    p.colorIndex = 2;
    // "04:30" is five 8-dot cells: 40 dots.
    const struct {
        int alignment;
        int width;
        // On 64 dots, centre is (64 - 40) / 2 = 12 and right is 64 - 40 = 24. On 32 dots the text
        // does not fit, so both start at 0.
        int x;
    } cases[] = {{0, 64, 0}, {1, 64, 12}, {2, 64, 24}, {2, 32, 0}, {1, 32, 0}};
    for (const auto& c : cases) {
        p.alignment = c.alignment;
        const QImage img = renderTimeTempSample(p, c.width, utc);
        EXPECT_EQ(img.size(), QSize(c.width, 16));
        EXPECT_EQ(img, drawnAt(p, c.width, c.x, QStringLiteral("04:30"))) << c.alignment << " " << c.width;
    }
    // Only black and the part's colour.
    const QImage img = renderTimeTempSample(p, 64, utc);
    bool lit = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb px = img.pixel(x, y);
            // Smoothed glyph edges would bring in darker greens, so this also proves that
            // antialiasing is off.
            ASSERT_TRUE(px == qRgb(0, 0, 0) || px == qRgb(0, 255, 0));
            // An entirely black picture would pass the colour check, so at least one coloured dot
            // is required as well.
            lit = lit || px != qRgb(0, 0, 0);
        }
    EXPECT_TRUE(lit);
}

TEST(TimeTempEdit, ChecksBeforeChanging)
{
    TimeTempPart p;
    for (int k = 0; k < 3; ++k) {
        // Each round has one value just outside its range plus a good new text. The text must not
        // arrive either: an edit is applied whole or not at all.
        TimeTempEdit bad;
        if (k == 0)
            bad.timeFormat = 3;
        else if (k == 1)
            bad.colorIndex = -1;
        else
            bad.alignment = 3;
        bad.fixedText = QStringLiteral("changed");
        EXPECT_FALSE(applyTimeTempEdit(p, bad));
        EXPECT_TRUE(p.fixedText.isEmpty());
    }
    // Fields not set here keep the edit's defaults, which is why month ends up as 1 and the
    // template below still has day, weekday, hour and minute.
    TimeTempEdit e;
    e.fixedText = QStringLiteral("今天");
    e.timeFormat = 2;
    e.year = false;
    e.second = false;
    e.colorIndex = 1;
    e.alignment = 2;
    ASSERT_TRUE(applyTimeTempEdit(p, e));
    EXPECT_EQ(p.fixedText, QStringLiteral("今天"));
    EXPECT_EQ(p.timeFormat, 2);
    EXPECT_EQ(p.year, 0);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.second, 0);
    EXPECT_EQ(p.colorRgb(), QColor(255, 0, 0));
    EXPECT_EQ(p.alignment, 2);
    EXPECT_EQ(TimeTempTemplate::build(p, TimeTempTemplateForm::Controller).text,
              QStringLiteral("今天MM%月DD%日 星期WW% hh%:mm%"));
}
