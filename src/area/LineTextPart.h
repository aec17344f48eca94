#pragma once
#include "core/Archive.h"
#include "core/FieldList.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace glint {

// The 16-dot single-line text at the bottom of a graphic-text screen.
struct LineTextPart {
    static constexpr int kMaxTextBytes = 192; // 96 double-byte characters

    int32_t effect = 0;  // 0 "左移", 1 "翻页"
    int32_t speed = 4;   // 0..29
    int32_t dwell = 10;  // tenths of a second
    int32_t colorIndex = 0; // 0 "黄色", 1 "红色", 2 "绿色"
    QString fontFace;    // the face shown in the font list; the default face when new
    QString text;        // plain, line breaks as CR LF
    int32_t italic = 0;
    int32_t bold = 0;
    int32_t underline = 0;
    std::vector<QImage> pages; // W × 16 each; rebuilt by rendering, never stored

    LineTextPart();
    // Back to a new part's values (the part was deleted).
    void reset();

    static QColor colour(int colorIndex);

    // The stored fields in file order: they drive write, read and the --json output.
    static const FieldList<LineTextPart>& fields();

    void write(ArchiveWriter& w) const;
    // Returns false with the reason in the archive; the part keeps its values then.
    bool read(ArchiveReader& r);
};

} // namespace glint
