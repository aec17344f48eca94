/*
 * Builds text pages for a set and puts them in place in two stages, so a conversion that fails
 * leaves both set and document as they were. Imported documents pass an extra test for blank text
 * first.
 */
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include "core/Localize.h"

#include <QTextDocument>

#include <algorithm>

namespace glint {

void applyTextPages(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s, TextPagesResult&& built)
{
    // The text pages go in before regeneratePages(), which puts the other kinds behind them.
    set.replaceTextPages(std::move(built.pages));
    set.editor = s;
    set.regeneratePages();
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

bool isEmptyTextDocument(const QTextDocument& doc) { return doc.toPlainText().trimmed().isEmpty(); }

Status convertImportedText(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s)
{
    // Spaces and line breaks alone are refused here, though buildTextPages would take them as
    // text.
    if (isEmptyTextDocument(doc))
        return Status::failure(LocalizeUiText(QStringLiteral("文档里没有文字，页面没有改变")));
    return convertText(set, doc, s);
}

} // namespace glint
