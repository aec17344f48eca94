/*
 * Draws KV1200 text as dot images in two ways: one layout line per page through DocumentRenderer,
 * or one font for the whole text, cut here into screen-wide slices. Either way a band P dots high
 * is drawn, quantized and given the editor's effect, then placed at the top of a page of 16 or 32
 * rows for the Builder to pack. Both report progress as they go and stop when it is refused.
 */
#include "strip/TextForms.h"

#include "richtext/Render.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace glint::textforms {

using richtext::DocumentRenderer;

Status kv1200Graphics(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width;
    // P is the height text is centred in, rows the height of the page image. A tall screen of 24
    // dots gives P = 24 on models 1 and 2 and 32 on others, with 32 rows in both cases.
    const int P = !b.sc_.tall ? 16 : ((b.sc_.model == 1 || b.sc_.model == 2) && b.sc_.height == 24 ? 24 : 32);
    const int rows = P == 16 ? 16 : 32;
    DocumentRenderer r(doc, W);
    for (int i = 0; i < r.lineCount(); ++i) {
        if (i % 16 == 0 && !b.step(i, r.lineCount()))
            return b.cancelled();
        const int h = r.line(i).height;
        QImage band = blackImage(W, P);
        // Centres the line: 12 dots high in a band of 16 starts at 2, while 20 dots high starts at
        // -2 and loses 2 dots at top and bottom.
        r.drawLines(i, 1, band, QPoint(0, h <= P ? (P - h) / 2 : -((h - P) / 2)), Qt::black);
        // This must come before finish(), which would otherwise treat faint dots as lit and
        // outline them.
        quantizeToLed(band);
        b.finish(band);
        QImage page = blackImage(W, rows);
        if (rows != P) {
            QPainter p(&page);
            p.drawImage(0, 0, band);
        } else {
            page = band;
        }
        b.addImagePage(std::move(page));
    }
    return Status::success();
}

Status kv1200SingleLine(const std::vector<TextChar>& text, const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width;
    const int P = !b.sc_.tall ? 16 : (b.sc_.height == 24 ? 24 : 32);
    const int rows = P == 16 ? 16 : 32;

    // The first character's format gives the font of the whole line.
    QTextCharFormat first = doc.begin().charFormat();
    // If the text holds nothing but breaks, the first block's format stays in use.
    for (const TextChar& c : text)
        if (!c.brk) {
            first = c.format;
            break;
        }
    QFont font;
    const QStringList fams = first.fontFamilies().toStringList();
    font.setFamilies(QStringList{richtext::ledFamily(fams.isEmpty() ? QString() : fams.front())});
    // A format without a size gives 0, and a default font set in pixels gives -1, so 12 points is
    // the last resort.
    double pt = first.fontPointSize();
    if (pt <= 0)
        pt = doc.defaultFont().pointSizeF() > 0 ? doc.defaultFont().pointSizeF() : 12;
    font.setPixelSize(std::clamp(richtext::pointsToDots(pt), 1, 4096));
    font.setWeight(first.fontWeight() >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
    font.setItalic(first.fontItalic());
    font.setUnderline(first.fontUnderline());
    font.setStrikeOut(first.fontStrikeOut());
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(font, &device);
    QHash<QString, int> advances;
    // Widths are kept per string, so a repeated character is measured once.
    auto advance = [&](const QString& s) {
        auto it = advances.constFind(s);
        if (it != advances.constEnd())
            return *it;
        const int a = fm.horizontalAdvance(s);
        advances.insert(s, a);
        return a;
    };
    const int h0 = fm.height(); // the height of "EXAMPLE": the font's line height
    const int y0 = (P - h0) / 2;

    struct Item {
        QString text;
        QRgb rgb;
        int bytes;
    };
    std::vector<Item> buf;
    int bufWidth = 0;
    // A tab becomes four one-byte spaces, which lets justification shift each of them separately.
    auto expand = [](const TextChar& c, std::vector<Item>& into) {
        if (c.text == QLatin1String("\t")) {
            for (int k = 0; k < 4; ++k)
                into.push_back({QStringLiteral(" "), c.rgb, 1});
        } else {
            into.push_back({c.text, c.rgb, int(c.gbk.size())});
        }
    };
    // Draws the buffer as one page and empties it. When justified, each item moves right by its
    // share of the spare width, in proportion to the bytes before it: with 8 spare dots and 16
    // bytes, the item after 8 bytes moves 4. The first item stays at 0.
    auto closePage = [&](bool justified) {
        QImage img = blackImage(W, P);
        QPainter p(&img);
        p.setFont(font);
        int n = 0;
        for (const Item& it : buf)
            n += it.bytes;
        const int slack = W - bufWidth;
        int x = 0, pos = 0;
        for (const Item& it : buf) {
            int dx = x;
            if (justified && n > 0) {
                const long long num = (long long)slack * pos;
                // The slack is negative when the buffer alone is wider than W. Plain division
                // would round towards zero, so -3 / 2 is worked out as -2 here.
                dx += int(num >= 0 ? num / n : -((-num + n - 1) / n)); // floor
            }
            p.setPen(QColor::fromRgb(it.rgb));
            p.drawText(QPoint(dx, y0 + fm.ascent()), it.text);
            x += advance(it.text);
            pos += it.bytes;
        }
        p.end();
        quantizeToLed(img);
        b.finish(img);
        QImage page = img;
        if (rows != P) {
            page = blackImage(W, rows);
            QPainter pp(&page);
            pp.drawImage(0, 0, img);
        }
        b.addImagePage(std::move(page));
        buf.clear();
        bufWidth = 0;
    };

    // Starts false, so a text that opens with a break gets a blank page first.
    bool justClosed = false;
    for (size_t i = 0; i < text.size();) {
        if (i % 1024 == 0 && !b.step(qint64(i), qint64(text.size())))
            return b.cancelled();
        const TextChar& c = text[i];
        if (c.brk) {
            // A break ends the line; an empty line between two breaks is a blank page,
            // but a line just closed by width is not closed twice.
            if (!buf.empty() || !justClosed)
                closePage(false);
            justClosed = false;
            ++i;
            continue;
        }
        const size_t before = buf.size();
        expand(c, buf);
        for (size_t k = before; k < buf.size(); ++k)
            bufWidth += advance(buf[k].text);
        justClosed = false;
        ++i;
        // Looks one character ahead, because the slice has to close before a character that would
        // not fit. At the end of the text or before a break, next stays empty and adds no width.
        std::vector<Item> next;
        if (i < text.size() && !text[i].brk)
            expand(text[i], next);
        int nextWidth = 0;
        for (const Item& it : next)
            nextWidth += advance(it.text);
        const int w1 = bufWidth + nextWidth;
        // With W = 128 and 112 dots held, a next character of 16 fits exactly and is taken in now,
        // without justification. One of 18 makes 130, so the page closes justified over 16 spare
        // dots and that character opens the next page.
        if (w1 == W) {
            if (!next.empty()) {
                buf.insert(buf.end(), next.begin(), next.end());
                bufWidth += nextWidth;
                // The character is already in the buffer; without this step it would be drawn
                // again on the next page.
                ++i;
            }
            closePage(false);
            justClosed = true;
        } else if (w1 > W) {
            closePage(true);
            justClosed = true;
        }
    }
    // The last slice, ended by neither width nor a break, is drawn from the left without
    // justification.
    if (!buf.empty())
        closePage(false);
    return Status::success();
}

} // namespace glint::textforms
