#include "strip/TimePages.h"

#include "richtext/GbkEncoder.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "strip/StripPageSet.h"

#include <algorithm>

namespace glint {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

constexpr int kMaxPageWords = kStripContentBytes / 2;
constexpr int kTimeKind = int(StripPageKind::TimePage);
constexpr int kTemperatureKind = int(StripPageKind::TemperaturePage);

QByteArray gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }
// Unit texts of the KV1200 template follow the system's script, like every other UI text.
QByteArray localGbk(const char* utf8) { return toGbk(LocalizeUiText(QString::fromUtf8(utf8))); }

void appendBytes(Words& w, const QByteArray& b)
{
    for (char c : b)
        w.push_back(uint8_t(c));
}
void appendBytes(Bytes& out, const QByteArray& b)
{
    for (char c : b)
        out.push_back(uint8_t(c));
}

struct Attributes {
    uint16_t effect, speed, dwell;
};

Attributes firstAttributes(const StripPageSet& set, StripPageKind kind, Attributes fallback)
{
    for (const StripPage& p : set.pages())
        if (p.pageKind() == kind)
            return {p.effect, p.speed, p.dwell};
    return fallback;
}

StripPage newPage(StripPageKind kind, Attributes a)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.tag = kStripPageTag;
    p.hasImage = 0;
    p.effect = a.effect;
    p.speed = a.speed;
    p.dwell = a.dwell;
    return p;
}

// Content never runs past the page record, whatever a damaged file asked for.
void setWords(StripPage& p, const Words& w)
{
    const int n = std::min<int>(int(w.size()), kMaxPageWords);
    for (int i = 0; i < n; ++i)
        p.setWord(i, w[size_t(i)]);
    p.count = int16_t(n);
}
void setBytes(StripPage& p, const Bytes& b)
{
    const int n = std::min<int>(int(b.size()), kStripContentBytes);
    std::copy_n(b.begin(), n, p.content.begin());
    p.count = int16_t(n);
}

int clampedCount(const StripTemplate& t) { return std::clamp(t.count, 0, StripTemplate::kWords); }

// ---- KV1200 templates ----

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
    if (date || s.showWeekday)
        w.push_back(' ');
    bool earlier = false;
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
        const int k = int(word.size()) - 1;
        const int d = int(cur.size());
        if (k > C) {
            // cannot be shown on any line
        } else if (d + k >= C) {
            close(cur);
            cur = word;
        } else {
            cur.insert(cur.end(), word.begin(), word.end());
        }
        word.clear();
    }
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
    if (int(w.size()) > StripTemplate::kWords)
        return Status::failure(QStringLiteral("the template needs %1 words; it holds %2").arg(w.size()).arg(StripTemplate::kWords));
    StripTemplate t;
    t.count = int32_t(w.size());
    std::copy(w.begin(), w.end(), t.words.begin());
    return t;
}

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
    const uint16_t hi = uint16_t(colour << 8);
    for (int i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(t.words[size_t(i)] & 0xFF);
        line.push_back(hi | b);
        if (b > 128 && i + 1 < n) {
            line.push_back(hi | uint8_t(t.words[size_t(i + 1)] & 0xFF));
            ++i;
        }
        if (int(line.size()) == C) {
            lines.push_back(line);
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
            while (int(w.size()) < C)
                w.push_back(0x2020);
            w.insert(w.end(), lines[i + 1].begin(), lines[i + 1].end());
        }
        pages.push_back(w);
    }
    return pages;
}

int colourCode(int color) { return std::clamp(color, 0, 2) + 1; }

// ---- KV1300-I pages ----

constexpr int kCountdownHeader = 7;

Bytes colourPrefix(int color)
{
    return {0x25, 0x25, 0x7E, uint8_t(0xF0 + std::clamp(color, 0, 2))};
}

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
    while (text.size() - pos > N) {
        qsizetype end = pos;
        while (end < text.size()) {
            const int len = (uint8_t(text[end]) > 0x80 && end + 1 < text.size()) ? 2 : 1;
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
    if (date && cells * 8 < width)
        add(" ", 1);
    if (s.showWeekday)
        add("星期%W一 ", 7);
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

// Page contents before they are put into records (so their length can be checked).
std::vector<Bytes> kv13TimeContents(const StripPageSet& set, const TimeWindowSettings& s)
{
    std::vector<Bytes> pages;
    const QByteArray text = toGbk(s.fixedText);
    const Chunks chunks = chunkText(text, cellsPerPage(set));
    const Bytes prefix = colourPrefix(s.color);
    Bytes header;
    // checkCountdownTarget() holds here: reading a file and applying the dialog refuse others.
    if (s.countdown == 1)
        header = {uint8_t(s.targetYear), 0, uint8_t(s.targetMonth), uint8_t(s.targetDay),
                  uint8_t(s.targetHour), uint8_t(s.targetMinute), uint8_t(s.targetSecond)};
    for (const QByteArray& chunk : chunks.full) {
        Bytes p = header;
        p.insert(p.end(), prefix.begin(), prefix.end());
        appendBytes(p, chunk);
        pages.push_back(p);
    }
    Bytes last = header;
    last.insert(last.end(), prefix.begin(), prefix.end());
    appendBytes(last, chunks.rest);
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
        int cells = int(text.size());
        appendBytes(last, kv13TimeCodes(s, set.width, cells));
        if (cells * 8 < set.width) {
            const int spaces = (set.width / 8 - cells) / 2;
            last.insert(last.begin() + qsizetype(prefix.size()), size_t(std::max(0, spaces)), uint8_t(' '));
        }
    }
    pages.push_back(last);
    return pages;
}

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

bool allFit(const std::vector<Bytes>& pages)
{
    return std::all_of(pages.begin(), pages.end(), [](const Bytes& p) { return p.size() <= size_t(kStripContentBytes); });
}

// Index of the first character of text without a GBK form, or -1: one pass.
int firstNonGbkCharacter(const QString& text)
{
    richtext::GbkEncoder gbk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            len = 2;
        if (gbk.encode(text.mid(i, len)).isEmpty())
            return int(i);
        i += len - 1;
    }
    return -1;
}

// A leading part of text (in characters) for which fits() holds and that one character
// more would break: a binary search, so a pasted essay costs a few page builds, not one
// per character.
template <typename Fits>
FixedTextFit fitText(const QString& text, Fits fits)
{
    FixedTextFit r;
    if (const int bad = firstNonGbkCharacter(text); bad >= 0) {
        r.fits = false;
        r.fittingCharacters = bad;
        r.message = LocalizeUiText(QStringLiteral("固定文字中第%1个字符无法在显示屏上显示，请删除或替换。")).arg(bad + 1);
        return r;
    }
    if (fits(text)) {
        r.fittingCharacters = int(text.size());
        return r;
    }
    r.fits = false;
    // fits(left(lo)) holds, fits(left(hi)) does not.
    int lo = 0, hi = int(text.size());
    if (!fits(QString())) {
        hi = 0;
    } else {
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (fits(text.left(mid)))
                lo = mid;
            else
                hi = mid;
        }
    }
    const int n = hi == 0 ? 0 : lo;
    r.fittingCharacters = n;
    r.message = n > 0 ? LocalizeUiText(QStringLiteral("固定文字太长，只能放下前%1个字符。")).arg(n)
                      : LocalizeUiText(QStringLiteral("固定文字放不下：显示屏已没有空间容纳固定文字。"));
    return r;
}

} // namespace

// ---- templates ----

Result<TimeTemplate> buildKv12TimeTemplate(const TimeWindowSettings& settings, int width)
{
    const int C = width / 8;
    if (C < 1)
        return Status::failure(QStringLiteral("the screen is %1 dots wide, narrower than one character").arg(width));
    return toTemplate(layoutLines(rawTimeWords(settings), C));
}

Result<TemperatureTemplate> buildKv12TemperatureTemplate(const TemperatureWindowSettings& settings)
{
    return toTemplate(rawTemperatureWords(settings));
}

// ---- generation ----

void generateKv12(StripPageSet& set)
{
    const Attributes defaults{0, 4, 10};
    const Attributes timeAttr = firstAttributes(set, StripPageKind::TimePage, defaults);
    const Attributes tempAttr = firstAttributes(set, StripPageKind::TemperaturePage, defaults);
    set.removePagesIf([](const StripPage& p) { return p.kind == kTimeKind || p.kind == kTemperatureKind; });
    const int C = std::max(1, set.width / 8);

    if (set.time.enabled) {
        std::vector<Words> lines = cutKv12Lines(set.timeTemplate, colourCode(set.time.color), C);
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

void generateKv13(StripPageSet& set)
{
    const Attributes defaults{1, 4, 10};
    const Attributes timeAttr = firstAttributes(set, StripPageKind::TimePage, defaults);
    const Attributes tempAttr = firstAttributes(set, StripPageKind::TemperaturePage, defaults);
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

// ---- limits for the dialogs ----

FixedTextFit checkTimeFixedText(const StripPageSet& set, const TimeWindowSettings& settings)
{
    TimeWindowSettings s = settings;
    if (!set.isKv1300())
        s.countdown = 0;
    return fitText(settings.fixedText, [&](const QString& text) {
        s.fixedText = text;
        if (set.isKv1300())
            return allFit(kv13TimeContents(set, s));
        return buildKv12TimeTemplate(s, set.width).ok();
    });
}

FixedTextFit checkTemperatureFixedText(const StripPageSet& set, const TemperatureWindowSettings& settings)
{
    TemperatureWindowSettings s = settings;
    return fitText(settings.fixedText, [&](const QString& text) {
        s.fixedText = text;
        if (set.isKv1300())
            return allFit(kv13TemperatureContents(set, s));
        return buildKv12TemperatureTemplate(s).ok();
    });
}

QDate countdownTargetDate(const TimeWindowSettings& s)
{
    const qint64 year = qint64(kCountdownFirstYear) + s.targetYear;
    return year < kCountdownFirstYear || year > kCountdownLastYear ? QDate() : QDate(int(year), s.targetMonth, s.targetDay);
}

QTime countdownTargetTime(const TimeWindowSettings& s) { return QTime(s.targetHour, s.targetMinute, s.targetSecond); }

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
    if (s.countdown != 1)
        return Status::success();
    // In calendar years, so a stored value far out of range cannot overflow on the way.
    const qint64 year = qint64(kCountdownFirstYear) + s.targetYear;
    if (year < kCountdownFirstYear || year > kCountdownLastYear)
        return Status::failure(LocalizeUiText(QStringLiteral("倒计时的到达日期为%1年，超出范围%2..%3年。"))
                                   .arg(year)
                                   .arg(kCountdownFirstYear)
                                   .arg(kCountdownLastYear));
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

Status applyTimeWindow(StripPageSet& set, const TimeWindowSettings& settings)
{
    TimeWindowSettings s = settings;
    if (!set.isKv1300())
        s.countdown = 0; // KV1200 cards have no countdown
    if (!set.isKv1300() && set.width < 8)
        return Status::failure(LocalizeUiText(QStringLiteral("显示屏宽度不足8点，无法显示时间。")));
    if (const Status target = checkCountdownTarget(s); !target)
        return target;
    const FixedTextFit fit = checkTimeFixedText(set, s);
    if (!fit.fits)
        return Status::failure(fit.message);
    // KV1300-I pages are made from the settings; its template is kept only for the project file.
    auto tpl = buildKv12TimeTemplate(s, set.width);
    s.enabled = 1;
    set.time = s;
    set.timeTemplate = tpl.ok() ? tpl.value() : TimeTemplate{};
    set.regeneratePages();
    return Status::success();
}

Status applyTemperatureWindow(StripPageSet& set, const TemperatureWindowSettings& settings)
{
    TemperatureWindowSettings s = settings;
    const FixedTextFit fit = checkTemperatureFixedText(set, s);
    if (!fit.fits)
        return Status::failure(fit.message);
    auto tpl = buildKv12TemperatureTemplate(s);
    s.enabled = 1;
    set.temperature = s;
    set.temperatureTemplate = tpl.ok() ? tpl.value() : TemperatureTemplate{};
    set.regeneratePages();
    return Status::success();
}

// ---- display ----

QString weekdayName(int qtDayOfWeek)
{
    static const char* const names[7] = {"日", "一", "二", "三", "四", "五", "六"};
    return QString::fromUtf8(names[((qtDayOfWeek % 7) + 7) % 7]);
}

std::vector<uint16_t> decodeTimeWords(const uint16_t* words, int count, const QDateTime& now)
{
    Words out;
    const QDate d = now.date();
    const QTime t = now.time();
    auto lowAt = [&](int i) { return char(words[i] & 0xFF); };
    auto matches = [&](int i, const char* letters) {
        const int n = int(qstrlen(letters));
        if (i + n > count)
            return false;
        for (int k = 0; k < n; ++k)
            if (lowAt(i + k) != letters[k])
                return false;
        return true;
    };
    auto put = [&](uint16_t hi, const QByteArray& bytes) {
        for (char c : bytes)
            out.push_back(uint16_t(hi | uint8_t(c)));
    };
    auto two = [](int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); };
    for (int i = 0; i < count;) {
        const uint16_t w = words[i];
        const uint16_t hi = w & 0xFF00;
        if ((w & 0xFF) > 128) {
            // double-byte character: its second byte is never a placeholder letter
            out.push_back(w);
            if (i + 1 < count)
                out.push_back(words[i + 1]);
            i += 2;
            continue;
        }
        if (matches(i, "YYYY")) {
            put(hi, QByteArray::number(d.year()).rightJustified(4, '0'));
            i += 4;
        } else if (matches(i, "yy")) {
            put(hi, two(d.year()));
            i += 2;
        } else if (matches(i, "MM")) {
            put(hi, two(d.month()));
            i += 2;
        } else if (matches(i, "DD")) {
            put(hi, two(d.day()));
            i += 2;
        } else if (matches(i, "hh")) {
            put(hi, two(t.hour()));
            i += 2;
        } else if (matches(i, "mm")) {
            put(hi, two(t.minute()));
            i += 2;
        } else if (matches(i, "ss")) {
            put(hi, two(t.second()));
            i += 2;
        } else if (matches(i, "WW")) {
            put(hi, toGbk(weekdayName(d.dayOfWeek())));
            i += 2;
        } else {
            out.push_back(w);
            ++i;
        }
    }
    return out;
}

std::vector<uint16_t> decodeTimeWords(const StripPage& page, const QDateTime& now)
{
    const int n = std::clamp<int>(page.count, 0, kMaxPageWords);
    Words words(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        words[size_t(i)] = page.word(i);
    return decodeTimeWords(words.data(), n, now);
}

QString decodeTimeLine(const StripPage& page, const QDateTime& now)
{
    QByteArray bytes;
    for (uint16_t w : decodeTimeWords(page, now))
        bytes.append(char(w & 0xFF));
    return fromGbk(bytes);
}

} // namespace glint
