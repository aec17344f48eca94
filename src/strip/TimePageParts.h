#pragma once
// Inside the time, countdown and temperature pages: what the KV1200 and the KV1300-I halves
// share. Callers use strip/TimePages.h.
#include "core/Localize.h"
#include "core/TextCodec.h"
#include "strip/StripPageSet.h"
#include "strip/TimePages.h"

#include <algorithm>
#include <vector>

namespace glint::timepages {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

constexpr int kMaxPageWords = kStripContentBytes / 2;
constexpr int kTimeKind = int(StripPageKind::TimePage);
constexpr int kTemperatureKind = int(StripPageKind::TemperaturePage);

inline QByteArray gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }
// Unit texts of the KV1200 template follow the system's script, like every other UI text.
inline QByteArray localGbk(const char* utf8) { return toGbk(LocalizeUiText(QString::fromUtf8(utf8))); }

inline void appendBytes(Words& w, const QByteArray& b)
{
    for (char c : b)
        w.push_back(uint8_t(c));
}
inline void appendBytes(Bytes& out, const QByteArray& b)
{
    for (char c : b)
        out.push_back(uint8_t(c));
}

struct Attributes {
    uint16_t effect, speed, dwell;
};

// The effect, speed and dwell of the first page of kind, which regenerated pages keep.
inline Attributes firstAttributes(const StripPageSet& set, StripPageKind kind, Attributes fallback)
{
    for (const StripPage& p : set.pages())
        if (p.pageKind() == kind)
            return {p.effect, p.speed, p.dwell};
    return fallback;
}

inline StripPage newPage(StripPageKind kind, Attributes a)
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
inline void setWords(StripPage& p, const Words& w)
{
    const int n = std::min<int>(int(w.size()), kMaxPageWords);
    for (int i = 0; i < n; ++i)
        p.setWord(i, w[size_t(i)]);
    p.count = int16_t(n);
}
inline void setBytes(StripPage& p, const Bytes& b)
{
    const int n = std::min<int>(int(b.size()), kStripContentBytes);
    std::copy_n(b.begin(), n, p.content.begin());
    p.count = int16_t(n);
}

// The KV1300-I page contents before they are put into records, so the dialogs' limits can
// check their length.
std::vector<Bytes> kv13TimeContents(const StripPageSet& set, const TimeWindowSettings& s);
std::vector<Bytes> kv13TemperatureContents(const StripPageSet& set, const TemperatureWindowSettings& s);

} // namespace glint::timepages
