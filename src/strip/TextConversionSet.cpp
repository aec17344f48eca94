/*
 * Puts a finished text conversion into a page set: the pages are built first, then stored together
 * with the settings, which must be in place before the other pages are regenerated.
 */
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QTextDocument>

#include <algorithm>

namespace glint {

void applyTextPages(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s, TextPagesResult&& built)
{
    set.replaceTextPages(std::move(built.pages));
    set.editor = s;
    set.regeneratePages();
    // The document changes last, after the set holds its new pages.
    if (built.joinsParagraphs)
        joinParagraphs(doc);
}

Status convertText(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s)
{
    Result<TextPagesResult> built = buildTextPages(set, doc, s);
    if (!built)
        return built.status();
    // Nothing is touched until the whole conversion has succeeded.
    applyTextPages(set, doc, s, std::move(built).value());
    return Status::success();
}

} // namespace glint
