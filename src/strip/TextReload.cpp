#include "strip/TextReload.h"

#include "richtext/Rtf.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QFileInfo>
#include <QTextDocument>

namespace glint {

// The editor's automatic mode: the document is read, the stored settings applied and the
// conversion run, with nothing shown and the document left as it is on disk.
bool reconvertTextPages(StripPageSet& set)
{
    // Without a readable document the loaded pages are all there is; keep them rather than
    // convert an empty text and lose the set's text pages.
    if (set.document.isEmpty() || !QFileInfo(set.document).isFile())
        return false;
    QTextDocument doc;
    if (!richtext::loadDocumentFile(set.document, doc))
        return false;
    StripEditorSettings s = set.editor;
    if (s.textMode == 0)
        s.singleLine = 0; // the font-library choice always clears it
    return bool(convertText(set, doc, s));
}

} // namespace glint
