/*
 * Turns a time and temperature part into the text of its line, and stores and reads the part
 * through one shared field list. The text is made in two steps: build joins the fixed text and the
 * chosen fields into a template of tokens such as hh%, and expandPreview puts a given time in
 * their place. sampleLineText runs both steps for the preview, and sampleLineX then places the
 * text on the line.
 */
#include "timetemp/TimeTempPart.h"

#include "core/Localize.h"
#include "core/PartColours.h"

#include <array>

namespace glint {

TimeTempPart::TimeTempPart() : fontFace(DefaultFaceName()) {}

QColor TimeTempPart::colour(int colorIndex) { return QColor::fromRgb(QRgb(partTextRgb(colorIndex))); }

const FieldList<TimeTempPart>& TimeTempPart::fields()
{
    // Built once, on the first call, and shared by all parts. The entries stand in file order, so
    // inserting or swapping one changes the stored layout for write and read alike.
    static const auto list = FieldList<TimeTempPart>()
                                 .i32("showTime", &TimeTempPart::showTime)
                                 .i32("timeFormat", &TimeTempPart::timeFormat)
                                 .i32("year", &TimeTempPart::year)
                                 .i32("month", &TimeTempPart::month)
                                 .i32("day", &TimeTempPart::day)
                                 .i32("weekday", &TimeTempPart::weekday)
                                 .i32("hour", &TimeTempPart::hour)
                                 .i32("minute", &TimeTempPart::minute)
                                 .i32("second", &TimeTempPart::second)
                                 .i32("showTemperature", &TimeTempPart::showTemperature)
                                 .text("fixedText", &TimeTempPart::fixedText)
                                 .i32("temperatureFormat", &TimeTempPart::temperatureFormat)
                                 .i32("colorIndex", &TimeTempPart::colorIndex)
                                 .i32("alignment", &TimeTempPart::alignment);
    return list;
}

void TimeTempPart::write(ArchiveWriter& w) const { fields().write(w, *this); }

bool TimeTempPart::read(ArchiveReader& r)
{
    // The hint and the face are not stored: a read part has an empty hint and the default face.
    TimeTempPart p;
    // Reading goes into a temporary, so a failure halfway through leaves this part as it was.
    if (!fields().read(r, p))
        return false;
    *this = std::move(p);
    return true;
}

TimeTempTemplate TimeTempTemplate::build(const TimeTempPart& part, TimeTempTemplateForm form)
{
    // expandPreview knows only the short year token. Given YYYY%, it would copy two letters and
    // then match, showing "YY2008".
    const QString yearToken = form == TimeTempTemplateForm::Preview ? QStringLiteral("YY%") : QStringLiteral("YYYY%");
    QString s = part.fixedText;
    // d notes that a date field has been written and w that the weekday has; the separators of
    // later fields depend on them.
    bool d = false;
    bool w = false;
    switch (part.timeFormat) {
    case 0:
        if (part.year) {
            s += yearToken;
            d = true;
        }
        // A dash is written only after an earlier field: month and day without the year give
        // "MM%-DD%", with no dash in front.
        if (part.month) {
            s += d ? QStringLiteral("-MM%") : QStringLiteral("MM%");
            d = true;
        }
        if (part.day) {
            s += d ? QStringLiteral("-DD%") : QStringLiteral("DD%");
            d = true;
        }
        break;
    case 1:
        if (part.month) {
            s += QStringLiteral("MM%");
            d = true;
        }
        if (part.day) {
            s += d ? QStringLiteral("/DD%") : QStringLiteral("DD%");
            d = true;
        }
        if (part.year) {
            s += d ? QStringLiteral("/") + yearToken : yearToken;
            d = true;
        }
        break;
    case 2:
        // Here the characters 年, 月 and 日 part the fields themselves, so d matters only to the
        // weekday and the clock below.
        if (part.year) {
            s += yearToken + QStringLiteral("年");
            d = true;
        }
        if (part.month) {
            s += QStringLiteral("MM%月");
            d = true;
        }
        if (part.day) {
            s += QStringLiteral("DD%日");
            d = true;
        }
        break;
    // An unknown format leaves out the date, but the weekday, clock and temperature still follow.
    default:
        break;
    }
    if (part.weekday) {
        s += d ? QStringLiteral(" 星期WW%") : QStringLiteral("星期WW%");
        w = true;
    }
    // Only a date or weekday asks for a space before the clock. The fixed text does not count, so
    // "Now" with only the hour gives "Nowhh%".
    const bool spaced = d || w;
    bool t = false;
    if (part.hour) {
        s += spaced ? QStringLiteral(" hh%") : QStringLiteral("hh%");
        t = true;
    }
    if (part.minute) {
        // A colon follows an earlier clock field, a space follows a date: with a date but no hour
        // the clock reads " mm%:ss%".
        s += t ? QStringLiteral(":mm%") : spaced ? QStringLiteral(" mm%") : QStringLiteral("mm%");
        t = true;
    }
    if (part.second)
        s += t ? QStringLiteral(":ss%") : spaced ? QStringLiteral(" ss%") : QStringLiteral("ss%");
    if (part.showTemperature) {
        s += part.hintText;
        s += part.temperatureFormat == 1 ? QStringLiteral("TTT%度") : QStringLiteral("TTT%℃");
    }
    return {s};
}

namespace {
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
} // namespace

QString TimeTempTemplate::expandPreview(const QDateTime& when) const
{
    // The preview shows China time (UTC + 8) whatever the PC's zone: the date and weekday
    // move with the hour, so the evening hours of UTC do not show yesterday's date.
    const QDateTime china = when.toUTC().addSecs(8 * 3600);
    // The shifted time is still held as UTC, so its date and clock can be read directly: 20:30 on
    // 30 September becomes 04:30 on 1 October.
    const QDate date = china.date();
    const QTime clock = china.time();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so adding 6 modulo 7 gives index 0 for
    // Monday and 6 for Sunday.
    static const char* const weekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
    const std::array<std::pair<QString, QString>, 8> placeholders{{
        {QStringLiteral("YY%"), QString::number(date.year())},
        {QStringLiteral("MM%"), twoDigits(date.month())},
        {QStringLiteral("DD%"), twoDigits(date.day())},
        {QStringLiteral("hh%"), twoDigits(clock.hour())},
        {QStringLiteral("mm%"), twoDigits(clock.minute())},
        {QStringLiteral("ss%"), twoDigits(clock.second())},
        {QStringLiteral("WW%"), QString::fromUtf8(weekdays[(date.dayOfWeek() + 6) % 7])},
        {QStringLiteral("TTT%"), QStringLiteral("   ")},
    }};
    QString out;
    // One pass from left to right: a match adds its value and skips the whole token, anything else
    // is copied one character at a time. Inserted values are not scanned again. The comparison
    // heeds case, which keeps MM% (month) apart from mm% (minute).
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [token, value] : placeholders) {
            if (QStringView(text).mid(i).startsWith(token)) {
                out += value;
                i += token.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

QString sampleLineText(const TimeTempPart& part, const QDateTime& utc)
{
    if (part.showTime)
        return TimeTempTemplate::build(part, TimeTempTemplateForm::Preview).expandPreview(utc);
    // The three blanks take the place of the reading, just as TTT% expands in the template.
    return part.hintText + (part.temperatureFormat == 1 ? QStringLiteral("   度") : QStringLiteral("   ℃"));
}

int sampleLineX(int alignment, int lineWidth, int textWidth)
{
    // On a line of 64 dots, a text of 40 starts at 12 when centred and at 24 when right-aligned. A
    // text of 80 would start at -8 or -16 and is moved to 0, so its beginning stays visible. Any
    // other alignment counts as left.
    int x = 0;
    if (alignment == 1)
        x = (lineWidth - textWidth) / 2;
    else if (alignment == 2)
        x = lineWidth - textWidth;
    return x < 0 ? 0 : x;
}

} // namespace glint
