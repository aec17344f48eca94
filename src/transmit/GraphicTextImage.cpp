/*
 * Turns the parts of a graphic-text screen into the byte payloads its card receives, with 16-bit
 * values low byte first. Pictures are packed by LedBitmap and framed here. The time line takes the
 * longest path: its template is localized, split into text and field dots, drawn one 8-dot cell
 * per byte, and packed behind the field list. Oversized area and time payloads come back with
 * tooLarge set instead of an error, so a caller has to test that flag before sending.
 */
#include "transmit/GraphicTextImage.h"

#include "area/AreaCardLimits.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "transmit/LedBitmap.h"

#include <QFont>
#include <QPainter>

namespace glint {
namespace {

// Low byte first, so 300 goes out as 2C 01. Bits above the sixteenth are dropped, so callers bound
// their values beforehand.
void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

AreaImage buildAreaImage(const std::vector<AreaPage>& pages, int screenWidth, uint32_t partMask)
{
    AreaImage out;
    const int e = LedBitmap::extraRows(partMask);
    for (const AreaPage& page : pages) {
        const QByteArray dots = LedBitmap::packAreaPage(page.image, screenWidth, page.height, e);
        // Empty for a height without a packing, and also for a width that gives no bytes, such as
        // 0. The page is only counted and the following ones still go.
        if (dots.isEmpty()) {
            if (out.pagesLeftOut++ == 0)
                out.leftOutHeight = page.height;
            continue;
        }
        // 12 is the frame around the dots: six 16-bit words. An image that fills the capacity
        // exactly is accepted; one byte more discards the pages already built, so no partial
        // program remains.
        if (out.bytes.size() + 12 + dots.size() > kAreaImageCapacity) {
            out.tooLarge = true;
            out.bytes.clear();
            return out;
        }
        out.bytes.append(char(0x4C));
        out.bytes.append(char(0x4C));
        // Counted in 16-bit words: a two-column page 64 dots wide has 512 bytes and is announced
        // as 256.
        put16(out.bytes, int(dots.size() / 2));
        out.bytes.append(dots);
        put16(out.bytes, page.effect);
        put16(out.bytes, page.speed | (page.clearFirst ? 0x20 : 0));
        put16(out.bytes, cardDwell(page.dwell));
        out.dwellsCut += page.dwell > kMaxCardDwell;
        put16(out.bytes, 0xC5C5);
        ++out.pagesSent;
    }
    return out;
}

QString areaTooLargeText() { return LocalizeUiText(QStringLiteral("发送的内容过大")); }

uint8_t partPresenceByte(uint32_t partMask, bool hasPartList)
{
    if (!hasPartList)
        return 0;
    return uint8_t((partMask & PartMaskBits::TimeTempNibble ? 4 : 0) | (partMask & PartMaskBits::AreaNibble ? 2 : 0)
                   | (partMask & PartMaskBits::LineTextNibble ? 1 : 0));
}

QByteArray buildLineTextPayload(const LineTextPart& part, const std::vector<QImage>& segments, int screenWidth)
{
    QByteArray b;
    const int per = LedBitmap::columnBytes(screenWidth);
    b.reserve(8 + int(segments.size()) * per);
    b.append(char(0x55));
    put16(b, int(segments.size()) * screenWidth);
    b.append(char(part.effect & 0xFF));
    b.append(char(part.speed & 0xFF));
    put16(b, cardDwell(part.dwell));
    b.append(char(0xAA));
    // Each segment adds one full screen width of columns whatever its own size, which keeps the
    // data in step with the length announced above.
    for (const QImage& s : segments)
        b.append(LedBitmap::packColumns(s, screenWidth));
    return b;
}

// Walks the GBK bytes, moving x by 8 dots per byte. A letter starts a token only when % stands at
// the distance its token length demands; otherwise it is plain text. "hh%:mm%" gives h at 0 and 8,
// m at 24 and 32, and the text "hh:mm".
TimeTempLayout layoutTimeTempTemplate(const QString& controllerTemplate)
{
    TimeTempLayout out;
    const QByteArray t = toGbk(controllerTemplate);
    auto at = [&](qsizetype i) { return i < t.size() ? t[i] : '\0'; };
    int x = 0;
    qsizetype i = 0;
    while (i < t.size()) {
        const auto c = uint8_t(t[i]);
        // A two-byte character is stepped over whole: its second byte can have the value of an
        // ASCII letter and must not start a token.
        if (c > 0x80) {
            x += 16;
            i += 2;
            continue;
        }
        const char ch = char(c);
        int dots = 0, skip = 0;
        if ((ch == 'D' || ch == 'M' || ch == 'W' || ch == 'h' || ch == 'm' || ch == 's') && at(i + 2) == '%') {
            dots = 2;
            skip = 3;
        } else if (ch == 'Y' && at(i + 4) == '%') {
            dots = 4;
            skip = 5;
        } else if (ch == 'T' && at(i + 3) == '%') {
            dots = 3;
            skip = 4;
        }
        if (dots > 0) {
            for (int k = 0; k < dots; ++k)
                out.fields.push_back({ch, x + 8 * k});
            x += 8 * dots;
            i += skip;
        } else {
            x += 8;
            ++i;
        }
    }
    out.text = t;
    out.text.replace('%', QByteArray());
    return out;
}

// Five bytes on a 64-dot line leave 24 dots: the edge is 0 for left, 12 for centre, 24 for right.
int timeTempLeftEdge(int alignment, int screenWidth, int textBytes)
{
    const int spare = screenWidth - 8 * textBytes;
    if (spare < 1)
        return 0;
    switch (alignment) {
    case 1: return spare / 2;
    case 2: return spare;
    default: return 0;
    }
}

int timeTempColourCode(const QColor& colour)
{
    const QRgb c = colour.rgb() & 0xFFFFFF;
    if (c == 0xFF0000)
        return 1;
    if (c == 0x00FF00)
        return 2;
    return 3;
}

QImage renderTimeTempLine(const QByteArray& gbkText, const QColor& colour, int screenWidth, int leftEdge)
{
    QImage img(std::max(screenWidth, 1), 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    QFont font(substituteFaceName(DefaultFaceName()));
    font.setPixelSize(16); // 12 points at 96 dots per inch
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(colour);
    const int baseline = p.fontMetrics().ascent();
    // One cell per byte, so every field dot sits where the card writes its value.
    int x = leftEdge;
    for (qsizetype i = 0; i < gbkText.size() && x < screenWidth;) {
        // A lead byte at the very end has no partner and is handled as a single cell.
        const bool wide = uint8_t(gbkText[i]) > 0x80 && i + 1 < gbkText.size();
        const QString ch = fromGbk(gbkText.mid(i, wide ? 2 : 1));
        // A glyph stays in its cell: the card rewrites field cells whole, and ink of a
        // wider face must not reach the next one.
        p.setClipRect(x, 0, wide ? 16 : 8, 16);
        if (ch != QStringLiteral(" "))
            p.drawText(x, baseline, ch);
        x += wide ? 16 : 8;
        i += wide ? 2 : 1;
    }
    return img;
}

QString localizedControllerTemplate(const TimeTempPart& part)
{
    const QString full = TimeTempTemplate::build(part, TimeTempTemplateForm::Controller).text;
    // The split below relies on the fixed text being the prefix; without it the operator's words
    // could not be told from the tokens, so nothing is localized.
    if (!full.startsWith(part.fixedText))
        return full;
    // The tokens' own characters (年, 月, 日, 星期, 度, ℃) are system texts; the fixed text
    // and the hint are the operator's and stay as typed.
    QString tokens = full.mid(part.fixedText.size());
    QString unit;
    QString hint;
    if (part.showTemperature) {
        const QString tail = part.temperatureFormat == 1 ? QStringLiteral("TTT%度") : QStringLiteral("TTT%℃");
        if (tokens.endsWith(part.hintText + tail)) {
            tokens.chop(part.hintText.size() + tail.size());
            hint = part.hintText;
            unit = LocalizeUiText(tail);
        }
    }
    return part.fixedText + LocalizeUiText(tokens) + hint + unit;
}

TimeTempPayload buildTimeTempPayload(const TimeTempPart& part, int screenWidth)
{
    TimeTempPayload out;
    out.layout = layoutTimeTempTemplate(localizedControllerTemplate(part));
    if (out.layout.text.isEmpty())
        return out;
    const int k = int(out.layout.fields.size());
    // Header, 4 bytes per field dot, then the picture: "hh:mm" on 64 dots needs 7 + 16 + 256 = 279
    // bytes.
    const qsizetype size = 7 + 4LL * k + LedBitmap::columnBytes(screenWidth);
    if (k > kMaxTimeTempFieldDots || size > kTimeTempPayloadCapacity) {
        out.tooLarge = true;
        return out;
    }
    out.leftEdge = timeTempLeftEdge(part.alignment, screenWidth, int(out.layout.text.size()));
    // The fields were laid out from 0. They move by the same edge the drawing uses, or the card's
    // values would land beside their cells.
    for (TimeTempField& f : out.layout.fields)
        f.x += out.leftEdge;
    QByteArray& b = out.bytes;
    b.reserve(size);
    b.append(char(0x55));
    b.append(char(k));
    b.append(char(0));
    b.append(char(timeTempColourCode(part.colorRgb())));
    put16(b, screenWidth);
    b.append(char(0xAA));
    for (const TimeTempField& f : out.layout.fields) {
        put16(b, uint8_t(f.letter));
        put16(b, f.x);
    }
    b.append(LedBitmap::packColumns(renderTimeTempLine(out.layout.text, part.colorRgb(), screenWidth, out.leftEdge), screenWidth));
    return out;
}

} // namespace glint
