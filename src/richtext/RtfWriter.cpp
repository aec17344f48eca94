/*
 * Turns a QTextDocument into RTF bytes, and loads or saves documents on disk. Writer walks the
 * blocks first and adds fonts and colours to its tables as runs need them; the header goes in
 * front of the body only afterwards, when both tables are complete. Character formats are written
 * as differences from the last one written, so the order of calls matters. Loading picks the RTF
 * reader or the plain text decoder by looking at the bytes.
 */
#include "richtext/Rtf.h"
#include "core/ErrorText.h"

#include "core/AtomicFile.h"
#include "core/Localize.h"
#include "richtext/GbkEncoder.h"

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <cmath>
#include <vector>

namespace glint::richtext {
namespace {

// Largest file we open as a document: far beyond any sign text, small enough to hold.
constexpr qint64 kMaxDocumentFile = 64LL * 1024 * 1024;

// The character properties last written to the body. -1 stands for "not written yet"; emitFormat
// never asks for -1, so the first run states every property.
struct OutProps {
    int font = -1, halfPoints = -1, fg = -1, bg = -1;
    int bold = -1, italic = -1, underline = -1, strike = -1;
};

QString familyOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    // RTF selects one font at a time, so just the first family of a list is kept; the rest of a
    // fallback list is lost.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty())
        return families.front();
    if (f.hasProperty(QTextFormat::FontFamily) && !f.stringProperty(QTextFormat::FontFamily).isEmpty())
        return f.stringProperty(QTextFormat::FontFamily);
    const QString def = doc.defaultFont().family();
    return def.isEmpty() ? QStringLiteral("宋体") : def;
}

int halfPointsOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    double pt = f.fontPointSize();
    // A pixel size is converted at 96 dpi: 16 px gives 16 * 72 / 96 = 12 pt, which is returned as
    // 24 half points.
    if (pt <= 0 && f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
        pt = f.intProperty(QTextFormat::FontPixelSize) * 72.0 / 96.0;
    if (pt <= 0)
        pt = doc.defaultFont().pointSizeF() > 0 ? doc.defaultFont().pointSizeF() : 12.0;
    // \fs counts half points, so 10.5 pt becomes 21 without loss. The lower bound of 2 keeps text
    // at 1 pt or more.
    return std::max(2, int(std::lround(pt * 2)));
}

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}
    QByteArray write();

private:
    int fontIndex(const QString& family)
    {
        // The position in fonts_ is the number written after \f, and write() lists the fonts in
        // this same order. Entries may be appended but not moved or removed once the body refers
        // to them.
        int i = int(fonts_.indexOf(family));
        if (i < 0) {
            fonts_.append(family);
            i = int(fonts_.size()) - 1;
        }
        return i;
    }
    int colorIndex(const QColor& c)
    {
        // The mask drops alpha, so colours that differ only in transparency share one entry.
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        for (size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i] == rgb)
                return int(i) + 1;
        colors_.push_back(rgb);
        // Numbers start at 1 because entry 0 of the colour table is the empty one that stands for
        // the automatic colour. The first colour stored therefore gets 1.
        return int(colors_.size());
    }
    void emitFormat(const QTextCharFormat& f);
    void emitText(const QString& text);

    const QTextDocument& doc_;
    GbkEncoder gbk_;
    QStringList fonts_;
    std::vector<QRgb> colors_;
    QByteArray body_;
    OutProps cur_;
    bool needSpace_ = false;
};

void Writer::emitFormat(const QTextCharFormat& f)
{
    // INT_MIN means "no number", which leaves 0 free as a real parameter: word("b") writes \b and
    // word("b", 0) writes \b0.
    auto word = [&](const char* w, int v = INT_MIN) {
        body_ += '\\';
        body_ += w;
        if (v != INT_MIN)
            body_ += QByteArray::number(v);
        // A control word needs a delimiter, but the space is only noted here. A following
        // backslash ends the word by itself, so emitText writes the space just before a plain
        // character.
        needSpace_ = true;
    };
    OutProps want;
    want.font = fontIndex(familyOf(f, doc_));
    want.halfPoints = halfPointsOf(f, doc_);
    const QBrush fg = f.foreground();
    // Without a brush the run refers to entry 0, the automatic colour, which also cancels a colour
    // set by an earlier run.
    want.fg = fg.style() != Qt::NoBrush ? colorIndex(fg.color()) : 0;
    const QBrush bg = f.background();
    want.bg = bg.style() != Qt::NoBrush ? colorIndex(bg.color()) : 0;
    want.bold = f.fontWeight() >= QFont::DemiBold ? 1 : 0;
    want.italic = f.fontItalic() ? 1 : 0;
    want.underline = f.fontUnderline() ? 1 : 0;
    want.strike = f.fontStrikeOut() ? 1 : 0;

    if (want.fg != cur_.fg) word("cf", want.fg);
    if (want.bg != cur_.bg) word("highlight", want.bg);
    if (want.font != cur_.font) word("f", want.font);
    if (want.halfPoints != cur_.halfPoints) word("fs", want.halfPoints);
    if (want.bold != cur_.bold) want.bold ? word("b") : word("b", 0);
    if (want.italic != cur_.italic) want.italic ? word("i") : word("i", 0);
    if (want.underline != cur_.underline) want.underline ? word("ul") : word("ulnone");
    if (want.strike != cur_.strike) want.strike ? word("strike") : word("strike", 0);
    // Stays valid across paragraphs, because \pard resets paragraph properties and leaves
    // character properties alone.
    cur_ = want;
}

void Writer::emitText(const QString& text)
{
    auto plain = [&](char c) {
        // Without the space, \b followed by the text "old" would read as one control word \bold.
        if (needSpace_) {
            body_ += ' ';
            needSpace_ = false;
        }
        body_ += c;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // These three are RTF syntax and need a backslash. That backslash also ends a pending
        // control word; a space before it would show up as text.
        if (u == '\\' || u == '{' || u == '}') {
            body_ += '\\';
            body_ += char(u);
            needSpace_ = false;
        } else if (u >= 0x20 && u < 0x7F) {
            plain(char(u));
        } else if (u == '\t') {
            body_ += "\\tab";
            needSpace_ = true;
        } else if (u == QChar::LineSeparator || u == '\n' || u == 0x0B) {
            body_ += "\\line";
            needSpace_ = true;
        } else if (u == 0x00A0) {
            // \~ is a control symbol and takes no delimiter, so a space after it would be a real
            // space.
            body_ += "\\~";
            needSpace_ = false;
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            continue; // control characters and embedded objects have no place in a sign text
        } else {
            QString one(c);
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                one += text[++i];
            const QByteArray bytes = one.size() == 1 ? gbk_.encode(one) : QByteArray();
            if (!bytes.isEmpty()) {
                for (char b : bytes) {
                    static const char* hexDigits = "0123456789abcdef";
                    // Each byte becomes \' and two hex digits, so D6 D0 is written as \'d6\'d0.
                    // The form has a fixed length and needs no space after it.
                    body_ += "\\'";
                    body_ += hexDigits[(uchar(b) >> 4) & 0xF];
                    body_ += hexDigits[uchar(b) & 0xF];
                }
                needSpace_ = false;
            } else {
                for (QChar unit : one) {
                    const int v = unit.unicode();
                    body_ += "\\u" + QByteArray::number(v > 32767 ? v - 65536 : v) + '?';
                }
                needSpace_ = false;
            }
        }
    }
}

QByteArray Writer::write()
{
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
        // Resets the paragraph properties, so a centred paragraph does not pass its alignment on.
        // Left alignment is the default and needs no word.
        body_ += "\\pard";
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            body_ += "\\qc";
        else if (a & Qt::AlignRight)
            body_ += "\\qr";
        else if (a & Qt::AlignJustify)
            body_ += "\\qj";
        needSpace_ = true;
        bool any = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            emitFormat(frag.charFormat());
            emitText(frag.text());
            any = true;
        }
        if (!any)
            emitFormat(block.charFormat()); // an empty line keeps its height
        body_ += "\\par\r\n";
        // The line break after \par already ends that control word and is not text.
        needSpace_ = false;
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    // \deff0 in the header refers to font 0, so the table must hold at least one entry.
    if (fonts_.isEmpty())
        fonts_.append(QStringLiteral("宋体"));
    for (int i = 0; i < fonts_.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
        // A second Writer escapes the name with the same rules but its own buffer and pending
        // space, so body_ stays untouched.
        Writer nameWriter(doc_);
        QString name = fonts_[i];
        // A semicolon ends a font table entry, so it cannot stay inside a name.
        name.remove(QLatin1Char(';'));
        nameWriter.emitText(name);
        out += nameWriter.body_.trimmed();
        out += ";}";
    }
    // The semicolon alone is the empty entry 0; the colours that follow are 1, 2 and so on, as
    // colorIndex numbered them.
    out += "}\r\n{\\colortbl ;";
    for (QRgb c : colors_)
        out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
               + QByteArray::number(qBlue(c)) + ';';
    out += "}\r\n\\viewkind4\\uc1";
    out += body_;
    out += "}\r\n";
    return out;
}

} // namespace

QByteArray writeRtf(const QTextDocument& doc)
{
    Writer w(doc);
    return w.write();
}

Status loadDocumentFile(const QString& path, QTextDocument& doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("无法打开 %1：%2")).arg(path, fileErrorText(f)));
    if (f.size() > kMaxDocumentFile)
        return Status::failure(LocalizeUiText(QStringLiteral("%1 大于 %2 MB，不是显示屏的文字。"))
                                   .arg(path)
                                   .arg(kMaxDocumentFile / (1024 * 1024)));
    // The read is bounded as well, so a file that grows after the size check is not loaded whole.
    const QByteArray bytes = f.read(kMaxDocumentFile + 1);
    if (f.error() != QFileDevice::NoError)
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取 %1：%2")).arg(path, fileErrorText(f)));
    if (looksLikeRtf(bytes)) {
        const Status s = readRtf(bytes, doc);
        if (!s)
            return Status::failure(LocalizeUiText(QStringLiteral("%1：%2")).arg(path, s.message));
        return s;
    }
    QString text = decodePlainText(bytes);
    // Every line of a text file ends with a line break, the last one too (echo, editors):
    // that break ends the last line and starts no empty one. Breaks inside keep their meaning.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Counts UTF-16 units after the final line break is gone; the limit is 1048576. It comes
    // before setPlainText, so a text that is too long leaves doc as it was.
    if (text.size() > (1 << 20))
        return Status::failure(LocalizeUiText(QStringLiteral("%1 的文字超过 %2 个字符，太长，无法载入。"))
                                   .arg(path)
                                   .arg(1 << 20));
    doc.setPlainText(text);
    // Setting the text counts as an edit, so the flag is cleared; importTextFile sets it again for
    // its own callers.
    doc.setModified(false);
    return Status::success();
}

Status saveRtfFile(const QString& path, const QTextDocument& doc)
{
    return AtomicFile::write(path, writeRtf(doc));
}

} // namespace glint::richtext
