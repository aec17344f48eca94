/*
 * Converts between QString and code-page bytes by passing UTF-16LE through iconv. The public
 * functions mainly choose the code pages, the replacement and the skip size; convert() does the
 * work and carries on past input that iconv rejects.
 */
#include "core/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace glint {
namespace {

// Converts with iconv; on an invalid sequence emits `replacement` (in the target code page)
// and skips one input unit of `skip` bytes, so the result is always complete.
QByteArray convert(const QByteArray& in, const char* from, const char* to, const QByteArray& replacement,
                   size_t skip, bool* lossless = nullptr)
{
    if (lossless)
        *lossless = true;
    if (in.isEmpty())
        return {};
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Output made before an error is kept first, so the replacement lands where the bad input
        // stood. For "A" followed by a lone GBK lead byte, "A" is stored, then U+FFFD, and the
        // one-byte step ends the loop.
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error: iconv has already advanced inPtr and inLeft, so the next
            // pass resumes there with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
            if (lossless)
                *lossless = false;
            out.append(replacement);
            size_t step = std::min(skip, inLeft);
            inPtr += step;
            inLeft -= step;
            // Returns the converter to its initial state, so the rejected input cannot affect what
            // follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buf.data();
    size_t outLeft = buf.size();
    // A null input asks iconv for any closing shift sequence, which stateful encodings need at the
    // end of the text.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
    iconv_close(cd);
    return out;
}

QByteArray toUtf16(const QString& text)
{
    // The bytes are in host order but are labelled UTF-16LE for iconv, so this relies on a
    // little-endian machine.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString fromUtf16(const QByteArray& bytes)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

} // namespace

QByteArray toCodePage(const QString& text, const char* iconvName)
{
    return convert(toUtf16(text), "UTF-16LE", iconvName, QByteArray("?"), 2);
}

QString fromCodePage(const QByteArray& bytes, const char* iconvName)
{
    static const QByteArray replacement("\xFD\xFF", 2); // U+FFFD little-endian
    return fromUtf16(convert(bytes, iconvName, "UTF-16LE", replacement, 1));
}

QByteArray toGbk(const QString& text) { return toCodePage(text, "GBK"); }
QString fromGbk(const QByteArray& bytes) { return fromCodePage(bytes, "GBK"); }
QByteArray toBig5(const QString& text) { return toCodePage(text, "BIG5"); }
QString fromBig5(const QByteArray& bytes) { return fromCodePage(bytes, "BIG5"); }

bool isGbkEncodable(const QString& text)
{
    // The flag is needed because the output alone cannot tell a genuine '?' from a replacement.
    bool lossless = true;
    convert(toUtf16(text), "UTF-16LE", "GBK", QByteArray("?"), 2, &lossless);
    return lossless;
}

} // namespace glint
