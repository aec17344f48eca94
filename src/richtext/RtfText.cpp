/*
 * Collects text bytes and turns them into runs, paragraphs and table entries. textByte() sends a
 * byte where the current destination wants it; document text waits in pendingBytes_ until
 * flushBytes() decodes it in one piece, because a Chinese character may arrive as two separate
 * \'xx bytes. appendText() then adds it to the open paragraph, which endParagraph() closes. Code
 * that appends text directly must flush first, or the order is lost.
 */
#include "richtext/RtfParser.h"

#include "core/TextCodec.h"

#include <algorithm>

namespace glint::richtext::rtfreader {

QByteArray Reader::currentCodePage()
{
    const int f = st().ch.font >= 0 ? st().ch.font : defaultFont_;
    auto it = fonts_.constFind(f);
    if (it != fonts_.constEnd() && !it->codePage.isEmpty())
        return it->codePage;
    return ansi_;
}

void Reader::flushBytes()
{
    if (pendingBytes_.isEmpty())
        return;
    QString s = pendingCodePage_ == "GBK" ? fromGbk(pendingBytes_) : fromCodePage(pendingBytes_, pendingCodePage_.constData());
    if (s.isEmpty()) // an iconv name this system lacks: keep the bytes as Latin-1 rather than lose them
        s = QString::fromLatin1(pendingBytes_);
    pendingBytes_.clear();
    // appendText() labels text with the current format, which may have changed since these bytes
    // came in, so the format they arrived under is put back for the call.
    const CharProps saved = st().ch;
    st().ch = pendingProps_;
    appendText(s);
    st().ch = saved;
}

void Reader::appendText(const QString& s)
{
    if (s.isEmpty() || tooLong_)
        return;
    if (pendingCellTab_) {
        // Cleared before the nested call, which would otherwise call itself without end.
        pendingCellTab_ = false;
        appendText(QStringLiteral("\t"));
    }
    chars_ += s.size();
    if (chars_ > kMaxCharacters) {
        tooLong_ = true;
        return;
    }
    // Joins text of equal format, so a run ends only where the format changes.
    if (!current_.runs.empty() && current_.runs.back().ch == st().ch)
        current_.runs.back().text += s;
    else
        current_.runs.push_back({s, st().ch});
}

void Reader::endParagraph()
{
    flushBytes();
    // A row's last cell gets no tab after it.
    pendingCellTab_ = false;
    current_.align = st().align;
    current_.mark = st().ch;
    paras_.push_back(std::move(current_));
    current_ = Paragraph{};
    // The break counts as a character, so a document of nothing but \par words also meets the
    // limit.
    ++chars_;
    if (chars_ > kMaxCharacters)
        tooLong_ = true;
}

void Reader::endFontEntry()
{
    // The number is -1 when a brace has already stored the entry and its ';' comes later; then
    // only the fields are reset.
    if (fontEntryNumber_ >= 0 && fonts_.size() < kMaxFontTable) {
        FontEntry e;
        QByteArray cp;
        // A known \cpg wins over \fcharset, and ansi_ serves when neither is given.
        if (fontEntryCpg_ > 0)
            cp = codePageForNumber(fontEntryCpg_);
        if (cp.isEmpty())
            cp = fontEntryCharset_ >= 0 ? codePageForCharset(fontEntryCharset_, ansi_) : ansi_;
        e.codePage = cp;
        QByteArray name = fontEntryName_.trimmed();
        e.name = cp == "GBK" ? fromGbk(name) : fromCodePage(name, cp.constData());
        if (e.name.isEmpty())
            e.name = QString::fromLatin1(name);
        fonts_.insert(fontEntryNumber_, e);
    }
    fontEntryNumber_ = -1;
    fontEntryCharset_ = -1;
    fontEntryCpg_ = -1;
    fontEntryName_.clear();
}

void Reader::textByte(char b)
{
    // Comes before the destination test, so fallback bytes are used up in skipped groups and
    // tables as well.
    if (consumeFallback())
        return;
    switch (st().dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        if (b == ';')
            endFontEntry();
        else if (fontEntryName_.size() < 256)
            fontEntryName_.append(b);
        return;
    case Dest::ColorTable:
        if (b == ';') {
            if (colors_.size() < size_t(kMaxColorTable)) {
                // An entry without colour words still takes a place, as an invalid QColor, so that
                // the indexes of later colours stay right.
                if (colorTouched_)
                    colors_.push_back(QColor(std::clamp(red_, 0, 255), std::clamp(green_, 0, 255), std::clamp(blue_, 0, 255)));
                else
                    colors_.push_back(QColor()); // automatic
            }
            red_ = green_ = blue_ = 0;
            colorTouched_ = false;
        }
        return;
    case Dest::Text:
        break;
    }
    const QByteArray cp = currentCodePage();
    // The code page can change while the format stays equal, for instance through \ansicpg, so
    // both are compared.
    if (!pendingBytes_.isEmpty() && (cp != pendingCodePage_ || !(pendingProps_ == st().ch)))
        flushBytes();
    if (pendingBytes_.isEmpty()) {
        pendingCodePage_ = cp;
        pendingProps_ = st().ch;
    }
    pendingBytes_.append(b);
}

void Reader::symbol(char c)
{
    switch (c) {
    // Escaped characters take the same path as plain bytes and so obey fallback and destination.
    case '\\':
    case '{':
    case '}':
        textByte(c);
        return;
    case '~':
        if (consumeFallback())
            return;
        if (st().dest == Dest::Text) {
            flushBytes();
            appendText(QString(QChar(0x00A0)));
        }
        return;
    case '_':
        if (consumeFallback())
            return;
        if (st().dest == Dest::Text) {
            flushBytes();
            appendText(QString(QChar(0x2011)));
        }
        return;
    case '*':
        // Holds until the next control word, which takes and clears it.
        ignorableNext_ = true;
        return;
    // A backslash before a line end acts as \par. With CR LF the CR ends the paragraph and parse()
    // drops the LF.
    case '\n':
    case '\r':
        if (consumeFallback())
            return;
        if (st().dest == Dest::Text)
            endParagraph();
        return;
    default: // \- optional hyphen, \: and others: nothing to show
        consumeFallback();
        return;
    }
}

} // namespace glint::richtext::rtfreader
