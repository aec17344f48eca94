#pragma once
#include "core/TextCodec.h"
#include "strip/StripPageSet.h"

#include <QByteArray>
#include <QString>

namespace glint::test {

inline StripPageSet makeSet(int model, int width, int height, int colorMode = 1)
{
    StripPageSet set;
    set.model = model;
    set.width = width;
    set.height = height;
    set.tall = height != 16;
    set.colorMode = colorMode;
    return set;
}

// Settings with every date and time part switched off, so a case names only what it shows.
inline TimeWindowSettings noParts()
{
    TimeWindowSettings s;
    s.showYear = s.showMonth = s.showDay = s.showWeekday = s.showHour = s.showMinute = s.showSecond = 0;
    s.showDays = s.showHours = s.showMinutes = s.showSeconds = 0;
    return s;
}

inline QByteArray gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// Low bytes of the first count words of a KV1200 page or template.
inline QByteArray lowBytes(const StripPage& p)
{
    QByteArray b;
    for (int i = 0; i < p.count; ++i)
        b.append(char(p.word(i) & 0xFF));
    return b;
}
inline QByteArray lowBytes(const StripTemplate& t)
{
    QByteArray b;
    for (int i = 0; i < t.count; ++i)
        b.append(char(t.words[size_t(i)] & 0xFF));
    return b;
}
// Content bytes of a KV1300-I page.
inline QByteArray contentBytes(const StripPage& p)
{
    return QByteArray(reinterpret_cast<const char*>(p.content.data()), p.count);
}

inline std::vector<const StripPage*> pagesOfKind(const StripPageSet& set, StripPageKind kind)
{
    std::vector<const StripPage*> out;
    for (const StripPage& p : set.pages())
        if (p.pageKind() == kind)
            out.push_back(&p);
    return out;
}

} // namespace glint::test
