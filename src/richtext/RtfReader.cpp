/*
 * Turns file bytes into document text. readRtf() checks the opening, lets Reader parse everything,
 * and only then replaces the document's content, so a failed read leaves the document as it was.
 * Each parsed paragraph becomes a text block and each run an insertion formatted by toFormat().
 * decodePlainText() handles text that is not RTF.
 */
#include "richtext/Rtf.h"
#include "core/Localize.h"

#include "core/TextCodec.h"
#include "richtext/RtfParser.h"

#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace glint::richtext {
namespace {

using rtfreader::CharProps;
using rtfreader::Paragraph;
using rtfreader::Reader;
using rtfreader::Run;

QTextCharFormat toFormat(const CharProps& c, const Reader& r)
{
    QTextCharFormat f;
    // A font of -1 means no \f was given, so the \deff font applies. If the table lacks the
    // number, no family is set.
    auto font = r.fonts().constFind(c.font >= 0 ? c.font : r.defaultFont());
    if (font != r.fonts().constEnd() && !font->name.isEmpty())
        f.setFontFamilies(QStringList{font->name});
    // \fs21 is 10.5 points.
    f.setFontPointSize(c.halfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    // Index 0, an index past the table and an automatic entry all leave the colour unset.
    if (c.fg > 0 && size_t(c.fg) < r.colors().size() && r.colors()[size_t(c.fg)].isValid())
        f.setForeground(r.colors()[size_t(c.fg)]);
    if (c.bg > 0 && size_t(c.bg) < r.colors().size() && r.colors()[size_t(c.bg)].isValid())
        f.setBackground(r.colors()[size_t(c.bg)]);
    return f;
}

} // namespace

// A byte order mark and blanks may come first. Input that is too short gives a shorter slice and
// so false.
bool looksLikeRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

Status readRtf(const QByteArray& rtf, QTextDocument& doc)
{
    if (!looksLikeRtf(rtf))
        return Status::failure(LocalizeUiText(QStringLiteral("这不是 RTF 文档（开头不是“{\\rtf”）。")));
    // The test above has made sure a '{' exists. Cutting off what precedes it keeps a byte order
    // mark from being read as text.
    qsizetype start = rtf.indexOf('{');
    Reader reader(start > 0 ? rtf.mid(start) : rtf);
    const Status parsed = reader.parse();
    if (!parsed)
        return parsed;

    // With undo off, loading leaves no steps to take back; the caller's setting returns at the
    // end.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    bool first = true;
    for (Paragraph& para : reader.paragraphs()) {
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        // The block's own format sets the height of an empty line, so that line takes the format
        // of its paragraph mark.
        const QTextCharFormat lead = toFormat(para.runs.empty() ? para.mark : para.runs.front().ch, reader);
        // A cleared document already has one empty block. The first paragraph fills it; inserting
        // another would leave a blank line on top.
        if (first) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(lead);
            first = false;
        } else {
            cursor.insertBlock(bf, lead);
        }
        for (const Run& run : para.runs) {
            // Control characters (other than tab) and object marks have no place in a sign
            // text; dropping them here keeps what is read and what is written the same.
            QString text;
            text.reserve(run.text.size());
            for (QChar ch : run.text)
                if ((ch.unicode() >= 0x20 || ch == QLatin1Char('\t')) && ch != QChar::ObjectReplacementCharacter
                    && ch != QChar::ParagraphSeparator)
                    text += ch;
            cursor.insertText(text, toFormat(run.ch, reader));
        }
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);
    doc.setModified(false);
    return Status::success();
}

QString decodePlainText(const QByteArray& bytes)
{
    // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units.
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // Known only after the decoding. The bytes D6 D0 are not valid UTF-8, so they go on to GBK and
    // become one Chinese character.
    if (!utf8.hasError())
        return text;
    return fromGbk(body);
}

} // namespace glint::richtext
