/*
 * Converts one character at a time from UTF-16 to GBK through a single iconv handle. ASCII skips
 * both handle and cache; other results, failures included, are remembered by character.
 */
#include "richtext/GbkEncoder.h"

#include <iconv.h>

namespace glint::richtext {

// iconv_open reports failure as -1, not null. Such an encoder still handles ASCII and gives empty
// bytes for the rest.
GbkEncoder::GbkEncoder() : cd_(reinterpret_cast<void*>(iconv_open("GBK", "UTF-16LE"))) {}

GbkEncoder::~GbkEncoder()
{
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

QByteArray GbkEncoder::encode(const QString& character)
{
    if (character.isEmpty())
        return {};
    if (character.size() == 1 && character[0].unicode() < 0x80)
        return QByteArray(1, char(character[0].unicode()));
    auto hit = cache_.constFind(character);
    if (hit != cache_.constEnd())
        return *hit;
    QByteArray out;
    if (cd_ != reinterpret_cast<void*>(-1)) {
        iconv_t cd = static_cast<iconv_t>(cd_);
        char buf[16];
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(character.utf16())));
        size_t inLeft = size_t(character.size()) * 2;
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Accepted only when the whole input was consumed.
        if (r != size_t(-1) && inLeft == 0)
            out = QByteArray(buf, qsizetype(sizeof buf - outLeft));
        // Resets the conversion state, so a failed character cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    cache_.insert(character, out);
    return out;
}

} // namespace glint::richtext
