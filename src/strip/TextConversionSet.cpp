#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QTextDocument>

#include <algorithm>

namespace glint {

Status convertText(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s)
{
    Result<TextPagesResult> built = buildTextPages(set, doc, s);
    if (!built)
        return built.status();
    // Nothing is touched until the whole conversion has succeeded.
    set.pages.erase(std::remove_if(set.pages.begin(), set.pages.end(), [](const StripPage& p) { return p.isTextPage(); }),
                    set.pages.end());
    for (StripPage& p : built->pages)
        set.pages.push_back(std::move(p));
    set.editor = s;
    set.regeneratePages();
    if (built->joinsParagraphs)
        joinParagraphs(doc);
    return Status::success();
}

} // namespace glint
