/*
 * Checks how DocumentRenderer breaks a QTextDocument into lines of a given dot width and draws
 * them into a QImage, and how faces and point sizes map to the dot grid. The tests build a
 * document, lay it out by constructing a renderer on it, then look at line metrics or at single
 * pixels. Character positions tie the calls together: render() takes the character to start at and
 * returns the one to go on from. Images get a known background first, because drawn dots are told
 * from untouched ones by colour.
 */
#include "richtext/Render.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint::richtext;

namespace {

// insertText() turns each '\n' into a new block, so one call can build several paragraphs of the
// same format.
void fill(QTextDocument& doc, const QString& text, double points, const QColor& color = QColor(255, 255, 0))
{
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(points);
    f.setForeground(color);
    c.insertText(text, f);
}

// Counts the rows with at least one non-black dot in columns x0 to x1 - 1; the break makes a row
// count once. The mask drops the alpha byte, which is 0xFF even for a black dot.
int litRows(const QImage& img, int x0, int x1)
{
    int rows = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0) {
                ++rows;
                break;
            }
    return rows;
}

} // namespace

TEST(Points, TwelvePointsAreSixteenDots)
{
    // The ratio is 96 dots to 72 points: 12 * 96 / 72 = 16.
    EXPECT_EQ(pointsToDots(12), 16);
    EXPECT_EQ(pointsToDots(9), 12);
    EXPECT_EQ(pointsToDots(24), 32);
}

TEST(DocumentRenderer, RendersWholeLinesAndReturnsTheNextCharacter)
{
    QTextDocument doc;
    fill(doc, QStringLiteral("第一行\n第二行\n第三行"), 12);
    DocumentRenderer r(doc, 128);
    ASSERT_EQ(r.lineCount(), 3);
    EXPECT_EQ(r.characterCount(), 11);
    const int h = r.line(0).height;
    EXPECT_GE(h, 16);
    EXPECT_EQ(r.line(1).start, 4);
    EXPECT_EQ(r.documentHeight(), 3 * h);

    // Two and a half lines high, so the third line fits only in part and must be left for the next
    // call.
    QImage img(128, 2 * h + h / 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    const int next = r.render(0, img, QRect(0, 0, 128, img.height()));
    EXPECT_EQ(next, 8) << "two whole lines fit, the third does not";
    // The two rendered line boxes are black behind the glyphs, the rest untouched.
    EXPECT_EQ(img.pixel(127, 0), qRgb(0, 0, 0));
    // Column 127 lies far right of the three glyphs, so it shows the line background and not ink.
    EXPECT_EQ(img.pixel(127, 2 * h - 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(127, 2 * h), qRgb(255, 255, 255));
    img.fill(Qt::white);
    // Going on from character 8 draws the third line, and the result equals characterCount(),
    // which marks the end.
    EXPECT_EQ(r.render(next, img, QRect(0, 0, 128, h)), r.characterCount());
    EXPECT_EQ(r.render(r.characterCount(), img, QRect(0, 0, 128, h)), r.characterCount()) << "nothing more to render";
}

TEST(DocumentRenderer, NoAntialiasingAndOnlyTheTextColour)
{
    QTextDocument doc;
    fill(doc, QStringLiteral("亮LED"), 12, QColor(255, 0, 0));
    DocumentRenderer r(doc, 64);
    QImage img(64, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    r.render(0, img, img.rect());
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) & 0xFFFFFF;
            // A smoothed edge would give an in-between shade such as 0x800000 and fail here.
            ASSERT_TRUE(c == 0 || c == 0xFF0000) << "dot " << x << "," << y << " is " << std::hex << c;
            lit += c != 0;
        }
    // Without this lower bound an empty image would pass the loop above.
    EXPECT_GT(lit, 20);
}

TEST(DocumentRenderer, WrapsAtTheGivenWidth)
{
    QTextDocument doc;
    fill(doc, QStringLiteral("一二三四五六七八九十"), 12); // ten 16-dot characters
    DocumentRenderer narrow(doc, 64);
    EXPECT_EQ(narrow.lineCount(), 3);
    EXPECT_EQ(narrow.line(1).start, 4);
    DocumentRenderer wide(doc, 160);
    EXPECT_EQ(wide.lineCount(), 1);
    EXPECT_EQ(wide.naturalWidth(), 160);
}

TEST(DocumentRenderer, ALineTallerThanTheRectangleStillMakesProgress)
{
    QTextDocument doc;
    // 36 points are 48 dots, three times the height of the image below.
    fill(doc, QStringLiteral("大\n小"), 36);
    DocumentRenderer r(doc, 64);
    QImage img(64, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    const int next = r.render(0, img, img.rect());
    // The first character and its break are passed although the line is cut off; a result of 0
    // would keep a page loop on the same line for good.
    EXPECT_EQ(next, 2);
    EXPECT_GT(litRows(img, 0, 64), 0);
}

// The default face is the cards' 16-dot face: a 12-pt line is one 16-dot row, a Latin
// character one 8-dot cell and a Chinese character two.
TEST(DefaultFace, TwelvePointsAreTheSixteenDotGrid)
{
    for (const QString& face : {QStringLiteral("宋体"), QString(), QStringLiteral("SimSun")}) {
        EXPECT_EQ(ledFamily(face), QStringLiteral("Unifont")) << face.toStdString();
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextCharFormat f;
        if (!face.isEmpty())
            f.setFontFamilies(QStringList{face});
        else
            doc.setDefaultFont(QFont(QString()));
        f.setFontPointSize(12);
        f.setForeground(QColor(255, 255, 0));
        c.insertText(QStringLiteral("AWg国中"), f);
        // With a width of 0 the text stays on one line, 3 * 8 + 2 * 16 = 56 dots wide.
        DocumentRenderer r(doc, 0);
        ASSERT_EQ(r.lineCount(), 1);
        EXPECT_EQ(r.line(0).height, 16) << face.toStdString();
        EXPECT_EQ(r.naturalWidth(), 3 * 8 + 2 * 16) << face.toStdString();
        QImage img(r.naturalWidth(), 16, QImage::Format_RGB32);
        img.fill(Qt::black);
        r.drawLines(0, 1, img, QPoint(0, 0), Qt::black);
        // Every glyph stays inside its own cell: each of the five cells holds ink.
        const int cells[][2] = {{0, 8}, {8, 16}, {16, 24}, {24, 40}, {40, 56}};
        for (const auto& cell : cells)
            EXPECT_GT(litRows(img, cell[0], cell[1]), 4) << face.toStdString() << " cell at " << cell[0];
    }
    EXPECT_EQ(ledFamily(QStringLiteral("黑体")), QStringLiteral("WenQuanYi Zen Hei")) << "other Chinese faces";
    EXPECT_EQ(ledFamily(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
}

// A long paragraph drawn line by line gives exactly the dots of one plain draw of the
// whole document.
TEST(DocumentRenderer, LinesDrawnOneByOneEqualOneDrawOfTheWholeDocument)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    const QString piece = QStringLiteral("欢迎光临，Welcome 20% off! ");
    // Size, colour and underline change with periods 5, 2 and 7, so a combination returns only
    // after 70 pieces and lines of different heights and formats meet.
    for (int i = 0; i < 120; ++i) {
        f.setFontPointSize(i % 5 == 0 ? 18 : 12);
        f.setForeground(i % 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        f.setFontUnderline(i % 7 == 0);
        c.insertText(piece, f);
    }
    const int W = 96;
    DocumentRenderer r(doc, W);
    ASSERT_GT(r.lineCount(), 50);
    QImage whole(W, r.documentHeight(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    r.drawLines(0, r.lineCount(), whole, QPoint(0, 0), Qt::black);
    for (int i = 0; i < r.lineCount(); ++i) {
        // Line i is drawn at the top of its own image and compared with the strip of the whole
        // picture that starts at l.top. Ink reaching in from a neighbouring line in only one of
        // the two would break the equality.
        const LineInfo l = r.line(i);
        QImage one(W, l.height, QImage::Format_RGB32);
        one.fill(Qt::black);
        r.drawLines(i, 1, one, QPoint(0, 0), Qt::black);
        ASSERT_EQ(one, whole.copy(0, l.top, W, l.height)) << "line " << i;
    }
}
