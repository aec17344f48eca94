/*
 * Fixed lookups from RTF's numbers and words to what the reader needs: iconv names for character
 * sets and code pages, and the destinations to drop. They hold no parser state.
 */
#include "richtext/RtfParser.h"

namespace glint::richtext::rtfreader {

// Character set 1 means the default one, so it takes the document's code page, as does a number
// not listed.
QByteArray codePageForCharset(int charset, const QByteArray& ansi)
{
    switch (charset) {
    case 0: return "CP1252";
    case 1: return ansi;
    case 2: return "CP1252"; // symbol fonts: bytes kept as Latin-1 look-alikes
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    // flushBytes() and endFontEntry() compare with exactly this spelling to choose fromGbk(), so
    // both tables must keep it.
    case 134: return "GBK";
    case 136: return "BIG5";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return ansi;
    }
}

QByteArray codePageForNumber(int cpg)
{
    switch (cpg) {
    case 936: return "GBK";
    case 950: return "BIG5";
    case 932: return "CP932";
    case 949: return "CP949";
    case 65001: return "UTF-8";
    case 10000: return "MACINTOSH";
    default:
        if (cpg == 437 || cpg == 850 || cpg == 852 || cpg == 866 || cpg == 874 || (cpg >= 1250 && cpg <= 1258))
            return "CP" + QByteArray::number(cpg);
        // Empty tells the caller to fall back: \ansicpg keeps the earlier page, and a font entry
        // uses its character set.
        return {};
    }
}

// control() looks here before its formatting words, so a word on this list loses its group with or
// without \*. Of a field, \fldinst is dropped while \fldrslt, the visible result, is read.
const QSet<QByteArray>& skippedDestinations()
{
    static const QSet<QByteArray> names = {
        "stylesheet", "info", "pict", "object", "themedata", "colorschememapping", "latentstyles",
        "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "pgdsctbl",
        "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
        "footnote", "annotation", "atnid", "atnauthor", "fldinst", "nonshppict", "shpinst", "shptxt",
        "xe", "tc", "txe", "pn", "bkmkstart", "bkmkend", "filetbl", "revtbl", "template",
        "userprops", "docvar", "listpicture", "fchars", "lchars", "pgptbl", "title", "subject",
        "author", "operator", "keywords", "comment", "doccomm", "company", "category", "buptim",
        "creatim", "revtim", "printim", "falt", "panose", "mmathPr", "wgrffmtfilter", "ftnsep",
        "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "objdata", "result", "blipuid",
    };
    return names;
}

} // namespace glint::richtext::rtfreader
