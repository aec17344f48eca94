// Plain-text documents (read in GBK, or UTF-8/UTF-16 with a byte-order mark) under hostile
// input: any bytes decode, and the decoded text converts into font-library pages.
#include "FuzzApp.h"
#include "richtext/Rtf.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QTextDocument>
#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glint::fuzz::ensureGuiApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = richtext::decodePlainText(bytes);
    if (!bytes.isEmpty() && text.isNull())
        __builtin_trap();
    if (text.size() > 4096)
        return 0; // the conversions have their own targets and benchmarks
    QTextDocument doc;
    doc.setPlainText(text);
    for (int model : {0, 3}) {
        StripPageSet set;
        set.setScreen(model, 64, 32, 1);
        StripEditorSettings s;
        s.textMode = 0;
        s.singleLine = 0;
        const Result<TextPagesResult> r = buildTextPages(set, doc, s);
        if (r)
            for (const StripPage& p : r->pages)
                if (p.count < 0 || p.count > kStripContentBytes)
                    __builtin_trap();
    }
    return 0;
}
