// RTF reader under hostile input: any bytes must load or be refused, never crash or hang.
#include "richtext/Rtf.h"
#include "richtext/Render.h"

#include "FuzzApp.h"
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glint::fuzz::ensureGuiApp();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!glint::richtext::looksLikeRtf(bytes))
        bytes.prepend("{\\rtf1 ");
    QTextDocument doc;
    if (glint::richtext::readRtf(bytes, doc).ok) {
        // What was read must write and read back.
        QTextDocument again;
        if (!glint::richtext::readRtf(glint::richtext::writeRtf(doc), again).ok)
            abort();
        if (again.toPlainText() != doc.toPlainText())
            abort();
    }
    return 0;
}
