#pragma once
#include "core/Status.h"
#include "timetemp/TimeTempPart.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <optional>

namespace glint {

// The line is 16 dots high at the top of the screen.
constexpr int kTimeTempLineHeight = 16;

// The sample line's font: the part's face (the LED stand-in for "宋体"), 16 dots high.
QFont timeTempFont(const TimeTempPart& part);

// The line as the preview window shows it: width × 16 on black, the sample text (the
// clock shown as China time, UTC + 8) in the part's colour, placed by its alignment.
QImage renderTimeTempSample(const TimeTempPart& part, int width, const QDateTime& utc);

// One change of the part, as the editor or glintctl makes it; unset fields stay.
struct TimeTempEdit {
    std::optional<QString> fixedText;
    std::optional<int> timeFormat; // 0..2
    std::optional<bool> year, month, day, weekday, hour, minute, second;
    std::optional<int> colorIndex; // 0..2
    std::optional<int> alignment;  // 0..2
    std::optional<QString> hintText; // not stored
    std::optional<QString> fontFace; // not stored; the sample's face
};
// Checks every value first; on a refusal the part is unchanged and the status says why.
// The font height stays 16 and the colour follows the colour index.
Status applyTimeTempEdit(TimeTempPart& part, const TimeTempEdit& edit);

// How wide the line is on the card: 8 dots for each byte of the controller's text (its
// template without the "%" marks). A line wider than the screen is cut off at its right edge.
int timeTempLineDots(const TimeTempPart& part);
// The warning of the editor, of glintctl and of the send when the line is wider than the
// screen; empty when it fits.
QString timeTempTooWideText(const TimeTempPart& part, int screenWidth);

// The faces of the font list: every installed family once, and the default face.
QStringList timeTempFaces();

} // namespace glint
