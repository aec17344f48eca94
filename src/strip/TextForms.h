#pragma once
// Inside the strip text conversion: what its seven forms share. Callers use
// strip/TextConversion.h; this header is for the files that implement it.
#include "core/Status.h"
#include "strip/StripPage.h"
#include "strip/TextConversion.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextCharFormat>
#include <vector>

class QTextDocument;

namespace glint::textforms {

// A single scrolling line is held in memory while it is cut; beyond this many dots
// (a few hundred thousand characters) it is refused instead.
constexpr qint64 kMaxSingleLineDots = 64LL * 1024 * 1024;
constexpr int kContentWords = kStripContentBytes / 2;

struct Attributes {
    uint16_t effect = 0;
    uint16_t speed = 4;
    uint16_t dwell = 10;
};

struct Screen {
    int model = 0;
    int width = 0;
    int height = 0;
    bool tall = false;
    int colorMode = 0;
    bool kv1300() const { return model == 3; }
};

// ---- walking: the text as the card sees it ------------------------------------------------

// One character of the text.
struct TextChar {
    QString text;    // one character (a surrogate pair stays together)
    QByteArray gbk;  // its GBK bytes ("?" when it has none)
    QRgb rgb = 0;    // text colour
    bool brk = false; // a paragraph (or forced line) break
    QTextCharFormat format;
};

std::vector<TextChar> walkText(const QTextDocument& doc);

// ---- building: pages with the attributes of the old ones ----------------------------------

QImage blackImage(int w, int h);
// The effect, speed and dwell new text pages take: those of the first old page of the kind
// the conversion replaces, else the form's defaults.
Attributes inheritedAttributes(const std::vector<StripPage>& pages, TextConversion kind, const Screen& sc);
StripPage newPage(StripPageKind kind, const Attributes& a);

// Collects the pages of one conversion and carries its settings and progress.
class Builder {
public:
    Builder(const Screen& sc, const StripEditorSettings& s, const Attributes& a, const ConversionProgress& progress)
        : sc_(sc), s_(s), attr_(a), progress_(progress)
    {
    }

    // A graphics page from a finished LED image (W × rows on KV1200, W × H on KV1300-I).
    // Only the packed bytes are kept: hundreds of RGB32 page images were most of the
    // memory of a long text, and the dots are read back from the bytes when shown.
    void addImagePage(const QImage& image);

    // Effect of the editor settings on a finished LED image.
    void finish(QImage& image) const { applyStripEffect(image, s_.effectKind, s_.effectColor); }

    // Reports done of total; false when the caller cancelled.
    bool step(qint64 done, qint64 total)
    {
        if (!progress_)
            return true;
        if (!progress_(done, total)) {
            cancelled_ = true;
            return false;
        }
        return true;
    }
    Status cancelled() const { return Status::failure(QStringLiteral("转换已取消")); }

    std::vector<StripPage> pages;
    const Screen& sc_;
    const StripEditorSettings& s_;
    Attributes attr_;

private:
    int pageNumber_ = 0;
    const ConversionProgress& progress_;
    bool cancelled_ = false;
};

// ---- the forms ------------------------------------------------------------------------------

// Character codes for the card's 16-dot font.
Status kv1200FontLibrary(const std::vector<TextChar>& text, Builder& b);
Status kv1300FontLibrary(const std::vector<TextChar>& text, Builder& b);
// Dot images drawn on the PC.
Status kv1200Graphics(const QTextDocument& doc, Builder& b);
Status kv1200SingleLine(const std::vector<TextChar>& text, const QTextDocument& doc, Builder& b);
Status kv1300PageLayout(const QTextDocument& doc, Builder& b);
Status kv1300SpacedLines(const QTextDocument& doc, Builder& b);
Status kv1300SingleLine(const QTextDocument& doc, Builder& b);

} // namespace glint::textforms
