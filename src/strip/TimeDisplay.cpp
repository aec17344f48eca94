// What a KV1200 time page shows now: its placeholders filled from the PC's clock, for the
// page list and the preview.
#include "strip/TimePageParts.h"

namespace glint {

using namespace timepages;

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
