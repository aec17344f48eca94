#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class QTextDocument;

namespace glint::richtext {

// Point sizes become dots at 96 dpi: 12 pt = 16 dots.
inline int pointsToDots(double points) { return int(points * 96.0 / 72.0 + 0.5); }

// The family LED text of a face is drawn with. The default face "宋体" (its other names,
// and an empty face) is GNU Unifont: at 16 dots a 12-pt line is exactly the cards' 16-dot
// row with 8-dot Latin and 16-dot Chinese cells. Other Chinese faces this system lacks are
// drawn with WenQuanYi Zen Hei; any other face is used as named.
QString ledFamily(const QString& face);
// The faces a font list offers: the installed families, and the default face even where it
// is not installed (stored texts name it; the LED rendering stands another face in for it),
// sorted.
QStringList faceChoices();
// The default face's entry in those lists: "宋体" as this system names it ("宋體" on a
// Traditional Chinese system, whose DefaultFaceName() is empty).
QString defaultFaceLabel();
// The entry a list shows for a stored face: the default face's entry for an empty face.
QString shownFace(const QString& face);
inline constexpr const char* kLedDefaultFamily = "Unifont";
inline constexpr const char* kLedChineseFamily = "WenQuanYi Zen Hei";

// Prepares a document for LED rendering: every face becomes its ledFamily(), every font gets QFont::NoAntialias and its size in dots, and the
// document is laid out once at a wrap width of wrapWidth dots (0: no wrapping).
// With wrap false the lines never wrap and wrapWidth is only the box they align in.
void prepareForLed(QTextDocument& doc, int wrapWidth, bool wrap = true);

// One line of the layout, in document positions and dots.
struct LineInfo {
    int start = 0;  // document position of its first character
    int length = 0; // characters in the line (without the paragraph break)
    int top = 0;    // top of the line box, from the top of the document
    int height = 0; // height of the line box
};

// The rendering service the editors rely on: lays a document out once and renders it
// piecewise. render() draws whole lines only, starting with the line that holds
// character `from`, into rect of target (each line's background behind its glyphs),
// as many lines as fit in rect's height, and returns the index of the first character
// not rendered (characterCount() when the document is done). A line taller than the
// rectangle is drawn clipped, so progress is always made.
class DocumentRenderer {
public:
    // The renderer works on its own prepared copy; doc is not changed.
    DocumentRenderer(const QTextDocument& doc, int wrapWidth, bool wrap = true);
    ~DocumentRenderer();
    DocumentRenderer(const DocumentRenderer&) = delete;
    DocumentRenderer& operator=(const DocumentRenderer&) = delete;

    // Characters of the document, paragraph breaks included (the last one excluded).
    int characterCount() const;
    int render(int from, QImage& target, const QRect& rect, const QColor& background = Qt::black) const;
    // Height in dots of the whole laid-out document.
    int documentHeight() const;

    int lineCount() const;
    LineInfo line(int i) const;
    int lineIndexAt(int index) const;
    // Draws lines first .. first+count-1 with the top of the first at origin, each line's
    // box filled with background behind its glyphs; nothing outside those boxes is touched.
    void drawLines(int first, int count, QImage& target, QPoint origin, const QColor& background) const;
    // Widest line, in dots (its natural width, not the wrap width).
    int naturalWidth() const;

private:
    void paintLines(int first, int last, QImage& target, const QRect& box, int top, const QColor& background) const;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace glint::richtext
