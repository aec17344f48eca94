// The floating preview covers no control of the window or the dialog in use, keeps the
// place the user gave it (also in the next run) and stays on the desktop.
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "area/ui/CAreaEditDlg.h"
#include "core/Paths.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "strip/ui/CStripPageDlg.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/MessageSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// The buttons of a window that the preview overlaps, by their text.
QStringList coveredButtons(const QWidget& window, const QRect& preview)
{
    QStringList out;
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (r.intersects(preview))
            out << (b->text().isEmpty() ? b->toolTip() : b->text());
    }
    return out;
}

class PreviewPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([](const UiMessage&) { return MessageAnswer::Yes; });
        ScreenTable t;
        ASSERT_TRUE(t.addScreen());
        ASSERT_TRUE(t.addScreen());
        t.at(0).model = 2;
        t.at(0).width = 128;
        t.at(0).height = 64;
        t.at(1).model = 1;
        t.at(1).width = 128;
        t.at(1).height = 32;
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    static CLedMainDlg::Options shellOnly()
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        return o;
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(PreviewPlacement, CoversNoButtonOfTheEditorOrTheTextDialog)
{
    CLedMainDlg w(shellOnly());
    // As large as the desktop: no room beside the window, so the preview must find a place
    // over it that is free of controls.
    w.setGeometry(w.screen()->availableGeometry());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::Area);
    auto* area = qobject_cast<CAreaEditDlg*>(w.rightPaneWidget());
    ASSERT_NE(area, nullptr);
    CScreenPreviewWnd& preview = *w.previewWindow();
    ASSERT_TRUE(preview.isVisible());
    EXPECT_EQ(coveredButtons(w, preview.geometry()), QStringList()) << "area panel";

    w.selectScreen(1);
    w.programTree()->addPage();
    auto* list = qobject_cast<CStripPageDlg*>(w.rightPaneWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(coveredButtons(w, preview.geometry()), QStringList()) << "page list";

    // The text editor opens over the window: the preview moves off its buttons.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<CStripTextDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // The preview moves once the dialog is on show.
        QTimer::singleShot(50, [&, editor] {
            EXPECT_EQ(coveredButtons(*editor, preview.geometry()), QStringList()) << "text editor";
            checked = true;
            editor->reject();
        });
    });
    qobject_cast<QPushButton*>(list->control(CStripPageDlg::IdAddText))->click();
    EXPECT_TRUE(checked);
}

TEST_F(PreviewPlacement, KeepsThePlaceTheUserGaveItAcrossRuns)
{
    setMessageSink([](const UiMessage&) { return MessageAnswer::No; }); // "save changes?" no
    QPoint moved;
    {
        CLedMainDlg w(shellOnly());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.selectScreen(1);
        w.programTree()->addPage();
        CScreenPreviewWnd& p = *w.previewWindow();
        ASSERT_TRUE(p.isVisible());
        const QPoint before = p.pos();
        auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(local), p.mapToGlobal(QPointF(local)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&p, &e);
        };
        send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
        send(QEvent::MouseMove, {5 - 40, 5 - 60}, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {5 - 40, 5 - 60}, Qt::NoButton);
        moved = p.pos();
        ASSERT_NE(moved, before);
        // A new screen size or another editor does not bring it back.
        w.selectScreen(0);
        w.programTree()->addPart(ChildKind::Area);
        EXPECT_EQ(p.pos(), moved);
        // Moving the main window keeps it where it is, on the desktop.
        w.move(w.pos() + QPoint(30, 20));
        EXPECT_EQ(p.pos(), moved);
        EXPECT_TRUE(w.close());
    }
    CLedMainDlg again(shellOnly());
    again.show();
    again.selectScreen(1);
    again.programTree()->addPage();
    EXPECT_EQ(again.previewWindow()->pos(), moved);
}
