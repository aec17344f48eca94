/*
 * Drives the real main window over virtual cards and checks that it stays usable while a link job
 * runs. The tests write settings and font files into a temporary directory first, then build the
 * window, start a job by command or click, and poll isBusy() with the event loop running. The
 * results are read from the card's state, the screen's mark and the tree's picture.
 */
#include "TreeImageCheck.h"
#include "app/CLedMainDlg.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "widgets/MessageSink.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace glint;
using glint::test::showsTreeImage;

namespace {

// Counts the paint events of the objects it is installed on. It returns false for each event, so
// the widgets still handle them as usual.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Redirects the program directory, the settings file and the message boxes for one test. The files
// must be written after SetUp() and before the window is built.
class LinkWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::No;
        });
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    void writeScreens(int count)
    {
        ScreenTable t;
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(t.addScreen());
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    void writeFile(const QString& name, qsizetype size)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, char(0x5A)));
    }
    static CLedMainDlg::Options virtualOptions()
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }

    QTemporaryDir dir_;
    QStringList messages_;
};

} // namespace

TEST_F(LinkWindowTest, WindowRepaintsAndMenusOpenDuringALongLinkJob)
{
    writeScreens(1);
    writeFile(QStringLiteral("ASC16"), 4096);
    // The two files make 271712 bytes together, enough to keep the slowed download running through
    // all the checks below.
    writeFile(QStringLiteral("HZK16"), 267616);
    CLedMainDlg w(virtualOptions());
    ASSERT_NE(w.virtualCards(), nullptr);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.selectScreen(0);

    // A slow card: each answer leaves 60 ms late, so the download takes minutes.
    emu::CardFaults slow;
    slow.replyDelayMs = 60;
    w.virtualCards()->setFaults(slow);

    w.runCommand(cmd::SendFonts);
    ASSERT_TRUE(w.isBusy());
    // One transfer at a time: everything that would start a second is disabled.
    for (int c : {cmd::SendFonts, cmd::SendCurrent, cmd::SendAll, cmd::ClockCurrent, cmd::Brightness})
        EXPECT_FALSE(w.action(c)->isEnabled()) << c;
    EXPECT_FALSE(w.sendPanel()->sendButton()->isEnabled());

    PaintCounter counter;
    w.installEventFilter(&counter);
    // The label gets the filter too, because a paint event goes to the widget being painted and
    // the window's filter does not see those of its children.
    w.statusLabel()->installEventFilter(&counter);
    const QString before = w.statusLabel()->text();
    w.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "the window repaints";
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.statusLabel()->text() != before; }, 10000))
        << "progress texts arrive while the job runs";
    EXPECT_TRUE(w.progressBar()->isVisible());

    QMenu* control = w.menus()[1];
    // popup() returns at once, whereas exec() would block the test in the menu's own loop.
    control->popup(w.mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->isVisible(); }, 5000)) << "menus open";
    control->hide();
    // This gives the checks above their meaning: the paints, the texts and the menu all came
    // before the job ended.
    EXPECT_TRUE(w.isBusy()) << "the job is still running";

    // The card dies: the download gives up and the screen's node shows the error mark.
    emu::CardFaults dead;
    dead.silent = true;
    w.virtualCards()->setFaults(dead);
    // The wait covers the retries the download makes before it gives up on the silent card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }, 60000));
    EXPECT_EQ(w.screenMark(0), ScreenMark::Error);
    EXPECT_TRUE(showsTreeImage(w, 0, 5)) << "the node shows the error image";
    EXPECT_TRUE(w.action(cmd::SendFonts)->isEnabled());
    EXPECT_FALSE(w.progressBar()->isVisible());
}

TEST_F(LinkWindowTest, SendPanelActsOnTheScreenSelectedWhenPressed)
{
    writeScreens(3);
    CLedMainDlg w(virtualOptions());
    ASSERT_NE(w.virtualCards(), nullptr);
    w.show();
    // Each press goes to the screen selected at that moment.
    const int order[] = {2, 0};
    // Going from 2 to 0 shows that the target is not fixed by the first press, and leaves screen 1
    // untouched for the last check.
    for (int screen : order) {
        w.selectScreen(screen);
        QTest::mouseClick(w.sendPanel()->clockButton(), Qt::LeftButton);
        // The click starts the job before it returns, so the window is already busy here.
        ASSERT_TRUE(w.isBusy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isBusy(); }, 30000));
        EXPECT_TRUE(w.virtualCards()->state(screen).clockSet) << screen;
        EXPECT_EQ(w.screenMark(screen), ScreenMark::Success) << screen;
        EXPECT_TRUE(showsTreeImage(w, screen, 4)) << screen;
    }
    EXPECT_FALSE(w.virtualCards()->state(1).clockSet) << "the screen never selected got nothing";
}
