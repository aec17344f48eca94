// A graphic-text screen sent over a pseudo-terminal to glintsim, as to a card on a port.
#include "link/SerialPort.h"
#include "transmit/ScreenLink.h"
#include "transmit/GraphicTextSender.h"
#include "support/Poll.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// A new QImage holds undefined pixels, so it is filled before single dots are set.
QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Gives an empty object for a file that is absent, unreadable or not valid JSON. The polling below
// can therefore call it before the file is complete and simply try again.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Counts the dots whose red or green component exceeds 128. QRect::bottom() and right() are the
// last row and column inside, hence <=: QRect(0, 16, 64, 32) covers rows 16 to 47 and gives at
// most 2048.
int lit(const QImage& img, QRect r, int (*component)(QRgb))
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += component(img.pixel(x, y)) > 128;
    return n;
}

} // namespace

TEST(GlintsimPty, GraphicTextScreenWithAllThreeParts)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    // GLINT_KEEP_STATE=1 keeps the PNGs to look at.
    state.setAutoRemove(qEnvironmentVariableIsEmpty("GLINT_KEEP_STATE"));
    // Kept apart from the output directory: the second start gets the same path and must restore
    // the card's content from here.
    QTemporaryDir memory;
    ASSERT_TRUE(memory.isValid());
    // The card's model and size have to agree with the second table entry below.
    const QStringList args{QStringLiteral("--card"), QStringLiteral("2:2:128x64"), QStringLiteral("--state-dir"), state.path(),
                           QStringLiteral("--memory-dir"), memory.path()};
    QProcess sim;
    sim.start(QStringLiteral(GLINT_BIN_DIR "/glintsim"), args);
    ASSERT_TRUE(sim.waitForStarted(5000));
    // Waits up to 50 × 100 ms for a whole line, as a single read may bring only part of it.
    for (int i = 0; i < 50 && !sim.canReadLine(); ++i)
        sim.waitForReadyRead(100);
    ASSERT_TRUE(sim.canReadLine());
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(pty.startsWith(QLatin1String("/dev/pts/"))) << qPrintable(pty);

    ScreenTable table;
    table.addScreen(1, 0, 57600);
    table.addScreen(1, 0, 57600);
    table.at(1).model = 2;
    table.at(1).width = 128;
    table.at(1).height = 64;
    // Opens the pseudo-terminal whatever port number the table gives. The steady clock is used
    // because the answers come from another process in real time.
    ControllerLink link([&](int com) { return std::make_unique<TermiosSerialPort>(com, pty); }, SteadyClock::instance());
    // No ProgramSender is involved here, so the test passes the table's targets to the link
    // itself.
    link.setTargets(linkTargetsOf(table));

    // Area 128 × 32: red left half, green right half, then a yellow page entering from the left.
    AreaContent area;
    AreaPage p;
    p.width = 128;
    p.height = 32;
    p.effect = 1;
    p.dwell = 20;
    p.image = filled(128, 32, qRgb(0, 255, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            p.image.setPixel(x, y, qRgb(255, 0, 0));
    area.appendPage(p);
    // The page object is reused: size and dwell of 20 carry over, and only the image, effect and
    // clear flag change for the second page.
    p.image = filled(128, 32, qRgb(255, 255, 0));
    p.effect = 2;
    p.clearFirst = 1;
    area.appendPage(p);
    // The single line: a red bar in rows 4–11.
    LineTextPart line;
    line.effect = 1;
    line.speed = 3;
    line.dwell = 12;
    QImage seg = filled(128, 16, qRgb(0, 0, 0));
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 128; ++x)
            seg.setPixel(x, y, qRgb(255, 0, 0));
    // One ready 128 × 16 segment is supplied, so no text needs rendering.
    line.pages = {seg};
    TimeTempPart tt;
    tt.fixedText = QStringLiteral("T:");
    tt.colorIndex = 1;
    tt.year = tt.month = tt.day = tt.weekday = 0;

    GraphicTextProgram prog;
    prog.partMask = 0x123;
    prog.area = &area;
    prog.lineText = &line;
    prog.timeTemp = &tt;
    const GraphicTextSendResult r = sendGraphicTextScreen(link, table, 1, prog);
    ASSERT_TRUE(r.result.ok) << r.result.status.toStdString();

    // glintsim writes its files once the line is quiet.
    const QString json = state.path() + QStringLiteral("/card-2.json");
    QJsonObject card;
    // Waits for the trailer count, not just for the file, since an earlier write could show an
    // unfinished transfer. The last object read stays in card for the checks.
    glint::test::pollUntil([&] {
        card = readJson(json);
        return card.value(QStringLiteral("link")).toObject().value(QStringLiteral("trailers")).toInt() >= 2;
    });
    const QJsonObject g = card.value(QStringLiteral("graphicText")).toObject();
    EXPECT_EQ(g.value(QStringLiteral("presence")).toInt(), 7);
    EXPECT_EQ(g.value(QStringLiteral("area")).toObject().value(QStringLiteral("pages")).toInt(), 2);
    EXPECT_EQ(g.value(QStringLiteral("area")).toObject().value(QStringLiteral("bytes")).toInt(),
              buildAreaImage(area.pages, 128, 0x123).bytes.size());
    const QJsonObject lt = g.value(QStringLiteral("lineText")).toObject();
    EXPECT_EQ(lt.value(QStringLiteral("segments")).toInt(), 1);
    EXPECT_EQ(lt.value(QStringLiteral("effect")).toInt(), 1);
    EXPECT_EQ(lt.value(QStringLiteral("speed")).toInt(), 3);
    EXPECT_EQ(lt.value(QStringLiteral("dwell")).toInt(), 12);
    const QJsonObject t = g.value(QStringLiteral("timeTemp")).toObject();
    EXPECT_EQ(t.value(QStringLiteral("colourCode")).toInt(), 1);
    const QJsonArray fields = t.value(QStringLiteral("fields")).toArray();
    // Two digits each for hours, minutes and seconds make six fields; the colons are not counted.
    // "T:" takes 2 × 8 = 16 dots, so the first digit stands at x 16. The last is the eighth
    // character of "hh:mm:ss", 7 × 8 = 56 dots further on.
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].toObject().value(QStringLiteral("letter")).toString(), QStringLiteral("h"));
    EXPECT_EQ(fields[0].toObject().value(QStringLiteral("x")).toInt(), 16);
    EXPECT_EQ(fields[5].toObject().value(QStringLiteral("x")).toInt(), 16 + 56);
    const QJsonArray pages = card.value(QStringLiteral("pages")).toArray();
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("clearFirst")).toBool(), true);
    EXPECT_EQ(pages[1].toObject().value(QStringLiteral("effect")).toInt(), 2);

    // The first screen: the time line lit red on top, the area's halves red and green, the
    // red bar of the single line at the bottom.
    // The display frame is the last file of a write: once it is there, the screens are too.
    glint::test::pollUntil([&] { return QFile::exists(state.path() + QStringLiteral("/card-2-display.png")); });
    const QImage screen(state.path() + QStringLiteral("/card-2-screen-1.png"));
    ASSERT_FALSE(screen.isNull());
    ASSERT_EQ(screen.size(), QSize(128, 64));
    // The digits depend on the time shown, so only a lower bound can be checked.
    EXPECT_GT(lit(screen, QRect(0, 0, 128, 16), qRed), 20);
    EXPECT_EQ(lit(screen, QRect(0, 0, 128, 16), qGreen), 0);
    EXPECT_EQ(lit(screen, QRect(0, 16, 64, 32), qRed), 64 * 32);
    EXPECT_EQ(lit(screen, QRect(0, 16, 64, 32), qGreen), 0);
    EXPECT_EQ(lit(screen, QRect(64, 16, 64, 32), qGreen), 64 * 32);
    // The single line starts at row 48, below 16 rows of time and 32 of area. The bar's rows 4 to
    // 11 thus appear as 52 to 59, and rows 48 to 51 stay dark.
    EXPECT_EQ(lit(screen, QRect(0, 52, 128, 8), qRed), 128 * 8);
    EXPECT_EQ(lit(screen, QRect(0, 48, 128, 4), qRed), 0);
    const QImage second(state.path() + QStringLiteral("/card-2-screen-2.png"));
    ASSERT_FALSE(second.isNull());
    // This dot lies in the half that was green on the first page, so yellow shows that the second
    // page has taken its place.
    EXPECT_EQ(second.pixel(100, 30), qRgb(255, 255, 0));
    EXPECT_TRUE(QFile::exists(state.path() + QStringLiteral("/card-2-display.png")));

    sim.terminate();
    // The first process must have ended before another one uses the same directories.
    ASSERT_TRUE(sim.waitForFinished(5000));

    // Started again, the card shows what it held, with nothing sent.
    QFile::remove(json);
    QProcess again;
    again.start(QStringLiteral(GLINT_BIN_DIR "/glintsim"), args);
    ASSERT_TRUE(again.waitForStarted(5000));
    glint::test::pollUntil([&] { return QFile::exists(json); });
    const QJsonObject back = readJson(json);
    EXPECT_EQ(back.value(QStringLiteral("graphicText")).toObject().value(QStringLiteral("presence")).toInt(), 7);
    // Compares the whole page list with the one saved before the restart.
    EXPECT_EQ(back.value(QStringLiteral("pages")).toArray(), pages);
    again.terminate();
    again.waitForFinished(5000);
}
