// A mono screen has red LEDs only: every colour list of the editors offers what the screen
// shows, starts on a colour it shows, and the text editors show the text as the screen
// will. A bicolour screen keeps every colour.
#include "area/ui/CAreaTextDlg.h"
#include "area/ui/CLineTextDlg.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CAddTempDlg.h"
#include "strip/ui/CAddTimeDlg.h"
#include "strip/ui/CStripTextDlg.h"
#include "timetemp/ui/CTimeTempDlg.h"
#include "widgets/MessageSink.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// A widget that is null or not a combo box gives an empty list, so a wrong control shows up as a
// failed comparison and not as a crash.
QStringList items(QWidget* w)
{
    auto* list = qobject_cast<QComboBox*>(w);
    QStringList out;
    if (list)
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
    return out;
}

// Unlike items(), this uses the result of the cast unchecked, so the control must be a combo box.
QString current(QWidget* w) { return qobject_cast<QComboBox*>(w)->currentText(); }

// colorMode is 0 for a mono screen and 1 for a bicolour one, here as in graphicText(). The size
// stays the same, so two sets of one model differ in their colours only.
StripPageSet stripSet(int model, int colorMode)
{
    StripPageSet set;
    set.setScreen(model, 128, 16, colorMode);
    return set;
}

ScreenConfig graphicText(int colorMode)
{
    ScreenConfig s;
    s.model = 2;
    s.width = 128;
    s.height = 64;
    s.colorMode = colorMode;
    return s;
}

// The dots of a picture by LED colour: lit red only, lit green (or yellow), dark.
struct Dots {
    int red = 0, greenish = 0;
};
// Green is tested first, so yellow (255, 255, 0) counts as greenish although its red is above 160
// too; pure red (255, 0, 0) falls through to the second test. Dim pixels, such as the smoothed
// edges of characters, count as neither, and the blue limit keeps magenta and its like out of the
// red count.
Dots dotsOf(const QImage& img)
{
    Dots d;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qGreen(c) > 160)
                ++d.greenish;
            else if (qRed(c) > 160 && qBlue(c) < 100)
                ++d.red;
        }
    return d;
}

// Answers every message with Ok, so no test waits for a user. The destructor puts the empty sink
// back even when a test leaves early. Declare it before the dialogs: locals are destroyed in
// reverse order, so it then outlives them.
struct Quiet {
    Quiet() { setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; }); }
    ~Quiet() { setMessageSink({}); }
};

} // namespace

TEST(MonoColourLists, StripTextEditorOffersRedAndStartsInIt)
{
    Quiet quiet;
    QTemporaryDir dir;
    StripPageSet mono = stripSet(0, 0);
    CStripTextDlg dlg(mono, dir.filePath(QStringLiteral("a.kvl~")));
    // Black stays beside red because a dark dot is something a mono screen can show. The effect
    // list below starts with 无 (none) in its place.
    EXPECT_EQ(items(dlg.control(CStripTextDlg::IdColor)), (QStringList{"黑色", "红色"}));
    EXPECT_EQ(current(dlg.control(CStripTextDlg::IdColor)), QStringLiteral("红色"));
    EXPECT_EQ(items(dlg.control(CStripTextDlg::IdEffectColor)), (QStringList{"无", "红色"}));
    // The format that typed text will take is checked apart from the list, since the list could
    // name red while the editor still writes another colour.
    EXPECT_EQ(dlg.textEdit()->currentCharFormat().foreground().color(), QColor(255, 0, 0));

    StripPageSet bicolour = stripSet(0, 1);
    CStripTextDlg both(bicolour, dir.filePath(QStringLiteral("b.kvl~")));
    EXPECT_EQ(items(both.control(CStripTextDlg::IdColor)), (QStringList{"黑色", "红色", "绿色", "黄色"}));
    EXPECT_EQ(current(both.control(CStripTextDlg::IdColor)), QStringLiteral("黄色"));
    EXPECT_EQ(items(both.control(CStripTextDlg::IdEffectColor)), (QStringList{"无", "红色", "绿色", "黄色"}));
    // The list's items still stand for the colours they name.
    both.applyColor(2);
    // Index 2 counts from black: 黑色 0, 红色 1, 绿色 2, hence pure green.
    EXPECT_EQ(both.textEdit()->currentCharFormat().foreground().color(), QColor(0, 255, 0));
}

TEST(MonoColourLists, StripTextEditorShowsStoredColoursAsTheMonoScreenLightsThem)
{
    Quiet quiet;
    QTemporaryDir dir;
    // The bicolour run is the control: the same text must give greenish dots there, which shows
    // that their absence on the mono screen comes from the colour mode and not from the text.
    for (int colorMode : {0, 1}) {
        SCOPED_TRACE(colorMode);
        StripPageSet set = stripSet(0, colorMode);
        CStripTextDlg dlg(set, dir.filePath(QStringLiteral("c%1.kvl~").arg(colorMode)));
        dlg.resize(500, 300);
        // Text made on a bicolour screen: yellow and green characters.
        QTextCharFormat yellow, green;
        yellow.setForeground(QColor(255, 255, 0));
        green.setForeground(QColor(0, 255, 0));
        // Each insert brings its own format, so the colour the editor starts in plays no part.
        QTextCursor c(dlg.textEdit()->document());
        c.insertText(QStringLiteral("黄黄黄"), yellow);
        c.insertText(QStringLiteral("绿绿绿"), green);
        // The picture is taken from the viewport, because the colours on show may differ from
        // those in the document.
        const Dots shown = dotsOf(dlg.textEdit()->viewport()->grab().toImage());
        if (colorMode == 0) {
            // Some red must be there: a blank picture would also have no greenish dots and would
            // pass the next check alone.
            EXPECT_GT(shown.red, 100);
            EXPECT_EQ(shown.greenish, 0);
        } else {
            EXPECT_GT(shown.greenish, 100);
        }
        // Shown so, not changed: the document keeps its colours for a bicolour screen.
        QTextCursor at(dlg.textEdit()->document());
        // charFormat() describes the character before the cursor, so position 1 reads the first
        // yellow one.
        at.setPosition(1);
        EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 255, 0));
    }
}

TEST(MonoColourLists, StoredEffectColourTheScreenLacksIsShownAsRedAndKept)
{
    Quiet quiet;
    QTemporaryDir dir;
    StripPageSet set = stripSet(3, 0);
    // The third value is the effect colour; 2 is 绿色 in the bicolour list 无, 红色, 绿色, 黄色. It has to
    // be set before the dialog is built from the set.
    set.editor = StripEditorSettings{1, 1, 2, 0, 1}; // green shadow, made on another screen
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("d.kvl~")));
    EXPECT_EQ(current(dlg.control(CStripTextDlg::IdEffectColor)), QStringLiteral("红色"));
    // Red is row 1 of the mono list while the setting stays 2, so the setting can't simply be read
    // back from the selected row.
    EXPECT_EQ(dlg.currentSettings().effectColor, 2);
    // Picking row 0 is a real change from row 1, and Qt signals only a changed index. From then on
    // the user's choice replaces the stored 2.
    qobject_cast<QComboBox*>(dlg.control(CStripTextDlg::IdEffectColor))->setCurrentIndex(0);
    EXPECT_EQ(dlg.currentSettings().effectColor, 0);
}

TEST(MonoColourLists, AreaTextEditorOffersRedAndStartsInIt)
{
    AreaTextStyle style;
    // These lists run 黑色, 黄色, 红色, 绿色, so 1 is yellow here, whereas 1 is red in the strip text
    // editor. A colour index can't be carried from one editor to the other.
    style.background = 1; // yellow, made on a bicolour screen
    style.effectColor = 3;
    CAreaTextDlg mono(128, 0, style, nullptr);
    EXPECT_EQ(items(mono.control(CAreaTextDlg::IdBackground)), (QStringList{"黑色", "红色"}));
    EXPECT_EQ(items(mono.control(CAreaTextDlg::IdColor)), (QStringList{"黑色", "红色"}));
    EXPECT_EQ(current(mono.control(CAreaTextDlg::IdColor)), QStringLiteral("红色"));
    EXPECT_EQ(items(mono.control(CAreaTextDlg::IdEffectColor)), (QStringList{"无", "红色"}));
    EXPECT_EQ(current(mono.control(CAreaTextDlg::IdBackground)), QStringLiteral("红色"));
    EXPECT_EQ(mono.style().background, 1);
    // This is the telling check for a kept record: red is row 1, which equals the stored
    // background 1 but not the stored effect colour 3.
    EXPECT_EQ(mono.style().effectColor, 3);
    EXPECT_EQ(mono.editor()->currentCharFormat().foreground().color(), QColor(255, 0, 0));
    // A colour picked there is what the record gets.
    qobject_cast<QComboBox*>(mono.control(CAreaTextDlg::IdBackground))->setCurrentIndex(0);
    EXPECT_EQ(mono.style().background, 0);

    // The same style in a bicolour editor: background 1 now selects the yellow it stands for.
    CAreaTextDlg bicolour(128, 1, style, nullptr);
    EXPECT_EQ(items(bicolour.control(CAreaTextDlg::IdColor)), (QStringList{"黑色", "黄色", "红色", "绿色"}));
    EXPECT_EQ(current(bicolour.control(CAreaTextDlg::IdColor)), QStringLiteral("黄色"));
    EXPECT_EQ(current(bicolour.control(CAreaTextDlg::IdBackground)), QStringLiteral("黄色"));
    EXPECT_EQ(bicolour.editor()->currentCharFormat().foreground().color(), QColor(255, 255, 0));
}

TEST(MonoColourLists, SingleLineAndTimeLineOfferRedOnAMonoScreen)
{
    Quiet quiet;
    LineTextPart line; // colour 0: yellow
    line.text = QStringLiteral("欢迎");
    CLineTextDlg lineDlg(line, graphicText(0));
    // No black in this list, so a mono screen leaves a single entry.
    EXPECT_EQ(items(lineDlg.control(CLineTextDlg::IdColor)), QStringList{"红色"});
    EXPECT_EQ(current(lineDlg.control(CLineTextDlg::IdColor)), QStringLiteral("红色"));
    // A new cursor stands at position 0, where Qt reports the format of the first character. Here
    // the document itself is red, while the strip text editor keeps the stored colours in its
    // document and changes only what is shown.
    EXPECT_EQ(QTextCursor(lineDlg.textEdit()->document()).charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(line.colorIndex, 0); // shown as the screen lights it, the record as it was

    TimeTempPart time;
    CTimeTempDlg timeDlg(time, graphicText(0));
    EXPECT_EQ(items(timeDlg.control(CTimeTempDlg::IdColor)), QStringList{"红色"});
    EXPECT_EQ(current(timeDlg.control(CTimeTempDlg::IdColor)), QStringLiteral("红色"));
    EXPECT_EQ(time.colorIndex, 0);

    // The screen becomes bicolour: every colour again, the record's own selected.
    lineDlg.setScreen(graphicText(1));
    // The open dialog must refill its list. Row 0 is red on the mono screen and yellow here, so
    // the selection has to follow the record's colour and not the text shown before.
    EXPECT_EQ(items(lineDlg.control(CLineTextDlg::IdColor)), (QStringList{"黄色", "红色", "绿色"}));
    EXPECT_EQ(current(lineDlg.control(CLineTextDlg::IdColor)), QStringLiteral("黄色"));
    timeDlg.setScreen(graphicText(1));
    EXPECT_EQ(items(timeDlg.control(CTimeTempDlg::IdColor)), (QStringList{"黄色", "红色", "绿色"}));
}

TEST(MonoColourLists, TimeAndTemperatureWindowsOfferRedOnAMonoScreen)
{
    for (int colorMode : {0, 1}) {
        SCOPED_TRACE(colorMode);
        StripPageSet set = stripSet(3, colorMode);
        // The order here is 红色 0, 绿色 1, 黄色 2, without black. The two windows get different
        // colours, so each must select from its own settings.
        set.time.color = 2; // yellow
        set.temperature.color = 1; // green
        CAddTimeDlg time(set);
        CAddTempDlg temperature(set);
        const QStringList expected = colorMode == 0 ? QStringList{"红色"} : QStringList{"红色", "绿色", "黄色"};
        EXPECT_EQ(items(time.control(CAddTimeDlg::IdColor)), expected);
        EXPECT_EQ(items(temperature.control(CAddTempDlg::IdColor)), expected);
        EXPECT_EQ(current(time.control(CAddTimeDlg::IdColor)), colorMode == 0 ? QStringLiteral("红色") : QStringLiteral("黄色"));
        EXPECT_EQ(current(temperature.control(CAddTempDlg::IdColor)),
                  colorMode == 0 ? QStringLiteral("红色") : QStringLiteral("绿色"));
        // Nothing touched: the same settings come back.
        EXPECT_EQ(time.settings(), set.time);
        EXPECT_EQ(temperature.settings(), set.temperature);
    }
}
