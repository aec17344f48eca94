#pragma once
#include "area/AreaContent.h"
#include "area/LineTextPart.h"
#include "timetemp/TimeTempPart.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace glint {

// The payloads a KV1200-3 (graphic-text) card receives, one per kind of content. Pure
// functions: GraphicTextSender.h puts them on the wire.

constexpr int kAreaImageCapacity = 503807;    // command 0x50
constexpr int kTimeTempPayloadCapacity = 5500; // command 0x58
constexpr int kMaxTimeTempFieldDots = 19;

// Graphic-text area image (0x50): per page with a usable height, in order: 4C 4C, n words,
// the 2·n packed bytes, effect, speed (| 0x20 with the clear flag), dwell, C5 C5.
struct AreaImage {
    QByteArray bytes;
    int pagesSent = 0;
    int pagesLeftOut = 0; // heights no packing takes
    int leftOutHeight = 0; // the height of the first page left out
    int dwellsCut = 0;     // pages whose dwell went as the largest the card holds
    bool tooLarge = false; // over 503807 bytes: nothing may be sent
};
AreaImage buildAreaImage(const std::vector<AreaPage>& pages, int screenWidth, uint32_t partMask);

// The text of the refusal of an area image that is too large (message box).
QString areaTooLargeText();

// Part presence byte (0x59): bit 2 time-temperature, bit 1 area, bit 0 single-line text;
// 0 when the screen has no part list.
uint8_t partPresenceByte(uint32_t partMask, bool hasPartList = true);

// Single-line text part (0x57): 55, c·W, effect, speed, dwell (2), AA, then the c segments
// packed by columns. Each segment is a W × 16 page. A dwell beyond two bytes goes as the
// largest the card holds.
QByteArray buildLineTextPayload(const LineTextPart& part, const std::vector<QImage>& segments, int screenWidth);

// One field dot of the time-temperature line: which value, and the x of its 8-dot cell.
struct TimeTempField {
    char letter = 0; // Y M D W h m s T
    int x = 0;
    bool operator==(const TimeTempField&) const = default;
};

// The controller's form of the line: the text without "%", the field dots (at x from 0,
// before alignment) and the text's length in GBK bytes.
struct TimeTempLayout {
    QByteArray text;
    std::vector<TimeTempField> fields;
};
TimeTempLayout layoutTimeTempTemplate(const QString& controllerTemplate);
// The controller form of the part's template with the tokens' Chinese characters localized
// (a Traditional-Chinese system); the fixed text and the hint stay as typed.
QString localizedControllerTemplate(const TimeTempPart& part);

// The left edge of a line of L bytes on a W-dot line by alignment (0 left, 1 centre,
// 2 right); 0 when W − 8·L is below 1.
int timeTempLeftEdge(int alignment, int screenWidth, int textBytes);

// 1 red, 2 green, 3 any other colour.
int timeTempColourCode(const QColor& colour);

// The W × 16 line: black, the text in the part's colour with the default face at 12 points,
// one 8-dot cell per byte from the left edge.
QImage renderTimeTempLine(const QByteArray& gbkText, const QColor& colour, int screenWidth, int leftEdge);

// Time-temperature part (0x58): 55, k, 0, colour code, W (2), AA, k × (letter, x), the line
// packed by columns. Empty bytes when the template text is empty (nothing is sent).
struct TimeTempPayload {
    QByteArray bytes;
    TimeTempLayout layout; // fields shifted by the left edge
    int leftEdge = 0;
    bool tooLarge = false;
};
TimeTempPayload buildTimeTempPayload(const TimeTempPart& part, int screenWidth);

} // namespace glint
