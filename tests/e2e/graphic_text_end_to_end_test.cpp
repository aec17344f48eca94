// A KV1200-3 screen with all three parts, composed with glintctl next to a strip screen and
// a KV1300-I screen, sent with "glintctl send --all" over a pty to glintsim: what the card
// decoded with its own code is what was composed.
#include "area/LineTextPages.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "support/Poll.h"

#include <QDir>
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

// QStringLiteral needs a string literal, so the build has to define GLINT_BIN_DIR as a quoted
// path; glintctl and glintsim are both started from that directory.
const QString kBin = QStringLiteral(GLINT_BIN_DIR);
// Width in dots of the KV1200-3 screen. The single line is cut into pieces of this width, and the
// expected columns and the screen pictures are checked against it.
constexpr int kWidth = 128;

// What one glintctl run left behind. text() puts standard output before standard error, so it does
// not show the order in which the two were written.
struct CtlResult {
    int exit = -1;
    QString out;
    QString err;
    QString text() const { return out + err; }
};

// The LED a dot lights: bit 0 red, bit 1 green (a component above 128 is lit).
int led(QRgb c) { return (qRed(c) > 128 ? 1 : 0) | (qGreen(c) > 128 ? 2 : 0); }

// Dots whose LED differs between two pictures of the same size; -1 when the sizes differ.
int differingDots(const QImage& a, const QImage& b)
{
    // The loop below reads both pictures with a's bounds, so the sizes must agree first. Callers
    // expect 0, so the -1 fails their check as well.
    if (a.size() != b.size())
        return -1;
    int n = 0;
    // Comparing through led() ignores shades: greens of 255 and 200 both give 2 and count as
    // equal, while green against yellow gives 2 against 3 and counts as one dot.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += led(a.pixel(x, y)) != led(b.pixel(x, y));
    return n;
}

// Counts the dots with any LED lit in rows top to bottom - 1, so 16, 48 covers the 32 rows 16 to
// 47. Rows past the picture's end are left out, and a null image gives 0.
int litDots(const QImage& img, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += led(img.pixel(x, y)) != 0;
    return n;
}

// Gives each test its own directory with settings, project and card states. Commands run through
// ctl() work on files alone until startSim() fills pty; from then on they are also given the
// simulated line.
class GraphicTextEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs, with
        // sim not yet set.
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project = dir.filePath(QStringLiteral("show.kvl"));
        states = dir.filePath(QStringLiteral("cards"));
        QDir().mkpath(states);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // Lets the programs run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        // glintsim's cards at their default sizes: 128 × 16, and 128 × 64 for KV1200-3.
        ScreenTable t;
        t.addScreen(1, 0, 9600); // KV1200-1
        t.addScreen(1, 0, 9600); // KV1300-I
        t.at(1).model = 3;
        // Two-colour screen, as is the third one, which is sent red text as well as a green
        // picture.
        t.at(1).colorMode = 1;
        t.addScreen(1, 0, 9600); // KV1200-3
        t.at(2).model = 2;
        // 64 rows hold the three parts: 16 for the time line, 32 for the area and 16 for the
        // single line.
        t.at(2).height = 64;
        t.at(2).colorMode = 1;
        // Kept so that the test can later decode the project against the same screens that the
        // settings file describes.
        table = t;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    }
    void TearDown() override
    {
        // sim is null when the test ended before startSim().
        if (sim) {
            sim->terminate();
            sim->waitForFinished(5000);
        }
    }

    CtlResult ctl(QStringList args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        args = QStringList{QStringLiteral("--settings"), settings} + args;
        // The table puts its screens on COM1, which this maps to the simulator's pty. Before
        // startSim() there is no pty and the option is left out.
        if (!pty.isEmpty())
            args = QStringList{QStringLiteral("--port"), QStringLiteral("COM1=") + pty} + args;
        p.start(kBin + QStringLiteral("/glintctl"), args);
        // Waits up to two minutes instead of QProcess's default 30 seconds, since a send to three
        // cards at 9600 takes its time.
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // For commands that only have to succeed. ASSERT_EQ needs a function returning void, and it
    // leaves only this helper: the failure is recorded with the command line, and the calling test
    // goes on.
    void compose(const QStringList& args)
    {
        const CtlResult r = ctl(args);
        ASSERT_EQ(r.exit, 0) << args.join(QLatin1Char(' ')).toStdString() << "\n" << r.text().toStdString();
    }

    void startSim()
    {
        sim = std::make_unique<QProcess>();
        sim->setProcessEnvironment(env);
        // Each card is number:model, so 2:3 is the KV1300-I and 3:2 the KV1200-3; the pairs must
        // match the order and models of the table in SetUp().
        sim->start(kBin + QStringLiteral("/glintsim"),
                   {QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--card"), QStringLiteral("2:3"),
                    QStringLiteral("--card"), QStringLiteral("3:2"), QStringLiteral("--state-dir"), states});
        ASSERT_TRUE(sim->waitForStarted(5000));
        // The first line of output names the pty. Waiting for a whole line, up to 100 times 100
        // ms, keeps a partly written path from being read.
        for (int i = 0; i < 100 && !sim->canReadLine(); ++i)
            sim->waitForReadyRead(100);
        pty = QString::fromUtf8(sim->readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();
    }

    // The card's state once it holds what was sent (glintsim writes when the line is quiet).
    QJsonObject cardState(int screen, const std::function<bool(const QJsonObject&)>& done)
    {
        // Declared outside the lambda so that the last state read is returned even when the
        // condition was never met; the caller's checks then show what was there.
        QJsonObject o;
        glint::test::pollUntil([&] {
            QFile f(QStringLiteral("%1/card-%2.json").arg(states).arg(screen));
            // The card may not have written its file yet, which only means another try.
            if (!f.open(QIODevice::ReadOnly))
                return false;
            // A half-written file does not parse and gives an empty object. Missing values read as
            // 0, so the conditions used here stay false and polling goes on.
            o = QJsonDocument::fromJson(f.readAll()).object();
            return done(o);
        });
        return o;
    }
    // A missing file gives a null image, which callers must check for.
    QImage png(const QString& name) const { return QImage(QStringLiteral("%1/%2").arg(states, name)); }

    // Members are destroyed in reverse order, so the simulator's process is gone before its
    // directory is removed.
    QTemporaryDir dir;
    QString settings, project, states, pty;
    ScreenTable table;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> sim;
};

} // namespace

TEST_F(GraphicTextEndToEnd, ThreePartsComposedWithGlintctlArriveAsComposed)
{
    // A picture for the area: green diagonals on black.
    QImage pic(64, 32, QImage::Format_RGB32);
    pic.fill(Qt::black);
    // One green dot per column, starting again at the top after 32 rows: column 40 lights row 8.
    for (int x = 0; x < 64; ++x)
        pic.setPixel(x, x % 32, qRgb(0, 255, 0));
    const QString picPath = dir.filePath(QStringLiteral("pic.bmp"));
    ASSERT_TRUE(pic.save(picPath));

    const QString s1 = QStringLiteral("1"), s2 = QStringLiteral("2"), s3 = QStringLiteral("3");
    const QString file = project;
    compose({QStringLiteral("project"), QStringLiteral("new"), file});
    compose({QStringLiteral("strip"), QStringLiteral("add-set"), file, QStringLiteral("--screen"), s1});
    compose({QStringLiteral("strip"), QStringLiteral("add-text"), file, QStringLiteral("--screen"), s1, QStringLiteral("--set"),
             QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("STRIP 条屏")});
    compose({QStringLiteral("strip"), QStringLiteral("add-set"), file, QStringLiteral("--screen"), s2});
    compose({QStringLiteral("strip"), QStringLiteral("add-text"), file, QStringLiteral("--screen"), s2, QStringLiteral("--set"),
             QStringLiteral("1"), QStringLiteral("--text"), QStringLiteral("KV1300 文本")});
    // The time line and the single line first: adding a part empties the area.
    const CtlResult tt = ctl({QStringLiteral("timetemp"), QStringLiteral("set"), file, QStringLiteral("--screen"), s3,
                        QStringLiteral("--date-style"), QStringLiteral("0"), QStringLiteral("--fields"),
                        QStringLiteral("y,m,d,H,M"), QStringLiteral("--color"), QStringLiteral("1")});
    // Run through ctl() and not compose() because the output is needed for the next check.
    ASSERT_EQ(tt.exit, 0) << tt.text().toStdString();
    ASSERT_TRUE(tt.out.contains(QStringLiteral("YYYY%-MM%-DD% hh%:mm%"))) << tt.out.toStdString();
    compose({QStringLiteral("line"), QStringLiteral("set"), file, QStringLiteral("--screen"), s3, QStringLiteral("--text"),
             QStringLiteral("单行文本向左移动 SINGLE LINE"), QStringLiteral("--color"), QStringLiteral("2"),
             QStringLiteral("--speed"), QStringLiteral("7")});
    compose({QStringLiteral("area"), QStringLiteral("add-text"), file, QStringLiteral("--screen"), s3, QStringLiteral("--text"),
             QStringLiteral("图文区 AREA"), QStringLiteral("--color"), QStringLiteral("1"), QStringLiteral("--effect"),
             QStringLiteral("3"), QStringLiteral("--speed"), QStringLiteral("4"), QStringLiteral("--dwell"),
             QStringLiteral("25"), QStringLiteral("--clear"), QStringLiteral("1")});
    // Becomes the area's second page, which the next command addresses as page 2 and the checks
    // below as areaPages[1].
    compose({QStringLiteral("area"), QStringLiteral("add-picture"), file, QStringLiteral("--screen"), s3, picPath});
    compose({QStringLiteral("area"), QStringLiteral("set"), file, QStringLiteral("--screen"), s3, QStringLiteral("--page"),
             QStringLiteral("2"), QStringLiteral("--effect"), QStringLiteral("6"), QStringLiteral("--speed"),
             QStringLiteral("11"), QStringLiteral("--dwell"), QStringLiteral("40")});

    startSim();
    const CtlResult sent = ctl({QStringLiteral("send"), file, QStringLiteral("--all")});
    ASSERT_EQ(sent.exit, 0) << sent.text().toStdString();
    EXPECT_FALSE(sent.err.contains(QStringLiteral("glintctl:"))) << sent.err.toStdString();
    // Dropping empty parts removes the one after the final newline, so back() is the last message
    // printed.
    const QStringList lines = sent.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("状态: 发送完成")) << sent.out.toStdString();

    // What the project holds, read with the project library.
    ProgramModel model;
    model.syncWithTable(table);
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(decodeProjectInto(model, f.readAll()).ok());
    // Nodes count from 0, so this is screen 3. The entry and the pages taken from it belong to
    // model, which must stay unchanged while they are in use.
    const ProgramEntry* e = model.node(2).graphicEntry();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->partMask.hasArea() && e->partMask.hasLineText() && e->partMask.hasTimeTemp());
    const std::vector<AreaPage>& areaPages = e->area->pages;
    ASSERT_EQ(areaPages.size(), 2u);
    const std::vector<QImage> segments = cutLineTextPages(*e->lineText, kWidth);
    // The text must be wider than one screen, or the order of the segments would not be tested.
    ASSERT_GE(segments.size(), 2u);

    // The strip screen and the KV1300-I screen got their pages too.
    for (int s : {1, 2}) {
        const QJsonObject st = cardState(s, [](const QJsonObject& o) { return o.value(QStringLiteral("programs")).toInt() > 0; });
        EXPECT_EQ(st.value(QStringLiteral("programError")).toString(), QString()) << s;
        size_t pages = 0;
        for (const StripPageSet* set : model.node(s - 1).pageSets())
            pages += set->pages().size();
        EXPECT_EQ(size_t(st.value(QStringLiteral("pages")).toArray().size()), pages) << s;
        // Without this, no pages on either side would pass as equal.
        EXPECT_GE(pages, 1u);
    }

    // Screen 3 is waited for by its count of trailers, not by programs as above; the state is used
    // once two have been seen.
    const QJsonObject card = cardState(3, [](const QJsonObject& o) {
        return o.value(QStringLiteral("link")).toObject().value(QStringLiteral("trailers")).toInt() >= 2;
    });
    ASSERT_EQ(card.value(QStringLiteral("programError")).toString(), QString());
    const QJsonObject g = card.value(QStringLiteral("graphicText")).toObject();
    // 7 is 4 + 2 + 1, one bit for each of the three parts checked below.
    EXPECT_EQ(g.value(QStringLiteral("presence")).toInt(), 7);
    const QJsonObject parts = g.value(QStringLiteral("parts")).toObject();
    EXPECT_TRUE(parts.value(QStringLiteral("timeTemp")).toBool());
    EXPECT_TRUE(parts.value(QStringLiteral("area")).toBool());
    EXPECT_TRUE(parts.value(QStringLiteral("lineText")).toBool());
    EXPECT_EQ(g.value(QStringLiteral("area")).toObject().value(QStringLiteral("pages")).toInt(), 2);

    const QJsonObject line = g.value(QStringLiteral("lineText")).toObject();
    EXPECT_EQ(line.value(QStringLiteral("segments")).toInt(), int(segments.size()));
    // The last segment counts at full width too: three segments make 384 columns.
    EXPECT_EQ(line.value(QStringLiteral("columns")).toInt(), int(segments.size()) * kWidth);
    // Effect and dwell were not given on the command line, so the project's values are the
    // measure; the speed was given as 7.
    EXPECT_EQ(line.value(QStringLiteral("effect")).toInt(), e->lineText->effect);
    EXPECT_EQ(line.value(QStringLiteral("speed")).toInt(), 7);
    EXPECT_EQ(line.value(QStringLiteral("dwell")).toInt(), e->lineText->dwell);

    // YYYY-MM-DD hh:mm in red from the left edge: the field dots of each 8-dot cell.
    const QJsonObject time = g.value(QStringLiteral("timeTemp")).toObject();
    EXPECT_EQ(time.value(QStringLiteral("colourCode")).toInt(), 1);
    EXPECT_EQ(time.value(QStringLiteral("width")).toInt(), kWidth);
    QStringList fields;
    for (const QJsonValue v : time.value(QStringLiteral("fields")).toArray())
        fields << QStringLiteral("%1%2").arg(v.toObject().value(QStringLiteral("letter")).toString()).arg(v.toObject().value(QStringLiteral("x")).toInt());
    // Sixteen characters of 8 dots fill the 128 columns. The gaps are the fixed characters:
    // hyphens at 32 and 56, the space at 80 and the colon at 104.
    EXPECT_EQ(fields.join(QLatin1Char(' ')), QStringLiteral("Y0 Y8 Y16 Y24 M40 M48 D64 D72 h88 h96 m112 m120"));
    EXPECT_EQ(time.value(QStringLiteral("fieldDots")).toInt(), 12);

    // Page for page: the card's own decoding, drawn as it shows it, against the composed
    // pictures, LED for LED.
    const QJsonArray pages = card.value(QStringLiteral("pages")).toArray();
    // One position per kind: the kinds may come in any order among each other, but the pages
    // within a kind must keep the composed order.
    size_t area = 0, segment = 0;
    int timeLines = 0;
    for (int k = 0; k < pages.size(); ++k) {
        const QJsonObject p = pages[k].toObject();
        const QString kind = p.value(QStringLiteral("kind")).toString();
        const QImage shown = png(QStringLiteral("card-3-page-%1.png").arg(k + 1));
        SCOPED_TRACE(testing::Message() << "page " << k + 1 << " " << kind.toStdString());
        ASSERT_FALSE(shown.isNull());
        if (kind == QStringLiteral("area")) {
            // A surplus page must stop the test here, before the index runs past the end.
            ASSERT_LT(area, areaPages.size());
            const AreaPage& want = areaPages[area++];
            EXPECT_EQ(p.value(QStringLiteral("effect")).toInt(), want.effect);
            EXPECT_EQ(p.value(QStringLiteral("speedIndex")).toInt(), want.speed);
            EXPECT_EQ(p.value(QStringLiteral("clearFirst")).toBool(), want.clearFirst != 0);
            EXPECT_EQ(p.value(QStringLiteral("dwell")).toInt(), want.dwell);
            // Only the area's own rectangle is compared, as the card's picture may be larger.
            EXPECT_EQ(differingDots(shown.copy(0, 0, want.width, want.height), want.image), 0);
            // Two blank pictures would also match, so the composed one must show something.
            EXPECT_GT(litDots(want.image, 0, want.height), 20);
        } else if (kind == QStringLiteral("line-text")) {
            ASSERT_LT(segment, segments.size());
            // Not cropped: a segment must match in size as well, or differingDots() gives -1.
            EXPECT_EQ(differingDots(shown, segments[segment++]), 0);
        } else if (kind == QStringLiteral("time-temperature")) {
            ++timeLines;
            // The card's time varies from run to run, so the lit dots are counted instead of
            // compared with a picture.
            EXPECT_GT(litDots(shown, 0, 16), 100) << "the line with the card's time filled in";
        } else {
            ADD_FAILURE() << "a page of kind " << kind.toStdString();
        }
    }
    // The loop catches surplus and wrong pages; these totals catch missing ones.
    EXPECT_EQ(area, areaPages.size());
    EXPECT_EQ(segment, segments.size());
    EXPECT_EQ(timeLines, 1);
    // The composed values themselves, so a default cannot pass for them.
    EXPECT_EQ(areaPages[0].effect, 2);
    EXPECT_EQ(areaPages[0].speed, 4);
    EXPECT_EQ(areaPages[0].dwell, 25);
    EXPECT_EQ(areaPages[0].clearFirst, 1);
    // The command line counts effects from 1 and the project from 0, so --effect 6 is stored as 5;
    // speed and dwell are stored as given.
    EXPECT_EQ(areaPages[1].effect, 5);
    EXPECT_EQ(areaPages[1].speed, 11);
    EXPECT_EQ(areaPages[1].dwell, 40);

    // The whole screen once each area page has entered: the time line on top, the area in
    // the middle, the single line at the bottom.
    for (int k = 1; k <= 2; ++k) {
        const QImage screen = png(QStringLiteral("card-3-screen-%1.png").arg(k));
        // Also catches a missing file, whose null image has size 0 × 0.
        ASSERT_EQ(screen.size(), QSize(kWidth, 64)) << k;
        EXPECT_GT(litDots(screen, 0, 16), 100) << k;
        EXPECT_GT(litDots(screen, 16, 48), 20) << k;
        EXPECT_GT(litDots(screen, 48, 64), 20) << k;
    }
}
