#pragma once
// Inside the RTF reader: the parser's state. Callers use richtext/Rtf.h.
#include "core/Status.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace glint::richtext::rtfreader {

// Deeper groups than this are skipped whole: real documents nest a few dozen levels,
// and a bound keeps hostile input from growing the state stack without limit.
constexpr int kMaxDepth = 256;
// More text than any sign can show; beyond it a document is refused rather than half-built.
constexpr qsizetype kMaxCharacters = 1 << 20;
constexpr int kMaxFontTable = 4096;
constexpr int kMaxColorTable = 4096;

enum class Dest { Text, Skip, FontTable, ColorTable };

struct CharProps {
    int font = -1;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int fg = 0, bg = 0; // colour-table indexes, 0 = automatic
    bool operator==(const CharProps&) const = default;
};

struct GroupState {
    Dest dest = Dest::Text;
    bool upr = false;      // inside \upr: its plain-code-page copy is skipped for the \ud one
    bool uprChild = false;
    CharProps ch;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
};

struct FontEntry {
    QString name;
    QByteArray codePage; // iconv name
};

struct Run {
    QString text;
    CharProps ch;
};

struct Paragraph {
    Qt::Alignment align = Qt::AlignLeft;
    CharProps mark; // the format at the paragraph mark: an empty line's height comes from it
    std::vector<Run> runs;
};

// The iconv name for a Windows character set number, and for a code page number (empty
// when this system has no name for it).
QByteArray codePageForCharset(int charset, const QByteArray& ansi);
QByteArray codePageForNumber(int cpg);
// Destinations whose content a sign text never shows.
const QSet<QByteArray>& skippedDestinations();

// One pass over the RTF bytes into paragraphs of runs; the fonts and colours it met stay
// with it for the formats. Tokens are read in parse() (RtfParse.cpp), control words in
// control() (RtfControlWords.cpp), text, font and colour table entries in RtfText.cpp.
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
    int overflow_ = 0;
    bool ignorableNext_ = false;
    int skipFallback_ = 0;
    QByteArray ansi_ = "CP1252";
    int defaultFont_ = 0;

    QHash<int, FontEntry> fonts_;
    int fontEntryNumber_ = -1;
    int fontEntryCharset_ = -1;
    int fontEntryCpg_ = -1;
    QByteArray fontEntryName_;

    std::vector<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1;
    bool colorTouched_ = false;

    QByteArray pendingBytes_;
    QByteArray pendingCodePage_;
    CharProps pendingProps_;

    std::vector<Paragraph> paras_;
    Paragraph current_;
    bool pendingCellTab_ = false;
    qsizetype chars_ = 0;
    bool tooLong_ = false;
};

} // namespace glint::richtext::rtfreader
