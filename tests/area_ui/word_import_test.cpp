// A Word document of black, uncoloured, red and green text becomes the same area pages
// through the window ("添加文本", "打开" of the text editor) and through
// `glintctl area add-text --doc`: the text the LEDs would not show takes the typed colour
// in both, the red and green text keeps its colour. LibreOffice writes the fixture.
#include "area/AreaTextImport.h"
#include "area/ui/CAreaEditDlg.h"
#include "area/ui/CAreaTextDlg.h"
#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "richtext/Rtf.h"
#include "screens/SettingsFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Both routes work from these sizes: the text editor gets the width directly and both get width
// and height through screen(), so page sizes and pixels can be compared one to one.
constexpr int kWidth = 128;
constexpr int kHeight = 32;

// Black, no colour at all, red, green: one paragraph each, in the default face at 12 points.
QTextDocument* fourColours()
{
    // The caller owns the returned document; SetUp holds it in a unique_ptr.
    auto* doc = new QTextDocument;
    QTextCursor c(doc);
    QTextCharFormat f;
    f.setFontFamilies({DefaultFaceName()});
    f.setFontPointSize(12);
    const struct {
        const char* text;
        QColor colour;
    } lines[] = {{"黑色 BLACK", QColor(0, 0, 0)}, {"无色 NONE", QColor()}, {"红色 RED", QColor(255, 0, 0)},
                 {"绿色 GREEN", QColor(0, 255, 0)}};
    bool first = true;
    // A new QTextDocument already has one empty block, so a block is inserted only from the second
    // line on; otherwise the text would begin with an empty paragraph.
    for (const auto& l : lines) {
        if (!first)
            c.insertBlock();
        first = false;
        // Each line starts from a fresh copy of the base format. The uncoloured line thus leaves
        // the foreground unset, which is a different input from explicit black, and no colour
        // carries over from the line before.
        QTextCharFormat g = f;
        if (l.colour.isValid())
            g.setForeground(l.colour);
        c.insertText(QString::fromUtf8(l.text), g);
    }
    return doc;
}

// Pixel totals over all pages of one result; a pixel adds to one of the three at most.
struct Counts {
    int red = 0, green = 0, yellow = 0;
};
Counts colours(const std::vector<AreaPage>& pages)
{
    Counts n;
    for (const AreaPage& p : pages)
        for (int y = 0; y < p.image.height(); ++y)
            for (int x = 0; x < p.image.width(); ++x) {
                const QRgb c = p.image.pixel(x, y);
                // A channel counts as lit from 128 up and blue is ignored: (255, 0, 0) is red,
                // (255, 255, 0) yellow, and (127, 127, 255) is counted nowhere. White would count
                // as yellow.
                const bool r = qRed(c) >= 128, g = qGreen(c) >= 128;
                n.red += r && !g;
                n.green += g && !r;
                n.yellow += r && g;
            }
    return n;
}

// Builds the Word file anew for each test in its own temporary directory, then offers the two
// routes from that file to area pages.
class WordImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without LibreOffice
        // reports a skip and not a failure.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed (Debian package libreoffice-writer)";
        ASSERT_TRUE(dir.isValid());
        const QString rtf = dir.filePath(QStringLiteral("colours.rtf"));
        {
            // The inner scope closes the file, which flushes it to disk, before soffice is started
            // on it.
            std::unique_ptr<QTextDocument> doc(fourColours());
            QFile f(rtf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(richtext::writeRtf(*doc));
        }
        QProcess p;
        // A profile inside the temporary directory keeps the conversion apart from the user's own
        // LibreOffice settings and from an instance that is already running. The output takes the
        // base name of the input, so colours.rtf becomes colours.doc in the same directory.
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                          QStringLiteral("--outdir"), dir.path(), rtf});
        // The result of the wait is not looked at; the check for the converted file below decides
        // whether the conversion worked.
        p.waitForFinished(180000);
        word = dir.filePath(QStringLiteral("colours.doc"));
        ASSERT_TRUE(QFile::exists(word)) << "LibreOffice did not write the fixture";
    }

    // The one screen description for both routes. They must share it, since a different size or
    // colour mode would give different pages. Colour mode 1 is the one in which unlit text turns
    // yellow.
    ScreenConfig screen() const
    {
        ScreenConfig s;
        s.model = 2;
        s.width = kWidth;
        s.height = kHeight;
        s.colorMode = 1;
        return s;
    }

    // The window's way: the text editor opens the file (converting on its worker), then
    // the area editor takes the editor's document.
    std::vector<AreaPage> throughTheWindow()
    {
        CAreaTextDlg editor(kWidth, 1, AreaTextStyle{}, nullptr);
        bool opened = false;
        // Connected before openFile, so the outcome is caught however early it is emitted.
        QObject::connect(&editor, &CAreaTextDlg::fileOpened, [&](bool ok) { opened = ok; });
        EXPECT_TRUE(editor.openFile(word));
        // qWaitFor keeps the event loop running while it waits, so signals and events from the
        // conversion can still be delivered to the editor. The checks are EXPECT and not ASSERT
        // because an ASSERT needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.isOpening(); }, 180000));
        EXPECT_TRUE(opened);
        AreaContent area;
        CAreaEditDlg dlg(area, screen(), PartMaskBits::AreaSet);
        // The dialog was built on area, so the pages it makes are read back from there and not
        // from the dialog.
        EXPECT_TRUE(dlg.applyNewText(*editor.document(), editor.style()));
        return area.pages;
    }

    std::vector<AreaPage> throughGlintctl()
    {
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        // Replaces the entry just added with the same configuration the window route uses, before
        // the table is saved for glintctl to read.
        t.at(0) = screen();
        const QString settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        EXPECT_TRUE(SettingsFile::save(t, settings).ok);
        const QString project = dir.filePath(QStringLiteral("sign.kvl"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // glintctl gets a configuration directory of its own, so the user's settings cannot change
        // the result, and the offscreen platform lets it run without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The order matters: the first run creates the project file and the second adds the text
        // to it. They are separate processes, so what one leaves for the other is on disk.
        for (const QStringList& args : {QStringList{"project", "new", project},
                                        QStringList{"area", "add-text", project, "--screen", "1", "--doc", word}}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{"--settings", settings} + args);
            EXPECT_TRUE(p.waitForFinished(180000));
            EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        }
        QFile f(project);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        ProgramModel model;
        // The model takes its nodes from the table that was saved for glintctl before the project
        // is decoded into it, so node 0 is the screen the text was added to.
        model.syncWithTable(t);
        const ProjectLoad load = decodeProjectInto(model, f.readAll());
        EXPECT_TRUE(load.ok()) << load.message.toStdString();
        const ProgramEntry* e = model.node(0).graphicEntry();
        // A missing entry or area gives an empty list, which fails the page count check in the
        // test instead of dereferencing null here.
        return e && e->area ? e->area->pages : std::vector<AreaPage>{};
    }

    // Holds the RTF, the Word file, the LibreOffice profile, the settings and the project, and
    // removes them all when the fixture is destroyed.
    QTemporaryDir dir;
    QString word;
};

} // namespace

TEST_F(WordImport, TheWindowAndGlintctlMakeTheSamePages)
{
    const std::vector<AreaPage> window = throughTheWindow();
    const std::vector<AreaPage> cli = throughGlintctl();
    // Two empty results would have equal sizes and pass the loop without a single comparison, so
    // emptiness is ruled out first.
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(window.size(), cli.size());
    for (size_t i = 0; i < window.size(); ++i) {
        // QImage equality also depends on the pixel format, so both sides are brought to one
        // format and only the picture is compared.
        EXPECT_EQ(window[i].image.convertToFormat(QImage::Format_RGB32), cli[i].image.convertToFormat(QImage::Format_RGB32))
            << "page " << i + 1;
        EXPECT_EQ(std::make_tuple(window[i].width, window[i].height), std::make_tuple(cli[i].width, cli[i].height));
    }
    // The black and the uncoloured lines light in yellow; red and green stay.
    const Counts n = colours(cli);
    // Counting one side is enough, as the loop has compared its pages with the other's. These
    // checks catch both routes agreeing on a wrong picture, such as one where the unlit lines are
    // missing.
    EXPECT_GT(n.yellow, 0);
    EXPECT_GT(n.red, 0);
    EXPECT_GT(n.green, 0);
}

// The call itself, on a document made here: unlit text (black, grey, blue, none) takes the
// screen's typed colour, lit text stays; a mono screen types in red.
TEST(ColourUnlitWordText, UnlitTextTakesTheTypedColourLitTextStays)
{
    // The cases sit on both sides of the limit of 128: (127, 127, 255) has neither red nor green
    // lit and is replaced, while (128, 0, 0) is kept as it is. In mode 0 black becomes red, but
    // yellow that is already lit stays yellow.
    const struct {
        QColor in;
        int colorMode;
        QRgb out;
    } cases[] = {{QColor(0, 0, 0), 1, 0xFFFF00},     {QColor(), 1, 0xFFFF00},          {QColor(127, 127, 255), 1, 0xFFFF00},
                 {QColor(255, 0, 0), 1, 0xFF0000},   {QColor(0, 200, 0), 1, 0x00C800}, {QColor(128, 0, 0), 1, 0x800000},
                 {QColor(0, 0, 0), 0, 0xFF0000},     {QColor(255, 255, 0), 0, 0xFFFF00}};
    for (const auto& c : cases) {
        QTextDocument doc;
        QTextCursor cur(&doc);
        QTextCharFormat f;
        // An invalid colour means no foreground property at all, not black.
        if (c.in.isValid())
            f.setForeground(c.in);
        cur.insertText(QStringLiteral("字A"), f);
        colourUnlitWordText(doc, c.colorMode);
        QTextCursor at(&doc);
        // A cursor's charFormat is that of the character before it, so position 1 reads the first
        // character. The mask drops the opaque alpha of rgb(): 0xFFFFFF00 is compared as 0xFFFF00.
        at.setPosition(1);
        EXPECT_EQ(at.charFormat().foreground().color().rgb() & 0xFFFFFF, c.out)
            << c.in.name().toStdString() << " mode " << c.colorMode;
    }
}
