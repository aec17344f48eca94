#pragma once
#include "area/AreaContent.h"
#include "core/Status.h"

#include <QColor>
#include <QImage>
#include <vector>

class QTextDocument;

namespace glint {

// Colours of the text editor's lists, by index.
QColor areaBackgroundColor(int background); // 0 黑色, 1 黄色, 2 红色, 3 绿色 (others: black)
// Font colour list: black is (0,0,15), which reads as black on the LEDs but is ink to the
// outline pass, so black text on black can still carry an outline.
QColor areaFontColor(int index); // 0 黑色, 1 黄色, 2 红色, 3 绿色
// Effect colour list: 0 "无" gives an invalid colour (no effect), 1 red, 2 green, 3 yellow.
QColor areaEffectColor(int effectColor);

// The outline ("套色", kind 0: all eight neighbours) or shadow ("阴影", kind 1: the dot one
// right and one down) pass: paints only dots that are exactly black, in colour c, around
// every dot that was not exactly black before the pass. An invalid c does nothing.
void applyAreaTextEffect(QImage& image, int effectKind, const QColor& c);

// Renders doc into W × H page images by the style's layout mode: single line when
// style.singleLine, fixed spacing when style.lineSpacing ≠ 0, else the document's own line
// layout. Background, centring and effect come from the style. An empty document gives none.
std::vector<QImage> renderAreaTextImages(const QTextDocument& doc, int width, int height, const AreaTextStyle& style);

// How new pages enter and stay.
struct AreaPageAttributes {
    int32_t effect = 0;
    int32_t speed = 4;
    int32_t clearFirst = 0;
    int32_t dwell = 10;
    bool operator==(const AreaPageAttributes&) const = default;
};

// Appends images as the pages of one text: page k (1 + the pages already carrying the same
// kind and item bytes) is named baseName + "-k页" and carries (sourceBase & ~0xFF) + k.
// Returns how many were appended.
int appendAreaTextPages(AreaContent& content, const std::vector<QImage>& images, const AreaGeometry& geometry,
                        const AreaPageAttributes& attributes, uint32_t sourceBase, const QString& baseName);

} // namespace glint
