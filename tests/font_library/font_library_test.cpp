// The font library that comes with the program: made from GNU Unifont's bitmaps, found
// where the user has no files of their own, and drawn by a card that received it.
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "emulator/PageRender.h"
#include "emulator/VirtualCardSet.h"
#include "link/Commands.h"
#include "link/FontDownload.h"
#include "link/FontLibrary.h"
#include "link/SerialPort.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "transmit/ScreenLink.h"
#include "transmit/Sender.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Checks the bitmap fonts from three sides: the built ASC16 and HZK16 files against glyphs painted
// with the Unifont face, the hex parser and the cell builders on small made-up input, and the
// download by what virtual cards hold and draw afterwards. Glyphs are compared as Dots, one bool
// per dot row by row, which picture() turns into text. The overrides of the program and data
// directories are shared by the whole process, so a test that sets them has to reset them before
// the next one runs.
const QString kBuiltLibrary = QStringLiteral(GLINT_BIN_DIR "/../share/glintboard");

// Gives an empty array when the file cannot be opened. The cell helpers below index without a
// bounds check, so a caller has to compare the size first.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Dots = std::vector<bool>;

// Cell of the library: 8 × 16 (ASC16) or 16 × 16 (HZK16), leftmost dot the high bit.
Dots asc16Cell(const QByteArray& asc, uint8_t c)
{
    Dots d(8 * 16);
    // Character c begins at byte c * 16 with one byte per row: 'A' (0x41) takes bytes 1040 to
    // 1055.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            d[y * 8 + x] = static_cast<uint8_t>(asc[c * 16 + y]) & (0x80 >> x);
    return d;
}

// Cells run through the zones in order, 94 to a zone, and both GB2312 bytes start at 0xA1. 啊 is B0
// A1, so its cell is 15 * 94 + 0 = 1410. A byte below 0xA1 would give a wrong or negative cell.
int hzkCellOf(const QByteArray& gb) { return (static_cast<uint8_t>(gb[0]) - 0xA1) * 94 + (static_cast<uint8_t>(gb[1]) - 0xA1); }

Dots hzk16Cell(const QByteArray& hzk, int cell)
{
    Dots d(16 * 16);
    // A row is two bytes, a cell 32. Dot x = 9 of row 3 is in byte 2 * 3 + 1 = 7 of the cell,
    // under mask 0x40.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            d[y * 16 + x] = static_cast<uint8_t>(hzk[cell * 32 + 2 * y + x / 8]) & (0x80 >> (x % 8));
    return d;
}

// The same character as the program draws it: the Unifont face at 16 pixels, one dot a pixel.
Dots drawnByUnifont(const QString& ch, int width)
{
    QImage img(width, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setFont(emu::unifontFace());
        p.setPen(Qt::white);
        // drawText() takes the height of the baseline, so the ascent puts the top of the font's
        // line at row 0.
        p.drawText(0, p.fontMetrics().ascent(), ch);
    }
    Dots d(width * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x)
            d[y * width + x] = qRed(img.pixel(x, y)) > 128;
    return d;
}

std::string picture(const Dots& d, int width)
{
    std::string s;
    for (size_t i = 0; i < d.size(); ++i)
        s += (d[i] ? '#' : '.') + std::string(i % width == size_t(width - 1) ? "\n" : "");
    return s;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // QFile does not create folders, and the installed files go into a glintboard folder that is
    // not there yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Different seeds below 256 give contents that differ at every position, so a card's stored font
// shows which file it came from. Seed 1 starts 1, 14, 27.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return b;
}

} // namespace

TEST(BuiltFontLibrary, HasTheSizesTheDownloadSends)
{
    EXPECT_EQ(QFileInfo(kBuiltLibrary + QStringLiteral("/ASC16")).size(), kAsc16Bytes);
    EXPECT_EQ(QFileInfo(kBuiltLibrary + QStringLiteral("/HZK16")).size(), kHzk16Bytes);
}

TEST(BuiltFontLibrary, CellsAreUnifontsGlyphs)
{
    const QByteArray asc = readAll(kBuiltLibrary + QStringLiteral("/ASC16"));
    const QByteArray hzk = readAll(kBuiltLibrary + QStringLiteral("/HZK16"));
    ASSERT_EQ(asc.size(), kAsc16Bytes);
    ASSERT_EQ(hzk.size(), kHzk16Bytes);
    for (char c : {'A', 'g', '7'}) {
        const Dots cell = asc16Cell(asc, uint8_t(c));
        EXPECT_EQ(picture(cell, 8), picture(drawnByUnifont(QString(QChar(c)), 8), 8)) << c;
        // Two blank cells would also be equal, so the cell has to carry dots.
        EXPECT_NE(std::count(cell.begin(), cell.end(), true), 0) << c;
    }
    // Zone 3 (full-width Latin), zone 16 (first of level 1), zone 54, zone 87 (last of level 2).
    struct Case {
        const char16_t* ch;
        int zone;
    } cases[] = {{u"Ａ", 3}, {u"啊", 16}, {u"中", 54}, {u"齄", 87}};
    for (const Case& c : cases) {
        const QString ch = QString::fromUtf16(c.ch);
        const QByteArray gb = toGbk(ch);
        ASSERT_EQ(gb.size(), 2);
        const int cell = hzkCellOf(gb);
        // Gets the zone back from the cell: 1410 for 啊 gives 1410 / 94 + 1 = 16.
        EXPECT_EQ(cell / 94 + 1, c.zone) << ch.toStdString();
        const Dots dots = hzk16Cell(hzk, cell);
        EXPECT_EQ(picture(dots, 16), picture(drawnByUnifont(ch, 16), 16)) << ch.toStdString();
        EXPECT_GT(std::count(dots.begin(), dots.end(), true), 10) << ch.toStdString();
    }
    // Nothing where GB2312 assigns nothing: zone 10, and the bytes from 0x80 of ASC16,
    // which start a GB2312 pair on the card.
    EXPECT_EQ(hzk.mid(9 * 94 * 32, 94 * 32), QByteArray(94 * 32, '\0'));
    EXPECT_EQ(asc.mid(0x80 * 16), QByteArray(0x80 * 16, '\0'));
}

TEST(FontLibraryFromHex, CellsInZoneOrderNarrowGlyphsCentred)
{
    // 啊 (zone 16, position 1), Α (zone 6, position 1, 8 dots wide), A and an unused code.
    const QByteArray hex = "554A:" + QByteArray("8001").repeated(16) + "\n"
                           "0391:" + QByteArray("F1").repeated(16) + "\n"
                           "0041:" + QByteArray("3C").repeated(16) + "\n"
                           "E000:" + QByteArray("FF").repeated(16) + "\n";
    const auto glyphs = parseUnifontHex(hex);
    ASSERT_TRUE(glyphs) << glyphs.error().toStdString();
    const QByteArray hzk = makeHzk16(*glyphs), asc = makeAsc16(*glyphs);
    ASSERT_EQ(hzk.size(), kHzk16Bytes);
    ASSERT_EQ(asc.size(), kAsc16Bytes);
    EXPECT_EQ(hzk.mid((15 * 94) * 32, 32).toHex(), QByteArray("8001").repeated(16));
    // An 8-dot glyph sits in the middle of 16 dots, moved right by four: F1 is 11110001, which
    // becomes 00001111 00010000, or 0F 10.
    EXPECT_EQ(hzk.mid((5 * 94) * 32, 32).toHex(), QByteArray("0f10").repeated(16));
    EXPECT_EQ(asc.mid(0x41 * 16, 16).toHex(), QByteArray("3c").repeated(16));
    // Exactly those three cells carry dots.
    EXPECT_EQ(hzk.count('\0') + asc.count('\0'), kHzk16Bytes + kAsc16Bytes - 64 - 16);
}

TEST(FontLibraryFromHex, DamagedLinesAreRefusedWithTheirNumber)
{
    // A valid line put in front moves the damaged one down, which shows that the parser counts
    // lines and does not just name the first.
    const QByteArray good = "0041:" + QByteArray("3C").repeated(16) + "\n";
    struct Case {
        QByteArray text;
        const char16_t* says;
    } cases[] = {
        {good + "0042:3C3C\n", u"第 2 行"},                               // too short
        {good + good + "XYZ1:" + QByteArray("00").repeated(16), u"第 3 行"}, // bad code
        {"0041" + QByteArray("00").repeated(16), u"第 1 行"},               // no colon
        {good + "0043:" + QByteArray("G0").repeated(16), u"第 2 行"},       // not hex
        {"\n\n", u"没有字形"},
    };
    for (const Case& c : cases) {
        const auto r = parseUnifontHex(c.text);
        ASSERT_FALSE(r) << c.text.toStdString();
        EXPECT_TRUE(r.error().contains(QString::fromUtf16(c.says))) << r.error().toStdString();
    }
}

// ---- Where the download finds its files -------------------------------------------

class FontLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isValid() && installed.isValid());
        setProgramDirectoryOverride(user.path());
        setDataDirectoriesOverride({installed.path()});
        table.addScreen(1, 0, 9600);
        table.addScreen(1, 0, 9600);
        table.at(1).model = 3;
        emu::CardSpec kv1200, kv1300;
        kv1200.address = 0;
        kv1300.address = 1;
        kv1300.model = 3;
        cards = std::make_unique<emu::VirtualCardSet>(clock, std::vector<emu::CardSpec>{kv1200, kv1300});
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        link->setTargets(linkTargetsOf(table));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown() even after a fatal failure in the test body, so the
        // overrides do not reach the next test.
        setProgramDirectoryOverride(QString());
        resetDataDirectoriesOverride();
    }

    // Members are destroyed in reverse order: the link goes first, while the cards and the clock
    // it uses still exist.
    QTemporaryDir user, installed;
    VirtualClock clock;
    ScreenTable table;
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::unique_ptr<ControllerLink> link;
};

TEST_F(FontLookup, InstalledLibraryLoadsACardAndTheUsersOwnFileWins)
{
    const QByteArray installedAsc = pattern(kAsc16Bytes, 1), installedHzk = pattern(kHzk16Bytes, 2);
    const QByteArray ownAsc = pattern(kAsc16Bytes, 3);
    ASSERT_TRUE(writeFile(installed.filePath(QStringLiteral("glintboard/ASC16")), installedAsc));
    ASSERT_TRUE(writeFile(installed.filePath(QStringLiteral("glintboard/HZK16")), installedHzk));
    ControllerCommands cmd(*link);

    CommandResult r = cmd.downloadFonts(0);
    ASSERT_TRUE(r.ok) << r.status.toStdString();
    EXPECT_EQ(cards->state(0).asc16, installedAsc);
    EXPECT_EQ(cards->state(0).hzk16, installedHzk);

    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("ASC16")), ownAsc));
    // The same command object is used again: files are looked up at each download, and each on its
    // own, so ASC16 now comes from the user's folder and HZK16 still from the installed one.
    r = cmd.downloadFonts(0);
    ASSERT_TRUE(r.ok) << r.status.toStdString();
    EXPECT_EQ(cards->state(0).asc16, ownAsc);
    EXPECT_EQ(cards->state(0).hzk16, installedHzk);
}

TEST_F(FontLookup, Kv1300WithoutEnDatSaysWhichFileGoesWhere)
{
    // HZK16 is present and EN.dat is lacking, so the checks at the end show that a missing file
    // stops the download before anything goes to the card.
    ASSERT_TRUE(writeFile(installed.filePath(QStringLiteral("glintboard/HZK16")), pattern(kHzk16Bytes, 4)));
    ControllerCommands cmd(*link);
    const CommandResult r = cmd.downloadFonts(1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mark, ScreenMark::Error);
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("状态:字库数据错误！"))) << r.status.toStdString();
    EXPECT_TRUE(r.status.contains(QStringLiteral("EN.dat"))) << r.status.toStdString();
    EXPECT_TRUE(r.status.contains(user.path())) << r.status.toStdString();
    EXPECT_EQ(cards->state(1).selections, 0); // nothing sent: no half library
    EXPECT_TRUE(cards->state(1).hzk16.isEmpty());
}

// ---- The card draws from what it received ------------------------------------------

TEST(BuiltFontLibrary, CardDrawsAFontPageFromTheDownloadedLibrary)
{
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    setProgramDirectoryOverride(user.path());
    // The lookup adds glintboard to a data directory itself, so it is given the parent of the
    // built library's folder.
    setDataDirectoriesOverride({kBuiltLibrary + QStringLiteral("/..")});
    VirtualClock clock;
    ScreenTable table;
    table.addScreen(1, 0, 9600); // KV1200-1, 128 × 16
    emu::CardSpec spec;
    emu::VirtualCardSet cards(clock, {spec});
    ControllerLink link([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); }, clock);
    link.setTargets(linkTargetsOf(table));
    ControllerCommands cmd(link);
    const CommandResult fonts = cmd.downloadFonts(0);
    // Reset before the assertion, because a failed ASSERT leaves the test at once and the
    // overrides would stay set.
    setProgramDirectoryOverride(QString());
    resetDataDirectoriesOverride();
    ASSERT_TRUE(fonts.ok) << fonts.status.toStdString();

    const QByteArray asc = readAll(kBuiltLibrary + QStringLiteral("/ASC16"));
    const QByteArray hzk = readAll(kBuiltLibrary + QStringLiteral("/HZK16"));
    EXPECT_EQ(cards.state(0).asc16, asc);
    EXPECT_EQ(cards.state(0).hzk16, hzk);

    // A font-library page: character codes only, drawn by the card.
    const QString text = QStringLiteral("A啊中齄g");
    StripPageSet set;
    set.setScreen(0, 128, 16, 1);
    QTextDocument doc;
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontFamilies({QStringLiteral("宋体")});
    red.setFontPointSize(12);
    // The five characters take 8 + 3 * 16 + 8 = 64 dots, which fits the width of 128, so one page
    // is enough.
    QTextCursor(&doc).insertText(text, red);
    StripEditorSettings font;
    font.textMode = 0;   // 字库方式
    font.singleLine = 0; // one page, not a scrolling line
    ASSERT_TRUE(convertText(set, doc, font).ok);
    ProgramSender sender(link, [&](int) { return std::vector<const StripPageSet*>{&set}; });
    sender.setScreens(table);
    const SendOutcome sent = sender.sendCurrent(0);
    ASSERT_TRUE(sent.ok) << sent.status.toStdString();
    const std::vector<QImage> pages = cards.renderedPages(0);
    ASSERT_EQ(pages.size(), 1u);
    const QImage& page = pages[0];

    // Cuts a strip 16 rows high out of the page in the layout of asc16Cell() and hzk16Cell(). Any
    // colour but black counts as lit, since the text is red.
    auto dotsAt = [&](int x0, int width) {
        Dots d(width * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < width; ++x)
                d[y * width + x] = page.pixel(x0 + x, y) != qRgb(0, 0, 0);
        return d;
    };
    EXPECT_EQ(picture(dotsAt(0, 8), 8), picture(asc16Cell(asc, 'A'), 8));
    // x runs through 8, 24 and 40 and ends at 56, where g starts.
    int x = 8;
    for (const char16_t* ch : {u"啊", u"中", u"齄"}) {
        const int cell = hzkCellOf(toGbk(QString::fromUtf16(ch)));
        EXPECT_EQ(picture(dotsAt(x, 16), 16), picture(hzk16Cell(hzk, cell), 16)) << QString::fromUtf16(ch).toStdString();
        x += 16;
    }
    EXPECT_EQ(picture(dotsAt(x, 8), 8), picture(asc16Cell(asc, 'g'), 8));
}
