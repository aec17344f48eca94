/*
 * Turns RTF bytes into the contents of a QTextDocument in two stages, and also decodes plain text
 * files. A Reader first walks the input once, keeping a stack of group states, and collects
 * paragraphs of formatted runs together with font and colour tables. Text bytes wait in a buffer
 * until their code page or format changes, because one character may arrive as several escapes.
 * When parsing has succeeded, readRtf clears the document and replays the paragraphs through a
 * cursor, resolving font and colour numbers at that point. A failed parse therefore leaves the
 * document as it was.
 */
#include "richtext/Rtf.h"

#include "core/TextCodec.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace glint::richtext {
namespace {

// Deeper groups than this are skipped whole: real documents nest a few dozen levels,
// and a bound keeps hostile input from growing the state stack without limit.
constexpr int kMaxDepth = 256;
// More text than any sign can show; beyond it a document is refused rather than half-built.
constexpr qsizetype kMaxCharacters = 1 << 20;
// Table entries beyond these limits are dropped without an error; text that refers to a dropped
// colour keeps the automatic one, and text in a dropped font gets no family.
constexpr int kMaxFontTable = 4096;
constexpr int kMaxColorTable = 4096;

// Where the bytes of a group go. A child group inherits the value from its parent, so everything
// nested in a skipped group is skipped too.
enum class Dest { Text, Skip, FontTable, ColorTable };

// Character format as numbers into the font and colour tables. It stays unresolved while parsing,
// and its equality test decides whether new text joins the previous run.
struct CharProps {
    // -1 stands for the document's default font, looked up when it is needed, so a \deff that
    // comes later still counts.
    int font = -1;
    // In half points, as \fs gives it: 24 is 12 pt.
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int fg = 0, bg = 0; // colour-table indexes, 0 = automatic
    bool operator==(const CharProps&) const = default;
};

// Everything that a closing brace restores. An opening brace pushes a copy of the parent's state
// and the closing one pops it, so a change made inside a group ends with that group.
struct GroupState {
    Dest dest = Dest::Text;
    bool upr = false;      // inside \upr: its plain-code-page copy is skipped for the \ud one
    bool uprChild = false;
    CharProps ch;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
};

// One font of the font table. The code page belongs to the font because the same byte pair means
// different characters in a Chinese and a Japanese font.
struct FontEntry {
    QString name;
    QByteArray codePage; // iconv name
};

// A stretch of text in one format. appendText extends the last run while the format is equal, so
// neighbouring runs in a paragraph differ in format.
struct Run {
    QString text;
    CharProps ch;
};

struct Paragraph {
    Qt::Alignment align = Qt::AlignLeft;
    CharProps mark; // the format at the paragraph mark: an empty line's height comes from it
    std::vector<Run> runs;
};

// The iconv name for a Windows character set number.
QByteArray codePageForCharset(int charset, const QByteArray& ansi)
{
    // Charset 1 and unlisted numbers fall back to the document's own code page.
    switch (charset) {
    case 0: return "CP1252";
    case 1: return ansi;
    case 2: return "CP1252"; // symbol fonts: bytes kept as Latin-1 look-alikes
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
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

// The iconv name for a \cpg or \ansicpg number, or an empty array for one it does not know, so
// that the caller can keep its own fallback. 1251 gives "CP1251".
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
        return {};
    }
}

// Control words that open a group whose content is not body text. control() matches them with or
// without a preceding \*.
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

// Single-use parser: parse() adds to the members and does not reset them, so a second document
// needs a new Reader. The tables and paragraphs are complete once parse() has returned success.
class Reader {
public:
    explicit Reader(QByteArray in) : in_(std::move(in)) {}

    Status parse();
    std::vector<Paragraph>& paragraphs() { return paras_; }
    qsizetype characters() const { return chars_; }
    const std::vector<QColor>& colors() const { return colors_; }
    const QHash<int, FontEntry>& fonts() const { return fonts_; }
    int defaultFont() const { return defaultFont_; }

private:
    GroupState& st() { return stack_.back(); }
    void control(const QByteArray& word, bool hasParam, int param);
    void symbol(char c);
    void textByte(char b);
    void appendText(const QString& s);
    void flushBytes();
    void endParagraph();
    void endFontEntry();
    QByteArray currentCodePage();
    bool consumeFallback()
    {
        if (skipFallback_ > 0) {
            --skipFallback_;
            return true;
        }
        return false;
    }

    const QByteArray in_; // a copy: callers may pass a temporary slice
    std::vector<GroupState> stack_;
    // How many groups beyond kMaxDepth are open. While it is above zero, text and controls are
    // dropped and braces are just counted, so the matching closing braces do not pop real states.
    int overflow_ = 0;
    // Set by \* and taken by the next control word, which is then dropped with its group if it is
    // unknown.
    bool ignorableNext_ = false;
    int skipFallback_ = 0;
    // The document's code page, used for fonts that have none of their own or are missing from the
    // table.
    QByteArray ansi_ = "CP1252";
    int defaultFont_ = 0;

    QHash<int, FontEntry> fonts_;
    // The font entry being read. It lives here and not in GroupState because its number, name and
    // nested groups can sit at different depths; -1 means no entry is open or the value was not
    // given.
    int fontEntryNumber_ = -1;
    int fontEntryCharset_ = -1;
    int fontEntryCpg_ = -1;
    QByteArray fontEntryName_;

    std::vector<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1;
    // Tells an empty colour entry from black: "\red0\green0\blue0;" sets it, a lone ";" does not.
    bool colorTouched_ = false;

    // Undecoded text bytes with the code page and format they were read under. Both are stored
    // because the current state may have moved on by the time the bytes are decoded.
    QByteArray pendingBytes_;
    QByteArray pendingCodePage_;
    CharProps pendingProps_;

    std::vector<Paragraph> paras_;
    Paragraph current_;
    // A cell has ended and its tab is owed. The tab is written when more text follows in the row,
    // so the last cell leaves no trailing tab.
    bool pendingCellTab_ = false;
    // UTF-16 units of text plus one for each paragraph end; this total is checked against
    // kMaxCharacters.
    qsizetype chars_ = 0;
    bool tooLong_ = false;
};

QByteArray Reader::currentCodePage()
{
    const int f = st().ch.font >= 0 ? st().ch.font : defaultFont_;
    auto it = fonts_.constFind(f);
    if (it != fonts_.constEnd() && !it->codePage.isEmpty())
        return it->codePage;
    return ansi_;
}

// Decodes the waiting bytes in one piece and appends them. Anything that adds text by another
// route must call this first, or the new text would land ahead of bytes read earlier.
void Reader::flushBytes()
{
    if (pendingBytes_.isEmpty())
        return;
    QString s = pendingCodePage_ == "GBK" ? fromGbk(pendingBytes_) : fromCodePage(pendingBytes_, pendingCodePage_.constData());
    if (s.isEmpty()) // an iconv name this system lacks: keep the bytes as Latin-1 rather than lose them
        s = QString::fromLatin1(pendingBytes_);
    pendingBytes_.clear();
    // appendText takes its format from the current state, so the format the bytes were read under
    // is put in place for the call and the current one restored after it.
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
        // Cleared before the nested call, which would otherwise recurse without end.
        pendingCellTab_ = false;
        appendText(QStringLiteral("\t"));
    }
    chars_ += s.size();
    if (chars_ > kMaxCharacters) {
        tooLong_ = true;
        return;
    }
    if (!current_.runs.empty() && current_.runs.back().ch == st().ch)
        current_.runs.back().text += s;
    else
        current_.runs.push_back({s, st().ch});
}

void Reader::endParagraph()
{
    // The waiting bytes belong to the paragraph that is closing, so they are decoded before it is
    // moved away. This also has to come before the owed tab is dropped, since a last cell may
    // still need the tab in front of its text.
    flushBytes();
    pendingCellTab_ = false;
    current_.align = st().align;
    current_.mark = st().ch;
    paras_.push_back(std::move(current_));
    current_ = Paragraph{};
    ++chars_;
    if (chars_ > kMaxCharacters)
        tooLong_ = true;
}

// Stores the open font entry, if there is one, and resets the fields for the next. Calling it with
// no entry open changes nothing, so the ";" after a name that a brace has already ended does no
// harm. A repeated font number replaces the earlier entry.
void Reader::endFontEntry()
{
    if (fontEntryNumber_ >= 0 && fonts_.size() < kMaxFontTable) {
        FontEntry e;
        QByteArray cp;
        // An explicit \cpg wins over \fcharset, and the document's code page is the last resort.
        // \fcharset134 without \cpg gives GBK, which then decodes the name bytes as well.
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

// Takes one byte of content, from a plain character, a \'xx escape or an escaped brace or
// backslash, and routes it by the group's destination. Body bytes are collected and not decoded
// here: \'d6\'d0 in GBK is the single character 中, and neither half means anything alone.
void Reader::textByte(char b)
{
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
        // A semicolon ends a colour, and its position is the index that \cf uses. In "{\colortbl
        // ;\red255\green0\blue0;}" the first semicolon stores an invalid colour as index 0
        // (automatic) and the second stores red as index 1.
        if (b == ';') {
            if (colors_.size() < size_t(kMaxColorTable)) {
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
    // Bytes under another code page or format cannot share the buffer, as the whole of it is
    // decoded and formatted as one.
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
    case '\\':
    case '{':
    case '}':
        // Goes through the byte buffer and not straight to appendText, because in GBK a backslash
        // or brace can be the second byte of a character whose first byte is already waiting.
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
        ignorableNext_ = true;
        return;
    // A backslash before a line end is a paragraph end, unlike a bare line end, which parse()
    // ignores.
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
    // Words in a skipped group have no effect, so a table or destination nested in it cannot
    // switch reading back on.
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
        red_ = green_ = blue_ = 0;
        colorTouched_ = false;
        return;
    }
    if (skippedDestinations().contains(w)) {
        // Inside the font table a skipped word is ignored and the group stays open, except for
        // \panose and \falt: their content would otherwise be added to the font name.
        if (s.dest == Dest::FontTable && w != "panose" && w != "falt")
            return;
        flushBytes();
        s.dest = Dest::Skip;
        return;
    }
    // Groups whose content is read as normal text. Returning here, before the test for unknown
    // words, keeps them open even after \*. A field thus shows its result, while its instruction
    // is skipped as \fldinst.
    if (w == "fldrslt" || w == "pntext" || w == "listtext" || w == "rtf" || w == "field" || w == "shppict" || w == "shprslt"
        || w == "ud") {
        return;
    }

    if (s.dest == Dest::FontTable) {
        if (w == "f" && hasParam) {
            // A new \f while a named entry is still open means that its semicolon was missing; the
            // entry is stored before its number is overwritten.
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
        // Words that the code below handles. A word added there must be added here too, or a \* in
        // front of it would drop the group.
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

    // Applies a change to the character format and decodes the waiting bytes when the format
    // really changes. A repeated \b in bold text leaves the buffer alone, so a character split
    // over two escapes stays whole.
    auto setChar = [&](auto apply) {
        CharProps before = s.ch;
        apply(s.ch);
        if (!(before == s.ch) && !pendingBytes_.isEmpty()) {
            CharProps now = s.ch;
            s.ch = before;
            flushBytes();
            s.ch = now;
        }
    };
    // \b and \b1 switch on, \b0 switches off.
    const bool on = !hasParam || param != 0;

    if (w == "ansi") ansi_ = "CP1252";
    else if (w == "mac") ansi_ = "MACINTOSH";
    else if (w == "pc") ansi_ = "CP437";
    else if (w == "pca") ansi_ = "CP850";
    else if (w == "ansicpg") {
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
        // Flushing comes before the flag is set; in the other order the tab would be written in
        // front of this cell's own text.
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
        // Words that match nothing leave text empty and are ignored.
        if (!text.isEmpty()) {
            flushBytes();
            appendText(text);
        }
    }
}

// Scans the input once and sends each token to control(), symbol() or textByte(). The input must
// begin with "{", which readRtf ensures; the first pushed state is a base below the document's own
// group. Input that ends early is not an error: open groups are simply left open and the text read
// so far is kept.
Status Reader::parse()
{
    const char* p = in_.constData();
    const qsizetype n = in_.size();
    qsizetype i = 0;
    stack_.reserve(64);
    stack_.push_back(GroupState{});
    bool opened = false;

    while (i < n && !tooLong_) {
        const char c = p[i];
        if (c == '{') {
            ++i;
            // The base state counts in the size, so 256 groups can be open and the 257th goes to
            // the overflow counter.
            if (overflow_ > 0 || int(stack_.size()) > kMaxDepth) {
                ++overflow_;
                continue;
            }
            flushBytes();
            // A brace also ends a named font entry, so a font without its semicolon is kept and a
            // nested \falt group cannot add to its name.
            if (st().dest == Dest::FontTable && fontEntryNumber_ >= 0 && !fontEntryName_.trimmed().isEmpty())
                endFontEntry();
            GroupState child = st();
            child.uprChild = child.upr;
            if (child.upr) {
                child.upr = false;
                child.dest = Dest::Skip;
            }
            stack_.push_back(child);
            skipFallback_ = 0;
            opened = true;
            continue;
        }
        if (c == '}') {
            ++i;
            skipFallback_ = 0;
            if (overflow_ > 0) {
                --overflow_;
                continue;
            }
            flushBytes();
            if (st().dest == Dest::FontTable && fontEntryNumber_ >= 0 && !fontEntryName_.trimmed().isEmpty())
                endFontEntry();
            ignorableNext_ = false;
            stack_.pop_back();
            if (stack_.size() <= 1) // the document's own group has closed; what follows is not part of it
                break;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = p[i];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const qsizetype start = i;
                while (i < n && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')))
                    ++i;
                // Long words are cut to 32 letters, but the scan has already passed the whole
                // word, so the rest is not taken for text.
                QByteArray word(p + start, std::min<qsizetype>(i - start, 32));
                bool hasParam = false;
                bool neg = false;
                long long value = 0;
                if (i < n && p[i] == '-' && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9') {
                    neg = true;
                    ++i;
                }
                while (i < n && p[i] >= '0' && p[i] <= '9') {
                    hasParam = true;
                    // Stops growing well before 64 bits overflow, while the remaining digits are
                    // still consumed. The result is then limited to the int range.
                    if (value < 100000000000LL)
                        value = value * 10 + (p[i] - '0');
                    ++i;
                }
                // One space after a control word is its delimiter and not text; a second one is
                // text.
                if (i < n && p[i] == ' ')
                    ++i;
                value = std::min<long long>(value, 2147483647LL);
                const int param = int(neg ? -value : value);
                if (word == "bin") {
                    // Raw bytes follow; skip them without looking inside.
                    const qsizetype len = hasParam && param > 0 ? qsizetype(param) : 0;
                    // Done here and not in control(), so that it also works in skipped and
                    // overflowing groups: raw bytes may hold braces, which would upset the group
                    // count. The length is limited to what is left of the input.
                    i += std::min(len, n - i);
                    if (consumeFallback())
                        continue;
                    continue;
                }
                if (overflow_ == 0)
                    control(word, hasParam, param);
                continue;
            }
            if (d == '\'') {
                ++i;
                auto hex = [](char h) -> int {
                    if (h >= '0' && h <= '9') return h - '0';
                    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                    return -1;
                };
                int v = 0, digits = 0;
                while (digits < 2 && i < n && hex(p[i]) >= 0) {
                    v = v * 16 + hex(p[i]);
                    ++i;
                    ++digits;
                }
                // An escape with no hex digit after it adds nothing.
                if (overflow_ == 0 && digits > 0)
                    textByte(char(v));
                continue;
            }
            // The escaped character is consumed even in an overflowing group, so \{ and \} there
            // are not counted as braces.
            ++i;
            if (overflow_ == 0)
                symbol(d);
            continue;
        }
        ++i;
        // Bare line ends just wrap the RTF source. They are neither text nor fallback units.
        if (overflow_ > 0 || c == '\r' || c == '\n' || c == '\0')
            continue;
        textByte(c);
    }
    if (tooLong_)
        return Status::failure(QStringLiteral("The document holds more than %1 characters of text; it is too long to load.")
                                   .arg(kMaxCharacters));
    flushBytes();
    if (!current_.runs.empty()) {
        current_.align = st().align;
        current_.mark = st().ch;
        paras_.push_back(std::move(current_));
        current_ = Paragraph{};
    }
    if (!opened)
        return Status::failure(QStringLiteral("The RTF document has no content."));
    return Status::success();
}

// Resolves a run's font and colour numbers. It is called after parsing, when the tables are
// complete. A number outside its table, or an automatic colour, leaves the property unset so that
// the document's default applies.
QTextCharFormat toFormat(const CharProps& c, const Reader& r)
{
    QTextCharFormat f;
    auto font = r.fonts().constFind(c.font >= 0 ? c.font : r.defaultFont());
    if (font != r.fonts().constEnd() && !font->name.isEmpty())
        f.setFontFamilies(QStringList{font->name});
    // An odd \fs keeps its half: \fs21 is 10.5 pt.
    f.setFontPointSize(c.halfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.fg > 0 && size_t(c.fg) < r.colors().size() && r.colors()[size_t(c.fg)].isValid())
        f.setForeground(r.colors()[size_t(c.fg)]);
    if (c.bg > 0 && size_t(c.bg) < r.colors().size() && r.colors()[size_t(c.bg)].isValid())
        f.setBackground(r.colors()[size_t(c.bg)]);
    return f;
}

} // namespace

// Skips a UTF-8 byte order mark and white space, then looks for "{\rtf" in lower case. Input too
// short for it gives false.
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
        return Status::failure(QStringLiteral("This is not an RTF document (it does not begin with \"{\\rtf\")."));
    // The check above has allowed nothing but a byte order mark and white space before this brace.
    qsizetype start = rtf.indexOf('{');
    Reader reader(start > 0 ? rtf.mid(start) : rtf);
    const Status parsed = reader.parse();
    if (!parsed)
        return parsed;

    const bool undo = doc.isUndoRedoEnabled();
    // Switching undo off discards the document's undo history, so a load cannot be undone; the
    // caller's setting is restored at the end.
    doc.setUndoRedoEnabled(false);
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    bool first = true;
    for (Paragraph& para : reader.paragraphs()) {
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        // The block's own character format sets the height of an empty line. A paragraph with text
        // takes it from its first run, an empty one from its paragraph mark.
        const QTextCharFormat lead = toFormat(para.runs.empty() ? para.mark : para.runs.front().ch, reader);
        // A cleared document still has one empty block. The first paragraph reuses it; inserting a
        // block there would leave a blank line on top.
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
    // A UTF-16 byte order mark settles the encoding before anything else is tried. An odd last
    // byte is dropped by the division: 7 bytes give 2 units.
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Stateless makes a sequence cut off at the end count as an error, so such a text goes to GBK
    // as well. The bytes D6 D0, for example, are invalid as UTF-8 and become 中.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return fromGbk(body);
}

} // namespace glint::richtext
