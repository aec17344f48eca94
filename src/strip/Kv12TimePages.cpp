// KV1200 time and temperature pages: templates of placeholder letters laid out in centred
// lines, cut into pages of 16-bit words.
#include "strip/TimePageParts.h"
#include "core/Localize.h"

namespace glint {
namespace {

using namespace timepages;

// Turns time and temperature settings into word templates, and stored templates into coloured
// pages. The two halves meet in the page set: the build functions return a template, while
// generateKv12() reads the templates kept in the set and takes just the enabled flag and colour
// from the settings. A change of text, style or width therefore shows after a new template has
// been built and stored. Template words carry a character byte in the low half; the colour joins
// it in the high half when lines are cut. toTemplate() refuses more than kWords words, and this
// clamp keeps a stored count inside the array.
int clampedCount(const StripTemplate& t) { return std::clamp(t.count, 0, StripTemplate::kWords); }

// Puts the fixed text, date, weekday and time in one row, with spaces as the places where
// layoutLines() may break. With style 0, a four-digit year and all parts but the seconds shown, it
// gives "YYYY-MM-DD 星期WW hh:mm". The date flag records that a date part is already out, so a
// separator stands between two shown parts and not in front of the first.
Words rawTimeWords(const TimeWindowSettings& s)
{
    Words w;
    appendBytes(w, toGbk(s.fixedText));
    const QByteArray year = s.twoDigitYear ? QByteArray("yy") : QByteArray("YYYY");
    bool date = false;
    if (s.style == 1) {
        if (s.showMonth) {
            appendBytes(w, "MM");
            date = true;
        }
        if (s.showDay) {
            if (date)
                w.push_back('/');
            appendBytes(w, "DD");
            date = true;
        }
        if (s.showYear) {
            if (date)
                w.push_back('/');
            appendBytes(w, year);
            date = true;
        }
    } else if (s.style == 2) {
        if (s.showYear) {
            appendBytes(w, year + localGbk("年"));
            date = true;
        }
        if (s.showMonth) {
            appendBytes(w, QByteArray("MM") + localGbk("月"));
            date = true;
        }
        if (s.showDay) {
            appendBytes(w, QByteArray("DD") + localGbk("日"));
            date = true;
        }
    } else {
        if (s.showYear) {
            appendBytes(w, year);
            date = true;
        }
        if (s.showMonth) {
            if (date)
                w.push_back('-');
            appendBytes(w, "MM");
            date = true;
        }
        if (s.showDay) {
            if (date)
                w.push_back('-');
            appendBytes(w, "DD");
            date = true;
        }
    }
    if (s.showWeekday) {
        if (date)
            w.push_back(' ');
        appendBytes(w, localGbk("星期") + QByteArray("WW"));
    }
    // Added even when no time part follows; layoutLines() takes a trailing space off again when it
    // closes the line.
    if (date || s.showWeekday)
        w.push_back(' ');
    bool earlier = false;
    // Style 2 puts a unit after the letters. The other styles put a colon before a part when an
    // earlier one was shown, so minutes and seconds without hours give "mm:ss".
    auto timePart = [&](bool shown, const char* letters, const char* unit) {
        if (!shown)
            return;
        if (s.style == 2) {
            appendBytes(w, QByteArray(letters) + localGbk(unit));
        } else {
            if (earlier)
                w.push_back(':');
            appendBytes(w, letters);
        }
        earlier = true;
    };
    timePart(s.showHour, "hh", "时");
    timePart(s.showMinute, "mm", "分");
    timePart(s.showSecond, "ss", "秒");
    return w;
}

// Sets the template into centred lines of exactly C cells, breaking at spaces. A word
// that cannot fit a line is dropped; lines left empty are not kept (they would only show
// as a blank page on the card).
Words layoutLines(const Words& raw, int C)
{
    Words out;
    // Drops one trailing space, then pads on both sides. An odd cell goes to the right: with C = 8
    // a line of 5 gets 1 space before it and 2 after.
    auto close = [&](Words line) {
        if (!line.empty() && (line.back() & 0xFF) == ' ')
            line.pop_back();
        if (line.empty())
            return;
        const int len = int(line.size());
        const size_t start = out.size();
        out.insert(out.end(), size_t(std::max(0, (C - len) / 2)), uint16_t(' '));
        out.insert(out.end(), line.begin(), line.end());
        while (out.size() - start < size_t(C))
            out.push_back(' ');
    };
    Words cur;
    Words word;
    for (uint16_t w : raw) {
        word.push_back(w);
        if ((w & 0xFF) != ' ')
            continue;
        // The word carries its closing space, which does not count towards the fit because close()
        // removes it at a line end.
        const int k = int(word.size()) - 1;
        const int d = int(cur.size());
        if (k > C) {
            // cannot be shown on any line
        } else if (d + k >= C) {
            // A word of exactly C cells also comes here: close() ignores an empty cur, and the
            // word with its space makes cur C + 1 long until close() drops that space.
            close(cur);
            cur = word;
        } else {
            cur.insert(cur.end(), word.begin(), word.end());
        }
        word.clear();
    }
    // The last word has no space after it. "YYYY-MM-DD hh:mm:ss" has 11 cells in cur and 8 in
    // word: with C = 24 the 19 cells share a line, with C = 16 they become two lines, padded by 3
    // and by 4 on the left.
    if (int(cur.size()) + int(word.size()) < C) {
        cur.insert(cur.end(), word.begin(), word.end());
        close(cur);
    } else {
        close(cur);
        close(word);
    }
    return out;
}

Result<StripTemplate> toTemplate(const Words& w)
{
    // Refused rather than cut short, which could lose the end of the time or half a character.
    if (int(w.size()) > StripTemplate::kWords)
        return Status::failure(LocalizeUiText(QStringLiteral("模板需要 %1 个字，只能放 %2 个")).arg(w.size()).arg(StripTemplate::kWords));
    StripTemplate t;
    t.count = int32_t(w.size());
    std::copy(w.begin(), w.end(), t.words.begin());
    return t;
}

// Not passed through layoutLines(), so this template is neither centred nor broken at spaces.
Words rawTemperatureWords(const TemperatureWindowSettings& s)
{
    Words w;
    appendBytes(w, toGbk(s.fixedText));
    appendBytes(w, "TTT");
    appendBytes(w, gbk(s.unit == 1 ? "度" : "℃"));
    return w;
}

// ---- KV1200 pages ----

// Cuts coloured template words into lines of C words; a double-byte character that would
// cross the end of a line moves to the next one.
std::vector<Words> cutKv12Lines(const StripTemplate& t, int colour, int C)
{
    std::vector<Words> lines;
    Words line;
    const int n = clampedCount(t);
    // With colour 1, the letter "A" (0x41) becomes 0x0141.
    const uint16_t hi = uint16_t(colour << 8);
    for (int i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(t.words[size_t(i)] & 0xFF);
        line.push_back(hi | b);
        // A byte above 128 begins a double-byte character and takes the next word with it. At the
        // very end of the template it stands alone.
        if (b > 128 && i + 1 < n) {
            line.push_back(hi | uint8_t(t.words[size_t(i + 1)] & 0xFF));
            ++i;
        }
        if (int(line.size()) == C) {
            lines.push_back(line);
            // Only a double-byte character can overshoot, and by one cell. With C = 8, seven
            // single cells and such a character make 9; the line goes out with 7 and the character
            // starts the next.
            line.clear();
        } else if (int(line.size()) > C) {
            Words carry(line.end() - 2, line.end());
            line.resize(line.size() - 2);
            lines.push_back(line);
            line = carry;
            // On a two-cell line the moved character fills the new line by itself.
            if (int(line.size()) == C) {
                lines.push_back(line);
                line.clear();
            }
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Two-line screens: lines are shown in pairs, the second starting at cell C.
std::vector<Words> joinPairs(const std::vector<Words>& lines, int C)
{
    std::vector<Words> pages;
    for (size_t i = 0; i < lines.size(); i += 2) {
        Words w = lines[i];
        if (i + 1 < lines.size()) {
            // A line cut short by a moved character is filled up first, or the second line would
            // start before cell C. A last line without a partner stays as it is.
            while (int(w.size()) < C)
                w.push_back(0x2020);
            w.insert(w.end(), lines[i + 1].begin(), lines[i + 1].end());
        }
        pages.push_back(w);
    }
    return pages;
}

// Settings 0..2 become codes 1..3; values outside are pulled to the nearest end, so 7 gives 3.
int colourCode(int color) { return std::clamp(color, 0, 2) + 1; }

} // namespace

// A cell is 8 dots wide and left-over dots are ignored: width 100 gives 12 cells. generateKv12()
// cuts at its own width / 8, so the centred lines come out whole when the template was built for
// the set's width.
Result<TimeTemplate> buildKv12TimeTemplate(const TimeWindowSettings& settings, int width)
{
    const int C = width / 8;
    if (C < 1)
        return Status::failure(LocalizeUiText(QStringLiteral("屏幕宽 %1 点，比一个字符还窄")).arg(width));
    return toTemplate(layoutLines(rawTimeWords(settings), C));
}

Result<TemperatureTemplate> buildKv12TemperatureTemplate(const TemperatureWindowSettings& settings)
{
    return toTemplate(rawTemperatureWords(settings));
}

void generateKv12(StripPageSet& set)
{
    const Attributes defaults{0, 4, 10};
    // Read before the old pages are removed; afterwards the set would have no such pages to take
    // attributes from.
    const Attributes timeAttr = firstAttributes(set, StripPageKind::TimePage, defaults);
    const Attributes tempAttr = firstAttributes(set, StripPageKind::TemperaturePage, defaults);
    // Both kinds go, whether enabled or not, so switching one off removes its pages. New pages are
    // appended after those that remain, time before temperature.
    set.removePagesIf([](const StripPage& p) { return p.kind == kTimeKind || p.kind == kTemperatureKind; });
    // With C = 0, a one-word line in cutKv12Lines() would already count as too long, and
    // line.end() - 2 would point before its start.
    const int C = std::max(1, set.width / 8);

    if (set.time.enabled) {
        std::vector<Words> lines = cutKv12Lines(set.timeTemplate, colourCode(set.time.color), C);
        // Pairing applies to the time alone; temperature lines become one page each on a tall set
        // too.
        if (set.tall)
            lines = joinPairs(lines, C);
        for (const Words& w : lines) {
            StripPage p = newPage(StripPageKind::TimePage, timeAttr);
            setWords(p, w);
            set.appendPage(std::move(p));
        }
    }
    if (set.temperature.enabled) {
        for (const Words& w : cutKv12Lines(set.temperatureTemplate, colourCode(set.temperature.color), C)) {
            StripPage p = newPage(StripPageKind::TemperaturePage, tempAttr);
            setWords(p, w);
            set.appendPage(std::move(p));
        }
    }
}

} // namespace glint
