// Character pages as the card shows them: time, countdown and temperature values filled
// in, KV1200 cells and the KV1300-I flow.
#include "emulator/RenderParts.h"

#include "core/TextCodec.h"

#include <QDateTime>

namespace glint::emu::render {
namespace {

QByteArray gbk(const QString& s) { return toGbk(s); }

// code is the upper byte of a KV1200 content word. A mono screen ignores it.
QRgb kv1200Colour(int code, int colorMode)
{
    if (colorMode == 0)
        return kRed;
    switch (code) {
    case 2: return kGreen;
    case 3: return kYellow;
    default: return kRed; // 1, and 16 "any other colour"
    }
}

QRgb kv1300Colour(uint8_t escape, int colorMode)
{
    if (colorMode == 0)
        return kRed;
    switch (escape) {
    case 0xF0: return kRed;
    case 0xF1: return kGreen;
    default: return kYellow;
    }
}

} // namespace

// Sets lit dots only, so what lies under the others stays. dots must hold 16 rows of w. Dots
// outside the image are dropped, which is how both layouts cut off text that runs past the screen.
void drawGlyph(QImage& img, int x0, int y0, const std::vector<bool>& dots, int w, QRgb colour)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x)
            if (dots[y * w + x] && img.valid(x0 + x, y0 + y))
                img.setPixel(x0 + x, y0 + y, colour);
}

// The fallback is built once and holds no bitmaps, so its glyphs come from Unifont. Otherwise the
// caller's font is referenced, not copied.
const CardFont& fontOf(const RenderContext& ctx)
{
    static const CardFont none{QByteArray(), QByteArray()};
    return ctx.font ? *ctx.font : none;
}

// KV1200 pages: fixed cells of 8 dots, W/8 per line, lines of 16 rows.
void drawCells(QImage& img, const Glyphs& g, const RenderContext& ctx)
{
    const int cells = std::max(ctx.width / 8, 1);
    const CardFont& font = fontOf(ctx);
    for (qsizetype i = 0; i < g.bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(g.bytes[i]);
        // The byte index is the cell, so a pair takes two cells. At width 128, byte 16 starts the
        // second line; a pair at byte 15 starts at x = 120 and runs past the edge without
        // wrapping, and the character after it lands at x = 8 of the next line.
        const int x = static_cast<int>(i % cells) * 8, y = static_cast<int>(i / cells) * 16;
        if (b > 0x80 && i + 1 < g.bytes.size()) {
            drawGlyph(img, x, y, font.glyph(b, static_cast<uint8_t>(g.bytes[i + 1])), 16, g.colours[i]);
            ++i;
        } else if (b != 0x20) {
            drawGlyph(img, x, y, font.glyph(b), 8, g.colours[i]);
        }
    }
}

// KV1300 pages: characters flow left to right and wrap when the next one does not fit.
void drawFlow(QImage& img, const Glyphs& g, const RenderContext& ctx)
{
    const CardFont& font = fontOf(ctx);
    int x = 0, y = 0;
    for (qsizetype i = 0; i < g.bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(g.bytes[i]);
        const bool wide = b > 0x80 && i + 1 < g.bytes.size();
        const int w = wide ? 16 : 8;
        // At width 128 and x = 120 a 16-dot character would end at 136, so it moves to the next
        // line whole, unlike in drawCells.
        if (x + w > ctx.width) {
            x = 0;
            y += 16;
        }
        if (wide) {
            drawGlyph(img, x, y, font.glyph(b, static_cast<uint8_t>(g.bytes[i + 1])), 16, g.colours[i]);
            ++i;
        } else if (b != 0x20) {
            drawGlyph(img, x, y, font.glyph(b), 8, g.colours[i]);
        }
        x += w;
    }
}

QByteArray weekdayName(const QDateTime& now)
{
    // Qt counts Monday as 1 and Sunday as 7; the remainder below moves Sunday to index 0, so it
    // must stand first.
    static const char16_t* names[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    return gbk(QString::fromUtf16(names[now.date().dayOfWeek() % 7]));
}

// Keeps the last two digits, padded: 2024 gives 24, 5 gives 05.
QByteArray twoDigits(int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }

// KV1200 time and temperature words: placeholder letters become the card's values.
Glyphs expandKv1200(const DecodedPage& page, const RenderContext& ctx)
{
    Glyphs g;
    const int n = static_cast<int>(page.content.size() / 2);
    // Low byte the character, high byte the colour: 0x0259 is a green Y on a colour screen.
    auto word = [&](int i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(page.content[2 * i]) | (static_cast<uint8_t>(page.content[2 * i + 1]) << 8));
    };
    // True when all len placeholder letters stand at i. Text pages never match, so their letters
    // are shown as written.
    auto run = [&](int i, char letter, int len) {
        if (page.kind == PageKind::FontText || i + len > n)
            return false;
        for (int k = 0; k < len; ++k)
            if ((word(i + k) & 0xFF) != static_cast<uint8_t>(letter))
                return false;
        return true;
    };
    const QDateTime& t = ctx.now;
    for (int i = 0; i < n;) {
        const QRgb c = kv1200Colour(word(i) >> 8, ctx.colorMode);
        QByteArray value;
        int len = 0;
        if (run(i, 'Y', 4)) {
            value = QByteArray::number(t.date().year()).rightJustified(4, '0');
            len = 4;
        } else if (run(i, 'T', 3)) {
            value = QByteArray::number(ctx.temperature).rightJustified(3, ' ');
            len = 3;
        } else if (run(i, 'y', 2)) {
            value = twoDigits(t.date().year());
            len = 2;
        } else if (run(i, 'M', 2)) {
            value = twoDigits(t.date().month());
            len = 2;
        } else if (run(i, 'D', 2)) {
            value = twoDigits(t.date().day());
            len = 2;
        } else if (run(i, 'W', 2)) {
            value = weekdayName(t);
            len = 2;
        } else if (run(i, 'h', 2)) {
            value = twoDigits(t.time().hour());
            len = 2;
        } else if (run(i, 'm', 2)) {
            value = twoDigits(t.time().minute());
            len = 2;
        } else if (run(i, 's', 2)) {
            value = twoDigits(t.time().second());
            len = 2;
        }
        // Each value has as many bytes as the letters it replaces, so the cells behind it do not
        // move: 25 degrees over TTT becomes a space and 25. The first letter's colour holds for
        // the whole value.
        if (len > 0) {
            g.add(value, c);
            i += len;
        } else {
            g.add(static_cast<char>(word(i) & 0xFF), c);
            ++i;
        }
    }
    return g;
}

// KV1300 content bytes: colour escapes and format codes.
Glyphs expandKv1300(const DecodedPage& page, const RenderContext& ctx)
{
    Glyphs g;
    QByteArray s = page.content;
    QDateTime target;
    if (page.kind == PageKind::Countdown && s.size() >= 7) {
        const auto u = [&](int i) { return static_cast<uint8_t>(s[i]); };
        // Byte 0 is the year since 1980, so 44 means 2024; byte 1 is not read. Content that is too
        // short or an impossible date leaves target invalid, and the time left is then 0, as it is
        // once the target has passed.
        target = QDateTime(QDate(1980 + u(0), u(2), u(3)), QTime(u(4), u(5), u(6)));
        s = s.mid(7);
    }
    if (s.startsWith("%%"))
        s = s.mid(2);
    const bool codes = page.kind != PageKind::FontText;
    const QDateTime& t = ctx.now;
    const int64_t left = target.isValid() ? std::max<int64_t>(0, t.secsTo(target)) : 0;
    // Looked up ahead of the loop, because a smaller unit shows only the remainder when a larger
    // one is on the page: 90061 s gives 1, 01, 01, 01 with all four codes, but 25 hours without
    // %A.
    const bool hasDays = s.contains("%A"), hasHours = s.contains("%B"), hasMinutes = s.contains("%C");
    QRgb c = kv1300Colour(0xF2, ctx.colorMode);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        // The two bytes of an escape set the colour from here on and draw nothing. This works on
        // text pages too, unlike the % codes.
        if (ch == '~' && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) >= 0xF0 && static_cast<uint8_t>(s[i + 1]) <= 0xF2) {
            c = kv1300Colour(static_cast<uint8_t>(s[i + 1]), ctx.colorMode);
            ++i;
            continue;
        }
        if (codes && ch == '%' && i + 1 < s.size()) {
            const char code = s[i + 1];
            QByteArray v;
            bool known = true;
            switch (code) {
            case 'Y': v = QByteArray::number(t.date().year()).rightJustified(4, '0'); break;
            case 'y': v = twoDigits(t.date().year()); break;
            case 'm': v = twoDigits(t.date().month()); break;
            case 'd': v = twoDigits(t.date().day()); break;
            case 'H': v = twoDigits(t.time().hour()); break;
            case 'M': v = twoDigits(t.time().minute()); break;
            case 'S': v = twoDigits(t.time().second()); break;
            case 'T': v = QByteArray::number(ctx.temperature); break;
            case 'A': v = QByteArray::number(left / 86400); break;
            case 'B': v = twoDigits(hasDays ? (left / 3600) % 24 : left / 3600); break;
            case 'C': v = twoDigits(hasHours || hasDays ? (left / 60) % 60 : left / 60); break;
            case 'D': v = twoDigits(hasMinutes || hasHours || hasDays ? left % 60 : left); break;
            case 'W':
                // "%W一": the character after the code is where the weekday goes.
                v = weekdayName(t);
                // Skips the two-byte placeholder character; with the step below and the loop's
                // own, four bytes are used up. Without such a character only the code's two bytes
                // are.
                if (i + 3 < s.size() && static_cast<uint8_t>(s[i + 2]) > 0x80)
                    i += 2;
                break;
            default: known = false; break;
            }
            if (known) {
                g.add(v, c);
                ++i;
                continue;
            }
        }
        // An unknown code also ends here: its % is shown, and its letter follows in the next
        // round.
        g.add(ch, c);
    }
    return g;
}

} // namespace glint::emu::render
