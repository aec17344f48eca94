/*
 * Gives each RTF control word its effect on the reader's state. A word passes a fixed series of
 * tests: Unicode fallback, skipped groups, destinations, font and colour tables, and last the
 * formatting and text words, so the order of the tests decides what a word means in a given place.
 * Destination and format changes go into the top GroupState and end when parse() pops that group.
 * Bytes waiting in pendingBytes_ are flushed before anything that has to follow them in the text.
 */
#include "richtext/RtfParser.h"

#include <algorithm>

namespace glint::richtext::rtfreader {

void Reader::control(const QByteArray& w, bool hasParam, int param)
{
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    GroupState& s = st();

    // \u consumes its fallback itself; every other word counts as one fallback unit.
    if (w == "u") {
        if (consumeFallback())
            return;
        if (s.dest == Dest::Text && hasParam) {
            flushBytes();
            int code = param < 0 ? param + 65536 : param;
            if (code < 0 || code > 0xFFFF)
                code = 0xFFFD;
            appendText(QString(QChar(char16_t(code))));
        }
        skipFallback_ = s.uc;
        return;
    }
    if (consumeFallback())
        return;

    if (w == "ud" && s.uprChild) {
        s.dest = Dest::Text;
        return;
    }
    if (s.dest == Dest::Skip)
        return;
    if (w == "upr") {
        flushBytes();
        s.upr = true;
        return;
    }
    // Destinations.
    if (w == "fonttbl") {
        s.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        s.dest = Dest::ColorTable;
        // An entry that ends before any colour word is the automatic colour, so the first ';' of
        // {\colortbl;\red255\green0\blue0;} fills index 0 and \cf1 means red.
        red_ = green_ = blue_ = 0;
        colorTouched_ = false;
        return;
    }
    if (skippedDestinations().contains(w)) {
        // Of the listed words, these two drop their group inside a font table; otherwise the text
        // of \falt would run into the name of the entry.
        if (s.dest == Dest::FontTable && w != "panose" && w != "falt")
            return;
        flushBytes();
        s.dest = Dest::Skip;
        return;
    }
    // The content of these groups is read on as ordinary text. Returning here also keeps the \*
    // test below from dropping a group such as {\*\shppict ...}.
    if (w == "fldrslt" || w == "pntext" || w == "listtext" || w == "rtf" || w == "field" || w == "shppict" || w == "shprslt"
        || w == "ud") {
        return;
    }

    if (s.dest == Dest::FontTable) {
        if (w == "f" && hasParam) {
            // A table may list its fonts without groups or a closing ';', so a new \f first stores
            // the entry before it.
            if (fontEntryNumber_ >= 0 && !fontEntryName_.trimmed().isEmpty())
                endFontEntry();
            fontEntryNumber_ = param;
        } else if (w == "fcharset" && hasParam) {
            fontEntryCharset_ = param;
        } else if (w == "cpg" && hasParam) {
            fontEntryCpg_ = param;
        }
        return;
    }
    if (s.dest == Dest::ColorTable) {
        if (w == "red")
            red_ = param, colorTouched_ = true;
        else if (w == "green")
            green_ = param, colorTouched_ = true;
        else if (w == "blue")
            blue_ = param, colorTouched_ = true;
        return;
    }

    // An unknown word after \* starts a destination we do not understand: drop it whole.
    auto isKnown = [&] {
        // A word given a meaning in the chain below belongs here too, or a \* before it would drop
        // its group.
        static const QSet<QByteArray> known = {
            "ansi", "mac", "pc", "pca", "ansicpg", "deff", "plain", "f", "fs", "b", "i", "ul", "ulnone", "uld", "uldb",
            "ulw", "uldash", "ulth", "ulwave", "strike", "striked", "cf", "highlight", "cb", "chcbpat", "ql", "qc", "qr",
            "qj", "pard", "par", "sect", "page", "line", "tab", "row", "nestrow", "cell", "nestcell", "uc", "emdash",
            "endash", "bullet", "lquote", "rquote", "ldblquote", "rdblquote", "emspace", "enspace", "qmspace", "bin"};
        return known.contains(w);
    };
    if (ignorable && !isKnown()) {
        flushBytes();
        s.dest = Dest::Skip;
        return;
    }

    auto setChar = [&](auto apply) {
        CharProps before = s.ch;
        apply(s.ch);
        // Flushes only on a real change. A \b0 between the two bytes of a GBK character, with bold
        // already off, must leave them together or neither half could be decoded.
        if (!(before == s.ch) && !pendingBytes_.isEmpty()) {
            CharProps now = s.ch;
            s.ch = before;
            flushBytes();
            s.ch = now;
        }
    };
    const bool on = !hasParam || param != 0;

    if (w == "ansi") ansi_ = "CP1252";
    else if (w == "mac") ansi_ = "MACINTOSH";
    else if (w == "pc") ansi_ = "CP437";
    else if (w == "pca") ansi_ = "CP850";
    else if (w == "ansicpg") {
        // Font entries take their code page from ansi_ when they end, so this word affects only
        // entries that end after it. An unknown number keeps the earlier value.
        const QByteArray cp = codePageForNumber(param);
        if (!cp.isEmpty())
            ansi_ = cp;
    } else if (w == "deff") defaultFont_ = param;
    else if (w == "uc") s.uc = std::clamp(hasParam ? param : 1, 0, 16);
    else if (w == "plain") setChar([&](CharProps& c) { c = CharProps{}; });
    else if (w == "f") setChar([&](CharProps& c) { c.font = param; });
    else if (w == "fs") setChar([&](CharProps& c) { c.halfPoints = std::clamp(hasParam ? param : 24, 2, 3276); });
    else if (w == "b") setChar([&](CharProps& c) { c.bold = on; });
    else if (w == "i") setChar([&](CharProps& c) { c.italic = on; });
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave")
        setChar([&](CharProps& c) { c.underline = on; });
    else if (w == "ulnone") setChar([&](CharProps& c) { c.underline = false; });
    else if (w == "strike" || w == "striked") setChar([&](CharProps& c) { c.strike = on; });
    else if (w == "cf") setChar([&](CharProps& c) { c.fg = std::max(0, param); });
    else if (w == "highlight" || w == "cb" || w == "chcbpat") setChar([&](CharProps& c) { c.bg = std::max(0, param); });
    else if (w == "ql") s.align = Qt::AlignLeft;
    else if (w == "qc") s.align = Qt::AlignHCenter;
    else if (w == "qr") s.align = Qt::AlignRight;
    else if (w == "qj") s.align = Qt::AlignJustify;
    else if (w == "pard") s.align = Qt::AlignLeft;
    else if (w == "par" || w == "sect" || w == "page" || w == "row" || w == "nestrow") endParagraph();
    else if (w == "cell" || w == "nestcell") {
        // The cell's own text must be stored before the flag is set, or the tab would land in
        // front of it. A\cell B\cell\row becomes "A", tab, "B": the last flag is cleared by
        // endParagraph().
        flushBytes();
        pendingCellTab_ = true; // cells of a row become one line, separated by tabs
    } else {
        QString text;
        if (w == "line") text = QString(QChar(QChar::LineSeparator));
        else if (w == "tab") text = QStringLiteral("\t");
        else if (w == "emdash") text = QString(QChar(0x2014));
        else if (w == "endash") text = QString(QChar(0x2013));
        else if (w == "bullet") text = QString(QChar(0x2022));
        else if (w == "lquote") text = QString(QChar(0x2018));
        else if (w == "rquote") text = QString(QChar(0x2019));
        else if (w == "ldblquote") text = QString(QChar(0x201C));
        else if (w == "rdblquote") text = QString(QChar(0x201D));
        else if (w == "emspace") text = QString(QChar(0x2003));
        else if (w == "enspace") text = QString(QChar(0x2002));
        else if (w == "qmspace") text = QString(QChar(0x2005));
        // Still empty for a word this reader does not know; that word is ignored and does not even
        // break up the waiting bytes.
        if (!text.isEmpty()) {
            flushBytes();
            appendText(text);
        }
    }
}

} // namespace glint::richtext::rtfreader
