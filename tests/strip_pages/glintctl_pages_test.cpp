/*
 * Runs the glintctl program as a child process on a throwaway project and checks what it leaves
 * behind. The fixture writes a settings file with three screens and a project with known pages
 * into a temporary directory, and the tests send command lines through glintctl(). Results are
 * judged by decoding the project again with load(), by the rendered PNGs, or by comparing raw
 * bytes when a command has to be refused. Commands hand their state on through the project file,
 * so their order within a test matters.
 */
#include "PageFixtures.h"
#include "TinyGif.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "strip/PackedStripImage.h"
#include "strip/PagePreview.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace glint::test {
namespace {

// Outcome of one run. The exit value stays -1 when the child does not start, times out or crashes,
// so it cannot pass for the 0 of success or the 2 of a refusal.
struct CtlRun {
    int exit = -1;
    QString out, err;
};

// Screens: 1 KV1200-1 64 × 16, 2 KV1300-I 128 × 32, 3 KV1200-3 (graphic-text).
class GlintctlPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ScreenTable table;
        auto add = [&](int model, int w, int h) {
            ScreenConfig c;
            c.model = model, c.width = w, c.height = h, c.colorMode = 1;
            // Read before the append, so the three screens get addresses 0, 1 and 2.
            c.address = table.size();
            ASSERT_TRUE(table.append(c));
        };
        add(0, 64, 16);
        add(3, 128, 32);
        add(2, 128, 32);
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ASSERT_TRUE(SettingsFile::save(table, settings_).ok);
        table_ = table;

        // Screen 1: set 1 with a font-library page and a graphics page, set 2 empty;
        // screen 2: one empty set.
        ProgramModel model;
        model.syncWithTable(table);
        ASSERT_TRUE(model.addPageSet(0));
        ASSERT_TRUE(model.addPageSet(0));
        ASSERT_TRUE(model.addPageSet(1));
        // Taken after the last addPageSet and filled in place, so the pages appended below are
        // part of the model that encodeProject writes.
        StripPageSet& set = *model.node(0).pageSetOf(model.node(0).children[0].id);
        StripPage text;
        text.kind = uint16_t(StripPageKind::FontTextPage);
        const QByteArray hello("HELLO");
        // One word per character, colour in the high byte and code in the low byte: 'H' (0x48)
        // becomes 0x0148.
        for (int i = 0; i < hello.size(); ++i)
            text.setWord(i, uint16_t(0x0100 | uint8_t(hello[i])));
        text.count = int16_t(hello.size());
        set.appendPage(text);
        StripPage graphic;
        graphic.kind = uint16_t(StripPageKind::GraphicTextPage);
        graphic.hasImage = 1;
        QImage img(64, 16, QImage::Format_RGB32);
        img.fill(Qt::black);
        for (int x = 0; x < 64; x += 2)
            img.setPixel(x, x % 16, qRgb(0, 255, 0));
        graphic.imageData = PackedStripImage::packKv1200(img, 64, 16);
        graphic.imageSize = PackedStripImage::kv1200ImageSize(64, 16);
        // Unpacked from the packed bytes, not copied from img, so the two forms of the picture on
        // the page agree.
        graphic.image = PackedStripImage::unpackKv1200(graphic.imageData, 64, 16);
        const QByteArray label = gbk("第1页");
        for (int i = 0; i < label.size(); ++i)
            graphic.setWord(i, uint16_t(0x0300 | uint8_t(label[i])));
        graphic.count = int16_t(label.size());
        set.appendPage(graphic);

        project_ = dir_.filePath(QStringLiteral("show.kvl"));
        // Closed by its destructor when SetUp ends, so the content is written out before a test
        // starts the program.
        QFile f(project_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeProject(model));
    }

    CtlRun glintctl(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets Qt run without a display, and the config directory below
        // keeps the run away from the user's own configuration.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        // Prepended in reverse: the path goes in first and the option name then lands in front of
        // it, both ahead of the command.
        args.prepend(settings_);
        args.prepend(QStringLiteral("--settings"));
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
        CtlRun r;
        // Also false when the program could not be started. r then still holds -1 and no text, and
        // the QProcess destructor kills a child that is still running.
        if (!p.waitForFinished(60000))
            return r;
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QByteArray projectBytes() const
    {
        QFile f(project_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The project as the program reads it.
    void load(ProgramModel& model) const
    {
        // The model needs its screens before decoding, in the same order as in SetUp. The result
        // comes back through a parameter because ASSERT_TRUE works in void functions only; a
        // failure leaves load(), not the calling test.
        model.syncWithTable(table_);
        const ProjectLoad l = decodeProjectInto(model, projectBytes());
        ASSERT_TRUE(l.ok()) << l.message.toStdString();
    }

    QString file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QString bmp() const
    {
        QImage img(16, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(dir_.filePath(QStringLiteral("pic.bmp")), "BMP");
        return dir_.filePath(QStringLiteral("pic.bmp"));
    }

    // Three frames that can be told apart: each is filled with one palette index (1, 2, 3) and
    // lasts 10, 20 or 30 hundredths of a second. The indices stay below 4, the clear code of
    // makeGif.
    QString gif() const
    {
        const QColor palette[4] = {Qt::black, Qt::red, Qt::green, Qt::yellow};
        std::vector<GifFrame> frames;
        for (int k = 0; k < 3; ++k) {
            GifFrame f;
            f.delayCentiseconds = 10 * (k + 1);
            f.pixels.assign(32 * 8, uint8_t(k + 1));
            frames.push_back(f);
        }
        return file(QStringLiteral("anim.gif"), makeGif(32, 8, frames, palette));
    }

    QTemporaryDir dir_;
    QString settings_, project_;
    ScreenTable table_;
};

TEST_F(GlintctlPages, EveryPageKindRendersOnePngPerPage)
{
    const QString P = project_;
    CtlRun r = glintctl({"strip", "add-time", P, "--screen", "1", "--set", "1", "--fields", "H,M,S", "--color", "0"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = glintctl({"strip", "add-picture", P, "--screen", "1", "--set", "2", gif()});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = glintctl({"strip", "add-time", P, "--screen", "2", "--set", "1", "--countdown", "2030-01-01T00:00:00",
                  "--units", "d,h", "--text", QStringLiteral("距离新年")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = glintctl({"strip", "add-temperature", P, "--screen", "2", "--set", "1", "--text", QStringLiteral("室温"), "--unit", "1"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = glintctl({"strip", "add-picture", P, "--screen", "2", "--set", "1", bmp()});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();

    // Loaded once, after the last command. The model has to outlive sets1 and sets2, which hold
    // pointers to its page sets.
    ProgramModel model;
    load(model);
    const auto sets1 = model.node(0).pageSets();
    const auto sets2 = model.node(1).pageSets();
    ASSERT_EQ(sets1.size(), 2u);
    ASSERT_EQ(sets2.size(), 1u);
    ASSERT_EQ(sets1[0]->pages().size(), 3u); // text, graphics, time
    EXPECT_EQ(sets1[0]->pages()[2].pageKind(), StripPageKind::TimePage);
    ASSERT_EQ(sets1[1]->pages().size(), 3u); // three GIF frames
    // The second frame lasts 20 hundredths of a second and gives 2, so dwell counts tenths of a
    // second.
    EXPECT_EQ(sets1[1]->pages()[1].dwell, 2);
    ASSERT_EQ(sets2[0]->pages().size(), 3u); // countdown, temperature, picture
    EXPECT_EQ(sets2[0]->time.countdown, 1);
    EXPECT_EQ(sets2[0]->time.targetYear, 50);
    EXPECT_EQ(sets2[0]->pages()[1].pageKind(), StripPageKind::TemperaturePage);
    EXPECT_EQ(sets2[0]->pages()[2].pageKind(), StripPageKind::PicturePage);

    const struct {
        const char* screen;
        std::vector<const StripPageSet*> sets;
        QSize size;
    } screens[] = {{"1", sets1, QSize(64, 16)}, {"2", sets2, QSize(128, 32)}};
    for (const auto& s : screens) {
        const QString out = dir_.filePath(QStringLiteral("render") + QLatin1String(s.screen));
        r = glintctl({"project", "render", P, "--screen", s.screen, "--out", out});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        int expected = 0;
        for (size_t k = 0; k < s.sets.size(); ++k) {
            // File names number the pages within their set, from 1, while expected runs on across
            // the sets: screen 1 ends with 6 files and screen 2 with 3.
            for (size_t p = 0; p < s.sets[k]->pages().size(); ++p, ++expected) {
                const QString name = QStringLiteral("set%1-page%2.png").arg(k + 1).arg(p + 1);
                const QImage png(QDir(out).filePath(name));
                ASSERT_FALSE(png.isNull()) << name.toStdString();
                EXPECT_EQ(png.size(), s.size) << name.toStdString();
                const StripPage& page = s.sets[k]->pages()[p];
                if (page.pageKind() != StripPageKind::TimePage) { // time pages show the clock
                    // The PNG reader may pick another pixel format, and images of different
                    // formats do not compare equal, so the format is aligned first.
                    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), renderStripPage(*s.sets[k], page))
                        << name.toStdString();
                }
            }
        }
        EXPECT_EQ(QDir(out).entryList({"*.png"}, QDir::Files).size(), expected);
    }
}

// The cases run on one project in the order given, each on top of what the one before stored.
// Colour 1 from the second case is still there in the third, while twoDigitYear drops to 0 once
// its flag is missing.
TEST_F(GlintctlPages, AddTimeOptionsReachTheSet)
{
    // The expected lines are centred in 64 / 8 = 8 cells, with an odd space going to the right:
    // mm:ss takes 5, leaving 1 before and 2 after. 日 takes two cells, so ABDD日 takes 6 and has one
    // space on each side.
    const struct {
        QStringList options;
        int style, twoDigitYear, color;
        const char* firstPage; // KV1200 64 dots: 8 cells
    } cases[] = {
        {{"--date-style", "1", "--fields", "y", "--two-digit-year"}, 1, 1, 2, "   yy   "},
        // options left out keep what the set has (style 1 here); the year flag is given each time
        {{"--fields", "M,S", "--color", "1"}, 1, 0, 1, " mm:ss  "},
        {{"--date-style", "2", "--fields", "d", "--text", "AB"}, 2, 0, 1, " ABDD日 "},
    };
    for (const auto& c : cases) {
        QStringList args{"strip", "add-time", project_, "--screen", "1", "--set", "2"};
        const CtlRun r = glintctl(args + c.options);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        ProgramModel model;
        load(model);
        const StripPageSet& set = *model.node(0).pageSets()[1];
        EXPECT_EQ(set.time.enabled, 1);
        EXPECT_EQ(set.time.style, c.style);
        EXPECT_EQ(set.time.twoDigitYear, c.twoDigitYear);
        EXPECT_EQ(set.time.color, c.color);
        ASSERT_FALSE(set.pages().empty());
        EXPECT_EQ(lowBytes(set.pages()[0]), gbk(c.firstPage)) << c.options.join(' ').toStdString();
        EXPECT_EQ(set.pages()[0].word(0) >> 8, c.color + 1);
    }
}

// Each add-picture run opens the project in a new process, so the numbering begins at 1 again and
// both pages carry the same label. They stay separate all the same, with two entries in the
// picture list.
TEST_F(GlintctlPages, PictureNumbersStartAgainAfterTheProjectIsReopened)
{
    ASSERT_EQ(glintctl({"strip", "add-picture", project_, "--screen", "2", "--set", "1", bmp()}).exit, 0);
    ASSERT_EQ(glintctl({"strip", "add-picture", project_, "--screen", "2", "--set", "1", bmp()}).exit, 0);
    ProgramModel model;
    load(model);
    const StripPageSet& set = *model.node(1).pageSets()[0];
    ASSERT_EQ(set.pages().size(), 2u);
    ASSERT_EQ(set.pictureList().size(), 2u);
    for (const StripPage& p : set.pages()) {
        EXPECT_EQ(fromGbk(lowBytes(p)), QStringLiteral("外部图片1"));
        // Two bits per dot over the whole screen, 1024 bytes, although the picture itself is 16 ×
        // 8.
        EXPECT_EQ(p.imageSize, 128 * 32 / 4);
        EXPECT_EQ(p.imageData.size(), 128 * 32 / 4);
    }
}

TEST_F(GlintctlPages, SetChangesOnePageAndRefusesBadValues)
{
    const QString P = project_;
    ASSERT_EQ(glintctl({"strip", "add-picture", P, "--screen", "1", "--set", "2", gif()}).exit, 0);
    CtlRun r = glintctl({"strip", "set", P, "--screen", "1", "--set", "2", "--page", "2", "--effect", "3", "--speed",
                      "7", "--dwell", "25"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // 15 is the highest effect accepted, stored as 14. The refused commands below try 0 and 16,
    // the values just outside.
    r = glintctl({"strip", "set", P, "--screen", "1", "--set", "1", "--page", "1", "--effect", "15"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    {
        ProgramModel model;
        load(model);
        const auto sets = model.node(0).pageSets();
        const StripPage& p = sets[1]->pages()[1];
        EXPECT_EQ(p.effect, 2) << "shown 1-based, stored 0-based";
        EXPECT_EQ(p.speed, 7);
        EXPECT_EQ(p.dwell, 25);
        EXPECT_EQ(sets[1]->pages()[0].effect, 1) << "other pages keep theirs";
        EXPECT_EQ(sets[1]->pages()[2].dwell, 3);
        EXPECT_EQ(sets[0]->pages()[0].effect, 14);
    }

    // Taken after the accepted changes, since that is the state the refused commands must leave.
    const QByteArray before = projectBytes();
    // In order: an effect below and above 1 to 15, a speed out of range, a fourth page in a set of
    // three, a command with nothing to change, a third set where there are two, a fourth screen
    // where there are three, and a screen without page sets.
    const QStringList bad[] = {
        {"strip", "set", P, "--screen", "1", "--set", "2", "--page", "2", "--effect", "0"},
        {"strip", "set", P, "--screen", "1", "--set", "2", "--page", "2", "--effect", "16"},
        {"strip", "set", P, "--screen", "1", "--set", "2", "--page", "2", "--speed", "30"},
        {"strip", "set", P, "--screen", "1", "--set", "2", "--page", "4", "--speed", "1"},
        {"strip", "set", P, "--screen", "1", "--set", "2", "--page", "1"},
        {"strip", "set", P, "--screen", "1", "--set", "3", "--page", "1", "--dwell", "5"},
        {"strip", "set", P, "--screen", "4", "--set", "1", "--page", "1", "--dwell", "5"},
        {"strip", "set", P, "--screen", "3", "--set", "1", "--page", "1", "--dwell", "5"},
    };
    for (const QStringList& args : bad) {
        r = glintctl(args);
        EXPECT_EQ(r.exit, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
    }
    EXPECT_EQ(projectBytes(), before);
}

TEST_F(GlintctlPages, RefusalsLeaveTheProjectAlone)
{
    const QString P = project_;
    const QByteArray before = projectBytes();
    const QString junk = file(QStringLiteral("junk.bmp"), "no picture here");
    // The time cases cover a countdown on a card without one, a target before 1980, a target that
    // is no date, units without a countdown, an unknown field letter, a style past the last and a
    // text too long for the template. The last render names no output directory.
    const QStringList cases[] = {
        {"strip", "add-picture", P, "--screen", "1", "--set", "1", junk},
        {"strip", "add-picture", P, "--screen", "1", "--set", "1", dir_.filePath(QStringLiteral("absent.png"))},
        {"strip", "add-temperature", P, "--screen", "1", "--set", "1"}, // KV1200: no temperature window
        {"strip", "add-time", P, "--screen", "1", "--set", "1", "--countdown", "2030-01-01T00:00:00"},
        {"strip", "add-time", P, "--screen", "2", "--set", "1", "--countdown", "1970-01-01T00:00:00"},
        {"strip", "add-time", P, "--screen", "2", "--set", "1", "--countdown", "tomorrow"},
        {"strip", "add-time", P, "--screen", "2", "--set", "1", "--units", "d"},
        {"strip", "add-time", P, "--screen", "1", "--set", "1", "--fields", "H,x"},
        {"strip", "add-time", P, "--screen", "1", "--set", "1", "--date-style", "3"},
        {"strip", "add-time", P, "--screen", "1", "--set", "1", "--fields", "H,M,S", "--text", QString(300, 'A')},
        {"strip", "add-temperature", P, "--screen", "2", "--set", "1", "--unit", "2"},
        {"strip", "add-time", dir_.filePath(QStringLiteral("none.kvl")), "--screen", "1", "--set", "1"},
        {"project", "render", P, "--screen", "4", "--out", dir_.filePath(QStringLiteral("r4"))},
        {"project", "render", P, "--screen", "1"},
    };
    for (const QStringList& args : cases) {
        const CtlRun r = glintctl(args);
        EXPECT_EQ(r.exit, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_EQ(projectBytes(), before);

    // Run again outside the loop to read the message, which has to name the limit: 200 template
    // words less the 8 of hh:mm:ss leave 192.
    const CtlRun tooLong = glintctl({"strip", "add-time", P, "--screen", "1", "--set", "1", "--fields", "H,M,S", "--text", QString(300, 'A')});
    EXPECT_TRUE(tooLong.err.contains(QStringLiteral("192"))) << tooLong.err.toStdString();
}

// An empty document would leave the page set without its text pages: refused, and the
// project stays as it was, whichever way the document came.
TEST_F(GlintctlPages, EmptyDocumentsAreRefusedAndTheSetKeepsItsPages)
{
    const QString P = project_;
    const QByteArray before = projectBytes();
    // The one readable word is the font name, and it sits in the font table; the body is two empty
    // paragraphs. Taking SimSun for text would let the document through.
    const QString rtf = file(QStringLiteral("empty.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}}\\f0\\par\\par }");
    const QString blank = file(QStringLiteral("blank.txt"), "  \n\n");
    const QStringList cases[] = {
        {"strip", "add-text", P, "--screen", "1", "--set", "1", "--rtf", rtf},
        {"strip", "add-text", P, "--screen", "1", "--set", "1", "--txt", blank},
        {"strip", "add-text", P, "--screen", "1", "--set", "1", "--text", ""},
    };
    for (const QStringList& args : cases) {
        const CtlRun r = glintctl(args);
        EXPECT_EQ(r.exit, 2) << args.join(' ').toStdString() << r.out.toStdString();
        // Exit code 2 is shared by many refusals, so the message shows that the lack of text was
        // the reason.
        EXPECT_TRUE(r.err.contains(QStringLiteral("没有文字"))) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(projectBytes(), before);
    // A document with text still converts.
    const CtlRun ok = glintctl({"strip", "add-text", P, "--screen", "1", "--set", "1", "--text", "HI"});
    EXPECT_EQ(ok.exit, 0) << ok.err.toStdString();
}

} // namespace
} // namespace glint::test
