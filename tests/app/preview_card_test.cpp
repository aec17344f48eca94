// The floating preview shows what the card lights: a picture page previews dot for dot as
// glintctl renders it and as the virtual card shows it after a send, on mono and two-colour
// graphic-text screens.
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CommandIds.h"
#include "area/ui/CAreaEditDlg.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "imaging/GifWriter.h"
#include "project/ui/CProgramTreeDlg.h"
#include "project/ui/ProjectDialogs.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;

// Colours on both sides of the card's threshold, so a preview of the smooth picture and the
// card's dots differ in many places.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    // Red rises with x and green with y, each from 0 to 255. At width 64, column 31 gives 125 and
    // column 32 gives 129, so the threshold at 128 is crossed in mid-picture. Width and height
    // must be at least 2, or the division is by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / (w - 1), (y * 255) / (h - 1), ((x + y) * 3) % 256));
    return img;
}

// The first frame is four flat quarters, the second alternates red 255 and 102 from dot to dot.
// The frames differ clearly, so showing the wrong one can't go unnoticed.
QByteArray twoFrameGif()
{
    GifWriterFrame a, b;
    a.image = QImage(48, 40, QImage::Format_RGB32);
    b.image = QImage(48, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            // Cube values 102 and 153 lie either side of 128.
            a.image.setPixel(x, y, qRgb(x < 24 ? 153 : 102, y < 20 ? 204 : 51, 0));
            b.image.setPixel(x, y, qRgb((x + y) % 2 ? 255 : 102, 153, 51));
        }
    return encodeGif(QSize(48, 40), {a, b});
}

// The dots the preview window shows, one pixel per LED dot, read at the centre of each
// zoomed square.
QImage previewDots(CScreenPreviewWnd& preview)
{
    // The grab is read as if the screen's first dot began at the window's top left corner. With
    // zoom 3, dot 5 covers pixels 15 to 17 and is read at 5 * 3 + 1 = 16, away from the edges of
    // its square.
    const QImage grab = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int z = preview.zoom();
    const QSize dots = preview.screenSize();
    QImage out(dots, QImage::Format_RGB32);
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x)
            out.setPixel(x, y, grab.pixel(x * z + z / 2, y * z + z / 2));
    return out;
}

// Pictures of different size give -1, which fails both the "equals 0" and the "more than 100"
// checks of the test.
int differingDots(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    // Both sides get one pixel format, and the mask below drops the top byte, so only red, green
    // and blue count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            n += (x.pixel(c, r) & 0xFFFFFF) != (y.pixel(c, r) & 0xFFFFFF);
    return n;
}

// The name becomes part of the test's name and of the screenshot files, so it must be unique and
// made of letters, digits or underscores.
struct Case {
    const char* name;
    int colorMode;
    bool gif;
};

class PreviewIsTheCard : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // Messages are kept to explain a failed assertion. The sink holds a pointer to the
        // fixture, so TearDown() must remove it before the fixture goes.
        setMessageSink([this](const UiMessage& m) {
            messages_ << m.text;
            return MessageAnswer::Ok;
        });
        ScreenTable t;
        ASSERT_TRUE(t.addScreen());
        t.at(0).model = 2;
        t.at(0).width = kWidth;
        t.at(0).height = kHeight;
        t.at(0).colorMode = GetParam().colorMode;
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }

    // glintctl's picture of the first area page of the project.
    QImage renderedByGlintctl(const QString& project)
    {
        const QString out = dir_.filePath(QStringLiteral("render"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The overrides of SetUp() hold only in this process; the child process needs its own way
        // to stay out of the user's configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        // GLINT_BIN_DIR must be a string literal from the build, as it is joined to the program
        // name at compile time. Screen "1" is the one the window calls index 0.
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"),
                {QStringLiteral("--settings"), SettingsFile::defaultPath(), QStringLiteral("project"),
                 QStringLiteral("render"), project, QStringLiteral("--screen"), QStringLiteral("1"),
                 QStringLiteral("--out"), out});
        // A fatal assertion can't be used in a function that returns a value. After a failure the
        // picture may be null, which the caller checks before comparing.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QImage(out + QStringLiteral("/area-page1.png"));
    }

    QTemporaryDir dir_;
    QStringList messages_;
};

} // namespace

TEST_P(PreviewIsTheCard, PicturePagePreviewsAsRenderedAndAsTheCardShowsIt)
{
    const QString picture = dir_.filePath(GetParam().gif ? QStringLiteral("pic.gif") : QStringLiteral("pic.bmp"));
    if (GetParam().gif) {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(twoFrameGif());
    } else {
        ASSERT_TRUE(gradient(64, 64).save(picture, "BMP"));
    }

    CLedMainDlg::Options o;
    o.virtualLine = true;
    o.showVirtualDisplay = false;
    CLedMainDlg w(o);
    w.show();
    // The order matters: the area is added to the selected screen, and only then is the right pane
    // its editor.
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::Area);
    auto* area = qobject_cast<CAreaEditDlg*>(w.rightPaneWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->addPictureFile(picture)) << messages_.join(QLatin1Char('\n')).toStdString();
    CScreenPreviewWnd& preview = *w.previewWindow();
    ASSERT_EQ(preview.screenSize(), QSize(kWidth, kHeight));
    // Taken once, before saving and sending, and then compared with the page's picture, the
    // rendered file and the card.
    const QImage shown = previewDots(preview);
    const AreaPage& page = area->content().pages.front();
    ASSERT_EQ(QSize(page.width, page.height), QSize(kWidth, kHeight));

    // The smooth picture is not what the preview shows.
    ASSERT_GT(differingDots(shown, page.image.convertToFormat(QImage::Format_RGB32)), 100);

    const QString project = dir_.filePath(QStringLiteral("sign.kvl"));
    // The path is supplied here, so the save command opens no file dialog.
    w.setProjectPathPrompt([project](QWidget*, bool) { return project; });
    w.runCommand(cmd::FileSaveAs);
    // Saving runs as a task; glintctl must not read the project before it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projectTaskRunning(&w); }, 30000));
    const QImage rendered = renderedByGlintctl(project);
    ASSERT_FALSE(rendered.isNull());
    EXPECT_EQ(differingDots(shown, rendered), 0);

    w.runCommand(cmd::SendCurrent);
    // Sending goes on after the command returns, so the card's pages are read only when the window
    // is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }, 60000));
    const std::vector<QImage> onCard = w.virtualCards()->renderedPages(0);
    ASSERT_FALSE(onCard.empty()) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(differingDots(shown, onCard.front()), 0);
    // Pictures for a person to look at, written only when the variable is set; no check depends on
    // them.
    if (const QByteArray out = qgetenv("GLINT_SCREENSHOT_DIR"); !out.isEmpty()) {
        const QString base = QString::fromLocal8Bit(out) + QLatin1Char('/') + QString::fromUtf8(GetParam().name);
        preview.grab().save(base + QStringLiteral("-preview.png"));
        page.image.scaled(page.width * 4, page.height * 4).save(base + QStringLiteral("-picture.png"));
    }
}

// Both picture kinds run on both colour modes. The last argument names each case by its own name,
// so a failure reads as GifMono and not as a number.
INSTANTIATE_TEST_SUITE_P(Pictures, PreviewIsTheCard,
                         ::testing::Values(Case{"Bmp24TwoColour", 1, false}, Case{"Bmp24Mono", 0, false},
                                           Case{"GifTwoColour", 1, true}, Case{"GifMono", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });
