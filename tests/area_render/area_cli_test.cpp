/*
 * Runs glintctl as a child process against a settings file and a project in a temporary directory
 * and checks its exit code, its output and the files it leaves. The calls of a test build on each
 * other through the project on disk, so their order decides which pages exist and how they are
 * numbered. What they did is read back by decoding the project into a ProgramModel synced with the
 * same screen table. Rendered PNGs are compared with images taken from that model, so the two ways
 * out of a project have to agree.
 */
#include "area/LineTextPages.h"
#include "area_render/GifWriter.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

const QString kBin = QStringLiteral(GLINT_BIN_DIR);

// The code stays -1 until a run fills it in. In these tests 0 means done, with warnings possible
// on err, and 2 means refused.
struct CtlRun {
    int code = -1;
    QString out, err;
};

// A project with one KV1200-3 screen of 128 × 64 dots, driven through glintctl.
class AreaCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project = dir.filePath(QStringLiteral("sign.kvl"));
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        t.at(0).model = 2;
        t.at(0).width = 128;
        t.at(0).height = 64;
        t.at(0).colorMode = 1;
        table = t;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
        env = QProcessEnvironment::systemEnvironment();
        // Keeps the user's own configuration out of the child process. The offscreen platform on
        // the next line lets it draw without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    CtlRun ctl(QStringList args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // The settings path goes in front of every command, so each run sees the screen table as
        // it is on disk at that moment.
        args = QStringList{QStringLiteral("--settings"), settings} + args;
        p.start(kBin + QStringLiteral("/glintctl"), args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString settings, project;
    ScreenTable table;
    QProcessEnvironment env;
};

} // namespace

TEST_F(AreaCli, TextAndPicturePagesSaveReopenAndRender)
{
    ASSERT_EQ(ctl({"project", "new", project}).code, 0);
    CtlRun r = ctl({"area", "add-text", project, "--screen", "1", "--text", "欢迎光临\\nWelcome", "--color", "2",
                 "--effect-color", "1", "--center", "--effect", "3", "--speed", "6", "--dwell", "25"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("文本1"))) << r.out.toStdString();

    // Left half red and right half green at 64 × 32, half the area's size both ways, so the
    // rendered page shows the scaling: pixel (10, 10) comes from (5, 5), red, and (100, 50) from
    // (50, 25), green.
    QImage still(64, 32, QImage::Format_RGB32);
    still.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            still.setPixel(x, y, qRgb(0, 255, 0));
    const QString bmp = dir.filePath(QStringLiteral("flag.bmp"));
    ASSERT_TRUE(still.save(bmp, "BMP"));
    ASSERT_EQ(ctl({"area", "add-picture", project, "--screen", "1", bmp}).code, 0);
    QImage f1(40, 20, QImage::Format_RGB32), f2(40, 20, QImage::Format_RGB32);
    f1.fill(qRgb(255, 255, 0));
    f2.fill(qRgb(0, 255, 0));
    const QString gif = dir.filePath(QStringLiteral("blink.gif"));
    {
        QFile f(gif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gif_fixture::write({f1, f2}, {50, 250}));
    }
    r = ctl({"area", "add-picture", project, "--screen", "1", gif});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("图片2，2 页"))) << r.out.toStdString();

    // Page attributes, one page and all; a move; refusals leave the file as it was.
    ASSERT_EQ(ctl({"area", "set", project, "--screen", "1", "--page", "2", "--clear", "1"}).code, 0);
    ASSERT_EQ(ctl({"area", "set", project, "--screen", "1", "--all", "--speed", "7"}).code, 0);
    // Page 2 is the flag, just given its clear mark. It moves up past the text, which gives the
    // order flag, text, GIF, GIF that the checks below rely on.
    ASSERT_EQ(ctl({"area", "move", project, "--screen", "1", "--page", "2", "--up"}).code, 0);
    // Taken after the last accepted change, so one comparison covers the three refusals that
    // follow.
    const QByteArray before = bytes(project);
    EXPECT_EQ(ctl({"area", "set", project, "--screen", "1", "--all", "--speed", "30"}).code, 2);
    EXPECT_EQ(ctl({"area", "delete", project, "--screen", "1", "--picture", "3"}).code, 2);
    const QString fakeDoc = dir.filePath(QStringLiteral("fake.doc"));
    {
        QFile f(fakeDoc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain words");
    }
    r = ctl({"area", "add-text", project, "--screen", "1", "--doc", fakeDoc});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("不是Word文档"))) << r.err.toStdString();
    EXPECT_EQ(bytes(project), before);

    // Reopened and written again: the same bytes.
    ProgramModel model;
    model.syncWithTable(table);
    ASSERT_TRUE(decodeProjectInto(model, before).ok());
    EXPECT_EQ(encodeProject(model), before);
    const ProgramEntry* e = model.node(0).graphicEntry();
    ASSERT_TRUE(e && e->area);
    const AreaContent& area = *e->area;
    // One page each for the text and the flag, and two for the GIF, which still counts as a single
    // picture.
    ASSERT_EQ(area.pages.size(), 4u);
    ASSERT_EQ(area.pictures.size(), 2u);
    ASSERT_EQ(area.texts.size(), 1u);
    EXPECT_EQ(area.pages[0].name, QStringLiteral("图片1"));
    EXPECT_EQ(area.pages[0].clearFirst, 1);
    EXPECT_EQ(area.pages[1].name, QStringLiteral("0文本1-1页"));
    // Effect 3 on the command line is stored as 2, one lower, while the effect colour 1 below is
    // stored as given.
    EXPECT_EQ(area.pages[1].effect, 2);
    EXPECT_EQ(area.pages[1].dwell, 25);
    // Delays are divided by ten: 50 hundredths of a second become 5 and 250 become 25.
    EXPECT_EQ(area.pages[2].dwell, 5); // GIF delays 50 and 250 hundredths
    EXPECT_EQ(area.pages[3].dwell, 25);
    EXPECT_EQ(area.texts[0].style.effectColor, 1);
    EXPECT_EQ(area.texts[0].style.verticalCenter, 1);
    for (const AreaPage& p : area.pages)
        EXPECT_EQ(p.speed, 7);

    const QString out = dir.filePath(QStringLiteral("png"));
    r = ctl({"area", "render", project, "--screen", "1", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (int i = 1; i <= 4; ++i) {
        // Files count from 1 and pages from 0. Both images are brought to one pixel format, so
        // only the colours can differ.
        const QImage png(QDir(out).filePath(QStringLiteral("area-page%1.png").arg(i)));
        ASSERT_EQ(png.size(), QSize(128, 64)) << i;
        EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), area.pages[size_t(i - 1)].image.convertToFormat(QImage::Format_RGB32));
    }
    const QImage flag(QDir(out).filePath(QStringLiteral("area-page1.png")));
    EXPECT_EQ(flag.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(flag.pixel(100, 50) & 0xFFFFFF, 0x00FF00u);
    // The centred text: as much black above its ink as below, within a line's slack.
    const QImage& text = area.pages[1].image;
    // Finds the first and last rows with a pixel that is not black; a row is left at its first
    // such pixel. With 64 rows the black below is 63 - last, so ink in rows 16 to 47 gives 16
    // above, 16 below and a difference of 0.
    int first = -1, last = -1;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            if ((text.pixel(x, y) & 0xFFFFFF) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    ASSERT_GE(first, 0);
    EXPECT_GT(first, 8) << first << ".." << last;
    EXPECT_LT(std::abs(first - (63 - last)), 12) << first << ".." << last;
    // GLINT_AREA_RENDER_DIR keeps a copy of the pictures, to look at them.
    const QString keep = qEnvironmentVariable("GLINT_AREA_RENDER_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString& f : QDir(out).entryList(QDir::Files))
            QFile::copy(QDir(out).filePath(f), QDir(keep).filePath(f));
    }
    // Deleting the first picture renumbers the GIF's pages.
    ASSERT_EQ(ctl({"area", "delete", project, "--screen", "1", "--picture", "1"}).code, 0);
    ProgramModel again;
    again.syncWithTable(table);
    ASSERT_TRUE(decodeProjectInto(again, bytes(project)).ok());
    // The text's page comes first now that the flag is gone, and the GIF's two pages follow it,
    // pointing at picture 1 where they pointed at 2.
    const AreaContent& left = *again.node(0).graphicEntry()->area;
    ASSERT_EQ(left.pages.size(), 3u);
    EXPECT_EQ(left.pages[1].source, 1u);
    EXPECT_EQ(left.pages[2].source, 1u);
}

// project render on a graphic-text screen draws all three parts: the area's pages, the
// time-temperature line's sample and the single line's pages, each at its size.
TEST_F(AreaCli, ProjectRenderDrawsEveryPartOfAGraphicTextScreen)
{
    ASSERT_EQ(ctl({"project", "new", project}).code, 0);
    // The parts first: each one added shrinks the area, which starts again empty.
    CtlRun r = ctl({"timetemp", "set", project, "--screen", "1", "--fields", "H,M,S", "--color", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The backslash and n split the text into two pages of the single line, which is why two line
    // PNGs are expected.
    r = ctl({"line", "set", project, "--screen", "1", "--text", "AB\\nCD", "--color", "2"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = ctl({"area", "add-text", project, "--screen", "1", "--text", "欢迎"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const QString out = dir.filePath(QStringLiteral("all"));
    r = ctl({"project", "render", project, "--screen", "1", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // entryList sorts by name, and comparing the whole list also catches a file too many.
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"area-page1.png", "line-page1.png", "line-page2.png", "timetemp.png"}))
        << r.out.toStdString();

    ProgramModel model;
    model.syncWithTable(table);
    ASSERT_TRUE(decodeProjectInto(model, bytes(project)).ok());
    const ProgramEntry* e = model.node(0).graphicEntry();
    ASSERT_TRUE(e && e->area && e->lineText && e->timeTemp);
    const QImage area(QDir(out).filePath(QStringLiteral("area-page1.png")));
    ASSERT_EQ(e->area->pages.size(), 1u);
    ASSERT_EQ(area.size(), e->area->pages[0].image.size());
    EXPECT_EQ(area.size(), QSize(128, 32)); // 64 rows less the two 16-row parts
    EXPECT_EQ(area.convertToFormat(QImage::Format_RGB32), e->area->pages[0].image.convertToFormat(QImage::Format_RGB32));

    // The expected pages are cut here from the decoded text at the screen's width, so the PNGs are
    // held to the same cut and not to fixed pictures.
    const std::vector<QImage> line = cutLineTextPages(*e->lineText, 128);
    ASSERT_EQ(line.size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        const QImage png(QDir(out).filePath(QStringLiteral("line-page%1.png").arg(k)));
        ASSERT_EQ(png.size(), QSize(128, 16)) << k;
        EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), line[size_t(k - 1)].convertToFormat(QImage::Format_RGB32)) << k;
    }
    // The clock changes from run to run: its size and some ink are what can be pinned.
    const QImage clock = QImage(QDir(out).filePath(QStringLiteral("timetemp.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(clock.size(), QSize(128, 16));
    // Counts pixels that are not black. The mask drops the alpha byte, which would make every
    // pixel look lit.
    int ink = 0;
    for (int y = 0; y < clock.height(); ++y)
        for (int x = 0; x < clock.width(); ++x)
            ink += (clock.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(ink, 20);
    const QString keep = qEnvironmentVariable("GLINT_AREA_RENDER_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        // The prefix keeps these apart from the pictures of the test above, which also has an
        // area-page1.png.
        for (const QString& f : QDir(out).entryList(QDir::Files))
            QFile::copy(QDir(out).filePath(f), QDir(keep).filePath(QStringLiteral("all-") + f));
    }
}

// What the card cannot hold is refused where it is typed, or said where it cannot be
// helped: a dwell beyond two bytes, a time line wider than the screen, an area too low.
TEST_F(AreaCli, ValuesTheCardCannotHoldAreRefusedOrNamed)
{
    ASSERT_EQ(ctl({"project", "new", project}).code, 0);
    ASSERT_EQ(ctl({"area", "add-text", project, "--screen", "1", "--text", "AB"}).code, 0);
    ASSERT_EQ(ctl({"line", "set", project, "--screen", "1", "--text", "CD"}).code, 0);
    const QByteArray before = bytes(project);
    // 65536 is one more than two bytes hold. The refusal has to name the limit, 65535, and leave
    // the project as it was; the limit itself is accepted below.
    for (const QStringList& args : {QStringList{"area", "set", project, "--screen", "1", "--all", "--dwell", "65536"},
                                    QStringList{"line", "set", project, "--screen", "1", "--text", "CD", "--dwell", "65536"}}) {
        const CtlRun r = ctl(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("65535"))) << r.err.toStdString();
    }
    EXPECT_EQ(bytes(project), before);
    CtlRun r = ctl({"area", "set", project, "--screen", "1", "--all", "--dwell", "65535"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // Every field: "YYYY-MM-DD 星期WW hh:mm:ss" is 26 bytes, 208 dots on a 128-dot screen.
    r = ctl({"timetemp", "set", project, "--screen", "1", "--fields", "y,m,d,w,H,M,S"});
    // Too wide is a warning, not a refusal: the code is 0 and err names the width, 26 × 8 = 208.
    // Hours, minutes and seconds alone are 8 bytes, 64 dots, and bring no warning.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("208"))) << r.err.toStdString();
    r = ctl({"timetemp", "set", project, "--screen", "1", "--fields", "H,M,S"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // 40 dots with a single line leave a 24-dot area: no packing of the card takes it.
    ScreenTable low = table;
    // The changed table overwrites the settings file, so from here on glintctl sees a screen 40
    // dots high, and a new project is made for it. The single line takes 16 of the 40 rows and
    // leaves 24.
    low.at(0).height = 40;
    ASSERT_TRUE(SettingsFile::save(low, settings).ok);
    const QString lowProject = dir.filePath(QStringLiteral("low.kvl"));
    ASSERT_EQ(ctl({"project", "new", lowProject}).code, 0);
    ASSERT_EQ(ctl({"line", "set", lowProject, "--screen", "1", "--text", "CD"}).code, 0);
    r = ctl({"area", "add-text", lowProject, "--screen", "1", "--text", "AB"});
    // Accepted as well, with a warning on err that names the height.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("高 24 点"))) << r.err.toStdString();
}
