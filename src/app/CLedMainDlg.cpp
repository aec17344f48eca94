#include "app/CLedMainDlg.h"

#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "app/Icons.h"
#include "app/common/CPasswordDlg.h"
#include "app/common/MessageSink.h"
#include "core/Localize.h"
#include "core/Paths.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/LinkWorker.h"
#include "app/VirtualDisplayWnd.h"
#include "emulator/VirtualCardSet.h"
#include "link/PortMap.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace glint {


namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

struct MenuEntry {
    int command; // 0: separator
    const char* text;
};

// Menu 129, in order; "\t" separates the shortcut text.
const std::vector<std::pair<const char*, std::vector<MenuEntry>>>& menuTable()
{
    static const std::vector<std::pair<const char*, std::vector<MenuEntry>>> t = {
        {"文件(&F)",
         {{cmd::FileNew, "新建(&N)\tCtrl+N"},
          {cmd::FileOpen, "打开(&O)...\tCtrl+O"},
          {cmd::FileSave, "保存(&S)\tCtrl+S"},
          {cmd::FileSaveAs, "另存为(&A)..."},
          {cmd::AppExit, "退出(&X)"}}},
        {"控制(&C)",
         {{cmd::PreviewProgram, "节目预览(&P)"},
          {cmd::StopPreview, "停止预览(&S)"},
          {0, nullptr},
          {cmd::Brightness, "亮度调节(&L)..."},
          {0, nullptr},
          {cmd::SendData, "发送数据(&D)"},
          {cmd::SetClock, "校准时间(&A)"},
          {0, nullptr},
          {cmd::ScreenOnMenu, "打开屏幕(&O)"},
          {cmd::ScreenOffMenu, "关闭屏幕(&C)"},
          {0, nullptr},
          {cmd::SendFonts, "发送字库(&F)"},
          {cmd::GroupSend, "群发数据(B)"}}},
        {"设置(&S)",
         {{cmd::ScreenSettings, "设置屏参(&S)"},
          {0, nullptr},
          {cmd::HardwareAddress, "硬件地址(&E)"},
          {0, nullptr},
          {cmd::OutdoorConfig, "室外配置(&E)"}}},
        {"帮助(&H)",
         {{cmd::Help, "帮助(&E)"},
          {cmd::UpgradeNotes, "软件升级说明"},
          {0, nullptr},
          {cmd::About, "关于(&A)..."},
          {cmd::SystemVersion, "系统版本"}}},
    };
    return t;
}

// Toolbar 130, in order, with the tooltip texts of the string table.
const std::vector<MenuEntry>& toolbarTable()
{
    static const std::vector<MenuEntry> t = {
        {cmd::FileNew, "新建"},
        {cmd::FileOpen, "打开"},
        {cmd::FileSave, "保存"},
        {0, nullptr},
        {cmd::PlayButton, "播放"},
        {cmd::StopButton, "停止"},
        {0, nullptr},
        {cmd::SendAll, "发送全部显示屏数据"},
        {cmd::ClockAll, "校准全部显示屏时间"},
        {cmd::OnAll, "打开全部显示屏"},
        {cmd::OffAll, "关闭全部显示屏"},
        {0, nullptr},
        {cmd::SendCurrent, "发送当前显示屏的数据"},
        {cmd::ClockCurrent, "校准当前显示屏时间"},
        {cmd::OnCurrent, "打开当前显示屏"},
        {cmd::OffCurrent, "关闭当前显示屏"},
        {0, nullptr},
        {cmd::Paint, "画图板"},
        {cmd::Calculator, "计算器"},
        {cmd::WordPad, "写字板"},
    };
    return t;
}

// Commands that talk to a card; only one runs at a time.
bool isLinkCommand(int c)
{
    switch (c) {
    case cmd::SendData: case cmd::SendCurrent: case cmd::SendAll: case cmd::GroupSend:
    case cmd::SetClock: case cmd::ClockCurrent: case cmd::ClockAll:
    case cmd::ScreenOnMenu: case cmd::OnCurrent: case cmd::OnAll:
    case cmd::ScreenOffMenu: case cmd::OffCurrent: case cmd::OffAll:
    case cmd::SendFonts: case cmd::SystemVersion: case cmd::Brightness:
        return true;
    default:
        return false;
    }
}

bool needsCurrentScreen(int c)
{
    switch (c) {
    case cmd::SendData: case cmd::SendCurrent: case cmd::GroupSend:
    case cmd::SetClock: case cmd::ClockCurrent: case cmd::ScreenOnMenu: case cmd::OnCurrent:
    case cmd::ScreenOffMenu: case cmd::OffCurrent: case cmd::SendFonts: case cmd::SystemVersion:
    case cmd::Brightness:
        return true;
    default:
        return false;
    }
}

bool needsScreens(int c) { return c == cmd::SendAll || c == cmd::ClockAll || c == cmd::OnAll || c == cmd::OffAll; }

QString upgradeNotesPath() { return ProgramDirectory() + QStringLiteral("/版本升级说明.txt"); }

} // namespace

CLedMainDlg::CLedMainDlg(QWidget* parent) : CLedMainDlg(Options{}, parent) {}

CLedMainDlg::CLedMainDlg(const Options& options, QWidget* parent) : QMainWindow(parent), options_(options)
{
    setWindowTitle(QStringLiteral("Glintboard"));
    setWindowIcon(programIcon());
    buildActions();
    buildMenus();
    buildToolBar();
    buildPanes();
    buildStatusBar();

    preview_ = new CScreenPreviewWnd(this);
    preview_->hide();

    loadSettings();
    if (options_.attachLink)
        attachLink();
    syncTree();
    startAnimation();
    updateCommandStates();
    resize(900, 600);
}

CLedMainDlg::~CLedMainDlg()
{
    closing_ = true;
    link_.reset(); // ends the worker (after its job) before the panes go
}


// ---- construction -------------------------------------------------------------------

void CLedMainDlg::buildActions()
{
    auto make = [this](int command, const QString& text) {
        if (actions_.contains(command))
            return actions_[command];
        auto* a = new QAction(text, this);
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        actions_[command] = a;
        return a;
    };
    for (const auto& [menu, entries] : menuTable()) {
        for (const MenuEntry& e : entries) {
            if (!e.command)
                continue;
            const QString full = ui(QString::fromUtf8(e.text));
            const QString label = full.section(QLatin1Char('\t'), 0, 0);
            const QString keys = full.section(QLatin1Char('\t'), 1);
            QAction* a = make(e.command, label);
            a->setProperty("menuText", full);
            if (!keys.isEmpty()) {
                a->setShortcut(QKeySequence(keys));
                a->setShortcutContext(Qt::WindowShortcut);
            }
        }
    }
    for (const MenuEntry& e : toolbarTable()) {
        if (!e.command)
            continue;
        QAction* a = make(e.command, ui(QString::fromUtf8(e.text)));
        a->setIcon(toolbarIcon(e.command));
        a->setToolTip(QString::fromUtf8(e.text)); // tooltips as stored
        a->setProperty("toolTipText", QString::fromUtf8(e.text));
    }
    // 32775 is both a menu entry and a toolbar button: keep the menu label, tooltip "播放".
    actions_[cmd::PreviewProgram]->setText(ui(QStringLiteral("节目预览(&P)")));
}

void CLedMainDlg::buildMenus()
{
    for (const auto& [title, entries] : menuTable()) {
        QMenu* m = menuBar()->addMenu(ui(QString::fromUtf8(title)));
        menus_ << m;
        for (const MenuEntry& e : entries) {
            if (!e.command)
                m->addSeparator();
            else
                m->addAction(actions_[e.command]);
        }
        connect(m, &QMenu::aboutToShow, this, &CLedMainDlg::updateCommandStates);
    }
}

void CLedMainDlg::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("toolbar"));
    toolBar_->setObjectName(QStringLiteral("130"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    for (const MenuEntry& e : toolbarTable()) {
        if (!e.command)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_[e.command]);
    }
}

void CLedMainDlg::buildPanes()
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(3, 9, 3, 3);
    leftLayout->addWidget(new QLabel(ui(QStringLiteral("节目管理:")), left));
    tree_ = new QTreeWidget(left);
    tree_->setHeaderHidden(true);
    tree_->setObjectName(QStringLiteral("1007"));
    leftLayout->addWidget(tree_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { showSelection(); });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(3, 9, 3, 3);
    rightPane_ = new QStackedWidget(right);
    placeholder_ = new QWidget(rightPane_);
    rightPane_->addWidget(placeholder_);
    sendPanel_ = new CSendPanelDlg(rightPane_);
    rightPane_->addWidget(sendPanel_);
    connect(sendPanel_, &CSendPanelDlg::sendRequested, this, [this] { runCommand(cmd::PanelSend); });
    connect(sendPanel_, &CSendPanelDlg::clockRequested, this, [this] { runCommand(cmd::PanelClock); });
    rightLayout->addWidget(rightPane_, 1);
    statusStrip_ = new CStatusStripDlg(right);
    rightLayout->addWidget(statusStrip_);

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);
}

void CLedMainDlg::buildStatusBar()
{
    statusInfo_ = new QLabel(ui(QStringLiteral("显示信息:")), this);
    statusText_ = new QLabel(ui(QStringLiteral("状态:")), this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(160);
    progress_->hide();
    statusBar()->setMinimumHeight(25);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusInfo_, 2);
    statusBar()->addWidget(statusText_, 3);
    statusBar()->addPermanentWidget(progress_);
}

void CLedMainDlg::loadSettings()
{
    const QString path = options_.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options_.settingsPath;
    SettingsFile::LoadResult r = SettingsFile::load(path);
    settingsOutcome_ = r.outcome;
    switch (r.outcome) {
    case SettingsFile::LoadOutcome::Loaded:
        screens_ = std::move(r.table);
        break;
    case SettingsFile::LoadOutcome::Missing:
        screens_.clear();
        showMessage(this, SettingsFile::loadErrorText(), MessageKind::Error);
        break;
    case SettingsFile::LoadOutcome::Damaged:
        screens_ = std::move(r.table);
        // The user learns what is wrong before anything can be saved over the file.
        showMessage(this,
                    SettingsFile::loadErrorText() + QStringLiteral("\n\n") + path + QStringLiteral("\n") + r.detail
                        + QStringLiteral("\n\n")
                        + ui(QStringLiteral("已读出的 %1 个显示屏保留使用；保存设置将改写此文件。")).arg(screens_.size()),
                    MessageKind::Warning);
        break;
    }
}

// ---- tree ---------------------------------------------------------------------------

void CLedMainDlg::syncTree()
{
    const int n = screens_.size();
    while (tree_->topLevelItemCount() > n)
        delete tree_->takeTopLevelItem(tree_->topLevelItemCount() - 1);
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (!item) {
            item = new QTreeWidgetItem(tree_);
            item->setData(0, Qt::UserRole, 0);
        }
        const ScreenConfig& c = screens_.at(i);
        item->setText(0, ui(QStringLiteral("%1-%2")).arg(c.address + 1).arg(c.name));
    }
    if (link_)
        link_->setScreens(screens_);
    showSelection();
}

int CLedMainDlg::currentScreen() const
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item)
        return -1;
    while (item->parent())
        item = item->parent();
    return tree_->indexOfTopLevelItem(item);
}

void CLedMainDlg::selectScreen(int screen)
{
    if (QTreeWidgetItem* item = tree_->topLevelItem(screen))
        tree_->setCurrentItem(item);
}

void CLedMainDlg::showSelection()
{
    const int n = currentScreen();
    if (n < 0 || n >= screens_.size()) {
        rightPane_->setCurrentWidget(placeholder_);
        statusInfo_->setText(ui(QStringLiteral("显示信息:")));
        updateCommandStates();
        return;
    }
    const ScreenConfig& c = screens_.at(n);
    rightPane_->setCurrentWidget(sendPanel_);
    statusInfo_->setText(ui(QStringLiteral("显示信息:")) + ui(c.colorMode == 1 ? QStringLiteral("双色,") : QStringLiteral("单色,"))
                         + ui(QStringLiteral("横向%1点-纵向%2点")).arg(c.width).arg(c.height));
    statusText_->setText(ui(QStringLiteral("状态:")));
    if (c.model == 0)
        statusStrip_->setIndicatorCharacters(c.width / 16);
    preview_->setScreenSize(c.width, c.height);
    updateCommandStates();
}

void CLedMainDlg::markScreen(int screen, int mark)
{
    QTreeWidgetItem* item = tree_->topLevelItem(screen);
    if (!item)
        return;
    if (mark == 1)
        item->setIcon(0, QIcon(QPixmap::fromImage(markImage(true))));
    else if (mark == 2)
        item->setIcon(0, QIcon(QPixmap::fromImage(markImage(false))));
    item->setData(0, Qt::UserRole + 1, mark);
}

// ---- status and state ---------------------------------------------------------------

void CLedMainDlg::setStatusText(const QString& text)
{
    statusText_->setText(text);
    // Progress texts carry a percentage ("…35%"): the bar follows it.
    static const QRegularExpression percent(QStringLiteral("(\\d{1,3})\\s*%"));
    const auto m = percent.match(text);
    if (isBusy() && m.hasMatch()) {
        progress_->setRange(0, 100);
        progress_->setValue(std::min(100, m.captured(1).toInt()));
    }
}

bool CLedMainDlg::isBusy() const
{
    return link_ && link_->busy();
}

void CLedMainDlg::updateCommandStates()
{
    if (closing_)
        return;
    const bool haveLink = static_cast<bool>(link_);
    const bool busy = isBusy();
    const int current = currentScreen();
    available_[cmd::Paint] = findPaintProgram().has_value();
    available_[cmd::Calculator] = findCalculator().has_value();
    available_[cmd::WordPad] = findWordProcessor().has_value();
    available_[cmd::UpgradeNotes] = QFileInfo::exists(upgradeNotesPath());
    const bool kv1300 = current >= 0 && current < screens_.size() && isKv1300(screens_.at(current).model);
    available_[cmd::HardwareAddress] = !kv1300 && findSiblingProgram(QStringLiteral("glintboard-address")).has_value();
    available_[cmd::OutdoorConfig] = !kv1300 && findSiblingProgram(QStringLiteral("glintboard-outdoor")).has_value();

    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        const int c = it.key();
        bool on = false;
        switch (c) {
        case cmd::AppExit:
        case cmd::About:
            on = true;
            break;
        case cmd::Paint: case cmd::Calculator: case cmd::WordPad: case cmd::UpgradeNotes:
        case cmd::HardwareAddress: case cmd::OutdoorConfig:
            on = available_.value(c);
            break;
        default:
            if (isLinkCommand(c)) {
                on = haveLink && !busy && (!needsCurrentScreen(c) || current >= 0) && (!needsScreens(c) || !screens_.empty());
                if (c == cmd::SendData || c == cmd::SendCurrent || c == cmd::SendAll || c == cmd::GroupSend)
                    on = on && (c == cmd::SendAll || (current >= 0 && screens_.at(current).model != 2));
            }
            break;
        }
        it.value()->setEnabled(on);
    }
    if (sendPanel_)
        sendPanel_->setButtonsEnabled(actions_[cmd::SendCurrent]->isEnabled(), actions_[cmd::ClockCurrent]->isEnabled());
}

void CLedMainDlg::startAnimation()
{
    iconTimer_ = new QTimer(this);
    iconTimer_->setInterval(120);
    connect(iconTimer_, &QTimer::timeout, this, [this] {
        iconIndex_ = (iconIndex_ + 1) % kAnimationIconCount;
        setWindowIcon(animationIcon(iconIndex_));
    });
    iconTimer_->start();
}

// ---- commands -----------------------------------------------------------------------

void CLedMainDlg::runCommand(int command)
{
    switch (command) {
    case cmd::AppExit:
        close();
        return;
    case cmd::About:
        openAbout();
        return;
    case cmd::UpgradeNotes:
        openUpgradeNotes();
        return;
    case cmd::Paint:
        if (auto p = findPaintProgram())
            startProgram(*p);
        return;
    case cmd::Calculator:
        if (auto p = findCalculator())
            startProgram(*p);
        return;
    case cmd::WordPad:
        if (auto p = findWordProcessor())
            startProgram(*p);
        return;
    case cmd::HardwareAddress:
        openHardwareAddress();
        return;
    case cmd::OutdoorConfig:
        openOutdoorConfig();
        return;
    case cmd::Brightness:
        openBrightness();
        return;
    case cmd::PanelSend:
        startLinkCommand(cmd::SendCurrent);
        return;
    case cmd::PanelClock:
        startLinkCommand(cmd::ClockCurrent);
        return;
    default:
        if (isLinkCommand(command))
            startLinkCommand(command);
        return;
    }
}

void CLedMainDlg::openAbout()
{
    CAboutDlg dlg(this);
    dlg.exec();
}

void CLedMainDlg::openUpgradeNotes()
{
    const QString path = upgradeNotesPath();
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CLedMainDlg::openHardwareAddress()
{
    if (!CPasswordDlg::run(this, CPasswordDlg::ModeTools))
        return;
    if (auto p = findSiblingProgram(QStringLiteral("glintboard-address")))
        startProgram(*p);
}

void CLedMainDlg::openOutdoorConfig()
{
    if (!CPasswordDlg::run(this, CPasswordDlg::ModeTools))
        return;
    if (auto p = findSiblingProgram(QStringLiteral("glintboard-outdoor")))
        startProgram(*p);
}

void CLedMainDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Linux windows have no system menu: the About entry lives in the window's own menu.
    QMenu menu(this);
    QAction* about = menu.addAction(ui(QStringLiteral("关于 Glintboard(&A)...")));
    if (menu.exec(event->globalPos()) == about)
        openAbout();
}

void CLedMainDlg::closeEvent(QCloseEvent* event)
{
    if (isBusy()) {
        // Closing in the middle of a transfer would leave the card half programmed.
        showMessage(this, ui(QStringLiteral("正在与显示屏通讯，请等待结束后再退出。")), MessageKind::Warning);
        event->ignore();
        return;
    }
    closing_ = true;
    if (iconTimer_)
        iconTimer_->stop();
    removeTemporaryPageDocuments();
    preview_->hide();
    event->accept();
}

// ---- link ---------------------------------------------------------------------------

// ---- link ---------------------------------------------------------------------------

struct CLedMainDlg::VirtualCards {
    std::unique_ptr<emu::VirtualCardSet> set;
    VirtualDisplayWnd* window = nullptr;
};

namespace {

// A serial device that really answers as a serial port. /dev/ttyS* nodes exist on most
// machines whether or not a UART is behind them; the kernel knows which have one.
bool serialDeviceUsable(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios t{};
    bool ok = tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (ok && path.startsWith(QLatin1String("/dev/ttyS"))) {
        // A ttyS without a UART reads back an unknown port type through its uart_type
        // sysfs entry.
        QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(path.mid(5)));
        if (type.open(QIODevice::ReadOnly))
            ok = type.readAll().trimmed() != "0";
    }
    return ok;
}

bool hardwareConfigured(const PortMap& map)
{
    if (!map.overrides().isEmpty())
        return true;
    for (const QString& dev : listSystemSerialDevices())
        if (serialDeviceUsable(dev))
            return true;
    return false;
}

} // namespace

QWidget* CLedMainDlg::virtualDisplay() const { return virtual_ ? virtual_->window : nullptr; }
emu::VirtualCardSet* CLedMainDlg::virtualCards() const { return virtual_ ? virtual_->set.get() : nullptr; }

void CLedMainDlg::attachLink()
{
    PortMap map = PortMap::load();
    bool allVirtual = options_.virtualLine || settingsOutcome_ == SettingsFile::LoadOutcome::Missing || !hardwareConfigured(map);
    if (allVirtual)
        for (int p = 1; p <= PortMap::kMaxPort; ++p)
            map.setDevice(p, PortMap::virtualDevice());
    bool anyVirtual = allVirtual;
    for (const ScreenConfig& c : screens_.entries())
        anyVirtual = anyVirtual || map.isVirtual(c.comPort);

    VirtualLine* line = nullptr;
    if (anyVirtual) {
        virtual_ = std::make_unique<VirtualCards>();
        std::vector<emu::CardSpec> specs;
        for (const ScreenConfig& c : screens_.entries()) {
            emu::CardSpec s;
            s.address = c.address;
            s.model = c.model;
            s.options.width = c.width;
            s.options.height = c.height;
            s.options.colorMode = c.colorMode;
            specs.push_back(s);
        }
        virtual_->set = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(), specs);
        line = &virtual_->set->line();
        emu::VirtualCardSet* set = virtual_->set.get();
        virtual_->window = new VirtualDisplayWnd(
            [set](int screen) {
                std::vector<VirtualDisplayWnd::Page> pages;
                const emu::CardState state = set->state(screen);
                const std::vector<QImage> images = set->renderedPages(screen);
                for (size_t i = 0; i < images.size(); ++i)
                    pages.push_back({images[i], i < state.pages.size() ? state.pages[i].dwell : 0});
                return pages;
            },
            this);
    }
    link_ = std::make_unique<LinkWorker>(makePortFactory(map, line), SteadyClock::instance());
    link_->setScreens(screens_);
    connect(link_.get(), &LinkWorker::statusText, this, &CLedMainDlg::setStatusText);
    connect(link_.get(), &LinkWorker::busyChanged, this, &CLedMainDlg::onBusyChanged);
    connect(link_.get(), &LinkWorker::screenMarked, this, &CLedMainDlg::markScreen);
    connect(link_.get(), &LinkWorker::jobFinished, this, &CLedMainDlg::onLinkFinished);
    if (virtual_ && !screens_.empty()) {
        virtual_->window->setScreen(0);
        if (options_.showVirtualDisplay)
            virtual_->window->show();
    }
}

void CLedMainDlg::openBrightness()
{
    const int n = currentScreen();
    if (!link_ || n < 0 || isBusy())
        return;
    CBrightnessDlg dlg(
        [this, n](int level) {
            const auto r = link_->runAndWait([n, level](LinkWorker::Tools& t) {
                return std::vector<CommandResult>{t.commands.setBrightness(n, level)};
            });
            return !r.empty() && r.front().ok;
        },
        this);
    dlg.exec();
}

LinkWorker::Job CLedMainDlg::jobFor(int command, int n) const
{
    auto sendJob = [](std::function<SendOutcome(ProgramSender&)> f) {
        return [f](LinkWorker::Tools& t) {
            SendOutcome o = f(t.sender);
            std::vector<CommandResult> r = o.screens;
            if (!o.messageBox.isEmpty()) {
                if (r.empty())
                    r.push_back(CommandResult{});
                r.front().message = o.messageBox;
            }
            return r;
        };
    };
    using T = LinkWorker::Tools;
    switch (command) {
    case cmd::SendData:
    case cmd::SendCurrent:
        return sendJob([n](ProgramSender& s) { return s.sendCurrent(n); });
    case cmd::SendAll:
        return sendJob([](ProgramSender& s) { return s.sendAll(); });
    case cmd::GroupSend:
        return sendJob([n](ProgramSender& s) { return s.groupSend(n); });
    case cmd::SetClock:
    case cmd::ClockCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.setClock(n)}; };
    case cmd::ClockAll:
        return [](T& t) { return t.commands.setClockAll(); };
    case cmd::ScreenOnMenu:
    case cmd::OnCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, true)}; };
    case cmd::ScreenOffMenu:
    case cmd::OffCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, false)}; };
    case cmd::OnAll:
        return [](T& t) { return t.commands.switchAll(true); };
    case cmd::OffAll:
        return [](T& t) { return t.commands.switchAll(false); };
    case cmd::SendFonts:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.downloadFonts(n)}; };
    case cmd::SystemVersion:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.readVersion(n)}; };
    default:
        return {};
    }
}

void CLedMainDlg::startLinkCommand(int command)
{
    // The screen is read when the command starts: the send panel acts on whatever is
    // selected now, not on what was selected when it appeared.
    const int n = currentScreen();
    if (!link_ || isBusy())
        return;
    if (needsCurrentScreen(command) && (n < 0 || n >= screens_.size()))
        return;
    LinkWorker::Job job = jobFor(command, n);
    if (!job)
        return;
    link_->setPrograms(programSnapshot());
    progress_->setRange(0, 0);
    progress_->show();
    lastCommandScreen_ = n;
    link_->start(std::move(job));
}

std::vector<std::vector<StripPageSet>> CLedMainDlg::programSnapshot() const
{
    // Copied on this thread so the worker never reads a page set an editor is changing.
    std::vector<std::vector<StripPageSet>> out(static_cast<size_t>(screens_.size()));
    if (programSource_)
        for (int i = 0; i < screens_.size(); ++i)
            out[size_t(i)] = programSource_(i);
    return out;
}

void CLedMainDlg::onLinkFinished(const std::vector<CommandResult>& results)
{
    progress_->hide();
    for (const CommandResult& r : results) {
        if (r.screen >= 0 && r.mark != ScreenMark::None)
            markScreen(r.screen, r.mark == ScreenMark::Success ? 1 : 2);
        if (!r.message.isEmpty())
            showMessage(this, r.message, r.ok ? MessageKind::Information : MessageKind::Warning);
    }
    if (!results.empty() && !results.back().status.isEmpty())
        setStatusText(results.back().status);
    if (virtual_ && virtual_->window) {
        const int shown = currentScreen() >= 0 ? currentScreen() : lastCommandScreen_;
        virtual_->window->setScreen(std::max(0, shown));
    }
    Q_EMIT linkJobDone();
}

void CLedMainDlg::onBusyChanged(bool busy)
{
    if (!busy)
        progress_->hide();
    updateCommandStates();
}


} // namespace glint
