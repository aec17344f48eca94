/*
 * Creates the main window's actions, menus, toolbar, panes, status bar and icon timer. The
 * actions_ map, keyed by command number, ties the parts together: buildActions fills it from the
 * menu and toolbar tables, and the menus, the toolbar and the tree's context menu then look their
 * entries up in it, so it has to run before them. A triggered action does no work itself but
 * passes its number to runCommand. Signals from the tree and the send panel are wired to the
 * right-hand pane, the preview and the status labels, which are read through the window when a
 * signal arrives.
 */
#include "app/CLedMainDlg.h"

#include "app/AppEditorFactory.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/Icons.h"
#include "app/MainCommandTable.h"
#include "core/Localize.h"
#include "project/ui/CProgramTreeDlg.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace glint {

namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

} // namespace

void CLedMainDlg::buildActions()
{
    auto make = [this](int command, const QString& text) {
        // A command listed in both tables gets one QAction, so enabling or disabling it once
        // changes the menu entry and the toolbar button together.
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
            // A zero command marks a separator and has no action; buildMenus and buildToolBar turn
            // the same entries into separator lines.
            if (!e.command)
                continue;
            const QString full = ui(QString::fromUtf8(e.text));
            // The text holds label and shortcut split by a tab: "Open\tCtrl+O" gives the label
            // "Open" and the keys "Ctrl+O". Without a tab the second part is empty and no shortcut
            // is set.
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
        // If the menu loop already made this action, make returns it unchanged and the text passed
        // here is dropped; the toolbar text then survives only as the tooltip.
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
        // What the states depend on, such as the selected screen or whether the manual is found,
        // can change without a signal to this window, so they are worked out again just before a
        // menu appears.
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

    // The tree's constructor takes the factory and the right-hand stack, so both have to exist
    // before it.
    factory_ = std::make_unique<AppEditorFactory>(model_, preview_);
    auto* right = new QWidget(splitter);
    rightPane_ = new QStackedWidget(right);
    treePane_ = new CProgramTreeDlg(model_, *factory_, rightPane_, splitter);
    // sendPanel_ is still to be created further down. The lambda reads the member when the signal
    // fires, so the connection can be made first.
    connect(treePane_, &CProgramTreeDlg::sendPanelRequested, this, [this](int) { showInRightPane(sendPanel_); });
    connect(treePane_, &CProgramTreeDlg::editorRequested, this,
            [this](int, QWidget* editor, ChildKind) { showInRightPane(editor); });
    connect(treePane_, &CProgramTreeDlg::currentScreenChanged, this, &CLedMainDlg::onCurrentScreenChanged);
    connect(treePane_, &CProgramTreeDlg::previewSizeRequested, this,
            [this](int width, int height) { preview_->setScreenSize(width, height); });
    // The two labels come from buildStatusBar, so this signal must not fire until that has run.
    connect(treePane_, &CProgramTreeDlg::statusFieldsChanged, this, [this](const QString& info, const QString& status) {
        statusInfo_->setText(info);
        statusText_->setText(status);
    });
    connect(treePane_, &CProgramTreeDlg::contentAreaCleared, this, [this] { showInRightPane(nullptr); });
    // The tree's context menu holds the window's commands for the item, as the menus do.
    treePane_->setHostCommands([this](int, bool child) {
        updateCommandStates();
        QList<QAction*> commands{actions_[cmd::SendData]};
        if (!child)
            commands << actions_[cmd::SetClock] << actions_[cmd::ScreenOnMenu] << actions_[cmd::ScreenOffMenu] << nullptr
                     << actions_[cmd::Brightness] << actions_[cmd::SystemVersion];
        return commands;
    });

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(3, 9, 3, 3);
    placeholder_ = new QWidget(rightPane_);
    rightPane_->addWidget(placeholder_);
    sendPanel_ = new CSendPanelDlg(rightPane_);
    rightPane_->addWidget(sendPanel_);
    connect(sendPanel_, &CSendPanelDlg::sendRequested, this, [this] { runCommand(cmd::PanelSend); });
    connect(sendPanel_, &CSendPanelDlg::clockRequested, this, [this] { runCommand(cmd::PanelClock); });
    // The stretch of 1 gives spare height to the stack, while the status strip below it takes no
    // share.
    rightLayout->addWidget(rightPane_, 1);
    statusStrip_ = new CStatusStripDlg(right);
    rightLayout->addWidget(statusStrip_);

    // A QSplitter takes in a child widget as soon as it is constructed, and the right pane was
    // constructed first. Adding both again moves the tree to index 0 and the right pane to index
    // 1, which the stretch factors below rely on.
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
    // The bar stays hidden until startLinkCommand shows it; onLinkFinished and onBusyChanged hide
    // it again.
    progress_->hide();
    statusBar()->setMinimumHeight(25);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusInfo_, 2);
    statusBar()->addWidget(statusText_, 3);
    statusBar()->addPermanentWidget(progress_);
}
void CLedMainDlg::startAnimation()
{
    iconTimer_ = new QTimer(this);
    iconTimer_->setInterval(120);
    connect(iconTimer_, &QTimer::timeout, this, [this] {
        // The index advances before the icon is set, so the first tick shows the frame after the
        // starting one. The modulo brings it back to 0 after kAnimationIconCount - 1.
        iconIndex_ = (iconIndex_ + 1) % kAnimationIconCount;
        setWindowIcon(animationIcon(iconIndex_));
    });
    iconTimer_->start();
}

} // namespace glint
