#include "emulator/PageRender.h"

#include "core/LedColours.h"
#include "core/TextCodec.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QPainter>

namespace glint::emu {

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kYellow = qRgb(255, 255, 0);

QRgb dotColour(bool red, bool green)
{
    if (red && green)
        return kYellow;
    if (red)
        return kRed;
    if (green)
        return kGreen;
    return kBlack;
}

// The 2-bit dot value of the KV1200-3 packings: bit 0 set = red dark, bit 1 set = green dark.
QRgb fromDotValue(int v) { return dotColour(!(v & 1), !(v & 2)); }

QImage blank(int w, int h)
{
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(kBlack);
    return img;
}

// For a card without a downloaded library: GNU Unifont's own 8 × 16 and 16 × 16 bitmaps.
// At 16 pixels one dot of the face is one pixel, so a glyph is copied, not scaled.
std::vector<bool> fallbackGlyph(uint8_t first, uint8_t second)
{
    static QMutex mutex;
    static QHash<int, std::vector<bool>> cache;
    const bool wide = first > 0x80;
    const int key = first << 8 | (wide ? second : 0);
    QMutexLocker l(&mutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const int w = wide ? 16 : 8;
    QImage img(w, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    QString text;
    if (wide) {
        QByteArray gbk;
        gbk.append(static_cast<char>(first));
        gbk.append(static_cast<char>(second));
        text = fromGbk(gbk);
    } else if (first >= 0x20 && first < 0x7F) {
        text = QString(QChar(first));
    }
    if (!text.isEmpty() && text != QString(QChar(0xFFFD))) {
        QPainter painter(&img);
        painter.setFont(unifontFace());
        painter.setPen(Qt::white);
        painter.drawText(0, painter.fontMetrics().ascent(), text);
    }
    std::vector<bool> dots(static_cast<size_t>(w) * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x)
            dots[y * w + x] = LedColour::redOnCard(img.pixel(x, y));
    cache.insert(key, dots);
    return dots;
}

QByteArray gbk(const QString& s) { return toGbk(s); }

// One character cell run: the bytes to draw and their colours.
struct Glyphs {
    QByteArray bytes;
    std::vector<QRgb> colours;
    void add(char b, QRgb c)
    {
        bytes.append(b);
        colours.push_back(c);
    }
    void add(const QByteArray& s, QRgb c)
    {
        for (char b : s)
            add(b, c);
    }
};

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

void drawGlyph(QImage& img, int x0, int y0, const std::vector<bool>& dots, int w, QRgb colour)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x)
            if (dots[y * w + x] && img.valid(x0 + x, y0 + y))
                img.setPixel(x0 + x, y0 + y, colour);
}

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
    static const char16_t* names[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    return gbk(QString::fromUtf16(names[now.date().dayOfWeek() % 7]));
}

QByteArray twoDigits(int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }

// KV1200 time and temperature words: placeholder letters become the card's values.
Glyphs expandKv1200(const DecodedPage& page, const RenderContext& ctx)
{
    Glyphs g;
    const int n = static_cast<int>(page.content.size() / 2);
    auto word = [&](int i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(page.content[2 * i]) | (static_cast<uint8_t>(page.content[2 * i + 1]) << 8));
    };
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
        target = QDateTime(QDate(1980 + u(0), u(2), u(3)), QTime(u(4), u(5), u(6)));
        s = s.mid(7);
    }
    if (s.startsWith("%%"))
        s = s.mid(2);
    const bool codes = page.kind != PageKind::FontText;
    const QDateTime& t = ctx.now;
    const int64_t left = target.isValid() ? std::max<int64_t>(0, t.secsTo(target)) : 0;
    const bool hasDays = s.contains("%A"), hasHours = s.contains("%B"), hasMinutes = s.contains("%C");
    QRgb c = kv1300Colour(0xF2, ctx.colorMode);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char ch = s[i];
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
        g.add(ch, c);
    }
    return g;
}

QImage unpackColumns(const QByteArray& data, int width)
{
    QImage img = blank(width, 16);
    for (int x = 0; x < width; ++x)
        for (int gq = 0; gq < 4; ++gq) {
            const qsizetype at = 4LL * x + gq;
            if (at >= data.size())
                return img;
            const auto byte = static_cast<uint8_t>(data[at]);
            for (int j = 0; j < 4; ++j)
                img.setPixel(x, 4 * gq + j, fromDotValue((byte >> (2 * j)) & 3));
        }
    return img;
}

QImage unpackArea(const DecodedPage& page, int width)
{
    const int rows = page.imageHeight;
    QImage img = blank(width, std::max(rows, 16));
    const QByteArray& d = page.bitmap;
    auto at = [&](qsizetype i) { return i < d.size() ? static_cast<uint8_t>(d[i]) : uint8_t(0xFF); };
    if (rows == 32) {
        const int pairs = width / 2;
        for (int r = 0; r < 16; ++r)
            for (int j = 0; j < pairs; ++j) {
                const uint8_t b = at(static_cast<qsizetype>(r) * pairs + j);
                img.setPixel(2 * j, r, fromDotValue(b & 3));
                img.setPixel(2 * j, r + 16, fromDotValue((b >> 2) & 3));
                img.setPixel(2 * j + 1, r, fromDotValue((b >> 4) & 3));
                img.setPixel(2 * j + 1, r + 16, fromDotValue((b >> 6) & 3));
            }
    } else if (rows == 64) {
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < width; ++x) {
                const uint8_t b = at(static_cast<qsizetype>(r) * width + x);
                for (int k = 0; k < 4; ++k)
                    img.setPixel(x, r + 16 * k, fromDotValue((b >> (2 * k)) & 3));
            }
    } else if (rows == 128) {
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < width; ++x) {
                const uint8_t b = at(static_cast<qsizetype>(r) * width + x);
                for (int k = 0; k < 8; ++k)
                    img.setPixel(x, r + 16 * k, (b >> k) & 1 ? kBlack : kRed);
            }
    }
    return img;
}

// The KV1200-3 time line: the field cells get the card's values.
QImage renderTimeTemp(const DecodedPage& page, const RenderContext& ctx)
{
    QImage img = unpackColumns(page.bitmap, page.imageWidth);
    const QByteArray& h = page.content;
    if (h.size() < 7)
        return img;
    const int colourCode = static_cast<uint8_t>(h[3]);
    const QRgb colour = ctx.colorMode == 0 || colourCode == 1 ? kRed : colourCode == 2 ? kGreen : kYellow;
    const int k = page.count;
    const CardFont& font = fontOf(ctx);
    const QDateTime& t = ctx.now;
    for (int i = 0; i < k;) {
        const qsizetype e = 7 + 4LL * i;
        if (e + 4 > h.size())
            break;
        const char letter = h[e];
        const int x = static_cast<uint8_t>(h[e + 2]) | (static_cast<uint8_t>(h[e + 3]) << 8);
        int run = 1;
        while (i + run < k && 7 + 4LL * (i + run) + 4 <= h.size() && h[7 + 4 * (i + run)] == letter
               && run < (letter == 'Y' ? 4 : letter == 'T' ? 3 : 2))
            ++run;
        QByteArray v;
        switch (letter) {
        case 'Y': v = QByteArray::number(t.date().year()).rightJustified(4, '0'); break;
        case 'M': v = twoDigits(t.date().month()); break;
        case 'D': v = twoDigits(t.date().day()); break;
        case 'W': v = weekdayName(t); break;
        case 'h': v = twoDigits(t.time().hour()); break;
        case 'm': v = twoDigits(t.time().minute()); break;
        case 's': v = twoDigits(t.time().second()); break;
        case 'T': v = QByteArray::number(ctx.temperature).rightJustified(3, ' '); break;
        default: break;
        }
        for (int y = 0; y < 16; ++y)
            for (int dx = 0; dx < 8 * run; ++dx)
                if (img.valid(x + dx, y))
                    img.setPixel(x + dx, y, kBlack);
        if (letter == 'W' && v.size() == 2) {
            drawGlyph(img, x, 0, font.glyph(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1])), 16, colour);
        } else {
            for (int c = 0; c < run && c < v.size(); ++c)
                if (v[c] != ' ')
                    drawGlyph(img, x + 8 * c, 0, font.glyph(static_cast<uint8_t>(v[c])), 8, colour);
        }
        i += run;
    }
    return img;
}

} // namespace

QFont unifontFace()
{
    QFont font(QStringLiteral("Unifont"));
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

CardFont::CardFont(QByteArray asc16, QByteArray hzk16) : asc16_(std::move(asc16)), hzk16_(std::move(hzk16)) {}

bool CardFont::fromLibrary(uint8_t first, uint8_t second) const
{
    if (first > 0x80) {
        if (first < 0xA1 || second < 0xA1)
            return false;
        const qsizetype at = (static_cast<qsizetype>(first - 0xA1) * 94 + (second - 0xA1)) * 32;
        return at + 32 <= hzk16_.size();
    }
    return static_cast<qsizetype>(first) * 16 + 16 <= asc16_.size();
}

std::vector<bool> CardFont::glyph(uint8_t first, uint8_t second) const
{
    if (!fromLibrary(first, second))
        return fallbackGlyph(first, second);
    if (first > 0x80) {
        const qsizetype at = (static_cast<qsizetype>(first - 0xA1) * 94 + (second - 0xA1)) * 32;
        std::vector<bool> dots(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const auto b = static_cast<uint8_t>(hzk16_[at + 2 * y + x / 8]);
                dots[y * 16 + x] = b & (0x80 >> (x % 8));
            }
        return dots;
    }
    const qsizetype at = static_cast<qsizetype>(first) * 16;
    std::vector<bool> dots(8 * 16);
    for (int y = 0; y < 16; ++y) {
        const auto b = static_cast<uint8_t>(asc16_[at + y]);
        for (int x = 0; x < 8; ++x)
            dots[y * 8 + x] = b & (0x80 >> x);
    }
    return dots;
}

QImage unpackKv1200Bitmap(const QByteArray& data, int width, int rows)
{
    QImage img = blank(width, rows);
    const int groups = width / 8;
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < groups; ++g) {
            const qsizetype at = (static_cast<qsizetype>(r) * groups + g) * 2;
            if (at + 1 >= data.size())
                return img;
            const auto red = static_cast<uint8_t>(data[at]), green = static_cast<uint8_t>(data[at + 1]);
            for (int k = 0; k < 8; ++k)
                img.setPixel(g * 8 + k, r, dotColour(red & (1 << k), green & (1 << k)));
        }
    return img;
}

QImage unpackKv1300Bitmap(const QByteArray& data, int width, int height, int colorMode)
{
    QImage img = blank(width, height);
    const int groups = width / 8;
    const int per = colorMode ? 2 : 1;
    for (int r = 0; r < height; ++r)
        for (int g = 0; g < groups; ++g) {
            const qsizetype at = (static_cast<qsizetype>(r) * groups + g) * per;
            if (at + per - 1 >= data.size())
                return img;
            const auto red = static_cast<uint8_t>(data[at]);
            const auto green = per == 2 ? static_cast<uint8_t>(data[at + 1]) : uint8_t(0);
            for (int k = 0; k < 8; ++k)
                img.setPixel(g * 8 + k, r, dotColour(red & (0x80 >> k), green & (0x80 >> k)));
        }
    return img;
}

QImage renderPage(const DecodedPage& page, const RenderContext& ctx)
{
    const bool kv13 = ctx.model == 3;
    switch (page.kind) {
    case PageKind::FontText:
    case PageKind::Time:
    case PageKind::Countdown:
    case PageKind::Temperature: {
        QImage img = blank(ctx.width, ctx.height);
        if (kv13)
            drawFlow(img, expandKv1300(page, ctx), ctx);
        else
            drawCells(img, expandKv1200(page, ctx), ctx);
        return img;
    }
    case PageKind::Bitmap: {
        QImage img = blank(ctx.width, ctx.height);
        const QImage dots = kv13 ? unpackKv1300Bitmap(page.bitmap, page.imageWidth, page.imageHeight, ctx.colorMode)
                                 : unpackKv1200Bitmap(page.bitmap, page.imageWidth, page.imageHeight);
        QPainter(&img).drawImage(0, 0, dots);
        return img;
    }
    case PageKind::AreaPage: {
        // The area sits below the time line (when there is one) and above the text line.
        const bool timeLine = ctx.partMask >= 0 && (ctx.partMask & 4);
        const bool textLine = ctx.partMask >= 0 && (ctx.partMask & 1);
        const int areaHeight = std::max(16, ctx.height - (timeLine ? 16 : 0) - (textLine ? 16 : 0));
        const QImage dots = unpackArea(page, ctx.width);
        return dots.copy(0, 0, ctx.width, std::min(areaHeight, dots.height()));
    }
    case PageKind::LineText:
        return unpackColumns(page.bitmap, page.imageWidth);
    case PageKind::TimeTemp:
        return renderTimeTemp(page, ctx);
    default:
        return blank(ctx.width, ctx.height);
    }
}

} // namespace glint::emu
