/*
 * Picks the form for a model and its editor settings, then runs it over a document to give
 * finished pages while the set stays unchanged. A Builder carries the screen, settings, inherited
 * attributes and progress callback into the form, which fills the Builder's page list. That list
 * reaches the result only after the form reports success.
 */
#include "strip/TextConversion.h"
#include "core/Localize.h"

#include "strip/StripPageSet.h"
#include "strip/TextForms.h"

#include <QTextDocument>

// The conversion chooses its form and hands the text to it. Walking the text
// (TextWalk.cpp), building pages (TextPageBuilder.cpp), the forms (TextFontForms.cpp,
// TextKv1200Graphics.cpp, TextKv1300Graphics.cpp) and the LED effects (TextEffects.cpp)
// live beside it.
namespace glint {
namespace {

using namespace textforms;

// A QTextDocument counts its final paragraph separator, so an empty one has 1 character. A lone
// space makes 2 and counts as text here.
bool isEmptyText(const QTextDocument& doc) { return doc.characterCount() <= 1; }

} // namespace

TextConversion chooseTextConversion(int model, const StripEditorSettings& s)
{
    if (model != 3) {
        // With singleLine 1 and textMode 0 this branch gives the single line, while model 3 below
        // tests textMode first and gives the font library.
        if (s.singleLine == 1)
            return TextConversion::Kv1200SingleLine;
        return s.textMode == 0 ? TextConversion::Kv1200FontLibrary : TextConversion::Kv1200Graphics;
    }
    if (s.textMode == 0)
        return TextConversion::Kv1300FontLibrary;
    if (s.singleLine == 1)
        return TextConversion::Kv1300SingleLine;
    return s.lineSpacing != 0 ? TextConversion::Kv1300SpacedLines : TextConversion::Kv1300PageLayout;
}

Result<TextPagesResult> buildTextPages(const StripPageSet& set, const QTextDocument& doc, const StripEditorSettings& s,
                                       const ConversionProgress& progress)
{
    Screen sc{set.model, set.width, set.height, set.height != 16, set.colorMode};
    if (sc.width <= 0 || sc.height <= 0 || sc.width > 8192 || sc.height > 1024)
        return Status::failure(LocalizeUiText(QStringLiteral("%1 × %2 的屏幕不能显示文字。")).arg(sc.width).arg(sc.height));
    const TextConversion kind = chooseTextConversion(sc.model, s);
    // The Builder refers to sc, s and progress instead of copying them, so they must outlive it.
    Builder b(sc, s, inheritedAttributes(set.pages(), kind, sc), progress);
    TextPagesResult result;
    result.joinsParagraphs = kind == TextConversion::Kv1300SingleLine;
    // No text is a success with no pages, so applying the result clears the set's old text pages.
    if (isEmptyText(doc))
        return result;

    Status st;
    switch (kind) {
    case TextConversion::Kv1200FontLibrary: st = kv1200FontLibrary(walkText(doc), b); break;
    case TextConversion::Kv1200Graphics: st = kv1200Graphics(doc, b); break;
    case TextConversion::Kv1200SingleLine: st = kv1200SingleLine(walkText(doc), doc, b); break;
    case TextConversion::Kv1300FontLibrary: st = kv1300FontLibrary(walkText(doc), b); break;
    case TextConversion::Kv1300PageLayout: st = kv1300PageLayout(doc, b); break;
    case TextConversion::Kv1300SpacedLines: st = kv1300SpacedLines(doc, b); break;
    case TextConversion::Kv1300SingleLine: st = kv1300SingleLine(doc, b); break;
    }
    if (!st)
        return st;
    result.pages = std::move(b.pages);
    return result;
}

} // namespace glint
