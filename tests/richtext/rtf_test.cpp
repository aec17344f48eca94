/*
 * Exercises the conversion between QTextDocument and RTF bytes, the decoding of plain text, and
 * loading both from disk. Round-trip tests build a document, write it, read it back and compare
 * the two character by character through a flattened dump. Reading tests feed literal RTF to the
 * reader and check text and formats, with tables of cases driving parameterized tests. Damaged,
 * oversized and random input then fixes which input still loads and which is refused with a
 * message. Each test builds its own documents, so the tests need no particular order.
 */
#include "core/TextCodec.h"
#include "richtext/Rtf.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::richtext;

namespace {

// A run of characters sharing one format. Test data fills it by position, so the order of the
// three flags matters: bold, italic, underline.
struct Span {
    QString text;
    QColor color;
    double points;
    bool bold, italic, underline;
};

// One paragraph; its spans are joined without a separator, and an empty list would give an empty
// paragraph.
struct Para {
    Qt::Alignment align;
    std::vector<Span> spans;
};

// Builds the paragraphs through one cursor, setting the block format before the text so that each
// alignment lands on its own block. The result belongs to parent, which must outlive its use.
QTextDocument* makeDocument(const std::vector<Para>& paras, QObject* parent)
{
    auto* doc = new QTextDocument(parent);
    QTextCursor c(doc);
    bool first = true;
    for (const Para& p : paras) {
        QTextBlockFormat bf;
        bf.setAlignment(p.align);
        // A new QTextDocument already holds one empty block. The first paragraph reuses it;
        // inserting a block here too would leave a blank line at the top.
        if (first)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf);
        first = false;
        for (const Span& s : p.spans) {
            QTextCharFormat f;
            f.setForeground(s.color);
            f.setFontFamilies(QStringList{QStringLiteral("宋体")});
            f.setFontPointSize(s.points);
            f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(s.italic);
            f.setFontUnderline(s.underline);
            c.insertText(s.text, f);
        }
    }
    return doc;
}

// Every character's text and format, for comparing two documents.
struct CharDump {
    QChar ch;
    QRgb color;
    double points;
    bool bold, italic, underline;
    // Only the first family of the list, or an empty string when the format names none.
    QString family;
    int align;
    bool operator==(const CharDump&) const = default;
};

// Flattens the document to one entry per UTF-16 unit plus a newline entry per block. A paragraph
// of "欢迎光临" and "本店" gives 4 + 2 + 1 = 7 entries. Comparing characters rather than fragments keeps
// the result independent of how Qt splits runs of text.
std::vector<CharDump> dump(const QTextDocument& doc)
{
    std::vector<CharDump> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The mask drops the vertical bits, so only horizontal alignment is compared.
        const int align = int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QStringList fams = cf.fontFamilies().toStringList();
            // The weight is reduced to a flag: DemiBold and heavier count as bold, so two
            // different bold weights compare equal.
            for (QChar ch : f.text())
                out.push_back({ch, cf.foreground().color().rgb(), cf.fontPointSize(), cf.fontWeight() >= QFont::DemiBold,
                               cf.fontItalic(), cf.fontUnderline(), fams.isEmpty() ? QString() : fams.front(), align});
        }
        // Closes every block, the last included. It carries the alignment, so an empty paragraph,
        // which has no characters, still takes part in the comparison.
        out.push_back({QChar('\n'), 0, 0, false, false, false, QString(), align});
    }
    return out;
}

// Reads the RTF and returns its text with paragraphs separated by '\n'. It starts from toRawText
// because toPlainText would also turn the line separator U+2028 into '\n', hiding the difference
// between \line and \par. The text is returned even when reading fails, so a caller that cares
// must pass status.
QString readText(const QByteArray& rtf, Status* status = nullptr)
{
    QTextDocument doc;
    Status s = readRtf(rtf, doc);
    if (status)
        *status = s;
    return doc.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

} // namespace

TEST(RtfRoundTrip, ChineseTextWithColoursSizesStylesAndAlignmentsSurvives)
{
    // The last colour is (0, 0, 15), not pure black, so a writer that rounded or dropped dark
    // colours would fail the comparison.
    const QColor red(255, 0, 0), green(0, 255, 0), yellow(255, 255, 0), black(0, 0, 15);
    const std::vector<Para> paras = {
        {Qt::AlignLeft, {{QStringLiteral("欢迎光临"), red, 12, false, false, false},
                         {QStringLiteral("本店"), green, 18, true, false, false}}},
        {Qt::AlignHCenter, {{QStringLiteral("新品上市 {50%} \\ off"), yellow, 24, false, true, false},
                            {QStringLiteral("黑字"), black, 12, true, true, true}}},
        {Qt::AlignRight, {{QStringLiteral("谢谢惠顾\t再见"), yellow, 18, false, false, true}}},
    };
    // Owns the document, so it is freed even when an ASSERT leaves the test early.
    QObject owner;
    QTextDocument* doc = makeDocument(paras, &owner);
    const QByteArray rtf = writeRtf(*doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    EXPECT_TRUE(rtf.contains("\\fcharset134"));
    EXPECT_TRUE(rtf.contains("\\'bb\\'b6")) << "欢 is written as its GBK bytes";

    QTextDocument back;
    ASSERT_TRUE(readRtf(rtf, back).ok);
    EXPECT_EQ(back.toPlainText(), doc->toPlainText());
    const auto want = dump(*doc), got = dump(back);
    // Must stop the test on a mismatch, since the loop below indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "character " << i << " '" << QString(want[i].ch).toStdString() << "'";

    // Writing what was read gives the same bytes: nothing drifts over repeated saves.
    EXPECT_EQ(writeRtf(back), rtf);
}

// The text makes four blocks: "A", an empty one, the "B" line and an empty one after the last
// '\n'. Both empty blocks must come back. The emoji lies beyond U+FFFF and takes two UTF-16 units,
// so both halves have to survive the trip.
TEST(RtfRoundTrip, EmptyLinesAndCharactersOutsideGbkSurvive)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("A\n\nB €ü😀\n"));
    QTextDocument back;
    ASSERT_TRUE(readRtf(writeRtf(doc), back).ok);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    EXPECT_EQ(back.blockCount(), doc.blockCount());
}

// One input and the exact text expected from it, where '\n' stands for a paragraph end and U+2028
// for a \line break.
struct ReadCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

class RtfReadText : public ::testing::TestWithParam<ReadCase> {};

// Demands a successful status as well as the text, so a reader that got the text but reported
// failure would not pass.
TEST_P(RtfReadText, GivesTheRightText)
{
    Status s;
    EXPECT_EQ(readText(GetParam().rtf, &s), GetParam().text) << GetParam().name;
    EXPECT_TRUE(s.ok) << s.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReadText,
    ::testing::Values(
        // What the rich-edit control of a Chinese Windows writes.
        ReadCase{"rich-edit GBK",
                 "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 "
                 "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red255\\green255\\blue0;}\r\n\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0"
                 "\\fs24 \\'bb\\'b6\\'d3\\'ad\\'b9\\'e2\\'c1\\'d9\\par\r\nABC\\par\r\n}\r\n",
                 QStringLiteral("欢迎光临\nABC")},
        ReadCase{"big5 font", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'a4\\'a4\\'a4\\'e5}",
                 QStringLiteral("中文")},
        ReadCase{"cp1252 font", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 caf\\'e9}",
                 QStringLiteral("café")},
        ReadCase{"unicode with fallback", "{\\rtf1\\ansi\\uc1 \\u27426?\\u-28722?x\\uc2 \\u36814\\'d3\\'adz}",
                 QStringLiteral("欢迎x迎z")},
        ReadCase{"escapes and breaks", "{\\rtf1 a\\{b\\}c\\\\d\\tab e\\line f\\par g}",
                 QStringLiteral("a{b}c\\d\te\u2028f\ng")},
        ReadCase{"skipped destinations",
                 "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\author X}}{\\*\\generator Msftedit;}{\\*\\unknownthing junk}A"
                 "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt B}}C{\\pict\\wmetafile8 0102ff}D}",
                 QStringLiteral("ABCD")},
        ReadCase{"binary data skipped", QByteArray("{\\rtf1 X{\\pict\\bin4 }}{}}Y}"), QStringLiteral("XY")},
        ReadCase{"leading byte-order mark and blank lines", "\xEF\xBB\xBF\r\n  {\\rtf1 lead}", QStringLiteral("lead")},
        ReadCase{"word's upr and ud", "{\\rtf1{\\upr{\\f0 ansi}{\\*\\ud{\\u20013?}}}}", QStringLiteral("中")}));

// Each letter A to F carries the change made just before it, so a property that is switched off is
// checked on the next letter. The colour table opens with an empty entry 0, which makes \cf1 red
// and \highlight2 green. \fs counts half points, so \fs32 is 16 points.
TEST(RtfRead, FormatsOfRichEditWords)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fcharset0 Arial;}}"
                           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"
                           "\\pard\\qc\\cf1\\f0\\fs32\\b A\\b0\\i B\\i0\\ul C\\ulnone\\strike D\\strike0\\highlight2 E\\plain F\\par"
                           "\\pard\\qr G\\par\\pard H}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc).ok);
    // The checks below address characters by position, so wrong text must end the test here.
    ASSERT_EQ(doc.toPlainText(), QStringLiteral("ABCDEF\nG\nH"));
    // Gives the format of the character at index pos. QTextCursor::charFormat reports the
    // character before the cursor, hence the + 1.
    auto fmt = [&](int pos) {
        QTextCursor c(&doc);
        c.setPosition(pos + 1);
        return c.charFormat();
    };
    EXPECT_EQ(fmt(0).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(fmt(0).fontPointSize(), 16.0);
    EXPECT_EQ(fmt(0).fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    EXPECT_TRUE(fmt(0).fontWeight() >= QFont::Bold);
    EXPECT_TRUE(fmt(1).fontItalic());
    EXPECT_FALSE(fmt(1).fontWeight() >= QFont::Bold);
    EXPECT_TRUE(fmt(2).fontUnderline());
    EXPECT_TRUE(fmt(3).fontStrikeOut());
    EXPECT_FALSE(fmt(3).fontUnderline());
    EXPECT_EQ(fmt(4).background().color(), QColor(0, 255, 0));
    EXPECT_EQ(fmt(5).fontPointSize(), 12.0) << "\\plain resets the size";
    // NoBrush means that no colour is set at all, which differs from an explicit black.
    EXPECT_EQ(fmt(5).foreground().style(), Qt::NoBrush) << "\\plain resets the colour";
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(doc.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << "\\pard resets";
}

// Written by hand in the form LibreOffice Writer saves: style sheet, page descriptors,
// a 2 × 2 table, an embedded PNG, a field and an info block.
TEST(RtfRead, LibreOfficeDocumentWithTableAndPictureKeepsItsText)
{
    // Cells are expected to be joined by a tab and rows ended by a newline. The style names, the
    // generator, the instruction PAGE and the hex digits of both pictures must leave no text,
    // while the field result "1" stays. In "\loch  Welcome" the first space ends the control word
    // and only the second is text. Font 3 also nests a group inside its table entry, which the
    // reader must step over.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
        "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
        "{\\f4\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\n"
        "{\\stylesheet{\\s0\\snext0\\dbch\\af5\\langfe2052\\dbch\\af6\\afs24\\alang1081\\loch\\f3\\fs24\\lang1033 Normal;}\n"
        "{\\s15\\sbasedon0\\snext16\\ssemihidden\\dbch\\af7\\afs28\\loch\\f2\\fs28 Heading;}}\n"
        "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}"
        "{\\info{\\creatim\\yr2024\\mo5\\dy2\\hr10\\min3}{\\revtim\\yr2024\\mo5\\dy2\\hr10\\min4}{\\printim\\yr0\\mo0\\dy0\\hr0\\min0}}"
        "{\\*\\userprops}\\deftab709\n"
        "\\hyphauto1\\viewscale100\\formshade\n"
        "{\\*\\pgdsctbl\n{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134"
        "\\pgdscnxt0 Default Page Style;}}\n"
        "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone\\pgndec\\sftnnar"
        "\\saftnnrlc\\sectunlocked1\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134"
        "\\ftnbj\\ftnstart1\\ftnrstcont\\ftnnar\\aenddoc\\aftnrstcont\\aftnstart1\\aftnnrlc\n"
        "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\dbch\\af5\\langfe2052\\dbch\\af6\\afs24\\alang1081\\loch\\f3\\fs24"
        "\\lang1033\\qc{\\cf2\\loch\\f4\\hich\\af4\\dbch\\af4\\loch\n\\'bb\\'b6\\'d3\\'ad}{\\loch  Welcome}\n\\par "
        "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0"
        "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\cellx4819"
        "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clbrdrr\\brdrs"
        "\\brdrw10\\brdrcf1\\cellx9638\n"
        "\\pard\\plain \\intbl\\ltrpar\\s20\\loch\\f3\\fs24{\\loch Cell A1}\\cell\\pard\\plain \\intbl\\ltrpar\\s20{\\loch "
        "Cell B1}\\cell\\row\\pard\\trowd\\trql\\cellx4819\\cellx9638\n"
        "\\pard\\plain \\intbl{\\cf3\\loch\\f4 \\'c9\\'cf}\\cell\\pard\\plain \\intbl{\\loch B2}\\cell\\row\\pard\\pard\\plain"
        " \\s0\\loch\\f3\\fs24{\\*\\shppict{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
        "\\picw2\\pich2\\picwgoal30\\pichgoal30\\pngblip\n"
        "89504e470d0a1a0a0000000d4948445200000001000000010806000000\n1f15c4890000000d49444154789c63f8cfc0f01f00050001ff"
        "89993d1d0000000049454e44ae426082}}{\\nonshppict{\\pict\\wmetafile8 0100090000}}{\\loch After picture}\n"
        "\\par {\\field{\\*\\fldinst{\\loch PAGE}}{\\fldrslt{\\loch 1}}}\\par }";
    QTextDocument doc;
    const Status s = readRtf(rtf, doc);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(doc.toPlainText(),
              QStringLiteral("欢迎 Welcome\nCell A1\tCell B1\n上\tB2\nAfter picture\n1"));
    QTextCursor c(&doc);
    // Position 1 looks at the first character, 欢. Its \cf2 is red because entry 0 of the colour
    // table is empty and entry 1 is black.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// An input that is damaged or not RTF, and whether the reader is expected to accept it. textStart
// is used only when loads is true.
struct BadCase {
    const char* name;
    QByteArray rtf;
    bool loads;
    QString textStart; // what must be there when it loads
};

// The plain TESTs further down share this name but do not use the fixture; the parameterized ones
// run under the Cases/ prefix.
class RtfBadInput : public ::testing::TestWithParam<BadCase> {};

// Accepted input is checked only by its start, which leaves open what the reader does with
// anything after the damage. Refused input must explain itself with a message.
TEST_P(RtfBadInput, LoadsWhatItCanOrRefusesWithAMessage)
{
    const BadCase& c = GetParam();
    QTextDocument doc;
    const Status s = readRtf(c.rtf, doc);
    EXPECT_EQ(s.ok, c.loads) << c.name << ": " << s.message.toStdString();
    if (c.loads)
        EXPECT_TRUE(doc.toPlainText().startsWith(c.textStart)) << c.name << ": " << doc.toPlainText().left(40).toStdString();
    else
        EXPECT_FALSE(s.message.isEmpty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfBadInput,
    ::testing::Values(BadCase{"missing closing braces", "{\\rtf1{\\b bold{\\i both", true, QStringLiteral("boldboth")},
                      BadCase{"extra closing braces", "{\\rtf1 A}}}} B}", true, QStringLiteral("A")},
                      BadCase{"huge font size", "{\\rtf1\\fs999999999999999 Big\\fs-5 small}", true, QStringLiteral("Bigsmall")},
                      BadCase{"huge unicode values", "{\\rtf1\\u99999999999 x\\u-99999999 y\\uc99999 \\u65 z}", true,
                              QStringLiteral("\uFFFD\uFFFDA")},
                      BadCase{"cut inside an escape", "{\\rtf1 abc\\'4", true, QStringLiteral("abc")},
                      BadCase{"cut after a backslash", "{\\rtf1 abc\\", true, QStringLiteral("abc")},
                      BadCase{"not rtf", "hello world", false, QString()},
                      BadCase{"empty", "", false, QString()}));

// The size is the largest signed 32-bit number, in half points. The lower bound catches a value
// that wrapped to zero or below, the upper one a value passed on unclamped.
TEST(RtfBadInput, HugeSizeIsClampedToSomethingDrawable)
{
    QTextDocument doc;
    ASSERT_TRUE(readRtf("{\\rtf1\\fs2147483647 X}", doc).ok);
    QTextCursor c(&doc);
    c.setPosition(1);
    EXPECT_GT(c.charFormat().fontPointSize(), 0);
    EXPECT_LE(c.charFormat().fontPointSize(), 1638.0);
}

// A reader that called itself for every brace would need 200000 nested calls here. The "B" at the
// end shows that the closing braces lead back to the outer group; whether "deep" itself is kept is
// not checked.
TEST(RtfBadInput, DeepNestingDoesNotExhaustTheStack)
{
    QByteArray rtf = "{\\rtf1 A";
    rtf += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}');
    rtf += " B}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc).ok);
    EXPECT_TRUE(doc.toPlainText().startsWith(QStringLiteral("A")));
    EXPECT_TRUE(doc.toPlainText().endsWith(QStringLiteral("B")));
}

// Picture data must not count towards the limit on text length: the same amount as plain text is
// refused in the next test. The characters on either side, C7 B0 and BA F3 in GBK, must both
// survive the skipped group.
TEST(RtfBadInput, TenMegabytesOfPictureAroundAShortText)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936 {\\fonttbl{\\f0\\fcharset134 x;}}\\f0 \\'c7\\'b0{\\pict\\pngblip ";
    rtf += QByteArray(10 * 1024 * 1024, 'a');
    rtf += "}\\'ba\\'f3}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc).ok);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("前后"));
}

// Refusal has to come as a failed status whose message says the text is too long, not as a
// silently shortened document.
TEST(RtfBadInput, TenMegabytesOfTextIsRefused)
{
    QByteArray rtf = "{\\rtf1 ";
    rtf += QByteArray(10 * 1024 * 1024, 'x');
    rtf += "}";
    QTextDocument doc;
    const Status s = readRtf(rtf, doc);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QStringLiteral("太长")));
}

TEST(RtfBadInput, BinaryJunkNeverCrashes)
{
    // A fixed seed gives the same 200 inputs on every run, so a failure can be repeated.
    QRandomGenerator rng(20240502);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk(4096, '\0');
        for (char& b : junk)
            b = char(rng.bounded(256));
        // Bias towards the characters the reader acts on.
        for (int k = 0; k < 600; ++k)
            junk[rng.bounded(junk.size())] = "{}\\'u*;"[rng.bounded(7)];
        QTextDocument doc;
        const Status s = readRtf("{\\rtf1" + junk, doc);
        // Behind a valid header even random bytes must load successfully, which asks for more than
        // not crashing.
        EXPECT_TRUE(s.ok) << s.message.toStdString();
        // The same junk with its first byte replaced by 'x' has no RTF header and must be refused.
        EXPECT_FALSE(readRtf(junk.mid(1).prepend('x'), doc).ok);
    }
}

struct PlainCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

// UTF-8 has to be tried before GBK, since many UTF-8 byte pairs are also valid GBK and would
// decode to wrong characters. The GBK sample starts with BB, which cannot begin a UTF-8 character,
// so it falls through.
TEST_P(PlainText, DecodesAsUtf8ElseGbk) { EXPECT_EQ(decodePlainText(GetParam().bytes), GetParam().text) << GetParam().name; }

// Byte-order marks select the encoding and must not remain in the text: FF FE followed by 2D 4E is
// little-endian U+4E2D, the single character 中.
INSTANTIATE_TEST_SUITE_P(Cases, PlainText,
                         ::testing::Values(PlainCase{"utf-8", QStringLiteral("欢迎 A").toUtf8(), QStringLiteral("欢迎 A")},
                                           PlainCase{"utf-8 bom", "\xEF\xBB\xBF" + QStringLiteral("中").toUtf8(),
                                                     QStringLiteral("中")},
                                           PlainCase{"gbk", "\xbb\xb6\xd3\xad A", QStringLiteral("欢迎 A")},
                                           PlainCase{"ascii", "plain", QStringLiteral("plain")},
                                           PlainCase{"utf-16le", QByteArray("\xFF\xFE\x2D\x4E", 4), QStringLiteral("中")}));

TEST(DocumentFiles, SaveThenLoadBothFormsAndRefuseMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setForeground(QColor(255, 0, 0));
    c.insertText(QStringLiteral("红色文字"), f);
    // The name does not end in .rtf, so the load below must recognise the format without that
    // extension.
    const QString rtfPath = dir.filePath(QStringLiteral("a.kvl~"));
    ASSERT_TRUE(saveRtfFile(rtfPath, doc).ok);
    QTextDocument back;
    ASSERT_TRUE(loadDocumentFile(rtfPath, back).ok);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("红色文字"));
    QTextCursor bc(&back);
    bc.setPosition(1);
    EXPECT_EQ(bc.charFormat().foreground().color(), QColor(255, 0, 0));

    const QString txtPath = dir.filePath(QStringLiteral("b.txt"));
    QFile t(txtPath);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(toGbk(QStringLiteral("第一行\n第二行")));
    // QFile buffers its writes; closing it puts the bytes on disk before the file is opened again
    // for loading.
    t.close();
    // Loads into the document that still holds the red text, so the check below also proves that
    // loading replaces the old content.
    ASSERT_TRUE(loadDocumentFile(txtPath, back).ok);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("第一行\n第二行"));

    const Status missing = loadDocumentFile(dir.filePath(QStringLiteral("none.rtf")), back);
    EXPECT_FALSE(missing.ok);
    // The message has to name the file that could not be loaded.
    EXPECT_TRUE(missing.message.contains(QStringLiteral("none.rtf")));
}
