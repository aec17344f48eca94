/*
 * Turns one page of a strip page set into the dots shown on screen. showSelectedPage blanks the
 * area and picks the page, then drawStripPage copies the page's picture or, for a page without
 * one, hands its text to one of two painters. One painter reads colour-tagged words, the other a
 * byte stream with inline codes, and both draw through CharPainter. renderStripPage does the same
 * into a new image. The time comes in as an argument, so the clock is not read here.
 */
#include "strip/PagePreview.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "strip/PackedStripImage.h"
#include "richtext/Render.h"
#include "strip/StripPageSet.h"
#include "strip/TimePages.h"

#include <QPainter>

#include <algorithm>

namespace glint {
namespace {

constexpr int kRowHeight = 16;
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);

// Draws characters 16 dots high, each in its own cell so the layout is the card's, not the font's.
class CharPainter {
public:
    // The painter stays active on the target for this object's whole life, so the image must
    // outlive it and no other QPainter may be opened on it meanwhile.
    explicit CharPainter(QImage& target) : p_(&target)
    {
        p_.setRenderHint(QPainter::TextAntialiasing, false);
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.setFont(previewFont());
    }
    void setColour(const QColor& c) { p_.setPen(c); }
    void draw(int x, int y, int cellWidth, const QByteArray& gbk)
    {
        if (gbk.size() == 1 && uint8_t(gbk[0]) < 0x21)
            return; // blanks and control bytes show nothing
        // Clipped to its cell: a wide glyph must not spill into its neighbour.
        p_.drawText(QRect(x, y, cellWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, fromGbk(gbk));
    }
    // A run of single-byte characters, one 8-dot cell each.
    void drawAscii(int x, int y, const QByteArray& text)
    {
        // Blanks draw nothing but keep their 8 dots: "1 2" at x = 16 puts the digits at 16 and 32.
        for (qsizetype i = 0; i < text.size(); ++i)
            draw(x + 8 * int(i), y, 8, text.mid(i, 1));
    }

private:
    QPainter p_;
};

QColor kv12Colour(uint16_t word)
{
    // Bits 8 and 9 choose the colour: 0x0341 gives 3, a yellow 'A'. Zero gives black, unseen on
    // the black ground, though the character still takes up its cell.
    switch ((word >> 8) & 3) {
    case 1:
        return kRed;
    case 2:
        return kGreen;
    case 3:
        return kYellow;
    default:
        return Qt::black;
    }
}

void drawKv12Text(const StripPageSet& set, const StripPage& page, QImage& target, const QDateTime& now)
{
    std::vector<uint16_t> words;
    if (page.pageKind() == StripPageKind::TimePage) {
        words = decodeTimeWords(page, now);
    } else {
        // The count is in words here, hence half the byte capacity as its limit; a negative count
        // draws nothing.
        const int n = std::clamp<int>(page.count, 0, kStripContentBytes / 2);
        for (int i = 0; i < n; ++i)
            words.push_back(page.word(i));
    }
    CharPainter painter(target);
    const int W = set.width;
    int x = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint16_t w = words[i];
        QByteArray bytes(1, char(w & 0xFF));
        int cell = 8;
        // A low byte from 129 up starts a two-byte character, completed by the low byte of the
        // next word: 0x01D6, 0x01D0 become D6 D0 in one 16-dot red cell. The first word sets the
        // colour, and a missing second byte becomes zero.
        if ((w & 0xFF) >= 129) {
            bytes.append(i + 1 < words.size() ? char(words[i + 1] & 0xFF) : '\0');
            cell = 16;
            ++i;
        }
        painter.setColour(kv12Colour(w));
        // x runs on across both rows, and a cell's start decides its row. With W = 64, a 16-dot
        // cell at 56 stays in the first row, and the next, at 72, lands at 8 in the second.
        if (x < W)
            painter.draw(x, 0, cell, bytes);
        else
            painter.draw(x - W, kRowHeight, cell, bytes);
        x += cell;
    }
}

QByteArray twoDigits(int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }

void drawKv13Text(const StripPageSet& set, const StripPage& page, QImage& target, const QDateTime& now)
{
    const int n = std::clamp<int>(page.count, 0, kStripContentBytes);
    const uint8_t* b = page.content.data();
    const bool timePage = page.pageKind() == StripPageKind::TimePage;
    const bool temperaturePage = page.pageKind() == StripPageKind::TemperaturePage;
    const int W = set.width;

    CharPainter painter(target);
    painter.setColour(kYellow);
    int x = 0, y = 0;
    // The card starts a new row when a character would pass the right edge.
    auto place = [&](int cell) {
        // With W = 64 and x = 56, a 16-dot cell would end at 72, so it goes to (0, 16). The x > 0
        // test keeps a cell wider than the screen from leaving an empty row first.
        if (x + cell > W && x > 0) {
            x = 0;
            y += kRowHeight;
        }
        const QPoint at(x, y);
        x += cell;
        return at;
    };

    // Countdown pages are drawn from the eighth byte on; with seven bytes or fewer nothing
    // appears.
    int i = (timePage && set.time.countdown == 1) ? 7 : 0;
    while (i < n) {
        const uint8_t c = b[i];
        // A colour code uses two bytes and no cell, and holds until the next one. A '~' in the
        // last byte is drawn as a plain character.
        if (c == '~' && i + 1 < n) {
            const uint8_t code = b[i + 1];
            painter.setColour(code == 0xF0 ? kRed : code == 0xF1 ? kGreen : kYellow);
            i += 2;
            continue;
        }
        // Other page kinds show '%' as itself. Here an unknown code is swallowed with its '%' and
        // takes no cell.
        if (c == '%' && (timePage || temperaturePage) && i + 1 < n) {
            const char code = char(b[i + 1]);
            i += 2;
            QByteArray value;
            if (timePage) {
                const QDate d = now.date();
                const QTime t = now.time();
                switch (code) {
                case 'A': case 'B': case 'C': case 'D': value = "10"; break;
                case 'H': case 'I': value = twoDigits(t.hour()); break;
                case 'M': value = twoDigits(t.minute()); break;
                case 'S': value = twoDigits(t.second()); break;
                case 'd': value = twoDigits(d.day()); break;
                case 'm': value = twoDigits(d.month()); break;
                case 'y': value = twoDigits(d.year()); break;
                case 'Y': value = QByteArray::number(d.year()).rightJustified(4, '0'); break;
                case 'W': {
                    const QPoint at = place(16);
                    painter.draw(at.x(), at.y(), 16, toGbk(weekdayName(d.dayOfWeek())));
                    // Two bytes were passed above, so the weekday uses four in all; the continue
                    // goes on with the outer loop.
                    i += 2; // the placeholder character after the code
                    continue;
                }
                default: break;
                }
            } else if (code == 'T') {
                value = "30";
            }
            if (!value.isEmpty()) {
                // The value is placed as one cell, so a four-digit year moves to the next row
                // whole instead of splitting at the edge.
                const QPoint at = place(8 * int(value.size()));
                painter.drawAscii(at.x(), at.y(), value);
            }
            continue;
        }
        if (c > 0x80 && i + 1 < n) {
            const QPoint at = place(16);
            painter.draw(at.x(), at.y(), 16, QByteArray(reinterpret_cast<const char*>(b + i), 2));
            i += 2;
        } else {
            const QPoint at = place(8);
            painter.draw(at.x(), at.y(), 8, QByteArray(1, char(c)));
            i += 1;
        }
    }
}

} // namespace

QFont previewFont()
{
    // Unifont at 16 dots is the cards' own cell grid: 8 × 16 Latin, 16 × 16 Chinese glyphs,
    // dot for dot. The CJK face stands in where it is missing.
    QFont font;
    font.setFamilies({richtext::ledFamily(DefaultFaceName()), QStringLiteral("WenQuanYi Zen Hei Mono")});
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QImage stripPageDots(const StripPageSet& set, const StripPage& page)
{
    if (page.hasImage != 1)
        return {};
    // A ready image wins over packed data. The width test also protects the division by set.width
    // below.
    if (!page.image.isNull() || page.imageData.isEmpty() || set.width <= 0)
        return page.image;
    if (set.isKv1300())
        return PackedStripImage::unpackKv1300(page.imageData, set.width, std::max(1, set.height), set.colorMode);
    // KV1200 pages are 16 or 32 rows; imageSize says which.
    const int rows = page.imageSize > 0 ? std::clamp(page.imageSize * 8 / set.width, 1, 32)
                                        : PackedStripImage::kv1200Rows(set.height);
    // The row count reverses kv1200ImageSize: 256 units at width 64 give 256 * 8 / 64 = 32 rows,
    // 128 give 16.
    return PackedStripImage::unpackKv1200(page.imageData, set.width, rows);
}

void drawStripPage(const StripPageSet& set, const StripPage& page, QImage& target, const QDateTime& now)
{
    if (target.isNull())
        return;
    // A picture page does not clear the target: dots beyond the picture, or all of them when it
    // cannot be decoded, keep what the caller left there.
    if (page.hasImage == 1) {
        const QImage dots = stripPageDots(set, page);
        if (!dots.isNull()) {
            QPainter p(&target);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, dots);
        }
        return;
    }
    target.fill(Qt::black);
    if (set.isKv1300())
        drawKv13Text(set, page, target, now);
    else
        drawKv12Text(set, page, target, now);
}

QImage renderStripPage(const StripPageSet& set, const StripPage& page, const QDateTime& now)
{
    // A decoded picture keeps its own size, which may differ from the set's.
    if (page.hasImage == 1) {
        const QImage dots = stripPageDots(set, page);
        if (!dots.isNull())
            return dots.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(std::max(set.width, 1), std::max(set.height, 1), QImage::Format_RGB32);
    // Needed for a picture page that yields no dots, since drawStripPage then returns without
    // filling the new image.
    image.fill(Qt::black);
    drawStripPage(set, page, image, now);
    return image;
}

PreviewOutcome showSelectedPage(const StripPageSet& set, int selected, QImage& area, const QDateTime& now)
{
    if (selected < 0)
        return PreviewOutcome::NoSelection;
    // Blanked before the range check, so an index past the end leaves a black area, while a
    // negative one leaves the old contents.
    if (!area.isNull())
        area.fill(Qt::black);
    if (selected >= int(set.pages().size()))
        return PreviewOutcome::OutOfRange;
    drawStripPage(set, set.pages()[size_t(selected)], area, now);
    return PreviewOutcome::Drawn;
}

} // namespace glint
