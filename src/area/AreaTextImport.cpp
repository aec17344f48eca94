/*
 * Brings a text file into an area document and, for Word files, recolours the text the LEDs would
 * leave dark. The import reports the file's kind, and that alone decides whether the recolouring
 * runs.
 */
#include "area/AreaTextImport.h"

#include "core/LedColours.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>
#include <vector>

namespace glint {

void colourUnlitWordText(QTextDocument& doc, int colorMode)
{
    using namespace LedColour;
    // The ranges first: a format change may join fragments while they are walked.
    std::vector<std::pair<int, int>> unlit;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Blue is not tested: (0,0,255) counts as unlit, while white keeps its colour because
            // its red and green are lit.
            const QBrush fg = f.charFormat().foreground();
            // The page images keep a component's top bit: 128 and above is lit there.
            const bool lit = fg.style() != Qt::NoBrush
                && (litInStoredImage(fg.color().red()) || litInStoredImage(fg.color().green()));
            if (!lit)
                unlit.emplace_back(f.position(), f.position() + f.length());
        }
    // Only the foreground is set, so merging it leaves font, size and bold as they were.
    QTextCharFormat typed;
    typed.setForeground(QColor::fromRgb(rgbOf(defaultTextColour(colorMode))));
    QTextCursor cur(&doc);
    cur.beginEditBlock();
    for (const auto& [from, to] : unlit) {
        cur.setPosition(from);
        cur.setPosition(to, QTextCursor::KeepAnchor);
        cur.mergeCharFormat(typed);
    }
    cur.endEditBlock();
}

Status importAreaTextFile(const QString& path, QTextDocument& doc, int colorMode, const richtext::TextImportOptions& opt)
{
    // The kind is looked at only after a successful import; a failed one returns its status with
    // no recolouring.
    richtext::TextFileKind kind{};
    const Status s = richtext::importTextFile(path, doc, opt, &kind);
    if (s && kind == richtext::TextFileKind::Word)
        colourUnlitWordText(doc, colorMode);
    return s;
}

} // namespace glint
