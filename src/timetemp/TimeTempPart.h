#pragma once
#include "core/Archive.h"
#include "core/FieldList.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace glint {

// The 16-dot time and temperature line at the top of a graphic-text screen.
struct TimeTempPart {
    int32_t showTime = 1;
    int32_t showTemperature = 0;
    int32_t colorIndex = 0; // 0 "黄色", 1 "红色", 2 "绿色"
    QString fixedText;
    int32_t year = 1, month = 1, day = 1, hour = 1, minute = 1, second = 1, weekday = 1;
    int32_t timeFormat = 0; // 0 "2008-10-01 10:20:30", 1 "10/01/2008 10:20:30", 2 "2008年10月01日…"
    QString hintText;       // not stored
    int32_t temperatureFormat = 0; // 0 "30℃", 1 "30度"
    QString fontFace;       // not stored: the face selected in the font list
    int32_t fontHeight = 16;
    int32_t alignment = 0;  // 0 left, 1 centre, 2 right

    TimeTempPart();
    QColor colorRgb() const { return colour(colorIndex); }
    static QColor colour(int colorIndex);

    // The stored fields in file order: they drive write, read and the --json output. The
    // hint, the face and the font height are not among them.
    static const FieldList<TimeTempPart>& fields();

    void write(ArchiveWriter& w) const;
    // After a read the hint is empty and the font is the default face. Returns false with
    // the reason in the archive; the part keeps its values then.
    bool read(ArchiveReader& r);
};

// The line as a template of placeholders the card (or the preview) fills in.
enum class TimeTempTemplateForm { Preview, Controller };

struct TimeTempTemplate {
    QString text;
    static TimeTempTemplate build(const TimeTempPart& part, TimeTempTemplateForm form);
    // The preview form with the given time filled in as China time (UTC + 8).
    QString expandPreview(const QDateTime& utc) const;
};

// What the sample line shows: the expanded template when time is shown, else the hint and
// an empty temperature.
QString sampleLineText(const TimeTempPart& part, const QDateTime& utc);

// x of a text of this width on a line of this width, by alignment; never negative.
int sampleLineX(int alignment, int lineWidth, int textWidth);

} // namespace glint
