#include "strip/TextForms.h"

#include "richtext/GbkEncoder.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace glint {
namespace textforms {
namespace {

QRgb colorOf(const QTextCharFormat& f)
{
    const QBrush b = f.foreground();
    return b.style() == Qt::NoBrush ? qRgb(0, 0, 0) : (b.color().rgb() | 0xFF000000u);
}

} // namespace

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

} // namespace textforms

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

} // namespace glint
