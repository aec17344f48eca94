// KV1300-I time, countdown and temperature pages: byte strings with "%" format codes the
// card fills in, behind a colour prefix (and, counting down, the target header).
#include "strip/TimePageParts.h"

namespace glint {
namespace {

using namespace timepages;

// Builds the byte contents of time, countdown and temperature pages straight from the settings,
// and replaces the pages of a set with them. Fixed text too long for one page fills pages of its
// own, and the format codes follow the remaining text on the last page. Each page begins with this
// four-byte prefix, whose last byte, 0xF0 to 0xF2, selects the colour; when counting down, the
// target header stands before it. The countdown functions below convert and check that target, and
// the check has to pass before contents are built, because the header narrows its fields to single
// bytes.
Bytes colourPrefix(int color)
{
    return {0x25, 0x25, 0x7E, uint8_t(0xF0 + std::clamp(color, 0, 2))};
}

// A cell is 8 by 16 dots and holds one byte of text: 64 by 32 dots give 8 * 2 = 16 cells.
int cellsPerPage(const StripPageSet& set) { return std::max(1, (set.width / 8) * (set.height / 16)); }

// Splits the fixed text into full pages of at most N bytes that leave text behind, and the
// rest for the last page. A double-byte character is never split between two pages.
struct Chunks {
    std::vector<QByteArray> full;
    QByteArray rest;
};
Chunks chunkText(const QByteArray& text, int N)
{
    Chunks c;
    qsizetype pos = 0;
    // Text of exactly N bytes stays in rest and makes no full page. With N = 16, 20 single-byte
    // characters give one full page of 16 and a rest of 4.
    while (text.size() - pos > N) {
        qsizetype end = pos;
        while (end < text.size()) {
            // A lead byte with nothing after it counts as a single byte, so the pair does not
            // reach past the end.
            const int len = (uint8_t(text[end]) > 0x80 && end + 1 < text.size()) ? 2 : 1;
            // With N = 8, a double-byte character after 7 single ones would make 9, so the page
            // closes at 7. The end > pos test lets a first character through even when it is wider
            // than N; without it, N = 1 would loop forever on an empty chunk.
            if (end - pos + len > N && end > pos)
                break;
            end += len;
        }
        c.full.push_back(text.mid(pos, end - pos));
        pos = end;
    }
    c.rest = text.mid(pos);
    return c;
}

// The KV1300-I time codes and the cells they take, given the cells already used.
QByteArray kv13TimeCodes(const TimeWindowSettings& s, int width, int& cells)
{
    QByteArray codes;
    // The cells are given by hand because a code's length is not its shown width: "%Y" is two
    // bytes but takes four cells. A new code needs its shown width here, or the centring in
    // kv13TimeContents() goes wrong.
    auto add = [&](const char* code, int c) {
        codes += gbk(code);
        cells += c;
    };
    const bool two = s.twoDigitYear != 0;
    bool date = false;
    if (s.style == 1) {
        if (s.showMonth) {
            add("%m", 2);
            date = true;
        }
        if (s.showDay) {
            date ? add("/%d", 3) : add("%d", 2);
            date = true;
        }
        if (s.showYear) {
            if (date)
                two ? add("/%y", 3) : add("/%Y", 5);
            else
                two ? add("%y", 2) : add("%Y", 4);
            date = true;
        }
    } else if (s.style == 2) {
        if (s.showYear) {
            two ? add("%y年", 4) : add("%Y年", 6);
            date = true;
        }
        if (s.showMonth) {
            add("%m月", 4);
            date = true;
        }
        if (s.showDay) {
            add("%d日", 4);
            date = true;
        }
    } else {
        if (s.showYear) {
            two ? add("%y", 2) : add("%Y", 4);
            date = true;
        }
        if (s.showMonth) {
            date ? add("-%m", 3) : add("%m", 2);
            date = true;
        }
        if (s.showDay) {
            date ? add("-%d", 3) : add("%d", 2);
            date = true;
        }
    }
    // The space is left out when text and date already fill the width. A date such as "%Y-%m-%d"
    // takes 4 + 3 + 3 = 10 cells: without fixed text it gets the space at width 96 but not at
    // width 80.
    if (date && cells * 8 < width)
        add(" ", 1);
    // Brings its own trailing space, counted in the 7, without the room test used after the date.
    if (s.showWeekday)
        add("星期%W一 ", 7);
    // In style 2 a part takes two digits and a double-byte unit, 4 cells. Otherwise it takes two
    // digits, plus a colon when an earlier part is shown.
    if (s.style == 2) {
        if (s.showHour)
            add("%H点", 4);
        if (s.showMinute)
            add("%M分", 4);
        if (s.showSecond)
            add("%S秒", 4);
    } else {
        if (s.showHour)
            add("%H", 2);
        if (s.showMinute)
            s.showHour ? add(":%M", 3) : add("%M", 2);
        if (s.showSecond)
            (s.showHour || s.showMinute) ? add(":%S", 3) : add("%S", 2);
    }
    return codes;
}


} // namespace

namespace timepages {

// Returns at least one page, because the last page is added even when the fixed text is empty.
std::vector<Bytes> kv13TimeContents(const StripPageSet& set, const TimeWindowSettings& s)
{
    std::vector<Bytes> pages;
    const QByteArray text = toGbk(s.fixedText);
    const Chunks chunks = chunkText(text, cellsPerPage(set));
    const Bytes prefix = colourPrefix(s.color);
    // Stays empty unless counting down; once filled it goes in front of full pages and last page
    // alike. The year in it is the stored offset from kCountdownFirstYear, not the calendar year.
    Bytes header;
    // checkCountdownTarget() holds here: reading a file and applying the dialog refuse others.
    if (s.countdown == 1)
        header = {uint8_t(s.targetYear), 0, uint8_t(s.targetMonth), uint8_t(s.targetDay),
                  uint8_t(s.targetHour), uint8_t(s.targetMinute), uint8_t(s.targetSecond)};
    // These pages hold fixed text without any codes, so the running time appears on the last page.
    for (const QByteArray& chunk : chunks.full) {
        Bytes p = header;
        p.insert(p.end(), prefix.begin(), prefix.end());
        appendBytes(p, chunk);
        pages.push_back(p);
    }
    Bytes last = header;
    last.insert(last.end(), prefix.begin(), prefix.end());
    appendBytes(last, chunks.rest);
    // Countdown parts follow the text directly, each with its unit, and the page is not centred.
    if (s.countdown == 1) {
        if (s.showDays)
            appendBytes(last, gbk("%A天"));
        if (s.showHours)
            appendBytes(last, gbk("%B小时"));
        if (s.showMinutes)
            appendBytes(last, gbk("%C分钟"));
        if (s.showSeconds)
            appendBytes(last, gbk("%D秒"));
    } else {
        // Starts from the whole fixed text, including what went to full pages, at one cell per
        // byte; kv13TimeCodes() adds its own cells.
        int cells = int(text.size());
        appendBytes(last, kv13TimeCodes(s, set.width, cells));
        if (cells * 8 < set.width) {
            // Half of the free cells go in front: at width 160, 16 used cells of 20 give 2 spaces.
            // They are inserted right after the colour prefix, a position that holds because the
            // header is empty in this branch.
            const int spaces = (set.width / 8 - cells) / 2;
            last.insert(last.begin() + qsizetype(prefix.size()), size_t(std::max(0, spaces)), uint8_t(' '));
        }
    }
    pages.push_back(last);
    return pages;
}

// Same split as for the time, but without header or centring. An empty text still gives one page
// with the temperature code.
std::vector<Bytes> kv13TemperatureContents(const StripPageSet& set, const TemperatureWindowSettings& s)
{
    std::vector<Bytes> pages;
    const Chunks chunks = chunkText(toGbk(s.fixedText), cellsPerPage(set));
    const Bytes prefix = colourPrefix(s.color);
    for (const QByteArray& chunk : chunks.full) {
        Bytes p = prefix;
        appendBytes(p, chunk);
        pages.push_back(p);
    }
    Bytes last = prefix;
    appendBytes(last, chunks.rest);
    appendBytes(last, gbk(s.unit == 1 ? "%T度" : "%T℃"));
    pages.push_back(last);
    return pages;
}

} // namespace timepages

void generateKv13(StripPageSet& set)
{
    const Attributes defaults{1, 4, 10};
    // Taken before the removal below, while the old pages are still there to supply their
    // attributes. The new pages then keep them instead of falling back to the defaults.
    const Attributes timeAttr = firstAttributes(set, StripPageKind::TimePage, defaults);
    const Attributes tempAttr = firstAttributes(set, StripPageKind::TemperaturePage, defaults);
    // Removes pages of a disabled kind as well, since nothing below adds them again.
    set.removePagesIf([](const StripPage& p) { return p.kind == kTimeKind || p.kind == kTemperatureKind; });

    if (set.time.enabled) {
        for (const Bytes& b : kv13TimeContents(set, set.time)) {
            StripPage p = newPage(StripPageKind::TimePage, timeAttr);
            setBytes(p, b);
            set.appendPage(std::move(p));
        }
    }
    if (set.temperature.enabled) {
        for (const Bytes& b : kv13TemperatureContents(set, set.temperature)) {
            StripPage p = newPage(StripPageKind::TemperaturePage, tempAttr);
            setBytes(p, b);
            set.appendPage(std::move(p));
        }
    }
}

// The sum is made in 64 bits and narrowed after the range test. A year out of range gives a null
// date; a day that does not exist, such as 30 February, gives an invalid one, so callers can test
// isValid() for both.
QDate countdownTargetDate(const TimeWindowSettings& s)
{
    const qint64 year = qint64(kCountdownFirstYear) + s.targetYear;
    return year < kCountdownFirstYear || year > kCountdownLastYear ? QDate() : QDate(int(year), s.targetMonth, s.targetDay);
}

// An hour of 24 or a minute of 60 gives an invalid QTime, which checkCountdownTarget() relies on.
QTime countdownTargetTime(const TimeWindowSettings& s) { return QTime(s.targetHour, s.targetMinute, s.targetSecond); }

// The reverse of the two functions above; it does not check its arguments or switch the countdown
// on. An invalid date has year 0 and an invalid time has hour -1, values that
// checkCountdownTarget() refuses while counting down.
void setCountdownTarget(TimeWindowSettings& s, QDate d, QTime t)
{
    s.targetYear = d.year() - kCountdownFirstYear;
    s.targetMonth = d.month();
    s.targetDay = d.day();
    s.targetHour = t.hour();
    s.targetMinute = t.minute();
    s.targetSecond = t.second();
}

Status checkCountdownTarget(const TimeWindowSettings& s)
{
    // The target is not looked at unless counting down, so stale values in it do not block other
    // settings.
    if (s.countdown != 1)
        return Status::success();
    // In calendar years, so a stored value far out of range cannot overflow on the way.
    const qint64 year = qint64(kCountdownFirstYear) + s.targetYear;
    if (year < kCountdownFirstYear || year > kCountdownLastYear)
        return Status::failure(LocalizeUiText(QStringLiteral("倒计时的到达日期为%1年，超出范围%2..%3年。"))
                                   .arg(year)
                                   .arg(kCountdownFirstYear)
                                   .arg(kCountdownLastYear));
    // The year is in range here, so what remains is a day missing from its month, such as 31
    // April, or a time outside the clock.
    if (!countdownTargetDate(s).isValid() || !countdownTargetTime(s).isValid())
        return Status::failure(LocalizeUiText(QStringLiteral("倒计时的到达时间%1年%2月%3日%4:%5:%6不是有效的日期时间。"))
                                   .arg(year)
                                   .arg(s.targetMonth)
                                   .arg(s.targetDay)
                                   .arg(s.targetHour)
                                   .arg(s.targetMinute)
                                   .arg(s.targetSecond));
    return Status::success();
}

} // namespace glint
