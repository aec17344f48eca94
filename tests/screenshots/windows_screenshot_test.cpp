// Screenshots of the windows an operator works in, taken from the X server the windows are
// shown on (Xvfb in the test), so the manual and the AppStream pictures are what the
// program draws. GLINT_SCREENSHOT_DIR says where the PNG files go.
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "area/ui/CAreaEditDlg.h"
#include "configurators/address/ui/CAddressDlg.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "strip/ui/CStripPageDlg.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/MessageSink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace glint;

namespace {

QString outDir() { return QString::fromLocal8Bit(qgetenv("GLINT_SCREENSHOT_DIR")); }

// What the X server shows where the window is: the window with everything on top of it
// (the preview of the main window), as a screenshot tool would take it.
void shoot(QWidget& w, const QString& name, QRect area = QRect())
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(150); // let the first paint reach the server
    if (area.isNull())
        area = w.frameGeometry();
    const QPixmap shot = w.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    // A grab of an unmapped or unpainted area is one flat colour.
    const QImage img = shot.toImage();
    const QRgb first = img.pixel(img.width() / 2, img.height() / 2);
    bool varied = false;
    for (int y = 0; y < img.height() && !varied; y += 7)
        for (int x = 0; x < img.width() && !varied; x += 7)
            varied = img.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name.toStdString() << " is blank";
    ASSERT_TRUE(shot.save(outDir() + QLatin1Char('/') + name)) << name.toStdString();
}

template <typename Dialog, typename F>
void whenModalOpens(F action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (outDir().isEmpty())
            GTEST_SKIP() << "GLINT_SCREENSHOT_DIR not set";
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run by under_xvfb.sh)";
        ASSERT_TRUE(dir.isValid());
        setProgramDirectoryOverride(dir.path());
        setUserConfigFileOverride(dir.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
        // Two signs: a 128 × 16 bicolour strip and a 128 × 64 graphic-text screen.
        ASSERT_TRUE(table.addScreen());
        ASSERT_TRUE(table.addScreen());
        table.at(0).name = QStringLiteral("门口条屏");
        table.at(0).colorMode = 1;
        table.at(1).model = 2;
        table.at(1).width = 128;
        table.at(1).height = 64;
        table.at(1).colorMode = 1;
        table.at(1).name = QStringLiteral("大厅图文屏");
        ASSERT_TRUE(SettingsFile::save(table, SettingsFile::defaultPath()).ok);
    }
    void TearDown() override
    {
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }

    static CLedMainDlg::Options virtualCards()
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }

    QTemporaryDir dir;
    ScreenTable table;
};

} // namespace

TEST_F(Screenshots, MainWindowAndTheGraphicTextEditors)
{
    CLedMainDlg w(virtualCards());
    w.setGeometry(40, 40, 1000, 640);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // A page set with a text on the strip screen: its page list and the preview.
    w.selectScreen(0);
    w.programTree()->addPage();
    auto* list = qobject_cast<CStripPageDlg*>(w.programTree()->editorOf(w.programTree()->currentChild()));
    ASSERT_NE(list, nullptr);
    whenModalOpens<CStripTextDlg>([](CStripTextDlg& editor) {
        editor.textEdit()->insertPlainText(QStringLiteral("欢迎光临\n今日特价"));
        qobject_cast<QPushButton*>(editor.control(CStripTextDlg::IdAdd))->click();
    });
    qobject_cast<QPushButton*>(list->control(CStripPageDlg::IdAddText))->click();
    ASSERT_GE(list->pageSet().pages().size(), 1u);
    // The first page selected: the preview window shows it as the sign will.
    auto* pages = list->findChild<QAbstractItemView*>();
    ASSERT_NE(pages, nullptr);
    pages->setCurrentIndex(pages->model()->index(0, 0));
    w.previewWindow()->move(w.geometry().left() + 210, w.geometry().top() + 330);
    w.previewWindow()->show();
    shoot(w, QStringLiteral("main_window.png"));

    // The three parts of the graphic-text screen, each in its panel.
    w.selectScreen(1);
    const struct {
        ChildKind kind;
        const char* file;
    } parts[] = {{ChildKind::Area, "area_editor.png"},
                 {ChildKind::LineText, "line_text.png"},
                 {ChildKind::TimeTemp, "time_temp.png"}};
    for (const auto& p : parts) {
        w.selectScreen(1);
        w.programTree()->addPart(p.kind);
        ASSERT_NE(w.rightPaneWidget(), static_cast<QWidget*>(w.sendPanel())) << p.file;
        w.previewWindow()->hide();
        shoot(w, QString::fromLatin1(p.file));
    }
    w.selectScreen(0);
    shoot(w, QStringLiteral("send_panel.png"));
}

TEST_F(Screenshots, ScreenSettingsAndTheConfigurators)
{
    VirtualClock clock;
    emu::VirtualCardSet cards(clock, {});
    ControllerLink link([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); }, clock);

    // A screen reached through a serial device server on the network.
    table.at(0).commMethod = 1;
    table.at(0).ipAddress = {192, 168, 1, 50};
    table.at(0).netPort = 4001;
    ASSERT_TRUE(SettingsFile::save(table, SettingsFile::defaultPath()).ok);
    {
        ScreenTable edited = table;
        CScreenSettingsDlg dlg(edited, link);
        dlg.move(60, 60);
        dlg.show();
        shoot(dlg, QStringLiteral("screen_settings.png"));
    }
    {
        outdoor::COutdoorDlg dlg(link, dir.filePath(QStringLiteral("outdoor.ini")));
        dlg.move(60, 60);
        dlg.show();
        shoot(dlg, QStringLiteral("outdoor_configurator.png"));
    }
    {
        address::CAddressDlg dlg(link);
        dlg.move(60, 60);
        dlg.show();
        shoot(dlg, QStringLiteral("address_configurator.png"));
    }
}
