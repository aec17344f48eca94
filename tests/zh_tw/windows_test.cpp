// Every window of the three programs under a Traditional-Chinese system: no text the user
// sees may keep a simplified-only character, except what is shown as stored (the screen
// names of the settings file, the user's own texts, font names).
#include "ShownTexts.h"
#include "transmit/ScreenLink.h"
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/VirtualDisplayWnd.h"
#include "area/ui/CAreaEditDlg.h"
#include "area/ui/CAreaTextDlg.h"
#include "area/ui/CLineTextDlg.h"
#include "configurators/address/ui/CAddressDlg.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "core/VirtualLine.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "imaging/ui/CPictureWnd.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CAddTempDlg.h"
#include "strip/ui/CAddTimeDlg.h"
#include "strip/ui/CStripPageDlg.h"
#include "strip/ui/CStripTextDlg.h"
#include "timetemp/ui/CTimeTempDlg.h"
#include "widgets/CPasswordDlg.h"
#include "widgets/MessageSink.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace glint;
using namespace glint::test;

namespace {

// The fixture's screens, one per model, with names as a user typed them (simplified, so a
// name that were converted or a label that were not would both show).
const QStringList kScreenNames{QStringLiteral("东门显示屏"), QStringLiteral("车站条屏"), QStringLiteral("图文大屏"),
                               QStringLiteral("广场条屏")};
// The user's own texts in the pages.
const QStringList kUserTexts{QStringLiteral("欢迎光临"), QStringLiteral("温度说明")};

// The label a picture page carries in its record, shown in the page list as it is stored.
const QString kPictureLabel = QStringLiteral("外部图片1");
// The toolbar's tooltips come from the string table as stored.
const QStringList kToolbarTips{
    QStringLiteral("新建"), QStringLiteral("打开"), QStringLiteral("保存"), QStringLiteral("播放"), QStringLiteral("停止"),
    QStringLiteral("发送全部显示屏数据"), QStringLiteral("校准全部显示屏时间"), QStringLiteral("打开全部显示屏"),
    QStringLiteral("关闭全部显示屏"), QStringLiteral("发送当前显示屏的数据"), QStringLiteral("校准当前显示屏时间"),
    QStringLiteral("打开当前显示屏"), QStringLiteral("关闭当前显示屏"), QStringLiteral("画图板"), QStringLiteral("计算器"),
    QStringLiteral("写字板")};

// The name a new screen gets ("显示屏" and its model's numeral) is kept as it is stored, not
// converted. Awaiting a decision: on a Traditional-Chinese system it might start converted.
const QStringList kNewScreenNames{QStringLiteral("显示屏III"), QStringLiteral("显示屏II"), QStringLiteral("显示屏IV"),
                                  QStringLiteral("显示屏I")};

// These constants are the entries a simplified-text search may leave unreported. The toolbar tips
// stay out of this list because callers hand them over as a separate argument, and the checks on
// collected messages leave them out.
QStringList stored() { return kScreenNames + kUserTexts + QStringList{kPictureLabel}; }

std::string lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

// The match is by substring, so a label counts even inside a longer text such as a sentence or a
// caption with a suffix. An empty list gives false, which makes a walk that gathered nothing fail
// the caller's check.
bool shows(const QList<ShownText>& texts, const QString& text)
{
    for (const ShownText& t : texts)
        if (t.text.contains(text))
            return true;
    return false;
}

// A page record of a kind with a label, as the generators leave it.
StripPage page(StripPageKind kind, const QString& label, uint16_t effect)
{
    StripPage p;
    p.kind = uint16_t(kind);
    // The record holds the label as GBK bytes, one word per byte, so a Chinese character takes two
    // words and an ASCII one takes a single word.
    const QByteArray bytes = toGbk(label);
    // Each word has 3 in its high byte and the text byte in its low byte: 'Y' (0x59) becomes
    // 0x0359. The cast to uint8_t matters for GBK bytes of 0x80 and above, which as a signed char
    // would extend their sign and overwrite the 3.
    for (int i = 0; i < bytes.size(); ++i)
        p.setWord(i, uint16_t(3 << 8 | uint8_t(bytes[i])));
    // The count is in bytes, not characters: "YYYY-MM-DD" gives 10, and the four characters of
    // kUserTexts[0] give 8.
    p.count = int16_t(bytes.size());
    p.effect = effect;
    p.speed = 4;
    p.dwell = 10;
    // Just these two kinds carry an image. Its 64 x 16 size equals the screen size that
    // everyKindOfPage sets, so change the two together.
    if (kind == StripPageKind::PicturePage || kind == StripPageKind::GraphicTextPage) {
        p.hasImage = 1;
        p.image = QImage(64, 16, QImage::Format_RGB32);
        // A QImage built from a size and a format has undefined pixels, so it is filled before
        // use.
        p.image.fill(Qt::red);
    }
    return p;
}

// One page of each kind, each with another effect.
StripPageSet everyKindOfPage(int model)
{
    StripPageSet set;
    // The screen is set before the first page is appended. StripPageListWithEveryKindOfPage
    // expects exactly five rows, so adding or removing a page here means changing that number too.
    set.setScreen(model, 64, 16, 1);
    set.appendPage(page(StripPageKind::FontTextPage, kUserTexts[0], 0));
    set.appendPage(page(StripPageKind::GraphicTextPage, kUserTexts[0], 5));
    set.appendPage(page(StripPageKind::TimePage, QStringLiteral("YYYY-MM-DD"), 10));
    set.appendPage(page(StripPageKind::TemperaturePage, kUserTexts[1], 13));
    set.appendPage(page(StripPageKind::PicturePage, kPictureLabel, 14));
    return set;
}

// Both item and sub count from 1. A picture page takes its name from c.pictures[item - 1], so the
// pictures must be in c before this is called; a text page builds its own, such as "2文本1-2页" for
// item 1, sub 2.
AreaPage areaPage(const AreaContent& c, ContentKind kind, int item, int sub, uint16_t effect)
{
    AreaPage p;
    p.name = kind == ContentKind::Picture ? c.pictures[size_t(item - 1)].name
                                          : QStringLiteral("2文本%1-%2页").arg(item).arg(sub);
    p.source = makeAreaSource(kind, item, sub);
    p.effect = effect;
    // Odd sub-pages get the flag and even ones do not, so the two pages of the sample text show
    // the list with both values.
    p.clearFirst = sub % 2;
    p.y = 16;
    p.width = 64;
    p.height = 32;
    p.image = QImage(64, 32, QImage::Format_RGB32);
    p.image.fill(Qt::red);
    return p;
}

// Two pictures and a text of two pages, as the editor names them.
AreaContent areaSample()
{
    AreaContent c;
    // The pictures and texts are filled in before any page is appended, because areaPage reads the
    // picture names back from c.
    c.pictures = {{QStringLiteral("图片1")}, {QStringLiteral("图片2")}};
    c.texts = {{QStringLiteral("文本1"), {}}};
    // Both numbers match the highest one used in the names above: 图片2 and 文本1.
    c.nextPictureNumber = 2;
    c.nextTextNumber = 1;
    c.appendPage(areaPage(c, ContentKind::Picture, 1, 1, 0));
    c.appendPage(areaPage(c, ContentKind::Picture, 2, 1, 6));
    c.appendPage(areaPage(c, ContentKind::Text, 1, 1, 9));
    c.appendPage(areaPage(c, ContentKind::Text, 1, 2, 13));
    return c;
}

// The model also serves as the address and as the index into kScreenNames, so it must lie between
// 0 and 3.
ScreenConfig screenOf(int model, int width, int height)
{
    ScreenConfig s;
    s.model = model;
    s.name = kScreenNames[model];
    s.address = model;
    s.width = width;
    s.height = height;
    return s;
}

// Each test runs with the language check, the program directory, the user configuration file and
// the message sink replaced. These are set through free functions and not held by the fixture, so
// whatever SetUp replaces, TearDown has to put back for the next test.
class TraditionalWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no window is opened with
        // paths built from an invalid directory.
        ASSERT_TRUE(dir_.isValid());
        // This comes before any window is built. The expected samples go through LocalizeUiText
        // while the test runs, so they are converted under the same check as the windows.
        setTraditionalChineseCheck([] { return true; });
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // Messages are collected instead of being shown, so no box waits for a click. A yes/no
        // question is answered No, and anything else Ok.
        setMessageSink([this](const UiMessage& m) {
            messages_.append({QStringLiteral("message"), m.text});
            return m.askYesNo ? MessageAnswer::No : MessageAnswer::Ok;
        });
    }
    void TearDown() override
    {
        // The sink's lambda holds this fixture's address, so it must be removed before the fixture
        // is destroyed.
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
        setTraditionalChineseCheck([] { return false; });
    }

    // The ASSERT macros return from the function they stand in, which is why this helper has to be
    // void. Call it before building a main window or loading the table;
    // StartUpMessageWithoutSettingsFile covers a start without the file.
    void writeScreens()
    {
        ScreenTable t;
        // The sizes come out as 64x16, 96x16, 128x64 and 160x16 for models 0 to 3; model 2 alone
        // departs from the formula. The position in the table equals the model, and the tests rely
        // on this when they select screens by number.
        for (int model = 0; model < 4; ++model)
            ASSERT_TRUE(t.append(screenOf(model, model == 2 ? 128 : 64 + 32 * model, model == 2 ? 64 : 16)));
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }

    // The window's texts are all traditional, and sample, a text it must show, is among
    // them in its traditional form (so the walk did reach the window).
    void expectTraditional(const QWidget* w, const QString& sample, const QStringList& alsoStored = {})
    {
        const QList<ShownText> texts = collectShownTexts(w);
        // Setting this variable, even to an empty value, prints every gathered text with its
        // place, which helps in finding where a reported text comes from or in choosing a sample.
        if (qEnvironmentVariableIsSet("GLINT_DUMP_TEXTS"))
            for (const ShownText& t : texts)
                std::cout << t.where.toStdString() << ": " << t.text.toStdString() << '\n';
        // The sample is passed in its simplified form and converted here. Without this check, a
        // walk that found no texts would pass the search below.
        EXPECT_TRUE(shows(texts, LocalizeUiText(sample))) << "the window shows " << LocalizeUiText(sample).toStdString();
        const QStringList found = findSimplified(texts, stored() + alsoStored, kToolbarTips);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " simplified text(s):\n" << lines(found);
        // The messages are never cleared within a test, so each call checks again everything
        // collected since SetUp.
        expectMessagesTraditional();
    }
    void expectMessagesTraditional()
    {
        const QStringList found = findSimplified(messages_, stored());
        EXPECT_TRUE(found.isEmpty()) << lines(found);
    }

    // With attachLink off, the window is built for its texts alone. The test of command status
    // texts makes its own options because it needs a line that answers.
    static CLedMainDlg::Options shellOnly()
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        return o;
    }

    // The main window with a page set on each strip screen and all three parts on the
    // graphic-text screen.
    std::unique_ptr<CLedMainDlg> mainWindow()
    {
        // The settings file has to exist before the constructor runs, or the window reports its
        // absence as a message.
        writeScreens();
        auto w = std::make_unique<CLedMainDlg>(shellOnly());
        w->resize(1000, 640);
        w->show();
        // Screens 0, 1 and 3 are the strip models. addPage is given no screen, so the wanted one
        // is selected first.
        for (int screen : {0, 1, 3}) {
            w->selectScreen(screen);
            w->programTree()->addPage();
        }
        w->selectScreen(2);
        for (ChildKind part : {ChildKind::TimeTemp, ChildKind::Area, ChildKind::LineText}) {
            // The screen is selected again for each part, so that addPart starts from the screen
            // itself whatever the previous call left selected.
            w->selectScreen(2);
            w->programTree()->addPart(part);
        }
        return w;
    }
    // The pane the main window shows for the child of a kind on a screen.
    QWidget* paneOf(CLedMainDlg& w, int screen, ChildKind kind)
    {
        // The first child of the kind is taken, and its pane is whatever the right side shows once
        // it is selected. If there is none the result is null, which the callers' qobject_cast
        // passes on, so one ASSERT_NE catches both a missing child and a pane of the wrong class.
        for (const auto& child : w.programModel().node(screen).children)
            if (child.kind == kind) {
                w.programTree()->selectChild(child.id);
                return w.rightPaneWidget();
            }
        return nullptr;
    }

    // Opens a context menu on target with a right click and gathers its texts.
    QList<ShownText> contextMenuTexts(QWidget* target)
    {
        QList<ShownText> texts;
        // The timer is queued before the event is sent because a menu that runs its own event loop
        // keeps sendEvent from returning. The timer fires inside that loop, reads the menu and
        // closes it, which lets the call finish. With no popup open, the list stays empty.
        QTimer::singleShot(0, [&texts] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                texts = collectShownTexts(popup);
                popup->close();
            }
        });
        // The event carries the same point twice, in the target's own coordinates and in screen
        // coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
        return texts;
    }

    QTemporaryDir dir_;
    // Filled by the sink set in SetUp, in the order the messages arrive. Each entry has "message"
    // as its place, so the same search works on messages and on widget texts.
    QList<ShownText> messages_;
};

// A link over an empty virtual line: the dialogs need one, nothing answers.
struct IdleLink {
    // The order of the members matters: the line is built on the clock, and the link uses both, so
    // they are constructed in this order and destroyed in reverse.
    VirtualClock clock;
    VirtualLine line{clock};
    ControllerLink link;
    // The port factory captures this, so an IdleLink must stay where it was built for as long as
    // its link is in use. The configurator tests pass their own parameters in place of the main
    // program's.
    explicit IdleLink(LinkParameters params = LinkParameters::mainProgram())
        : link([this](int n) { return std::make_unique<BusSerialPort>(n, line); }, clock, params)
    {
    }
};

} // namespace

// ---- the main window and its panes

TEST_F(TraditionalWindows, MainWindowMenusToolbarTreeAndStatusBar)
{
    auto w = mainWindow();
    w->selectScreen(1);
    // The sample is also one of the toolbar tips, but those are shown as stored. Since it is
    // sought in converted form, the match has to come from another place in the window.
    expectTraditional(w.get(), QStringLiteral("发送全部显示屏数据"));
    // The tree holds every kind of item.
    const QList<ShownText> texts = collectShownTexts(w.get());
    for (const char* label : {"页面", "图文区", "单行文本", "时间温度"})
        EXPECT_TRUE(shows(texts, LocalizeUiText(QString::fromUtf8(label)))) << label;
    // This name contains simplified characters, so the check fails if the tree converts it.
    EXPECT_TRUE(shows(texts, kScreenNames[3])) << "screen names are shown as stored";
}

TEST_F(TraditionalWindows, MainWindowSystemMenuAndPreview)
{
    auto w = mainWindow();
    const QList<ShownText> menu = contextMenuTexts(w.get());
    // An empty list has no simplified text either, so this check has to hold before the next one
    // means anything.
    EXPECT_TRUE(shows(menu, LocalizeUiText(QStringLiteral("关于 Glintboard")))) << "the context menu was read";
    EXPECT_EQ(findSimplified(menu, stored(), kToolbarTips), QStringList());
    expectTraditional(w->previewWindow(), QStringLiteral("显示屏"));
}

TEST_F(TraditionalWindows, StartUpMessageWithoutSettingsFile)
{
    // No settings file is written first, so the message is already collected when the constructor
    // returns. It must be the first one, and only its beginning is compared.
    CLedMainDlg w(shellOnly());
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_[0].text.startsWith(LocalizeUiText(QStringLiteral("启动加载参数设置文件错误!"))));
    expectMessagesTraditional();
}

TEST_F(TraditionalWindows, ProgramTreePartMenu)
{
    auto w = mainWindow();
    w->selectScreen(2);
    expectTraditional(w->programTree(), QStringLiteral("图文区"));
}

TEST_F(TraditionalWindows, SendPanel)
{
    auto w = mainWindow();
    w->selectScreen(0);
    // With a screen selected, and not one of its children, the right pane is the send panel.
    // Checking this first ensures that the panel examined is the one on display.
    ASSERT_EQ(w->rightPaneWidget(), w->sendPanel());
    expectTraditional(w->sendPanel(), QStringLiteral("校准时间"));
}

TEST_F(TraditionalWindows, StripPagePanelOfEachModel)
{
    auto w = mainWindow();
    for (int screen : {0, 1, 3}) {
        SCOPED_TRACE(screen);
        QWidget* pane = paneOf(*w, screen, ChildKind::Page);
        ASSERT_NE(qobject_cast<CStripPageDlg*>(pane), nullptr);
        expectTraditional(pane, QStringLiteral("添加文字"));
    }
}

TEST_F(TraditionalWindows, StripPageListWithEveryKindOfPage)
{
    for (int model : {0, 3}) {
        SCOPED_TRACE(model);
        StripPageSet set = everyKindOfPage(model);
        CStripPageDlg dlg(set);
        ASSERT_EQ(dlg.pageList()->rowCount(), 5);
        // The sample depends on the model: the time page label is looked for on model 3 only,
        // while model 0 is checked by a move button.
        expectTraditional(&dlg, model == 3 ? QStringLiteral("时间页") : QStringLiteral("向下移动"));
    }
}

TEST_F(TraditionalWindows, AreaPanel)
{
    auto w = mainWindow();
    QWidget* pane = paneOf(*w, 2, ChildKind::Area);
    ASSERT_NE(qobject_cast<CAreaEditDlg*>(pane), nullptr);
    expectTraditional(pane, QStringLiteral("所有图片列表"));
}

TEST_F(TraditionalWindows, AreaPanelWithPicturesAndTexts)
{
    AreaContent content = areaSample();
    CAreaEditDlg dlg(content, screenOf(2, 128, 64), 0x123);
    // Every page is listed under "所有图片列表", and each item has its own list.
    const QList<ShownText> all = collectShownTexts(&dlg);
    EXPECT_TRUE(shows(all, LocalizeUiText(QStringLiteral("左右闭合"))));
    expectTraditional(&dlg, QStringLiteral("图片"));
    // These numbers count from 1 as in areaPage: the second picture, then the only text with its
    // two pages.
    for (AreaSelection sel : {AreaSelection::picture(2), AreaSelection::text(1)}) {
        dlg.select(sel);
        expectTraditional(&dlg, QStringLiteral("文本"));
    }
}

TEST_F(TraditionalWindows, LineTextPanel)
{
    auto w = mainWindow();
    QWidget* pane = paneOf(*w, 2, ChildKind::LineText);
    ASSERT_NE(qobject_cast<CLineTextDlg*>(pane), nullptr);
    expectTraditional(pane, QStringLiteral("添加文件>>"));
}

TEST_F(TraditionalWindows, TimeTempPanel)
{
    auto w = mainWindow();
    QWidget* pane = paneOf(*w, 2, ChildKind::TimeTemp);
    ASSERT_NE(qobject_cast<CTimeTempDlg*>(pane), nullptr);
    expectTraditional(pane, QStringLiteral("显示温度"));
}

// ---- dialogs opened over the main window

TEST_F(TraditionalWindows, ScreenSettingsEditorForEachModel)
{
    writeScreens();
    // The table is read back from the file, so the names have been through saving and loading
    // before the dialog shows them.
    ScreenTable table = SettingsFile::load(SettingsFile::defaultPath()).table;
    ASSERT_EQ(table.size(), 4);
    IdleLink link;
    CScreenSettingsDlg dlg(table, link.link);
    for (int entry = 0; entry < 4; ++entry) {
        SCOPED_TRACE(entry);
        dlg.selectEntry(entry);
        // If the selection did not move, the loop would examine the same entry four times and
        // still pass.
        ASSERT_EQ(dlg.selectedEntry(), entry);
        expectTraditional(&dlg, QStringLiteral("显示屏"));
    }
}

TEST_F(TraditionalWindows, ScreenSettingsRangeTable)
{
    CRangeTableDlg dlg;
    expectTraditional(&dlg, QStringLiteral("控制范围表"));
}

TEST_F(TraditionalWindows, HardwareParameterDialog)
{
    ScreenTable table;
    table.append(screenOf(3, 128, 32));
    IdleLink link;
    // The link gets its one target before the dialog is built on it.
    link.link.setTargets(linkTargetsOf(table));
    CHardwareParamDlg dlg(link.link, 0);
    expectTraditional(&dlg, QStringLiteral("扫描"));
}

TEST_F(TraditionalWindows, StripTextEditor)
{
    for (int model : {0, 3}) {
        SCOPED_TRACE(model);
        StripPageSet set;
        set.setScreen(model, 64, 16, 1);
        // Each model has its own file, doc0.kvl~ and doc3.kvl~, in the temporary directory, so the
        // second editor cannot pick up anything from the first.
        CStripTextDlg dlg(set, dir_.filePath(QStringLiteral("doc%1.kvl~").arg(model)));
        expectTraditional(&dlg, QStringLiteral("字库"));
    }
}

TEST_F(TraditionalWindows, TimeAndTemperaturePageDialogs)
{
    StripPageSet set;
    set.setScreen(3, 64, 16, 1);
    CAddTimeDlg time(set);
    expectTraditional(&time, QStringLiteral("时间"));
    CAddTempDlg temperature(set);
    expectTraditional(&temperature, QStringLiteral("温度"));
}

TEST_F(TraditionalWindows, AreaTextEditor)
{
    CAreaTextDlg dlg(128, 1, AreaTextStyle{}, nullptr);
    expectTraditional(&dlg, QStringLiteral("文本编辑"));
}

TEST_F(TraditionalWindows, PasswordDialogInEachMode)
{
    for (int mode : {CPasswordDlg::ModeSettings, CPasswordDlg::ModeTools, CPasswordDlg::ModeReset}) {
        SCOPED_TRACE(mode);
        CPasswordDlg dlg(nullptr, mode);
        expectTraditional(&dlg, QStringLiteral("密码"));
        dlg.passwordEdit()->setText(QStringLiteral("wrong"));
        // The handler is called directly, and its message goes to the sink, so the loop carries on
        // without anyone closing a box.
        dlg.onOk();
        ASSERT_FALSE(messages_.isEmpty()) << "a wrong password is told";
        expectMessagesTraditional();
    }
}

TEST_F(TraditionalWindows, BrightnessDialog)
{
    CBrightnessDlg dlg([](int) { return true; });
    expectTraditional(&dlg, QStringLiteral("亮度调节"));
}

TEST_F(TraditionalWindows, AboutBox)
{
    CAboutDlg dlg;
    expectTraditional(&dlg, QStringLiteral("版本"));
}

TEST_F(TraditionalWindows, PictureWindow)
{
    // It shows a picture and no text of its own; nothing may creep in.
    CPictureWnd wnd;
    ASSERT_TRUE(wnd.loadFile(QStringLiteral(":/glintboard/send_panel.gif")).ok);
    wnd.draw();
    // There is no sample to look for in a window without text, so the search is called directly
    // instead of through expectTraditional.
    EXPECT_EQ(findSimplified(&wnd, stored()), QStringList());
    EXPECT_TRUE(wnd.stop());
}

TEST_F(TraditionalWindows, VirtualDisplay)
{
    // The page source returns an empty list for every screen, so what is read is the window's own
    // text, before and after a change of screen.
    VirtualDisplayWnd wnd([](int) { return std::vector<VirtualDisplayWnd::Page>{}; });
    expectTraditional(&wnd, QStringLiteral("虚拟显示屏"));
    wnd.setScreen(2);
    expectTraditional(&wnd, QStringLiteral("虚拟显示屏"));
}

TEST_F(TraditionalWindows, ScreenSettingsEditorAddingAScreenOfEachModel)
{
    writeScreens();
    ScreenTable table = SettingsFile::load(SettingsFile::defaultPath()).table;
    IdleLink link;
    CScreenSettingsDlg dlg(table, link.link);
    qobject_cast<QPushButton*>(dlg.control(CScreenSettingsDlg::IdAdd))->click();
    // The dialog changes the table it was given: the click alone takes it from four entries to
    // five.
    ASSERT_EQ(table.size(), 5);
    auto* model = qobject_cast<QComboBox*>(dlg.control(CScreenSettingsDlg::IdModel));
    ASSERT_NE(model, nullptr);
    for (int m : {3, 2, 1, 0}) {
        SCOPED_TRACE(m);
        model->setCurrentIndex(m);
        // The new screen's name follows the chosen model and is kept as stored, so those names are
        // allowed here in addition to the usual ones.
        expectTraditional(&dlg, QStringLiteral("显示屏列表"), kNewScreenNames);
    }
}

// ---- the two configurator programs

TEST_F(TraditionalWindows, OutdoorConfigurator)
{
    IdleLink link(LinkParameters::outdoorConfigurator());
    outdoor::COutdoorDlg dlg(link.link, dir_.filePath(QStringLiteral("outdoor.ini")));
    expectTraditional(&dlg, QStringLiteral("扫描方式"));
}

TEST_F(TraditionalWindows, AddressConfigurator)
{
    IdleLink link(LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(link.link);
    expectTraditional(&dlg, QStringLiteral("配置程序"));
}


// ---- status texts of the commands on the current screen

TEST_F(TraditionalWindows, StatusTextsOfCommandsOnVirtualCards)
{
    writeScreens();
    CLedMainDlg::Options o;
    // Here the commands must succeed, so the window runs on its virtual line, unlike the windows
    // made with shellOnly.
    o.virtualLine = true;
    o.showVirtualDisplay = false;
    CLedMainDlg w(o);
    w.show();
    w.selectScreen(0);
    w.programTree()->addPage();
    // Adding the page may move the selection, so the screen is selected again before commands are
    // run on it.
    w.selectScreen(0);
    // The samples are simplified and converted when compared. The 1 in the last two is the screen
    // at index 0, counted from one.
    const struct {
        int command;
        const char* sample;
    } commands[] = {{cmd::SendCurrent, "发送完成"},
                    {cmd::ClockCurrent, "校正时间成功"},
                    {cmd::OnCurrent, "打开1号显示屏成功"},
                    {cmd::OffCurrent, "关闭1号显示屏成功"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        w.runCommand(c.command);
        // The wait keeps the event loop running so the command can proceed, for at most 20
        // seconds. The status is read only once the window is no longer busy, as before that it
        // need not hold the result.
        ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.isBusy(); }, 20000));
        const QString status = w.statusLabel()->text();
        EXPECT_TRUE(status.contains(LocalizeUiText(QString::fromUtf8(c.sample)))) << status.toStdString();
        EXPECT_EQ(findSimplified({{QStringLiteral("status"), status}}, stored()), QStringList());
    }
    expectMessagesTraditional();
}
