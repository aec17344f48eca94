#include "strip/TextConversion.h"

#include "core/LedColours.h"
#include "core/Localize.h"
#include "richtext/GbkEncoder.h"
#include "richtext/Render.h"
#include "strip/PackedStripImage.h"
#include "strip/StripPageSet.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <memory>

namespace glint {
namespace {

using richtext::DocumentRenderer;

// A single scrolling line is held in memory while it is cut; beyond this many dots
// (a few hundred thousand characters) it is refused instead.
constexpr qint64 kMaxSingleLineDots = 64LL * 1024 * 1024;
constexpr int kContentWords = kStripContentBytes / 2;

struct Attributes {
    uint16_t effect = 0;
    uint16_t speed = 4;
    uint16_t dwell = 10;
};

struct Screen {
    int model = 0;
    int width = 0;
    int height = 0;
    bool tall = false;
    int colorMode = 0;
    bool kv1300() const { return model == 3; }
};

// One character of the text as the card sees it.
struct TextChar {
    QString text;    // one character (a surrogate pair stays together)
    QByteArray gbk;  // its GBK bytes ("?" when it has none)
    QRgb rgb = 0;    // text colour
    bool brk = false; // a paragraph (or forced line) break
    QTextCharFormat format;
};

QRgb colorOf(const QTextCharFormat& f)
{
    const QBrush b = f.foreground();
    return b.style() == Qt::NoBrush ? qRgb(0, 0, 0) : (b.color().rgb() | 0xFF000000u);
}

std::vector<TextChar> walkText(const QTextDocument& doc)
{
    richtext::GbkEncoder gbk;
    std::vector<TextChar> out;
    bool firstBlock = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock) {
            TextChar brk;
            brk.brk = true;
            brk.format = block.charFormat();
            out.push_back(brk);
        }
        firstBlock = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QString t = frag.text();
            const QTextCharFormat f = frag.charFormat();
            const QRgb rgb = colorOf(f);
            for (qsizetype i = 0; i < t.size(); ++i) {
                TextChar c;
                c.format = f;
                c.rgb = rgb;
                if (t[i] == QChar::LineSeparator || t[i] == QChar::ParagraphSeparator) {
                    c.brk = true;
                    out.push_back(c);
                    continue;
                }
                if (t[i] == QChar::ObjectReplacementCharacter)
                    continue;
                c.text = t[i];
                if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
                    c.text += t[++i];
                c.gbk = gbk.encode(c.text);
                if (c.gbk.isEmpty())
                    c.gbk = "?";
                out.push_back(std::move(c));
            }
        }
    }
    return out;
}

bool isEmptyText(const QTextDocument& doc) { return doc.characterCount() <= 1; }

QRgb ledRgb(int colorIndex)
{
    switch (colorIndex) {
    case 1: return qRgb(255, 0, 0);
    case 2: return qRgb(0, 255, 0);
    case 3: return qRgb(255, 255, 0);
    default: return qRgb(0, 0, 0);
    }
}

QImage blackImage(int w, int h)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

Attributes inheritedAttributes(const std::vector<StripPage>& pages, TextConversion kind, const Screen& sc)
{
    for (const StripPage& p : pages) {
        const bool match = kind == TextConversion::Kv1200SingleLine
                               ? p.kind == uint16_t(StripPageKind::GraphicTextPage)
                               : p.isTextPage();
        if (match)
            return {p.effect, p.speed, p.dwell};
    }
    if (kind == TextConversion::Kv1300SingleLine) {
        Attributes a;
        a.effect = 10; // "(11)向左移动"
        a.dwell = 0;
        if (sc.height == 16)
            a.speed = uint16_t(sc.width < 544 ? 17 - sc.width / 32 : 0);
        else
            a.speed = 4;
        return a;
    }
    return {};
}

StripPage newPage(StripPageKind kind, const Attributes& a)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.effect = a.effect;
    p.speed = a.speed;
    p.dwell = a.dwell;
    p.tag = kStripPageTag;
    return p;
}

// Conversions pack hundreds of pages; in RGB32 the packer reads them by scan line, where
// per-dot access dominated their time.
QImage scanLineForm(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

class Builder {
public:
    Builder(const Screen& sc, const StripEditorSettings& s, const Attributes& a, const ConversionProgress& progress)
        : sc_(sc), s_(s), attr_(a), progress_(progress)
    {
    }

    // A graphics page from a finished LED image (W × rows on KV1200, W × H on KV1300-I).
    // Only the packed bytes are kept: hundreds of RGB32 page images were most of the
    // memory of a long text, and the dots are read back from the bytes when shown.
    void addImagePage(const QImage& image)
    {
        StripPage p = newPage(StripPageKind::GraphicTextPage, attr_);
        const QByteArray label = labelBytes(++pageNumber_);
        const uint16_t high = sc_.kv1300() ? 0x30 : 3;
        const int n = std::min<int>(int(label.size()), kContentWords);
        for (int i = 0; i < n; ++i)
            p.setWord(i, uint16_t(high << 8 | uint8_t(label[i])));
        p.count = int16_t(n);
        p.hasImage = 1;
        if (sc_.kv1300()) {
            p.imageData = PackedStripImage::packKv1300(scanLineForm(image), sc_.width, sc_.height, sc_.colorMode);
            p.imageSize = PackedStripImage::kv1300ImageSize(sc_.width, sc_.height, sc_.colorMode);
        } else {
            const int rows = image.height();
            p.imageData = PackedStripImage::packKv1200(scanLineForm(image), sc_.width, rows);
            p.imageSize = PackedStripImage::kv1200ImageSize(sc_.width, rows);
        }
        pages.push_back(std::move(p));
    }

    // Effect of the editor settings on a finished LED image.
    void finish(QImage& image) const { applyStripEffect(image, s_.effectKind, s_.effectColor); }

    // Reports done of total; false when the caller cancelled.
    bool step(qint64 done, qint64 total)
    {
        if (!progress_)
            return true;
        if (!progress_(done, total)) {
            cancelled_ = true;
            return false;
        }
        return true;
    }
    Status cancelled() const { return Status::failure(QStringLiteral("转换已取消")); }

    std::vector<StripPage> pages;
    const Screen& sc_;
    const StripEditorSettings& s_;
    Attributes attr_;

private:
    static QByteArray labelBytes(int number)
    {
        // "第%d页" in GBK.
        return QByteArray("\xB5\xDA") + QByteArray::number(number) + QByteArray("\xD2\xB3");
    }
    int pageNumber_ = 0;
    const ConversionProgress& progress_;
    bool cancelled_ = false;
};

// ---- font-library forms ----------------------------------------------------------------

uint16_t kv1200ColorCode(QRgb c)
{
    switch (c & 0xFFFFFF) {
    case 0xFF0000: return 1;
    case 0x00FF00: return 2;
    case 0xFFFF00: return 3;
    default: return 16;
    }
}

Status kv1200FontLibrary(const std::vector<TextChar>& text, Builder& b)
{
    const int C = b.sc_.width / 8;
    if (C < 2)
        return Status::failure(QStringLiteral("The screen is %1 dots wide; font-library text needs at least 16.").arg(b.sc_.width));
    std::vector<std::vector<uint16_t>> lines;
    std::vector<uint16_t> buf;
    for (const TextChar& ch : text) {
        if (ch.brk) {
            lines.push_back(buf);
            buf.clear();
            continue;
        }
        const uint16_t cc = kv1200ColorCode(ch.rgb);
        for (char byte : ch.gbk)
            buf.push_back(uint16_t(cc << 8 | uint8_t(byte)));
        if (int(buf.size()) == C) {
            lines.push_back(buf);
            buf.clear();
        } else if (int(buf.size()) > C) {
            // A double-byte character crossed the end: it opens the next line.
            std::vector<uint16_t> carry(buf.end() - 2, buf.end());
            buf.resize(buf.size() - 2);
            lines.push_back(buf);
            buf = std::move(carry);
            if (int(buf.size()) == C) {
                lines.push_back(buf);
                buf.clear();
            }
        }
    }
    if (!buf.empty())
        lines.push_back(buf);

    auto emitPage = [&](const std::vector<uint16_t>& words) -> Status {
        if (int(words.size()) > kContentWords)
            return Status::failure(QStringLiteral("A font-library page of this %1-dot-wide screen needs %2 bytes; a page holds "
                                                  "only %3. Use graphics mode for this screen.")
                                       .arg(b.sc_.width)
                                       .arg(words.size() * 2)
                                       .arg(kStripContentBytes));
        StripPage p = newPage(StripPageKind::FontTextPage, b.attr_);
        for (size_t i = 0; i < words.size(); ++i)
            p.setWord(int(i), words[i]);
        p.count = int16_t(words.size());
        b.pages.push_back(std::move(p));
        return Status::success();
    };

    if (!b.sc_.tall) {
        for (const auto& l : lines)
            if (Status s = emitPage(l); !s)
                return s;
        return Status::success();
    }
    for (size_t i = 0; i < lines.size(); i += 2) {
        if (i + 1 >= lines.size()) {
            if (Status s = emitPage(lines[i]); !s)
                return s;
            break;
        }
        std::vector<uint16_t> joined = lines[i];
        joined.resize(size_t(C), 0x2020);
        joined.insert(joined.end(), lines[i + 1].begin(), lines[i + 1].end());
        if (Status s = emitPage(joined); !s)
            return s;
    }
    return Status::success();
}

Status kv1300FontLibrary(const std::vector<TextChar>& text, Builder& b)
{
    const int W = b.sc_.width;
    const int L = b.sc_.height / 16;
    if (L < 1 || W < 16)
        return Status::failure(QStringLiteral("A %1 × %2 screen cannot show font-library text (it needs 16 × 16 dots at least).")
                                   .arg(W)
                                   .arg(b.sc_.height));
    QByteArray buf;
    bool havePrev = false;
    QRgb prev = 0;
    int x = 0, line = 0;
    auto close = [&]() -> Status {
        if (buf.size() > kStripContentBytes)
            return Status::failure(QStringLiteral("A font-library page of this %1 × %2 screen needs %3 bytes; a page holds only "
                                                  "%4. Use graphics mode for this screen.")
                                       .arg(W)
                                       .arg(b.sc_.height)
                                       .arg(buf.size())
                                       .arg(kStripContentBytes));
        StripPage p = newPage(StripPageKind::FontTextPage, b.attr_);
        std::memcpy(p.content.data(), buf.constData(), size_t(buf.size()));
        p.count = int16_t(buf.size());
        b.pages.push_back(std::move(p));
        buf.clear();
        havePrev = false;
        return Status::success();
    };
    for (const TextChar& ch : text) {
        if (ch.brk)
            continue;
        const int cw = ch.gbk.size() >= 2 ? 16 : 8;
        x += cw;
        if (x > W) {
            ++line;
            if (line >= L) {
                if (Status s = close(); !s)
                    return s;
                line = 0;
            }
            x = cw;
        }
        if (!havePrev || prev != ch.rgb) {
            buf.append('~');
            const QRgb c = ch.rgb & 0xFFFFFF;
            buf.append(char(c == 0xFF0000 ? 0xF0 : c == 0x00FF00 ? 0xF1 : 0xF2));
            prev = ch.rgb;
            havePrev = true;
        }
        buf.append(ch.gbk);
        if (buf.size() > kStripContentBytes)
            return close(); // reports the overflow
    }
    if (!buf.isEmpty())
        return close();
    return Status::success();
}

// ---- graphics forms ----------------------------------------------------------------------

Status kv1200Graphics(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width;
    const int P = !b.sc_.tall ? 16 : ((b.sc_.model == 1 || b.sc_.model == 2) && b.sc_.height == 24 ? 24 : 32);
    const int rows = P == 16 ? 16 : 32;
    DocumentRenderer r(doc, W);
    for (int i = 0; i < r.lineCount(); ++i) {
        if (i % 16 == 0 && !b.step(i, r.lineCount()))
            return b.cancelled();
        const int h = r.line(i).height;
        QImage band = blackImage(W, P);
        r.drawLines(i, 1, band, QPoint(0, h <= P ? (P - h) / 2 : -((h - P) / 2)), Qt::black);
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
    for (const TextChar& c : text)
        if (!c.brk) {
            first = c.format;
            break;
        }
    QFont font;
    const QStringList fams = first.fontFamilies().toStringList();
    font.setFamilies(QStringList{richtext::ledFamily(fams.isEmpty() ? QString() : fams.front())});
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
    auto expand = [](const TextChar& c, std::vector<Item>& into) {
        if (c.text == QLatin1String("\t")) {
            for (int k = 0; k < 4; ++k)
                into.push_back({QStringLiteral(" "), c.rgb, 1});
        } else {
            into.push_back({c.text, c.rgb, int(c.gbk.size())});
        }
    };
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
        std::vector<Item> next;
        if (i < text.size() && !text[i].brk)
            expand(text[i], next);
        int nextWidth = 0;
        for (const Item& it : next)
            nextWidth += advance(it.text);
        const int w1 = bufWidth + nextWidth;
        if (w1 == W) {
            if (!next.empty()) {
                buf.insert(buf.end(), next.begin(), next.end());
                bufWidth += nextWidth;
                ++i;
            }
            closePage(false);
            justClosed = true;
        } else if (w1 > W) {
            closePage(true);
            justClosed = true;
        }
    }
    if (!buf.empty())
        closePage(false);
    return Status::success();
}

Status kv1300PageLayout(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    DocumentRenderer r(doc, W);
    int i = 0;
    int pagesMade = 0;
    while (i < r.lineCount()) {
        if (pagesMade++ % 16 == 0 && !b.step(i, r.lineCount()))
            return b.cancelled();
        const int top = r.line(i).top;
        int last = i;
        while (last + 1 < r.lineCount() && r.line(last + 1).top + r.line(last + 1).height - top <= H)
            ++last;
        const int k = r.line(last).top + r.line(last).height - top;
        QImage img = blackImage(W, H);
        // A line taller than the screen shows its middle rows.
        r.drawLines(i, last - i + 1, img, QPoint(0, (H - k) / 2), Qt::black);
        quantizeToLed(img);
        b.finish(img);
        b.addImagePage(std::move(img));
        i = last + 1;
    }
    return Status::success();
}

bool rowLit(const QImage& img, int y)
{
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    for (int x = 0; x < w; ++x)
        if ((line[x] & 0xFFFFFF) != 0)
            return true;
    return false;
}

Status kv1300SpacedLines(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    const int gap = std::max(0, b.s_.lineSpacing - 1);
    constexpr int kChunk = 512;
    DocumentRenderer r(doc, W);

    struct Placed {
        QImage band;
        int y;
    };
    std::vector<Placed> placed;
    int y = 0, used = 0;
    auto closePage = [&] {
        QImage img = blackImage(W, H);
        QPainter p(&img);
        const int offset = (H - used) / 2;
        for (const Placed& pl : placed)
            p.drawImage(0, pl.y + offset, pl.band);
        p.end();
        b.finish(img);
        b.addImagePage(std::move(img));
        placed.clear();
        y = used = 0;
    };

    int i = 0;
    while (i < r.lineCount()) {
        if (!b.step(i, r.lineCount()))
            return b.cancelled();
        const int top = r.line(i).top;
        int last = i;
        while (last + 1 < r.lineCount() && r.line(last + 1).top + r.line(last + 1).height - top <= kChunk)
            ++last;
        QImage chunk = blackImage(W, kChunk);
        r.drawLines(i, last - i + 1, chunk, QPoint(0, 0), Qt::black);
        quantizeToLed(chunk);
        int row = 0;
        while (row < kChunk) {
            while (row < kChunk && !rowLit(chunk, row))
                ++row;
            if (row >= kChunk)
                break;
            const int a = row;
            while (row < kChunk && rowLit(chunk, row))
                ++row;
            const int F = row - a;
            if (!placed.empty() && y + F > H)
                closePage();
            placed.push_back({chunk.copy(0, a, W, F), y});
            used = y + F;
            y = used + gap;
        }
        i = last + 1;
    }
    if (!placed.empty())
        closePage();
    return Status::success();
}

// LED dots of an image as two bit planes (red, green), a sixteenth of its RGB32 size: the
// slices of a long scrolling line wait in this form until the band rows are known.
class DotPlanes {
public:
    DotPlanes(const QImage& led, int x0, int w) : w_(w), h_(led.height()), stride_((w + 7) / 8)
    {
        red_.assign(size_t(stride_) * size_t(h_), 0);
        green_.assign(size_t(stride_) * size_t(h_), 0);
        for (int y = 0; y < h_; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(led.constScanLine(y)) + x0;
            uint8_t* r = &red_[size_t(y) * size_t(stride_)];
            uint8_t* g = &green_[size_t(y) * size_t(stride_)];
            for (int x = 0; x < w; ++x) {
                if (line[x] & 0xFF0000u)
                    r[x >> 3] |= uint8_t(1u << (x & 7));
                if (line[x] & 0xFF00u)
                    g[x >> 3] |= uint8_t(1u << (x & 7));
            }
        }
    }
    // Rows from..from+count-1 drawn into target at row atY.
    void draw(QImage& target, int from, int count, int atY) const
    {
        for (int k = 0; k < count; ++k) {
            const int y = from + k, ty = atY + k;
            if (y < 0 || y >= h_ || ty < 0 || ty >= target.height())
                continue;
            QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
            const uint8_t* r = &red_[size_t(y) * size_t(stride_)];
            const uint8_t* g = &green_[size_t(y) * size_t(stride_)];
            for (int x = 0; x < w_ && x < target.width(); ++x) {
                const uint8_t bit = uint8_t(1u << (x & 7));
                out[x] = 0xFF000000u | ((r[x >> 3] & bit) ? 0xFF0000u : 0u) | ((g[x >> 3] & bit) ? 0xFF00u : 0u);
            }
        }
    }

private:
    int w_, h_, stride_;
    std::vector<uint8_t> red_, green_;
};

int rightmostLit(const QImage& img)
{
    int right = -1;
    const int h = img.height(), w = img.width();
    for (int yy = 0; yy < h; ++yy) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(yy));
        for (int x = w - 1; x > right; --x)
            if ((line[x] & 0xFFFFFF) != 0) {
                right = x;
                break;
            }
    }
    return right;
}

Status kv1300SingleLine(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    const int n = std::max(1, DocumentRenderer(doc, W).lineCount());
    std::unique_ptr<QTextDocument> joined(doc.clone());
    joinParagraphs(*joined);
    DocumentRenderer r(*joined, W * n, false);
    if (r.lineCount() == 0)
        return Status::success();
    const int longWidth = std::max(W * n, r.naturalWidth());
    const int slices = (longWidth + W - 1) / W;
    const int boxHeight = 2 * H;
    if (qint64(slices) * W * boxHeight > kMaxSingleLineDots)
        return Status::failure(QStringLiteral("The text is too long for one scrolling line (%1 dots of line; at most %2).")
                                   .arg(qint64(slices) * W)
                                   .arg(kMaxSingleLineDots / boxHeight));

    // Draw the long line piece by piece, keeping each W-wide slice as LED bit planes. Each
    // chunk draws the line clipped to it, so fewer, wider chunks save most of the drawing;
    // a chunk stays at about four million dots.
    std::vector<DotPlanes> tall; // W × 2H per slice
    tall.reserve(size_t(slices));
    const int perChunk = std::max(1, int(std::min<qint64>(slices, (4LL << 20) / (qint64(std::max(1, W)) * boxHeight))));
    int firstLit = -1, lastLit = -1;
    for (int s0 = 0; s0 < slices; s0 += perChunk) {
        if (!b.step(s0, 2LL * slices))
            return b.cancelled();
        const int count = std::min(perChunk, slices - s0);
        QImage chunk = blackImage(W * count, boxHeight);
        r.drawLines(0, r.lineCount(), chunk, QPoint(-s0 * W, 0), Qt::black);
        quantizeToLed(chunk);
        for (int yy = 0; yy < boxHeight; ++yy)
            if (rowLit(chunk, yy)) {
                if (firstLit < 0 || yy < firstLit)
                    firstLit = yy;
                lastLit = std::max(lastLit, yy);
            }
        for (int k = 0; k < count; ++k)
            tall.emplace_back(chunk, k * W, W);
    }

    // Cut the band out of every slice, one at a time, and run the slices together into pages,
    // each up to its last lit column. Slices without a lit dot carry nothing at the end of
    // the line and are dropped there; the first slice always stays.
    QImage page = blackImage(W, H);
    int x = 0;
    auto closePage = [&] {
        b.finish(page);
        b.addImagePage(page);
        page.fill(Qt::black);
        x = 0;
    };
    auto place = [&](const QImage& s, int E) {
        int from = 0;
        while (from < E) {
            const int take = std::min(E - from, W - x);
            for (int yy = 0; yy < H; ++yy)
                std::memcpy(reinterpret_cast<QRgb*>(page.scanLine(yy)) + x,
                            reinterpret_cast<const QRgb*>(s.constScanLine(yy)) + from, size_t(take) * sizeof(QRgb));
            x += take;
            from += take;
            if (x >= W)
                closePage();
        }
    };
    QImage blank = blackImage(W, H);
    QImage cut = blackImage(W, H);
    int pendingBlank = 0;
    for (size_t k = 0; k < tall.size(); ++k) {
        if (k % 64 == 0 && !b.step(slices + qint64(k), 2LL * slices))
            return b.cancelled();
        cut.fill(Qt::black);
        if (firstLit >= 0) {
            const int d = lastLit - firstLit;
            if (d > H)
                tall[k].draw(cut, firstLit, H, 0);
            else
                tall[k].draw(cut, firstLit, d + 1, (H - d) / 2);
        }
        tall[k] = DotPlanes(blank, 0, 0); // done with it
        const int right = rightmostLit(cut);
        if (right < 0 && k > 0) {
            ++pendingBlank;
            continue;
        }
        for (; pendingBlank > 0; --pendingBlank)
            place(blank, W);
        place(cut, right < 0 ? W : right + 1);
    }
    if (x > 0)
        closePage();
    return Status::success();
}

} // namespace

TextConversion chooseTextConversion(int model, const StripEditorSettings& s)
{
    if (model != 3) {
        if (s.singleLine == 1)
            return TextConversion::Kv1200SingleLine;
        return s.textMode == 0 ? TextConversion::Kv1200FontLibrary : TextConversion::Kv1200Graphics;
    }
    if (s.textMode == 0)
        return TextConversion::Kv1300FontLibrary;
    if (s.singleLine == 1)
        return TextConversion::Kv1300SingleLine;
    return s.lineSpacing != 0 ? TextConversion::Kv1300SpacedLines : TextConversion::Kv1300PageLayout;
}

void quantizeToLed(QImage& image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            line[x] = 0xFF000000u | (LedColour::redOnCard(c) ? 0xFF0000u : 0) | (LedColour::greenOnCard(c) ? 0xFF00u : 0);
        }
    }
}

void applyStripEffect(QImage& image, int effectKind, int effectColor)
{
    if (effectColor < 1 || effectColor > 3 || image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb c = ledRgb(effectColor);
    const QImage before = image.copy();
    const int w = image.width(), h = image.height();
    auto lit = [&](int x, int y) {
        return (reinterpret_cast<const QRgb*>(before.constScanLine(y))[x] & 0xFFFFFF) != 0;
    };
    auto paint = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        QRgb& d = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        if ((d & 0xFFFFFF) == 0)
            d = c;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!lit(x, y))
                continue;
            if (effectKind == 1) {
                paint(x + 1, y + 1);
            } else {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            paint(x + dx, y + dy);
            }
        }
}

void joinParagraphs(QTextDocument& doc)
{
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // From the end, so positions ahead stay valid. A block handle does not survive the merge
    // that deleting its break causes, so the last block is looked up afresh every time.
    while (doc.blockCount() > 1) {
        QTextCursor c(&doc);
        c.setPosition(doc.lastBlock().position() - 1);
        c.deleteChar();
    }
    const QString text = doc.toRawText();
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i] == QChar::LineSeparator) {
            QTextCursor c(&doc);
            c.setPosition(int(i));
            c.deleteChar();
        }
    cursor.endEditBlock();
}

Result<TextPagesResult> buildTextPages(const StripPageSet& set, const QTextDocument& doc, const StripEditorSettings& s,
                                       const ConversionProgress& progress)
{
    Screen sc{set.model, set.width, set.height, set.height != 16, set.colorMode};
    if (sc.width <= 0 || sc.height <= 0 || sc.width > 8192 || sc.height > 1024)
        return Status::failure(QStringLiteral("A %1 × %2 screen cannot show text.").arg(sc.width).arg(sc.height));
    const TextConversion kind = chooseTextConversion(sc.model, s);
    Builder b(sc, s, inheritedAttributes(set.pages(), kind, sc), progress);
    TextPagesResult result;
    result.joinsParagraphs = kind == TextConversion::Kv1300SingleLine;
    if (isEmptyText(doc))
        return result;

    Status st;
    switch (kind) {
    case TextConversion::Kv1200FontLibrary: st = kv1200FontLibrary(walkText(doc), b); break;
    case TextConversion::Kv1200Graphics: st = kv1200Graphics(doc, b); break;
    case TextConversion::Kv1200SingleLine: st = kv1200SingleLine(walkText(doc), doc, b); break;
    case TextConversion::Kv1300FontLibrary: st = kv1300FontLibrary(walkText(doc), b); break;
    case TextConversion::Kv1300PageLayout: st = kv1300PageLayout(doc, b); break;
    case TextConversion::Kv1300SpacedLines: st = kv1300SpacedLines(doc, b); break;
    case TextConversion::Kv1300SingleLine: st = kv1300SingleLine(doc, b); break;
    }
    if (!st)
        return st;
    result.pages = std::move(b.pages);
    return result;
}

} // namespace glint
