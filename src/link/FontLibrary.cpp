/*
 * Turns the text of unifont.hex into a table of bitmaps keyed by code point, then lays that table
 * out as two fixed-size font images. Parsing stops at the first bad line, so the image builders
 * never work from a half-read table. Both builders start from a zero-filled buffer and write just
 * the cells they have a glyph for, so a missing character leaves a blank cell and does not shift
 * its neighbours.
 */
#include "link/FontLibrary.h"
#include "core/Localize.h"

#include "core/TextCodec.h"
#include "link/FontDownload.h"

#include <QList>

namespace glint {

Result<QHash<char32_t, UnifontGlyph>> parseUnifontHex(const QByteArray& text)
{
    QHash<char32_t, UnifontGlyph> glyphs;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArray code = colon > 0 ? line.left(colon) : QByteArray();
        const QByteArray bits = colon > 0 ? line.mid(colon + 1) : QByteArray();
        bool codeOk = false;
        // A line without a colon, or with nothing before it, has an empty code here; the
        // conversion then fails and codeOk stays false, as it does for more than six digits.
        const uint cp = code.size() <= 6 ? code.toUInt(&codeOk, 16) : 0;
        if (!codeOk || (bits.size() != 32 && bits.size() != 64))
            return Status::failure(LocalizeUiText(QStringLiteral("unifont.hex 第 %1 行不是字形（应为“代码:32 或 64 位十六进制”）")).arg(n + 1));
        UnifontGlyph g;
        g.width = bits.size() == 32 ? 8 : 16;
        const int digits = g.width / 4;
        for (int y = 0; y < 16; ++y) {
            bool ok = false;
            // A row takes width / 4 digits: in a 16-wide glyph row 3 is digits 12 to 15, in an
            // 8-wide one digits 6 and 7.
            g.rows[y] = static_cast<uint16_t>(bits.mid(y * digits, digits).toUInt(&ok, 16));
            if (!ok)
                return Status::failure(LocalizeUiText(QStringLiteral("unifont.hex 第 %1 行有非十六进制字符")).arg(n + 1));
        }
        glyphs.insert(char32_t(cp), g);
    }
    if (glyphs.isEmpty())
        return Status::failure(LocalizeUiText(QStringLiteral("unifont.hex 中没有字形")));
    return glyphs;
}

QByteArray makeAsc16(const QHash<char32_t, UnifontGlyph>& glyphs)
{
    QByteArray out(kAsc16Bytes, '\0');
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        const auto it = glyphs.constFind(c);
        if (it == glyphs.constEnd() || it->width != 8)
            continue;
        // The cell offset is the character code times 16, so 'A' (0x41) starts at byte 1040.
        for (int y = 0; y < 16; ++y)
            out[qsizetype(c) * 16 + y] = static_cast<char>(it->rows[y]);
    }
    return out;
}

QByteArray makeHzk16(const QHash<char32_t, UnifontGlyph>& glyphs)
{
    QByteArray out(kHzk16Bytes, '\0');
    const int cells = kHzk16Bytes / 32;
    for (int cell = 0; cell < cells; ++cell) {
        // Cell 94 gives A2 A1, the first position of zone 2. The last cell, 8362, gives F9 FB.
        const char pair[2] = {static_cast<char>(0xA1 + cell / 94), static_cast<char>(0xA1 + cell % 94)};
        // GB2312 itself, not GBK: the card's chart has no GBK additions in these zones.
        const QString s = fromCodePage(QByteArray(pair, 2), "GB2312");
        if (s.size() != 1 || s[0] == QChar(0xFFFD) || s[0].isSurrogate())
            continue;
        const auto it = glyphs.constFind(char32_t(s[0].unicode()));
        if (it == glyphs.constEnd())
            continue;
        const int shift = it->width == 8 ? 4 : 0; // a narrow glyph sits in the middle
        for (int y = 0; y < 16; ++y) {
            // An 8-dot row moves to the high byte and then back by 4: 0x81 becomes 0x8100, then
            // 0x0810, with four blank dots on each side.
            const uint16_t row = it->width == 8 ? uint16_t(it->rows[y] << 8 >> shift) : it->rows[y];
            out[qsizetype(cell) * 32 + 2 * y] = static_cast<char>(row >> 8);
            out[qsizetype(cell) * 32 + 2 * y + 1] = static_cast<char>(row & 0xFF);
        }
    }
    return out;
}

} // namespace glint
