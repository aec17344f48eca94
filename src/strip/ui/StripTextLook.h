#pragma once
#include "core/LedColours.h"
#include "richtext/Render.h"
#include "widgets/ColourList.h"

#include <QColor>
#include <QIcon>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

namespace glint {

// How the strip text editor looks: its colour swatches, its toolbar pictures (drawn here
// rather than shipped as files) and the highlighter that shows the text as the card will.
// The colour list ("黑色", "红色", "绿色", "黄色": codes 0..3) and the effect colours ("无",
// "红色", "绿色", "黄色"), of which a screen offers what it shows.
const ColourEntries& stripTextColours();
const ColourEntries& stripEffectColours();
// The colour typed text starts in on a screen: yellow, or red on a mono screen.
int stripDefaultColour(int colorMode);
QColor stripTextColor(int code);
QIcon swatch(const QColor& color);
QIcon stripTextToolIcon(int command);

// Shows the text as the card will: in font-library mode every character in the card's
// 16-dot cells (8 dots Latin, 16 Chinese) whatever its face and size, cut anywhere at the
// line width, so an editor line is a card line; in graphics mode each face as the LED
// rendering draws it (Unifont for "宋体"), at its size in dots. Display only: the
// document's own formats, which the project keeps, are not touched.
class LedTextHighlighter : public QSyntaxHighlighter {
public:
    explicit LedTextHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}
    // A mono screen lights every lit dot red: the text shows so, whatever its colours.
    void setColorMode(int colorMode)
    {
        if (colorMode == colorMode_)
            return;
        colorMode_ = colorMode;
        rehighlight();
    }
    void setFontLibrary(bool on)
    {
        if (on == fontLibrary_ && started_)
            return;
        fontLibrary_ = on;
        started_ = true;
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override
    {
        if (text.isEmpty())
            return;
        if (fontLibrary_) {
            QTextCharFormat cell;
            cell.setFontFamilies({richtext::ledFamily(QString())});
            cell.setProperty(QTextFormat::FontPixelSize, 16);
            cell.setProperty(QTextFormat::FontPointSize, QVariant());
            cell.setFontWeight(QFont::Normal);
            cell.setFontItalic(false);
            cell.setFontStyleStrategy(QFont::NoAntialias);
            cell.setFontKerning(false);
            for (QTextBlock::iterator it = currentBlock().begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (!frag.isValid())
                    continue;
                QTextCharFormat f = cell;
                showLit(f, frag.charFormat());
                setFormat(frag.position() - currentBlock().position(), frag.length(), f);
            }
            return;
        }
        const int base = currentBlock().position();
        for (QTextBlock::iterator it = currentBlock().begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat f = frag.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            QTextCharFormat led;
            led.setFontFamilies({richtext::ledFamily(families.isEmpty() ? document()->defaultFont().family() : families.front())});
            const double points = f.fontPointSize() > 0 ? f.fontPointSize() : document()->defaultFont().pointSizeF();
            led.setProperty(QTextFormat::FontPixelSize, richtext::pointsToDots(points > 0 ? points : 12));
            led.setProperty(QTextFormat::FontPointSize, QVariant());
            led.setFontStyleStrategy(QFont::NoAntialias);
            led.setFontKerning(false);
            showLit(led, f);
            setFormat(frag.position() - base, frag.length(), led);
        }
    }

private:
    void showLit(QTextCharFormat& shown, const QTextCharFormat& stored) const
    {
        if (colorMode_ != 0 || stored.foreground().style() == Qt::NoBrush)
            return;
        shown.setForeground(QColor::fromRgb(LedColour::stripLit(stored.foreground().color().rgb(), colorMode_)));
    }

    int colorMode_ = 1;
    bool fontLibrary_ = false;
    bool started_ = false;
};


} // namespace glint
