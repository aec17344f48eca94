#pragma once
#include <QImage>
#include <QRect>
#include <memory>

class QTextDocument;

namespace glint::richtext {

// Point sizes become dots at 96 dpi: 12 pt = 16 dots.
inline int pointsToDots(double points) { return int(points * 96.0 / 72.0 + 0.5); }

// Prepares a document for LED rendering: faces "宋体" (and empty faces) become the
// installed CJK face, every font gets QFont::NoAntialias, and the document is laid out
// once at a wrap width of wrapWidth dots (0: no wrapping).
void prepareForLed(QTextDocument& doc, int wrapWidth);

// The rendering service the editors rely on: lays a document out once and renders it
// piecewise. render() draws whole lines only, starting with the line that holds
// character `from`, into rect of target (each line's background behind its glyphs),
// as many lines as fit in rect's height, and returns the index of the first character
// not rendered (characterCount() when the document is done). A line taller than the
// rectangle is drawn clipped, so progress is always made.
class DocumentRenderer {
public:
    DocumentRenderer(const QTextDocument& doc, int wrapWidth);
    ~DocumentRenderer();
    DocumentRenderer(const DocumentRenderer&) = delete;
    DocumentRenderer& operator=(const DocumentRenderer&) = delete;

    int characterCount() const;
    int render(int from, QImage& target, const QRect& rect) const;
    // Height in dots of the whole laid-out document, and of the line holding `index`.
    int documentHeight() const;
    int lineHeightAt(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace glint::richtext
