#include "strip/TextReload.h"

#include "richtext/Rtf.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>

namespace glint {
namespace {

// A KV1300-I project stores no images of its graphics text pages, so such a page that was
// not rebuilt is an empty record: the card would get an image of no bytes. Font-library
// pages carry their whole content and stay.
bool keepLoadedPages(StripPageSet& set)
{
    set.removePagesIf([](const StripPage& p) { return p.isTextPage() && p.hasImage == 1 && p.imageData.isEmpty(); });
    return false;
}

} // namespace

// The editor's automatic mode: the document is read, the stored settings applied and the
// conversion run, with nothing shown and the document left as it is on disk.
bool reconvertTextPages(StripPageSet& set)
{
    // Without a readable document the loaded pages are all there is; keep them rather than
    // convert an empty text and lose the set's text pages.
    if (set.document.isEmpty() || !QFileInfo(set.document).isFile())
        return keepLoadedPages(set);
    QTextDocument doc;
    if (!richtext::loadDocumentFile(set.document, doc))
        return keepLoadedPages(set);
    StripEditorSettings s = set.editor;
    if (s.textMode == 0)
        s.singleLine = 0; // the font-library choice always clears it
    if (!convertText(set, doc, s))
        return keepLoadedPages(set);
    return true;
}

} // namespace glint
