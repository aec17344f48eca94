#pragma once
#include "core/CardKind.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace glint {

struct ScreenConfig;
class ScreenTable;

} // namespace glint

// The rules of the screen table every client applies: names, sizes per model, the dot
// limits of the KV1300-I card.
namespace glint::ScreenRules {

// A screen name with its model numeral replaced: a trailing "I", "II", "III" or "IV" is
// cut (judged on the GBK bytes, as stored) and the numeral of model appended. Only
// stand-alone ASCII bytes count as numeral letters, so the second byte of a Chinese
// character is never cut.
QString nameWithNumeral(const QString& name, int model);

// Dot limits of a KV1300-I screen: 24576 mono, 12288 bicolour.
int kv1300DotLimit(int colorMode);
// The refusal (a GBK text for the message box, not yet localised) when a KV1300-I
// screen has more dots than its card takes: indoor bicolour 12288, outdoor bicolour 8192,
// outdoor mono 16384. Empty when it fits, for other models and when the kind is unknown.
QString kv1300CardRefusal(const ScreenConfig& s, CardKind kind);

// COM1..COM20: the ports an entry can name.
constexpr int kComPorts = 20;

// A value of an entry the rules refuse: the field (its record name, as --json shows it) and
// the text that names it for the user ("横向点数为100000，超出KV1200-2的范围16..1024").
// Such an entry is kept as stored, shown as invalid and sent nothing until corrected.
struct EntryProblem {
    QString field; // empty: the entry can be used
    QString text;  // localised
    explicit operator bool() const { return !field.isEmpty(); }
};
EntryProblem entryProblem(const ScreenConfig& c);
// "第2项（2-门口II）：横向点数为…" for an entry at a 0-based position; empty when it can be used.
QString entryProblemText(const ScreenConfig& c, int index);
// One such text per invalid entry, in table order.
QStringList tableProblems(const ScreenTable& table);

// The size ranges a model's spins offer.
struct SizeRange {
    int minWidth = 16, maxWidth = 1536;
    int minHeight = 8, maxHeight = 128;
};
SizeRange sizeRange(int model, int colorMode);

// What switching a screen to model does to its size (the spin values before the switch).
struct Size {
    int width = 0;
    int height = 0;
};
Size sizeForModel(int model, int colorMode, Size shown);

// The KV1300-I rule after either spin moved: an over-large product shrinks the other
// value to the largest multiple of 16 that fits. Results below a spin's minimum become
// the minimum (the nearest value the spin can show).
int kv1300WidthAfterSpin(int width, int height, int colorMode);
int kv1300HeightAfterSpin(int width, int height, int colorMode);

// The control point ranges of the KV1300-I card, for the help picture.
struct RangeRow {
    int width;
    int height;
};
struct RangeColumn {
    QString title;       // "室内单色" …
    int dots;            // the product limit
    std::vector<RangeRow> rows;
};
std::vector<RangeColumn> kv1300RangeTable();
struct JumperRow {
    QString pins; // "1-2, 4-5"
    int rate;
};
std::vector<JumperRow> kv1300RateJumpers();

} // namespace glint::ScreenRules
