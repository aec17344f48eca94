/*
 * Cuts the text of a single-line part into page images of a given width, and applies edits and
 * file imports to that part. Text is measured in GBK bytes: an edit is normalised and limited
 * before it is stored, and splitGbk later takes the stored text apart for PageCutter, which fills
 * and draws the lines. Editing and drawing are separate steps: applyLineTextEdit leaves part.pages
 * as it was, and renderLinePages has to run afterwards to bring the pages up to date.
 */
#include "area/LineTextPages.h"
#include "area/AreaCardLimits.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "richtext/Render.h"
#include "richtext/TextImport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace glint {
namespace {

// The line is always 12 points: 16 dots at the display's 96 dots per inch.
constexpr double kLinePoints = 12.0;

QImage blackPage(int width)
{
    QImage img(std::max(1, width), kLineTextPageHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// Rounds down where C++ division rounds towards zero: -3 / 2 is -1, but the result here is -2.
// This matters for a font taller than the page.
int floorDiv(long long num, long long den)
{
    long long q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0)))
        --q;
    return int(q);
}

// One character of the GBK text: its bytes and how it is drawn.
struct LineChar {
    enum Kind { Plain, Tab, Break } kind = Plain;
    QByteArray gbk;
    QString text;
};

// A byte of 0x80 or more takes the next one with it; as the very last byte it stands alone, so the
// read stays inside the array. "中A" and a CR LF give three entries: two bytes, one byte, and one
// Break.
std::vector<LineChar> splitGbk(const QString& text)
{
    const QByteArray bytes = toGbk(text);
    std::vector<LineChar> out;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b = uchar(bytes[i]);
        LineChar c;
        if (b >= 0x80 && i + 1 < bytes.size()) {
            c.gbk = bytes.mid(i, 2);
            i += 2;
        } else if (b == '\r' || b == '\n') {
            // CR LF is one break; a lone CR or LF is one too.
            c.kind = LineChar::Break;
            c.gbk = bytes.mid(i, 1);
            ++i;
            if (b == '\r' && i < bytes.size() && bytes[i] == '\n') {
                c.gbk += '\n';
                ++i;
            }
        } else if (b == '\t') {
            c.kind = LineChar::Tab;
            c.gbk = bytes.mid(i, 1);
            ++i;
        } else {
            c.gbk = bytes.mid(i, 1);
            ++i;
        }
        // Tab and Break keep an empty text: append writes a tab as four spaces, and cut never
        // draws a break.
        if (c.kind == LineChar::Plain)
            c.text = fromGbk(c.gbk);
        out.push_back(std::move(c));
    }
    return out;
}

// A line being filled: characters of one byte or two, with their advances.
struct Glyph {
    QString text;
    int bytes = 1;
    int advance = 0;
};

// Holds the line being filled and the pages finished so far. cut moves characters into line_;
// finishPage draws them, stores the page and empties line_. A cutter serves one text, as cut moves
// the pages out at the end.
class PageCutter {
public:
    PageCutter(const LineTextPart& part, int width)
        : width_(width), font_(lineTextFont(part)), colour_(LineTextPart::colour(part.colorIndex)), fm_(font_, &device())
    {
        const int h = fm_.height(); // the height of "EXAMPLE": one line of the font
        row_ = floorDiv(kLineTextPageHeight - h, 2);
    }

    // Looks one character ahead. With 16-dot characters and a width of 64, the third and its next
    // one reach 64 exactly, so all four go on the page unspread. With a width of 60 the same sum
    // is too much: the page closes with three, spread out, and the fourth opens the next page.
    std::vector<QImage> cut(const std::vector<LineChar>& chars)
    {
        bool justFinished = false; // a page was finished by width just now
        for (size_t i = 0; i < chars.size();) {
            const LineChar& c = chars[i];
            // A break on an empty line makes a black page: "A", two breaks and "B" give three
            // pages. A break that ends the text adds none after the page it closes.
            if (c.kind == LineChar::Break) {
                // A line that filled the width has had its page already; the break after it
                // does not make a blank one.
                if (!justFinished || !line_.empty())
                    finishPage(false);
                justFinished = false;
                ++i;
                continue;
            }
            append(c, line_);
            ++i;
            justFinished = false;
            std::vector<Glyph> next;
            if (i < chars.size() && chars[i].kind != LineChar::Break)
                append(chars[i], next);
            const int w = lineWidth() + widthOf(next);
            if (w == width_) {
                if (!next.empty()) {
                    line_.insert(line_.end(), next.begin(), next.end());
                    ++i;
                }
                finishPage(false);
                justFinished = true;
            } else if (w > width_) {
                // next is discarded and i stays on that character. The line holds at least the
                // character just appended, so the walk moves on even when one character is wider
                // than the page.
                finishPage(true);
                justFinished = true;
            }
        }
        if (!line_.empty())
            finishPage(false);
        return std::move(pages_);
    }

private:
    static QImage& device()
    {
        static QImage d(1, 1, QImage::Format_RGB32);
        return d;
    }

    void append(const LineChar& c, std::vector<Glyph>& into) const
    {
        if (c.kind == LineChar::Tab) {
            for (int k = 0; k < 4; ++k)
                into.push_back({QStringLiteral(" "), 1, fm_.horizontalAdvance(QLatin1Char(' '))});
            return;
        }
        into.push_back({c.text, int(c.gbk.size()), fm_.horizontalAdvance(c.text)});
    }

    static int widthOf(const std::vector<Glyph>& glyphs)
    {
        int w = 0;
        for (const Glyph& g : glyphs)
            w += g.advance;
        return w;
    }
    int lineWidth() const { return widthOf(line_); }

    void finishPage(bool spread)
    {
        QImage page = blackPage(width_);
        if (!line_.empty()) {
            QPainter p(&page);
            p.setFont(font_);
            p.setPen(colour_);
            if (!spread) {
                QString s;
                for (const Glyph& g : line_)
                    s += g.text;
                p.drawText(QPoint(0, row_ + fm_.ascent()), s);
            } else {
                // The spare dots are shared out by byte position: the gap before a
                // character grows with the index of the last byte of the one before it.
                int n = 0;
                for (const Glyph& g : line_)
                    n += g.bytes;
                const int spare = width_ - lineWidth();
                const int y = 8 - floorDiv(fm_.height(), 2);
                int drawn = 0; // width of the characters drawn so far
                int bytes = 0; // bytes of the characters drawn so far
                for (size_t k = 0; k < line_.size(); ++k) {
                    // Three 16-dot characters of two bytes on a width of 60 leave spare = 12 with
                    // n = 6. The second stands at 16 + 1·12/6 = 18 and the third at 32 + 3·12/6 =
                    // 38, so 6 dots stay free at the right.
                    const int x = k == 0 ? 0 : drawn + floorDiv((long long)(bytes - 1) * spare, n);
                    p.drawText(QPoint(x, y + fm_.ascent()), line_[k].text);
                    drawn += line_[k].advance;
                    bytes += line_[k].bytes;
                }
            }
        }
        pages_.push_back(std::move(page));
        line_.clear();
    }

    int width_;
    QFont font_;
    QColor colour_;
    // Built from font_, so it has to be declared after it: members are initialised in declaration
    // order.
    QFontMetrics fm_;
    int row_ = 0;
    std::vector<Glyph> line_;
    std::vector<QImage> pages_;
};

} // namespace

QFont lineTextFont(const LineTextPart& part)
{
    QFont f;
    f.setFamilies(QStringList{substituteFaceName(part.fontFace)});
    f.setPixelSize(richtext::pointsToDots(kLinePoints));
    f.setWeight(part.bold ? QFont::Bold : QFont::Normal);
    f.setItalic(part.italic != 0);
    f.setUnderline(part.underline != 0);
    f.setStyleStrategy(QFont::NoAntialias);
    // The cutter adds up the widths of single characters, which kerning between neighbours would
    // upset.
    f.setKerning(false);
    return f;
}

// A CR swallows an LF right after it, so CR LF stays one break, while LF CR becomes two.
QString normalizeLineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// A break counts two bytes however it was written: "中", LF and "A" make 2 + 2 + 1 = 5.
int lineTextBytes(const QString& text) { return int(toGbk(normalizeLineBreaks(text)).size()); }

LineTextLimit limitLineText(const QString& text)
{
    const QString normal = normalizeLineBreaks(text);
    const QByteArray gbk = toGbk(normal);
    if (gbk.size() <= LineTextPart::kMaxTextBytes)
        return {normal, false};
    // Walk whole characters (a CR LF counts as one) until the next would pass the limit.
    qsizetype bytes = 0;
    qsizetype keep = 0;
    while (keep < normal.size()) {
        // A surrogate pair is kept or dropped as one, so the cut leaves no half character behind.
        qsizetype len = normal[keep].isHighSurrogate() && keep + 1 < normal.size() ? 2 : 1;
        if (normal[keep] == QLatin1Char('\r') && keep + 1 < normal.size() && normal[keep + 1] == QLatin1Char('\n'))
            len = 2;
        const qsizetype n = toGbk(normal.mid(keep, len)).size();
        if (bytes + n > LineTextPart::kMaxTextBytes)
            break;
        bytes += n;
        keep += len;
    }
    return {normal.left(keep), true};
}

QString lineTextLimitMessage() { return LocalizeUiText(QStringLiteral("单行文本最多允许输入96个汉字!")); }

std::vector<QImage> cutLineTextPages(const LineTextPart& part, int width)
{
    if (width <= 0 || part.text.isEmpty())
        return {};
    return PageCutter(part, width).cut(splitGbk(part.text));
}

// The reference points into part, so part must outlive it, and the next call for the same part
// replaces what it shows.
const std::vector<QImage>& renderLinePages(LineTextPart& part, int width)
{
    part.pages = cutLineTextPages(part, width);
    return part.pages;
}

QImage lineTextStripPreview(const LineTextPart& part, int width)
{
    // The card's first page, cut where the card cuts (at characters), not where an edit
    // engine would wrap (at words).
    std::vector<QImage> pages = cutLineTextPages(part, width);
    // Empty text still gives a picture: one black page, at least one dot wide.
    return pages.empty() ? blackPage(width) : std::move(pages.front());
}

// All checks come before the first assignment, so a refused edit leaves the part as it was, even
// when only one of several fields is out of range. Fields without a value keep their present
// setting.
Result<LineTextEditOutcome> applyLineTextEdit(LineTextPart& part, const LineTextEdit& edit)
{
    auto outOfRange = [](const char* what, int v, int lo, int hi) {
        return Status::failure(LocalizeUiText(QStringLiteral("%1必须是 %2..%3，不能是 %4")).arg(LocalizeUiText(QString::fromUtf8(what))).arg(lo).arg(hi).arg(v));
    };
    if (edit.colorIndex && (*edit.colorIndex < 0 || *edit.colorIndex > 2))
        return outOfRange("颜色", *edit.colorIndex, 0, 2);
    if (edit.speed && (*edit.speed < 0 || *edit.speed > 29))
        return outOfRange("速度", *edit.speed, 0, 29);
    if (edit.effect && (*edit.effect < 0 || *edit.effect > 1))
        return outOfRange("显示方式", *edit.effect, 0, 1);
    if (edit.dwell && (*edit.dwell < 0 || *edit.dwell > kMaxCardDwell))
        return Status::failure(dwellRangeText());
    if (edit.face && !lineTextFaces().contains(*edit.face))
        return Status::failure(LocalizeUiText(QStringLiteral("没有安装字体“%1”")).arg(*edit.face));

    LineTextEditOutcome outcome;
    if (edit.text) {
        // The record holds GBK: a character without a GBK code is stored as "?", and the
        // part shows what it will store.
        const LineTextLimit limited = limitLineText(fromGbk(toGbk(*edit.text)));
        part.text = limited.text;
        outcome.textCut = limited.cut;
    }
    if (edit.face)
        part.fontFace = *edit.face;
    if (edit.colorIndex)
        part.colorIndex = *edit.colorIndex;
    if (edit.speed)
        part.speed = *edit.speed;
    if (edit.effect)
        part.effect = *edit.effect;
    if (edit.dwell)
        part.dwell = *edit.dwell;
    if (edit.bold)
        part.bold = *edit.bold ? 1 : 0;
    if (edit.italic)
        part.italic = *edit.italic ? 1 : 0;
    if (edit.underline)
        part.underline = *edit.underline ? 1 : 0;
    return outcome;
}

// Takes only the plain text; the document's fonts and colours are dropped and the part keeps its
// own.
Result<LineTextEditOutcome> setLineTextFromDocument(LineTextPart& part, const QTextDocument& doc)
{
    LineTextEdit edit;
    edit.text = doc.toPlainText();
    return applyLineTextEdit(part, edit);
}

// The file is loaded into a temporary document, so a failed import leaves the part untouched. Text
// that is too long is no failure: it is cut and textCut is set.
Result<LineTextEditOutcome> importLineTextFile(LineTextPart& part, const QString& path,
                                               const richtext::TextImportOptions& options)
{
    QTextDocument doc;
    const Status loaded = richtext::importTextFile(path, doc, options);
    if (!loaded)
        return loaded;
    return setLineTextFromDocument(part, doc);
}

// applyLineTextEdit accepts a face only from this list.
QStringList lineTextFaces()
{
    return richtext::faceChoices();
}

} // namespace glint
