/*
 * Checks the single line of text on its whole way from typed text to moving pictures and to stored
 * bytes. An edit is checked and cut to a byte limit, the part is then cut into pages 16 dots high,
 * and the playback turns the pages into a series of strips with hold times, which the player sends
 * out from the event loop. Page tests compare pixels with a drawing made in the same font, so they
 * depend on the Unifont face being installed and on its 8 and 16 dot widths. The record tests
 * compare the written bytes with a sequence built by hand.
 */
#include "area/LineTextPages.h"
#include "area/LineTextPlayer.h"
#include "core/TextCodec.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Renderings are compared against the 16-dot face itself, whatever face "宋体" stands for.
LineTextPart unifontPart(const QString& text, int colour = 1)
{
    LineTextPart p;
    p.fontFace = QStringLiteral("Unifont");
    p.text = text;
    p.colorIndex = colour;
    return p;
}

// The expected page: each (x, text) drawn at row 0 in the part's font.
QImage expected(const LineTextPart& part, int width, const std::vector<std::pair<int, const char*>>& pieces)
{
    // RGB32 is also the format the pages are converted to before a comparison: QImage's == takes
    // images of different formats as different, even when they show the same colours.
    QImage img(width, 16, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background must be filled before drawing.
    img.fill(Qt::black);
    QPainter p(&img);
    const QFont f = lineTextFont(part);
    p.setFont(f);
    p.setPen(LineTextPart::colour(part.colorIndex));
    // The metrics are taken for the image itself, so they match what the painter uses on it.
    // drawText takes the baseline as y, and the ascent as baseline puts the top of the line at row
    // 0.
    const QFontMetrics fm(f, &img);
    for (const auto& [x, s] : pieces)
        p.drawText(QPoint(x, fm.ascent()), QString::fromUtf8(s));
    return img;
}

// True as soon as one pixel is not black. It backs up the picture comparison: if the font drew
// nothing at all, the page and the expected picture would both be black and still be equal.
bool lit(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(0, 0, 0))
                return true;
    return false;
}

} // namespace

// The x positions in the tests below are counted from these sizes: 8 dots for a letter and 16 for
// a Chinese character, so four Chinese characters fill a page of 64 dots.
TEST(LineTextFont, UnifontIsASixteenDotLine)
{
    const LineTextPart p = unifontPart(QStringLiteral("A"));
    QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(lineTextFont(p), &device);
    // Qt quietly puts another face in place of a missing one. QFontInfo names the face really
    // used, and the test stops here because the sizes of a substitute would say nothing.
    ASSERT_EQ(QFontInfo(lineTextFont(p)).family(), QStringLiteral("Unifont")) << "fonts-unifont is not installed";
    EXPECT_EQ(fm.height(), 16);
    EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("A")), 8);
    EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("中")), 16);
}

TEST(LineTextLimit, CutsWholeCharactersAtTheLimit)
{
    // bytes counts GBK bytes: one for a letter, two for a Chinese character or a line break, with
    // 192 as the limit. Cutting stops at the first character that does not fit. With 191 letters,
    // a break and "b", the break would need byte 193, and "b" is dropped with it although one byte
    // is still free.
    const struct {
        QString text;
        bool cut;
        int bytes;
        QString kept;
    } cases[] = {
        // 191 letters and a Chinese character are 193 bytes: the character cannot be halved.
        {QString(191, QLatin1Char('a')) + QStringLiteral("中"), true, 191, QString(191, QLatin1Char('a'))},
        {QString(190, QLatin1Char('a')) + QStringLiteral("中文"), true, 192, QString(190, QLatin1Char('a')) + QStringLiteral("中")},
        {QString(192, QLatin1Char('a')), false, 192, QString(192, QLatin1Char('a'))},
        {QString(96, QChar(0x4E2D)), false, 192, QString(96, QChar(0x4E2D))},
        {QString(97, QChar(0x4E2D)), true, 192, QString(96, QChar(0x4E2D))},
        // A line break is CR LF in the record: two bytes, kept or dropped whole.
        {QString(191, QLatin1Char('a')) + QStringLiteral("\nb"), true, 191, QString(191, QLatin1Char('a'))},
        {QString(190, QLatin1Char('a')) + QStringLiteral("\nb"), true, 192, QString(190, QLatin1Char('a')) + QStringLiteral("\r\n")},
    };
    for (const auto& c : cases) {
        const LineTextLimit l = limitLineText(c.text);
        EXPECT_EQ(l.cut, c.cut) << c.text.size();
        EXPECT_EQ(l.text, c.kept) << c.text.size();
        EXPECT_EQ(lineTextBytes(l.text), c.bytes) << c.text.size();
    }
    // The message speaks of 96 Chinese characters, which at two bytes each are the same 192 bytes.
    EXPECT_EQ(lineTextLimitMessage(), QStringLiteral("单行文本最多允许输入96个汉字!"));
}

TEST(LineTextEdit, RefusesBadValuesAndLeavesThePart)
{
    LineTextPart p = unifontPart(QStringLiteral("x"));
    const LineTextPart before = p;
    // Each entry spoils exactly one field, so every refusal can be traced to that field.
    const std::function<void(LineTextEdit&)> bad[] = {
        [](LineTextEdit& e) { e.colorIndex = 3; },  [](LineTextEdit& e) { e.colorIndex = -1; },
        [](LineTextEdit& e) { e.speed = 30; },      [](LineTextEdit& e) { e.effect = 2; },
        [](LineTextEdit& e) { e.dwell = -1; },      [](LineTextEdit& e) { e.face = QStringLiteral("No Such Face 123"); },
    };
    for (const auto& b : bad) {
        LineTextEdit e;
        b(e);
        // The text is valid on its own and is set along with the bad value. If the fields were
        // applied one by one before the check was complete, "changed" would show up in the part.
        e.text = QStringLiteral("changed");
        EXPECT_FALSE(applyLineTextEdit(p, e).ok());
        EXPECT_EQ(p.text, before.text);
    }
    LineTextEdit good;
    // Text that is too long is no refusal: the edit succeeds, textCut reports the loss, and 192 of
    // the 200 letters stay.
    good.text = QString(200, QLatin1Char('z'));
    good.colorIndex = 2;
    // The top of the speed range; 30 is among the refused values above.
    good.speed = 29;
    good.bold = true;
    good.underline = true;
    good.face = QStringLiteral("Unifont");
    const auto r = applyLineTextEdit(p, good);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->textCut);
    EXPECT_EQ(p.text.size(), 192);
    EXPECT_EQ(p.colorIndex, 2);
    EXPECT_EQ(p.speed, 29);
    EXPECT_EQ(p.bold, 1);
    // The edit never set italic, and a field left unset keeps the value of the part.
    EXPECT_EQ(p.italic, 0);
    EXPECT_EQ(p.underline, 1);
    LineTextEdit breaks;
    // All three kinds of break become one CR LF each. The pair that is already there must count as
    // a single break and not turn into two.
    breaks.text = QStringLiteral("a\nb\rc\r\nd");
    ASSERT_TRUE(applyLineTextEdit(p, breaks).ok());
    EXPECT_EQ(p.text, QStringLiteral("a\r\nb\r\nc\r\nd"));
    // What GBK cannot hold is stored, and shown, as "?".
    LineTextEdit emoji;
    emoji.text = QStringLiteral("A\U0001F600B");
    ASSERT_TRUE(applyLineTextEdit(p, emoji).ok());
    EXPECT_TRUE(isGbkEncodable(p.text));
    // The character lies outside the 16-bit range, so QString holds it as two code units. The
    // check looks only at both ends and therefore accepts one question mark or several.
    EXPECT_TRUE(p.text.startsWith(QStringLiteral("A?")) && p.text.endsWith(QStringLiteral("?B"))) << p.text.toStdString();
    EXPECT_EQ(toGbk(p.text), toGbk(*emoji.text));
}

TEST(LineTextPages, CuttingRules)
{
    // The lists nest as pages, then pieces, then the x position and text of one piece. An empty
    // inner list is a blank page that must still be there, as in "blank line"; a page that must
    // not exist has no entry at all, as in "trailing break".
    const struct {
        const char* name;
        int width;
        const char* text;
        std::vector<std::vector<std::pair<int, const char*>>> pages;
    } cases[] = {
        // Four 16-dot characters fill 64 dots exactly: the fifth goes to a page of its own.
        {"exact fit", 64, "中文字符串", {{{0, "中文字符"}}, {{0, "串"}}}},
        {"line break", 64, "AB\r\nCD", {{{0, "AB"}}, {{0, "CD"}}}},
        {"trailing break", 64, "AB\r\n", {{{0, "AB"}}}},
        {"blank line", 64, "AB\r\n\r\nCD", {{{0, "AB"}}, {}, {{0, "CD"}}}},
        // A line that filled the width is not followed by a blank page for its break.
        {"exact fit then break", 16, "AB\r\nCD", {{{0, "AB"}}, {{0, "CD"}}}},
        {"tab is four spaces", 128, "A\tB", {{{0, "A    B"}}}},
        // 48 dots and 6 bytes leave 12 spare dots: shared by byte position, 0, 16+2, 32+6.
        {"spread", 60, "一二三四", {{{0, "一"}, {18, "二"}, {38, "三"}}, {{0, "四"}}}},
        // Mixed widths: "AB中" is 32 dots, 4 bytes; 中 next would need 48 > 40, spare 8.
        {"spread by bytes", 40, "AB中中", {{{0, "A"}, {8 + 0, "B"}, {16 + 2, "中"}}, {{0, "中"}}}},
    };
    for (const auto& c : cases) {
        // The part is not const because renderLinePages also fills its pages member, which has to
        // end up with one entry per picture.
        LineTextPart part = unifontPart(QString::fromUtf8(c.text));
        const std::vector<QImage> pages = renderLinePages(part, c.width);
        // The loop below uses one index for both lists, so a different number of pages must end
        // the test here.
        ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
        EXPECT_EQ(part.pages.size(), pages.size()) << c.name;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].size(), QSize(c.width, 16)) << c.name;
            const QImage want = expected(part, c.width, c.pages[i]);
            EXPECT_EQ(lit(pages[i]), !c.pages[i].empty()) << c.name << " page " << i;
            EXPECT_EQ(pages[i].convertToFormat(QImage::Format_RGB32), want) << c.name << " page " << i;
        }
    }
}

TEST(LineTextPages, EmptyTextHasNoPageAndColoursArePure)
{
    LineTextPart empty = unifontPart(QString());
    EXPECT_TRUE(renderLinePages(empty, 64).empty());
    // A width of 0 gives no pages even though there is text.
    EXPECT_TRUE(cutLineTextPages(unifontPart(QStringLiteral("x")), 0).empty());

    for (int colour : {0, 1, 2}) {
        // Three characters of 16 dots take 48 of the 64 dots, so one page is enough.
        LineTextPart p = unifontPart(QStringLiteral("黄红绿"), colour);
        p.bold = 1;
        p.underline = 1;
        const auto pages = cutLineTextPages(p, 64);
        ASSERT_EQ(pages.size(), 1u);
        const QRgb want = LineTextPart::colour(colour).rgb();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb px = pages[0].pixel(x, y);
                // Smoothed edges would bring in mixed shades, so each pixel has to be black or
                // exactly the part's colour. ASSERT stops at the first wrong pixel instead of
                // reporting up to 1024 of them.
                ASSERT_TRUE(px == qRgb(0, 0, 0) || px == want) << colour << " " << x << "," << y;
            }
    }
    // Bold and underline change the dots.
    LineTextPart plain = unifontPart(QStringLiteral("ABC"));
    // The copy differs from the plain part in the underline alone, so that flag has to change the
    // picture by itself.
    LineTextPart styled = plain;
    styled.underline = 1;
    EXPECT_NE(cutLineTextPages(plain, 64)[0], cutLineTextPages(styled, 64)[0]);
}

TEST(LineTextPages, StripPreviewShowsTheFirstWrappedLine)
{
    LineTextPart p = unifontPart(QStringLiteral("ABCDEFGH"));
    const QImage strip = lineTextStripPreview(p, 32);
    EXPECT_EQ(strip.size(), QSize(32, 16));
    // The eight letters need 64 dots, and the strip of 32 takes the first four.
    EXPECT_EQ(strip.convertToFormat(QImage::Format_RGB32), expected(p, 32, {{0, "ABCD"}}));
    // For an empty text there is no page, but the preview still returns a strip, and it is black.
    EXPECT_FALSE(lit(lineTextStripPreview(unifontPart(QString()), 32)));
}

// The strip shows the card's line break (at a character), not an edit engine's (at a word).
TEST(LineTextPages, StripPreviewIsTheCardsFirstPage)
{
    // At 32 dots the first page of "AB CDEFG" takes four characters, "AB C", where a break at a
    // word would end after "AB".
    for (const char* text : {"AB CDEFG", "Hello world nice day"}) {
        const LineTextPart p = unifontPart(QString::fromUtf8(text));
        const std::vector<QImage> pages = cutLineTextPages(p, 32);
        // With a single page nothing would be wrapped, and the comparison below would say nothing
        // about the place of the break.
        ASSERT_GE(pages.size(), 2u) << text;
        EXPECT_EQ(lineTextStripPreview(p, 32).convertToFormat(QImage::Format_RGB32),
                  pages.front().convertToFormat(QImage::Format_RGB32))
            << text;
    }
}

namespace {
QImage solid(int w, QRgb c)
{
    QImage img(w, 16, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
} // namespace

TEST(LineTextPlayback, ScrollLeftStepsAndHolds)
{
    const int W = 8;
    QImage page(W, 16, QImage::Format_RGB32);
    // Red rises by 30 from column to column, from 0 to 210, so a shift by a single column shows.
    // Green at 255 sets the page apart from both the black start and the red second page.
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < 16; ++y)
            page.setPixel(x, y, qRgb(x * 30, 255, 0));
    // Effect 0 scrolls, each step holds for the speed of 7, and the dwell of 3 adds 300 to the
    // last step of a page.
    LineTextPlayback play({page, solid(W, qRgb(255, 0, 0))}, W, 0, 7, 3);
    QImage strip;
    int hold = -1;
    ASSERT_TRUE(play.next(&strip, &hold));
    EXPECT_EQ(strip, solid(W, qRgb(0, 0, 0)));
    EXPECT_EQ(hold, 0);
    // A page takes W + 1 steps, because step 0 still shows the old picture in full. At step i the
    // new page has entered by i columns: for i = 3, x = 0 to 4 are black and x = 5 to 7 show page
    // columns 0 to 2.
    for (int i = 0; i <= W; ++i) {
        ASSERT_TRUE(play.next(&strip, &hold));
        EXPECT_EQ(hold, i == W ? 7 + 300 : 7) << i;
        for (int x = 0; x < W; ++x) {
            const QRgb want = x < W - i ? qRgb(0, 0, 0) : page.pixel(x - (W - i), 0);
            EXPECT_EQ(strip.pixel(x, 5), want) << i << " " << x;
        }
    }
    EXPECT_EQ(strip, page); // the last step shows the whole page, no column of the old one
    // The second page pushes the first out to the left.
    ASSERT_TRUE(play.next(&strip, &hold)); // step 0: the first page unchanged
    EXPECT_EQ(strip, page);
    ASSERT_TRUE(play.next(&strip, &hold));
    EXPECT_EQ(strip.pixel(0, 0), page.pixel(1, 0));
    EXPECT_EQ(strip.pixel(W - 1, 0), qRgb(255, 0, 0));
    // Two steps of the second page were taken above, so the count goes on from there and has to
    // reach 9.
    int steps = 2;
    while (play.next(&strip, &hold))
        ++steps;
    EXPECT_EQ(steps, W + 1);
    EXPECT_EQ(strip, solid(W, qRgb(255, 0, 0)));
}

// With effect 1 a page has one picture and its hold is the dwell alone: 12 gives 1200, and the
// speed of 7 is not added. The blanked strip with hold 0 still comes first.
TEST(LineTextPlayback, FlipShowsEachPageAtOnce)
{
    LineTextPlayback play({solid(8, qRgb(255, 0, 0)), solid(8, qRgb(0, 255, 0))}, 8, 1, 7, 12);
    QImage strip;
    int hold = 0;
    std::vector<std::pair<QRgb, int>> seen;
    while (play.next(&strip, &hold))
        seen.push_back({strip.pixel(3, 3), hold});
    const std::vector<std::pair<QRgb, int>> want{{qRgb(0, 0, 0), 0}, {qRgb(255, 0, 0), 1200}, {qRgb(0, 255, 0), 1200}};
    EXPECT_EQ(seen, want);
    // No pages: the strip is only blanked.
    LineTextPlayback none({}, 8, 0, 4, 10);
    ASSERT_TRUE(none.next(&strip, &hold));
    EXPECT_FALSE(none.next(&strip, &hold));
}

TEST(LineTextPlayer, RunsOnTheEventLoopAndStopsAtOnce)
{
    LineTextPlayer player;
    // The spies have to be in place before start(), which sends the first picture before it
    // returns.
    QSignalSpy frames(&player, &LineTextPlayer::frame);
    QSignalSpy finished(&player, &LineTextPlayer::finished);
    player.start({solid(4, qRgb(255, 0, 0))}, 4, 0, 0, 0);
    // The first picture (the blanked strip) comes at once; the rest from the timer.
    EXPECT_EQ(frames.count(), 1);
    EXPECT_TRUE(player.isRunning());
    // wait() runs the event loop, without which the timer would never fire. It succeeds only for a
    // signal that arrives during the wait, so start() must not have finished the run already.
    ASSERT_TRUE(finished.wait(5000));
    // The blanked strip, then steps 0 to 4 of a page 4 dots wide.
    EXPECT_EQ(frames.count(), 1 + 5);
    EXPECT_FALSE(player.isRunning());

    frames.clear();
    finished.clear();
    player.start({solid(4, qRgb(255, 0, 0))}, 4, 0, 1000, 0);
    EXPECT_EQ(frames.count(), 1);
    QCoreApplication::processEvents();
    player.stop();
    // stop() reports the end itself, before the event loop runs again.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(player.isRunning());
    // The count is taken after stop(), since processEvents() may already have delivered another
    // picture. qWait keeps the loop running, so a picture still due after the stop would raise the
    // count.
    const int after = int(frames.count());
    QTest::qWait(50);
    EXPECT_EQ(frames.count(), after);
}

namespace {
// Builds the expected record without ArchiveWriter, so an error in the writer cannot cancel itself
// out. Each call returns the object, which lets the fields be chained in record order.
struct Bytes {
    QByteArray b;
    Bytes& i32(int32_t v)
    {
        // Lowest byte first: 33 becomes 21 00 00 00 in hex. The cast to unsigned keeps the shift
        // well defined for negative values.
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& text(const QString& s)
    {
        const QByteArray gbk = toGbk(s);
        // One length byte counts GBK bytes, not characters: "AB", a break and one Chinese
        // character give 6.
        b.append(char(gbk.size()));
        b.append(gbk);
        return *this;
    }
};
} // namespace

TEST(LineTextRecord, EveryFieldInItsPlace)
{
    // Every field holds a value of its own, so two fields swapped in the list show here.
    LineTextPart p;
    p.effect = 1;
    p.speed = 12;
    p.dwell = 33;
    p.colorIndex = 2;
    p.fontFace = QStringLiteral("黑体");
    p.text = QStringLiteral("AB\r\n中");
    // Values other than 0 and 1 show that the flags are stored and read back as plain numbers.
    p.italic = 5;
    p.bold = 6;
    p.underline = 7;
    ArchiveWriter w;
    p.write(w);
    EXPECT_EQ(w.data().toHex(),
              Bytes().i32(1).i32(12).i32(33).i32(2).text(p.fontFace).text(p.text).i32(5).i32(6).i32(7).b.toHex());
    // The order of the names is the order in the record, so a field that is moved or added has to
    // be changed in both places.
    EXPECT_EQ(LineTextPart::fields().names(),
              QStringList({"effect", "speed", "dwell", "colorIndex", "fontFace", "text", "italic", "bold", "underline"}));
    const QJsonObject json = LineTextPart::fields().toJson(p);
    EXPECT_EQ(json.value(QStringLiteral("dwell")).toInt(), 33);
    EXPECT_EQ(json.value(QStringLiteral("bold")).toInt(), 6);
    EXPECT_EQ(json.value(QStringLiteral("text")).toString(), p.text);

    LineTextPart back;
    ArchiveReader r(w.data());
    ASSERT_TRUE(back.read(r));
    EXPECT_TRUE(r.atEnd());
    ArchiveWriter again;
    back.write(again);
    // Writing the part again and comparing the bytes covers all fields, including those not
    // checked by name.
    EXPECT_EQ(again.data(), w.data());
    EXPECT_EQ(back.italic, 5);
    EXPECT_EQ(back.underline, 7);

    // A record cut short anywhere fails and leaves the part as it was.
    for (qsizetype n = 0; n < w.size(); ++n) {
        LineTextPart q;
        q.text = QStringLiteral("kept");
        ArchiveReader t(w.data().left(n));
        EXPECT_FALSE(q.read(t)) << n;
        EXPECT_EQ(q.text, QStringLiteral("kept"));
        EXPECT_FALSE(t.error().isEmpty());
    }
}
