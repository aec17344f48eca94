/*
 * Turns a rich-text document into unsmoothed pixel text and paints it, by line range or page by
 * page, into an image. prepareForLed rewrites fonts, sizes and margins in place and forces the
 * layout. A DocumentRenderer runs it on its own clone, then records where each laid-out line
 * starts, sits and comes from. Drawing reads those records and never lays out again: drawLines
 * takes line numbers, render takes a character index and returns the next one, and both paint
 * through paintLines. The face helpers decide which installed family stands in for a requested
 * one.
 */
#include "richtext/Render.h"

#include "core/Localize.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QSet>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace glint::richtext {
namespace {

// Layout runs against an image so font metrics are those of the image we draw into
// (96 dpi), whatever the screen says.
QImage& layoutDevice()
{
    // Static because the document layout keeps a pointer to it, so it has to outlive the documents
    // prepared here.
    static QImage device(1, 1, QImage::Format_RGB32);
    return device;
}

// Faces of a Windows desktop that name Chinese type: drawn with the installed CJK face.
bool isChineseFace(const QString& face)
{
    static const QStringList latinNames{QStringLiteral("SimHei"), QStringLiteral("KaiTi"), QStringLiteral("KaiTi_GB2312"),
                                        QStringLiteral("FangSong"), QStringLiteral("FangSong_GB2312"),
                                        QStringLiteral("Microsoft YaHei"), QStringLiteral("LiSu"), QStringLiteral("YouYuan"),
                                        QStringLiteral("STSong"), QStringLiteral("STKaiti"), QStringLiteral("STHeiti"),
                                        QStringLiteral("MingLiU"), QStringLiteral("PMingLiU"), QStringLiteral("DFKai-SB")};
    // One character from U+2E80 up is enough: "宋体" begins with U+5B8B and matches. Japanese and
    // Korean names pass this test as well.
    for (const QChar c : face)
        if (c.unicode() >= 0x2E80)
            return true;
    // Whole names are compared without regard to case: "simhei" matches, "SimHei Bold" does not.
    for (const QString& n : latinNames)
        if (face.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isInstalled(const QString& face)
{
    // Looked up once: the list does not change while the program runs, and conversions
    // call this from worker threads.
    static const QSet<QString> families = [] {
        QSet<QString> s;
        // Folded here and again at the lookup, so the case of a requested face does not matter.
        for (const QString& f : QFontDatabase::families())
            s.insert(f.toCaseFolded());
        return s;
    }();
    return families.contains(face.toCaseFolded());
}

// Builds a fresh format holding just the face, the pixel size and the rendering flags. A caller
// that merges it keeps the run's colour and weight; a caller that sets it drops them.
QTextCharFormat ledFormat(const QTextCharFormat& f, const QFont& base)
{
    QTextCharFormat out;
    QStringList families = f.fontFamilies().toStringList();
    // A run without a face of its own has the document's face, as the saved text will.
    QString face = !families.isEmpty() ? families.front() : (f.hasProperty(QTextFormat::FontFamily) ? f.stringProperty(QTextFormat::FontFamily) : base.family());
    out.setFontFamilies(QStringList{ledFamily(face)});
    // A point size wins over a pixel size. With neither, the base font's size applies, and 12
    // points if that has none.
    double pt = f.fontPointSize();
    int px = 0;
    if (pt > 0)
        px = pointsToDots(pt);
    else if (f.hasProperty(QTextFormat::FontPixelSize))
        px = f.intProperty(QTextFormat::FontPixelSize);
    if (px <= 0)
        px = base.pixelSize() > 0 ? base.pixelSize() : pointsToDots(base.pointSizeF() > 0 ? base.pointSizeF() : 12);
    out.setProperty(QTextFormat::FontPixelSize, std::clamp(px, 1, 4096));
    out.setProperty(QTextFormat::FontPointSize, QVariant());
    out.setFontStyleStrategy(QFont::NoAntialias);
    out.setFontKerning(false);
    return out;
}

} // namespace

// The order matters: default face names are substituted first, then a Chinese face that is not
// installed falls back to the CJK family. Any other face passes through unchanged, installed or
// not.
QString ledFamily(const QString& face)
{
    if (isDefaultFaceName(face))
        return substituteFaceName(face);
    if (isChineseFace(face) && !isInstalled(face))
        return QString::fromLatin1(kLedChineseFamily);
    return face;
}

QStringList faceChoices()
{
    QStringList faces = QFontDatabase::families();
    faces.removeDuplicates();
    // The label may be a name the system does not list, and the chooser still has to offer it.
    if (!faces.contains(defaultFaceLabel()))
        faces << defaultFaceLabel();
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

QString defaultFaceLabel()
{
    const QString face = DefaultFaceName();
    return face.isEmpty() ? LocalizeUiText(QStringLiteral("宋体")) : face;
}

// A face of blanks counts as none; any other name is returned as it is, untrimmed.
QString shownFace(const QString& face) { return face.trimmed().isEmpty() ? defaultFaceLabel() : face; }

// Changes doc itself, so a caller that needs the original passes a clone, as DocumentRenderer
// does. The default font is settled before the loop because ledFormat falls back to it for runs
// without a face or size.
void prepareForLed(QTextDocument& doc, int wrapWidth, bool wrap)
{
    doc.documentLayout()->setPaintDevice(&layoutDevice());
    QFont base = doc.defaultFont();
    base.setFamilies(QStringList{ledFamily(base.family())});
    if (base.pixelSize() <= 0)
        base.setPixelSize(pointsToDots(base.pointSizeF() > 0 ? base.pointSizeF() : 12));
    base.setStyleStrategy(QFont::NoAntialias);
    base.setKerning(false);
    doc.setDefaultFont(base);
    doc.setDocumentMargin(0);

    // Switching undo off also empties the undo history; just the enabled state is restored
    // afterwards.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    // One edit block gathers the format changes, so the layout is not updated after each of them.
    cursor.beginEditBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // The paragraph mark's format sets the height of an empty line.
        QTextCursor bc(block);
        bc.setBlockCharFormat(ledFormat(block.charFormat(), base));
        // Starts from the block's own format, so alignment and the other properties survive while
        // the margins go to zero and paragraphs stack without gaps.
        QTextBlockFormat bf = block.blockFormat();
        bf.setTopMargin(0);
        bf.setBottomMargin(0);
        bf.setLeftMargin(0);
        bf.setRightMargin(0);
        bf.setTextIndent(0);
        bc.setBlockFormat(bf);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            QTextCursor fc(&doc);
            fc.setPosition(frag.position());
            fc.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            fc.mergeCharFormat(ledFormat(frag.charFormat(), base));
        }
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);

    QTextOption opt = doc.defaultTextOption();
    // A width of zero or less means no fixed width: wrap is then ignored and a paragraph breaks
    // only at its own line breaks.
    if (wrapWidth > 0) {
        opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        doc.setDefaultTextOption(opt);
        doc.setTextWidth(wrapWidth);
    } else {
        opt.setWrapMode(QTextOption::NoWrap);
        doc.setDefaultTextOption(opt);
        doc.setTextWidth(-1);
    }
    // Force the layout now, so later renders only read it.
    doc.documentLayout()->documentSize();
}

// lines and origin run in parallel, one entry per laid-out line. The QTextLayout pointers belong
// to doc, so doc must not be edited or laid out again after construction.
struct DocumentRenderer::Impl {
    std::unique_ptr<QTextDocument> doc;
    std::vector<LineInfo> lines;
    // Where each line comes from: its block's layout (shaped once and kept) and its index
    // there. Drawing a line from these touches only that line's glyphs, so a page costs
    // what it shows, not what came before it in the paragraph.
    std::vector<std::pair<QTextLayout*, int>> origin;
    int characters = 0;
    int width = 0;
    int natural = 0;
};

DocumentRenderer::DocumentRenderer(const QTextDocument& source, int wrapWidth, bool wrap) : d(std::make_unique<Impl>())
{
    d->doc.reset(source.clone());
    prepareForLed(*d->doc, wrapWidth, wrap);
    // Qt counts the final paragraph mark too: "ab" reports 3 and gives 2, an empty document gives
    // 0.
    d->characters = std::max(0, d->doc->characterCount() - 1);
    QAbstractTextDocumentLayout* layout = d->doc->documentLayout();
    d->width = wrapWidth > 0 ? wrapWidth : int(std::ceil(d->doc->idealWidth()));
    for (QTextBlock block = d->doc->begin(); block.isValid(); block = block.next()) {
        QTextLayout* tl = block.layout();
        if (!tl)
            continue;
        // Without the cache every draw itemizes and shapes the whole paragraph again.
        tl->setCacheEnabled(true);
        const QRectF br = layout->blockBoundingRect(block);
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine l = tl->lineAt(i);
            LineInfo info;
            // Line offsets are relative to their block: a block at 10 with a line starting at 5
            // gives document index 15.
            info.start = block.position() + l.textStart();
            info.length = l.textLength();
            // The sum is rounded, not its parts: a block at 16 and a line at 15.6 give row 32.
            info.top = int(std::lround(br.top() + l.y()));
            info.height = std::max(1, int(std::lround(l.height())));
            // Adding the line's x offset makes this a right edge, so centred or right-aligned text
            // is covered too.
            d->natural = std::max(d->natural, int(std::ceil(l.naturalTextWidth() + (l.x() > 0 ? l.x() : 0))));
            d->lines.push_back(info);
            d->origin.emplace_back(tl, i);
        }
    }
}

// Defined here because Impl has to be a complete type when it is deleted.
DocumentRenderer::~DocumentRenderer() = default;

int DocumentRenderer::characterCount() const { return d->characters; }
int DocumentRenderer::lineCount() const { return int(d->lines.size()); }
// An index out of range throws; a negative one becomes a huge size_t and throws as well.
LineInfo DocumentRenderer::line(int i) const { return d->lines.at(size_t(i)); }
int DocumentRenderer::naturalWidth() const { return d->natural; }

int DocumentRenderer::documentHeight() const
{
    if (d->lines.empty())
        return 0;
    return d->lines.back().top + d->lines.back().height;
}

// Needs the lines sorted by start, which document order gives. With starts 0, 5 and 9, index 7
// finds the line at 9 as the first beyond it and returns 1. An index past the end returns the last
// line; -1 means there are no lines.
int DocumentRenderer::lineIndexAt(int index) const
{
    if (d->lines.empty())
        return -1;
    // The last line whose start is not beyond index.
    auto it = std::upper_bound(d->lines.begin(), d->lines.end(), index,
                               [](int v, const LineInfo& l) { return v < l.start; });
    if (it == d->lines.begin())
        return 0;
    return int(it - d->lines.begin()) - 1;
}

void DocumentRenderer::drawLines(int first, int count, QImage& target, QPoint origin, const QColor& background) const
{
    if (first < 0 || count <= 0 || first >= lineCount() || target.isNull())
        return;
    const int last = std::min(lineCount(), first + count) - 1;
    const int top = d->lines[size_t(first)].top;
    const int bottom = d->lines[size_t(last)].top + d->lines[size_t(last)].height;
    // The wider of the two, so a line running past the wrap width is not cut off.
    const int width = std::max(d->width, d->natural);
    paintLines(first, last, target, QRect(origin.x(), origin.y(), width, bottom - top), top, background);
}

// Expects valid line numbers, which both callers check. Pixels of target outside box stay
// untouched.
void DocumentRenderer::paintLines(int first, int last, QImage& target, const QRect& box, int top, const QColor& background) const
{
    QPainter p(&target);
    p.setClipRect(box);
    p.fillRect(box, background);
    // Text without a colour of its own is black, as in the editor.
    p.setPen(Qt::black);
    // Moves document row top to the box's first row: with top 32 and box y 0 the shift is -32, so
    // a line at row 32 lands on row 0.
    const QPointF shift(box.x(), box.y() - top);
    for (int i = first; i <= last; ++i) {
        const auto& [tl, n] = d->origin[size_t(i)];
        tl->lineAt(n).draw(&p, tl->position() + shift);
    }
}

// Draws one page and returns the index where the next begins; characterCount() means the end is
// reached. A from in the middle of a line draws that whole line.
int DocumentRenderer::render(int from, QImage& target, const QRect& rect, const QColor& background) const
{
    from = std::clamp(from, 0, d->characters);
    // With no height or a null image the result equals from, so a paging loop must stop when the
    // index does not advance. An empty last line starts at the character count and therefore gets
    // no page of its own.
    if (from >= d->characters || d->lines.empty() || rect.height() <= 0 || target.isNull())
        return from;
    const int first = std::max(0, lineIndexAt(from));
    const int top = d->lines[size_t(first)].top;
    // The first line is taken without a height check, so one taller than rect is drawn clipped and
    // paging still moves on.
    int last = first;
    while (last + 1 < lineCount()) {
        const LineInfo& next = d->lines[size_t(last + 1)];
        // Only whole lines are added: with 16-dot lines and height 32, the third would end at 48
        // and is left for the next page.
        if (next.top + next.height - top > rect.height())
            break;
        ++last;
    }
    const int height = d->lines[size_t(last)].top + d->lines[size_t(last)].height - top;
    // The box ends with the last line, so rows of rect below a short page are not filled with
    // background.
    paintLines(first, last, target, QRect(rect.x(), rect.y(), rect.width(), std::min(height, rect.height())), top, background);
    if (last + 1 < lineCount())
        return d->lines[size_t(last + 1)].start;
    return d->characters;
}

} // namespace glint::richtext
