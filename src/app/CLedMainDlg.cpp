#include "app/CLedMainDlg.h"

#include "app/AppEditorFactory.h"
#include "app/AppSession.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "app/Icons.h"
#include "widgets/CPasswordDlg.h"
#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "project/ui/ProjectDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/LinkWorker.h"
#include "app/VirtualDisplayWnd.h"
#include "emulator/VirtualCardSet.h"
#include "link/PortMap.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace glint {

struct CLedMainDlg::VirtualCards {
    std::unique_ptr<emu::VirtualCardSet> set;
    VirtualDisplayWnd* window = nullptr;
};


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

constexpr const char* kAddressProgram = "glintboard-address";
constexpr const char* kOutdoorProgram = "glintboard-outdoor";

// What the virtual cards hold between runs, as a real card keeps its program.
QString virtualCardMemoryDir() { return ProgramDirectory() + QStringLiteral("/virtual-cards"); }

} // namespace

CLedMainDlg::CLedMainDlg(QWidget* parent) : CLedMainDlg(Options{}, parent) {}

CLedMainDlg::CLedMainDlg(const Options& options, QWidget* parent) : QMainWindow(parent), options_(options)
{
    setWindowTitle(QStringLiteral("Glintboard"));
    setWindowIcon(programIcon());
    buildActions();
    buildMenus();
    buildToolBar();
    preview_ = new CScreenPreviewWnd(this);
    preview_->hide();
    doc_ = std::make_unique<ProjectDocument>(model_);
    programSource_ = [this](int screen) {
        std::vector<StripPageSet> sets;
        if (screen >= 0 && screen < model_.size())
            for (const StripPageSet* set : model_.node(screen).pageSets())
                sets.push_back(*set);
        return sets;
    };
    buildPanes();
    buildStatusBar();
    connect(&model_, &ProgramModel::modifiedChanged, this, &CLedMainDlg::updateTitle);

    loadSettings();
    tellTemporaryDirectoryFailure();
    if (options_.attachLink)
        attachLink();
    syncTree();
    // The first screen is the current one from the start, so "增加页面" and the send
    // panel work at once.
    if (!screens_.empty())
        selectScreen(0);
    startAnimation();
    updateCommandStates();
    resize(900, 600);
}

CLedMainDlg::~CLedMainDlg()
{
    closing_ = true;
    link_.reset(); // ends the worker (after its job) before the panes go
    // The editors hold references into the model's records: they go while it still lives.
    delete treePane_;
    treePane_ = nullptr;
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

    factory_ = std::make_unique<AppEditorFactory>(model_, preview_);
    auto* right = new QWidget(splitter);
    rightPane_ = new QStackedWidget(right);
    treePane_ = new CProgramTreeDlg(model_, *factory_, rightPane_, splitter);
    connect(treePane_, &CProgramTreeDlg::sendPanelRequested, this, [this](int) { showInRightPane(sendPanel_); });
    connect(treePane_, &CProgramTreeDlg::editorRequested, this,
            [this](int, QWidget* editor, ChildKind) { showInRightPane(editor); });
    connect(treePane_, &CProgramTreeDlg::currentScreenChanged, this, &CLedMainDlg::onCurrentScreenChanged);
    connect(treePane_, &CProgramTreeDlg::previewSizeRequested, this,
            [this](int width, int height) { preview_->setScreenSize(width, height); });
    connect(treePane_, &CProgramTreeDlg::statusFieldsChanged, this, [this](const QString& info, const QString& status) {
        statusInfo_->setText(info);
        statusText_->setText(status);
    });
    connect(treePane_, &CProgramTreeDlg::contentAreaCleared, this, [this] { showInRightPane(nullptr); });

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(3, 9, 3, 3);
    placeholder_ = new QWidget(rightPane_);
    rightPane_->addWidget(placeholder_);
    sendPanel_ = new CSendPanelDlg(rightPane_);
    rightPane_->addWidget(sendPanel_);
    connect(sendPanel_, &CSendPanelDlg::sendRequested, this, [this] { runCommand(cmd::PanelSend); });
    connect(sendPanel_, &CSendPanelDlg::clockRequested, this, [this] { runCommand(cmd::PanelClock); });
    rightLayout->addWidget(rightPane_, 1);
    statusStrip_ = new CStatusStripDlg(right);
    rightLayout->addWidget(statusStrip_);

    splitter->addWidget(treePane_);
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

void CLedMainDlg::tellTemporaryDirectoryFailure()
{
    // Without it no page text can be edited or sent: better known now than at the first
    // page that fails.
    if (const Status temp = privateTempDirStatus(); !temp)
        showMessage(this, temp.message, MessageKind::Error);
}

// ---- tree ---------------------------------------------------------------------------

void CLedMainDlg::syncTree()
{
    model_.syncWithTable(screens_);
    // Every page list learns its screen's settings again, changed or not: a list kept
    // across a settings change shows its pages at the screen's size from now on.
    for (int i = 0; i < model_.size(); ++i) {
        const ScreenNode& node = model_.node(i);
        for (const ChildItem& c : node.children)
            if (QWidget* editor = treePane_->editorOf(c.id))
                factory_->screenChanged(editor, c.kind, node.settings);
    }
    for (auto it = marks_.begin(); it != marks_.end();)
        it = it.key() >= screens_.size() ? marks_.erase(it) : std::next(it);
    if (link_)
        link_->setScreens(screens_);
    treePane_->refresh();
    if (currentScreen() < 0)
        onCurrentScreenChanged(-1);
}

QTreeWidget* CLedMainDlg::tree() const { return treePane_->tree(); }

int CLedMainDlg::currentScreen() const { return treePane_->currentScreen(); }

int CLedMainDlg::commandScreen() const
{
    const int n = currentScreen();
    if (n >= 0 && n < screens_.size())
        return n;
    return screens_.empty() ? -1 : 0;
}

void CLedMainDlg::selectScreen(int screen) { treePane_->selectScreen(screen); }

QWidget* CLedMainDlg::rightPaneWidget() const
{
    QWidget* w = rightPane_->currentWidget();
    return w == placeholder_ ? nullptr : w;
}

void CLedMainDlg::showInRightPane(QWidget* widget)
{
    if (!widget) {
        rightPane_->setCurrentWidget(placeholder_);
        return;
    }
    if (rightPane_->indexOf(widget) < 0)
        rightPane_->addWidget(widget); // the stack lets go of it when the tree deletes it
    rightPane_->setCurrentWidget(widget);
    widget->show();
}

void CLedMainDlg::onCurrentScreenChanged(int n)
{
    if (n < 0 || n >= screens_.size()) {
        showInRightPane(nullptr);
        statusInfo_->setText(ui(QStringLiteral("显示信息:")));
        updateCommandStates();
        return;
    }
    const ScreenConfig& c = screens_.at(n);
    if (c.model == 0)
        statusStrip_->setIndicatorCharacters(c.width / 16);
    // The strip indicator means nothing for a graphic-text screen.
    statusStrip_->setVisible(!isGraphicTextModel(c.model));
    updateCommandStates();
}

void CLedMainDlg::markScreen(int screen, int mark)
{
    if (screen < 0 || screen >= screens_.size())
        return;
    const ScreenMark m = mark == 1 ? ScreenMark::Success : mark == 2 ? ScreenMark::Error : ScreenMark::None;
    marks_[screen] = m;
    treePane_->setScreenMark(screen, m);
}

// ---- status and state ---------------------------------------------------------------

void CLedMainDlg::setStatusText(const QString& text) { statusText_->setText(text); }

void CLedMainDlg::showProgress(int percent, const QString& text)
{
    statusText_->setText(text);
    if (isBusy()) {
        progress_->setRange(0, 100);
        progress_->setValue(std::clamp(percent, 0, 100));
    }
}

bool CLedMainDlg::isBusy() const
{
    return cardDialogOpen_ || (link_ && link_->busy());
}

int CLedMainDlg::runCardDialog(QDialog& dialog)
{
    cardDialogOpen_ = true;
    updateCommandStates();
    const int result = runDialog(dialog);
    cardDialogOpen_ = false;
    updateCommandStates();
    return result;
}

void CLedMainDlg::updateCommandStates()
{
    if (closing_)
        return;
    const bool haveLink = static_cast<bool>(link_);
    const bool busy = isBusy();
    const int current = commandScreen();
    available_[cmd::Paint] = findPaintProgram().has_value();
    available_[cmd::Calculator] = findCalculator().has_value();
    available_[cmd::WordPad] = findWordProcessor().has_value();
    available_[cmd::UpgradeNotes] = !findUpgradeNotes().isEmpty();
    available_[cmd::Help] = !findManual().isEmpty();
    const bool kv1300 = current >= 0 && current < screens_.size() && isKv1300(screens_.at(current).model);
    // A KV1300-I screen has its parameter dialog for both; the others start a configurator.
    // Neither opens while a job runs: they use the card line themselves.
    available_[cmd::HardwareAddress] =
        !busy && (kv1300 || findSiblingProgram(QString::fromLatin1(kAddressProgram)).has_value());
    available_[cmd::OutdoorConfig] =
        !busy && (kv1300 || findSiblingProgram(QString::fromLatin1(kOutdoorProgram)).has_value());

    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        const int c = it.key();
        bool on = false;
        switch (c) {
        case cmd::AppExit:
        case cmd::About:
        case cmd::FileNew: case cmd::FileOpen: case cmd::FileSave: case cmd::FileSaveAs:
            on = true;
            break;
        case cmd::ScreenSettings:
            on = !busy;
            break;
        case cmd::Paint: case cmd::Calculator: case cmd::WordPad: case cmd::UpgradeNotes: case cmd::Help:
        case cmd::HardwareAddress: case cmd::OutdoorConfig:
            on = available_.value(c);
            break;
        default:
            if (isLinkCommand(c)) {
                on = haveLink && !busy && (!needsCurrentScreen(c) || current >= 0) && (!needsScreens(c) || !screens_.empty());
                if (c == cmd::SendData || c == cmd::SendCurrent || c == cmd::SendAll || c == cmd::GroupSend)
                    on = on && (c == cmd::SendAll || (current >= 0 && AppSession::canSend(screens_.at(current))));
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
    case cmd::Help:
        openManual();
        return;
    // None found: nothing is reported, the button is disabled anyway.
    case cmd::Paint:
        if (auto p = findPaintProgram())
            launch(*p);
        return;
    case cmd::Calculator:
        if (auto p = findCalculator())
            launch(*p);
        return;
    case cmd::WordPad:
        if (auto p = findWordProcessor())
            launch(*p);
        return;
    case cmd::HardwareAddress:
        openHardwareAddress();
        return;
    case cmd::ScreenSettings:
        openScreenSettings();
        return;
    case cmd::FileNew:
        newProject();
        return;
    case cmd::FileOpen:
        openProject();
        return;
    case cmd::FileSave:
        startSavingProject(false);
        return;
    case cmd::FileSaveAs:
        startSavingProject(true);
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

void CLedMainDlg::openUpgradeNotes() { openDocumentFile(findUpgradeNotes()); }

void CLedMainDlg::openManual() { openDocumentFile(findManual()); }

bool CLedMainDlg::openDocumentFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    return documentOpener_ ? documentOpener_(path) : openDocument(path);
}

bool CLedMainDlg::launch(const ExternalProgram& program)
{
    // By its path with its argument list, never through a shell.
    return programStarter_ ? programStarter_(program.path, program.arguments) : startProgram(program);
}

bool CLedMainDlg::askPassword(int mode)
{
    const std::optional<int> answer = passwordPrompt_ ? passwordPrompt_(this, mode) : CPasswordDlg::run(this, mode);
    return answer.has_value();
}

int CLedMainDlg::runDialog(QDialog& dialog) { return dialogRunner_ ? dialogRunner_(dialog) : dialog.exec(); }

bool CLedMainDlg::startConfigurator(const QString& name)
{
    // From the program's own directory, by its path and without a shell: nothing the
    // user typed can change what runs.
    const auto program = findSiblingProgram(LocalizeUiText(name));
    if (!program)
        return false;
    return launch(*program);
}

// A modal dialog's own card line for a window that has no link worker (tests, a window
// made without one); with a worker, dialogs submit their card work to it as jobs.
class CLedMainDlg::DialogLink {
public:
    explicit DialogLink(CLedMainDlg& w)
        : own_(std::make_unique<ControllerLink>(makePortFactory(PortMap::load(), nullptr), SteadyClock::instance()))
    {
        own_->setTargets(linkTargetsOf(w.screens_));
        own_->setStatusSink([&w](const QString& text) {
            QMetaObject::invokeMethod(&w, [&w, text] { w.setStatusText(text); }, Qt::QueuedConnection);
        });
    }
    ControllerLink* get() const { return own_.get(); }

private:
    std::unique_ptr<ControllerLink> own_;
};

// The dialog hears back through done once the worker has run its work; the window's own
// end-of-job handling sees an empty result list and leaves the status line to the work.
LinkJobSubmitter CLedMainDlg::dialogJobs()
{
    return [this](LinkWork work, std::function<void()> done) {
        if (!link_)
            return false;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(link_.get(), &LinkWorker::jobFinished, this,
                              [connection, done = std::move(done)](const std::vector<CommandResult>&) {
                                  QObject::disconnect(*connection);
                                  done();
                              });
        const bool started = link_->start([work = std::move(work)](LinkWorker::Tools& t) {
            work(t.link);
            return std::vector<CommandResult>{};
        });
        if (!started)
            QObject::disconnect(*connection);
        return started;
    };
}

void CLedMainDlg::openScreenSettings()
{
    if (isBusy())
        return;
    if (!askPassword(CPasswordDlg::ModeSettings))
        return;
    {
        // The editor empties its copy, reloads the settings file into it and saves it on
        // "返 回"; the edited table comes back to the session when it closes.
        ScreenTable edited = session_.screens();
        if (link_) {
            CScreenSettingsDlg dlg(edited, dialogJobs(), this);
            runCardDialog(dlg);
        } else {
            DialogLink link(*this);
            if (!link.get())
                return;
            CScreenSettingsDlg dlg(edited, *link.get(), this);
            runDialog(dlg);
        }
        session_.replaceScreens(edited);
    }
    settingsOutcome_ = SettingsFile::LoadOutcome::Loaded;
    syncVirtualCards();
    syncTree();
    updateCommandStates();
    const int n = commandScreen();
    if (n >= 0 && n < screens_.size() && isGraphicTextModel(screens_.at(n).model)) {
        preview_->setScreenSize(screens_.at(n).width, screens_.at(n).height);
        statusStrip_->hide();
    }
}

void CLedMainDlg::openHardwareAddress(bool withPassword)
{
    if (isBusy())
        return;
    if (withPassword && !askPassword(CPasswordDlg::ModeTools))
        return;
    const int n = commandScreen();
    if (n >= 0 && isKv1300(screens_.at(n).model)) {
        if (link_) {
            CHardwareParamDlg dlg(dialogJobs(), n, this);
            runCardDialog(dlg);
            return;
        }
        DialogLink link(*this);
        if (!link.get())
            return;
        CHardwareParamDlg dlg(*link.get(), n, this);
        runDialog(dlg);
        return;
    }
    startConfigurator(QString::fromLatin1(kAddressProgram));
}

void CLedMainDlg::openOutdoorConfig()
{
    if (isBusy())
        return;
    const int n = commandScreen();
    if (n >= 0 && isKv1300(screens_.at(n).model)) {
        openHardwareAddress(true);
        return;
    }
    // The configurator opens the port itself: this program lets go of it first.
    if (link_)
        link_->runAndWait([](LinkWorker::Tools& t) {
            t.link.releasePort();
            return std::vector<CommandResult>{};
        });
    if (!askPassword(CPasswordDlg::ModeTools))
        return;
    startConfigurator(QString::fromLatin1(kOutdoorProgram));
}

void CLedMainDlg::syncVirtualCards()
{
    // Screens added in the settings editor get a card on the virtual line too, and a
    // screen whose model changed gets a card of its new model.
    if (!virtual_ || !virtual_->set)
        return;
    for (const ScreenConfig& c : screens_.entries()) {
        if (const auto card = virtual_->set->cardAt(c.address)) {
            if (card->model() == c.model)
                continue;
            virtual_->set->removeCard(c.address);
        }
        emu::CardSpec cardSpec;
        cardSpec.address = c.address;
        cardSpec.model = c.model;
        cardSpec.options.width = c.width;
        cardSpec.options.height = c.height;
        cardSpec.options.colorMode = c.colorMode;
        virtual_->set->addCard(cardSpec);
    }
}

// ---- project ------------------------------------------------------------------------

QString CLedMainDlg::askProjectPath(bool save)
{
    if (pathPrompt_)
        return pathPrompt_(this, save);
    return save ? askSaveProjectPath(this) : askOpenProjectPath(this);
}

bool CLedMainDlg::confirmDiscardOrSave()
{
    if (!doc_->isModified())
        return true;
    switch (askQuestion(this, ProjectDocument::saveChangesQuestion(), true)) {
    case MessageAnswer::Yes:
        return saveProject();
    case MessageAnswer::No:
        return true;
    default:
        return false;
    }
}

bool CLedMainDlg::newProject()
{
    if (!confirmDiscardOrSave())
        return false;
    doc_->newProject();
    showInRightPane(nullptr);
    treePane_->refresh();
    updateTitle();
    return true;
}

bool CLedMainDlg::openProject()
{
    if (!confirmDiscardOrSave())
        return false;
    const QString path = askProjectPath(false);
    if (path.isEmpty())
        return false;
    const int selected = currentScreen();
    // The file is read and decoded on a worker; the window takes no input meanwhile.
    startOpenProject(this, *doc_, path, [this, selected](const ProjectLoad& load) {
        if (!load.message.isEmpty())
            showMessage(this, load.message,
                        load.outcome == ProjectLoad::Outcome::ModelMismatch ? MessageKind::Warning : MessageKind::Error);
        // The loaded page sets keep the size they were stored with until the screen
        // settings are next applied.
        treePane_->refresh();
        if (selected >= 0)
            selectScreen(selected);
        updateTitle();
    });
    return true;
}

void CLedMainDlg::startSavingProject(bool askForPath)
{
    QString path;
    if (askForPath || doc_->path().isEmpty()) {
        path = askProjectPath(true);
        if (path.isEmpty())
            return;
    }
    startSaveProject(this, *doc_, path, [this](const Status& s) {
        if (!s)
            showMessage(this, s.message, MessageKind::Error);
        updateTitle();
    });
}

bool CLedMainDlg::saveProject()
{
    if (doc_->path().isEmpty())
        return saveProjectAs();
    const Status s = doc_->save();
    if (!s)
        showMessage(this, s.message, MessageKind::Error);
    updateTitle();
    return s.ok;
}

bool CLedMainDlg::saveProjectAs()
{
    const QString path = askProjectPath(true);
    if (path.isEmpty())
        return false;
    const Status s = doc_->saveAs(path);
    if (!s)
        showMessage(this, s.message, MessageKind::Error);
    updateTitle();
    return s.ok;
}

void CLedMainDlg::updateTitle()
{
    QString title = QStringLiteral("Glintboard");
    if (!doc_->path().isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(doc_->path()).fileName() + (doc_->isModified() ? QStringLiteral(" *") : QString());
    setWindowTitle(title);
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
    if (!confirmDiscardOrSave()) {
        event->ignore();
        return;
    }
    closing_ = true;
    if (iconTimer_)
        iconTimer_->stop();
    removeTemporaryPageDocuments();
    saveVirtualCards();
    preview_->hide();
    event->accept();
}

// ---- link ---------------------------------------------------------------------------

// ---- link ---------------------------------------------------------------------------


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
        std::vector<emu::CardSpec> cardSpecs;
        for (const ScreenConfig& c : screens_.entries()) {
            emu::CardSpec s;
            s.address = c.address;
            s.model = c.model;
            s.options.width = c.width;
            s.options.height = c.height;
            s.options.colorMode = c.colorMode;
            cardSpecs.push_back(s);
        }
        virtual_->set = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(), cardSpecs);
        line = &virtual_->set->line();
        emu::VirtualCardSet* set = virtual_->set.get();
        // The cards come back with what they held when the program last ended.
        const QString memory = virtualCardMemoryDir();
        if (const Status restored = set->restore(memory); !restored)
            qWarning("glintboard: virtual cards: %s", qPrintable(restored.message));
        virtual_->window = new VirtualDisplayWnd(*set, this);
        virtual_->window->setMemorySaver([set, memory] {
            if (const Status saved = set->save(memory); !saved)
                qWarning("glintboard: virtual cards: %s", qPrintable(saved.message));
        });
    }
    // The map is read again for every port, so a device chosen in the settings editor is
    // used from the next command on.
    PortFactory factory = [allVirtual, line](int comPort) {
        PortMap current = PortMap::load();
        if (allVirtual)
            for (int p = 1; p <= PortMap::kMaxPort; ++p)
                current.setDevice(p, PortMap::virtualDevice());
        return makePortFactory(current, line)(comPort);
    };
    link_ = std::make_unique<LinkWorker>(std::move(factory), SteadyClock::instance());
    // The user asked for virtual cards: a screen set to the network is one of them too.
    if (allVirtual) {
        if (ControllerLink* l = link_->lendLink()) {
            l->setNetworkRouting(false);
            link_->takeLinkBack();
        }
    }
    link_->setScreens(screens_);
    connect(link_.get(), &LinkWorker::statusText, this, &CLedMainDlg::setStatusText);
    connect(link_.get(), &LinkWorker::progress, this, &CLedMainDlg::showProgress);
    connect(link_.get(), &LinkWorker::busyChanged, this, &CLedMainDlg::onBusyChanged);
    connect(link_.get(), &LinkWorker::screenMarked, this, &CLedMainDlg::markScreen);
    // A send to all screens selects each screen's node as it comes to it, and the node of
    // each KV1300 card once its transfer ended.
    connect(link_.get(), &LinkWorker::screenVisited, this, [this](int screen) {
        if (screen >= 0 && screen < screens_.size())
            selectScreen(screen);
    });
    connect(link_.get(), &LinkWorker::jobFinished, this, &CLedMainDlg::onLinkFinished);
    if (virtual_ && !screens_.empty()) {
        virtual_->window->setScreen(0);
        if (options_.showVirtualDisplay)
            virtual_->window->show();
    }
}

void CLedMainDlg::saveVirtualCards()
{
    if (!virtual_ || !virtual_->set)
        return;
    if (const Status saved = virtual_->set->save(virtualCardMemoryDir()); !saved)
        qWarning("glintboard: virtual cards: %s", qPrintable(saved.message));
}

void CLedMainDlg::openBrightness()
{
    const int n = commandScreen();
    if (!link_ || n < 0 || isBusy())
        return;
    // The level goes to the link worker as a job; its answer comes back as a signal, so
    // no event loop of ours waits for the card.
    CBrightnessDlg dlg(
        CBrightnessDlg::JobSender([this, n](int level, std::function<void(bool)> done) {
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(link_.get(), &LinkWorker::jobFinished, this,
                                  [connection, done](const std::vector<CommandResult>& r) {
                                      QObject::disconnect(*connection);
                                      done(!r.empty() && r.front().ok);
                                  });
            const bool started = link_->start([n, level](LinkWorker::Tools& t) {
                return std::vector<CommandResult>{t.commands.setBrightness(n, level)};
            });
            if (!started) {
                QObject::disconnect(*connection);
                done(false);
            }
        }),
        this);
    dlg.exec();
}

void CLedMainDlg::startLinkCommand(int command)
{
    // The screen is read when the command starts: the send panel acts on whatever is
    // selected now, not on what was selected when it appeared.
    const int n = commandScreen();
    if (!link_ || isBusy())
        return;
    if (needsCurrentScreen(command) && (n < 0 || n >= screens_.size()))
        return;
    LinkWorker::Job job = AppSession::jobFor(command, n);
    if (!job)
        return;
    link_->setPrograms(programSnapshot());
    link_->setGraphicText(AppSession::graphicTextSnapshot(model_));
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
    const AppSession::Outcome out = AppSession::outcomeOf(results);
    for (const auto& m : out.marks)
        markScreen(m.screen, m.mark == ScreenMark::Success ? 1 : 2);
    for (const auto& m : out.messages)
        showMessage(this, m.text, m.ok ? MessageKind::Information : MessageKind::Warning);
    if (!out.status.isEmpty())
        setStatusText(out.status);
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
