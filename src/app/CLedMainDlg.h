#pragma once
#include "app/LinkWorker.h"
#include "screens/ScreenConfig.h"
#include "screens/SettingsFile.h"

#include <QHash>
#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace glint {
namespace emu {
class VirtualCardSet;
}

class CScreenPreviewWnd;
class CSendPanelDlg;
class CStatusStripDlg;
class VirtualDisplayWnd;
struct CommandResult;

// The main window ("Glintboard"): the program tree on the left, the editors and the send
// panel on the right, the toolbar, the menus and the two-part status bar. It owns the
// screen table and the link, and runs every command of the menus and the toolbar.
class CLedMainDlg : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QString settingsPath;   // empty: the settings file of ProgramDirectory
        bool attachLink = true; // false: no link at all (tests of the shell alone)
        bool virtualLine = false; // every COM port on the in-process line of virtual cards
        bool showVirtualDisplay = true; // open "虚拟显示屏" when virtual cards are attached
    };

    explicit CLedMainDlg(QWidget* parent = nullptr);
    explicit CLedMainDlg(const Options& options, QWidget* parent = nullptr);
    ~CLedMainDlg() override;

    // ---- what tests and the other panes look at
    QAction* action(int command) const { return actions_.value(command); }
    QToolBar* mainToolBar() const { return toolBar_; }
    QList<QMenu*> menus() const { return menus_; }
    QLabel* statusInfo() const { return statusInfo_; }   // part 0: "显示信息:"
    QLabel* statusLabel() const { return statusText_; }  // part 1: StatusText
    QProgressBar* progressBar() const { return progress_; }
    CScreenPreviewWnd* previewWindow() const { return preview_; }
    CSendPanelDlg* sendPanel() const { return sendPanel_; }
    CStatusStripDlg* statusStrip() const { return statusStrip_; }
    QTreeWidget* tree() const { return tree_; }
    LinkWorker* linkWorker() const { return link_.get(); }
    QWidget* virtualDisplay() const;
    // The virtual cards on the in-process line, when the window attached them.
    emu::VirtualCardSet* virtualCards() const;

    const ScreenTable& screens() const { return screens_; }
    SettingsFile::LoadOutcome settingsOutcome() const { return settingsOutcome_; }
    // The selected screen, or the screen of the selected page or part; -1 without one.
    int currentScreen() const;
    void selectScreen(int screen);
    bool isBusy() const;

    // StatusText: replaces status-bar part 1.
    void setStatusText(const QString& text);

    // Runs a command of the menus, the toolbar or the send panel.
    void runCommand(int command);
    // Where a send takes each screen's page sets from (the program tree).
    using ProgramSource = std::function<std::vector<StripPageSet>(int screen)>;
    void setProgramSource(ProgramSource source) { programSource_ = std::move(source); }

    // Re-evaluates which commands can run now (selection, busy link, programs found).
    void updateCommandStates();

signals:
    void linkJobDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildPanes();
    void buildStatusBar();
    void loadSettings();
    void syncTree();
    void showSelection();
    void startAnimation();
    void attachLink();

    // Commands.
    void openAbout();
    void openBrightness();
    void openUpgradeNotes();
    void openHardwareAddress();
    void openOutdoorConfig();
    void startLinkCommand(int command);
    void markScreen(int screen, int mark);
    void onLinkFinished(const std::vector<CommandResult>& results);
    void onBusyChanged(bool busy);
    LinkWorker::Job jobFor(int command, int n) const;
    std::vector<std::vector<StripPageSet>> programSnapshot() const;

    Options options_;
    ScreenTable screens_;
    SettingsFile::LoadOutcome settingsOutcome_ = SettingsFile::LoadOutcome::Missing;
    QHash<int, QAction*> actions_;
    QHash<int, bool> available_; // the operation behind a command exists (programs found …)
    QList<QMenu*> menus_;
    QToolBar* toolBar_ = nullptr;
    QLabel* statusInfo_ = nullptr;
    QLabel* statusText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QStackedWidget* rightPane_ = nullptr;
    QWidget* placeholder_ = nullptr;
    CSendPanelDlg* sendPanel_ = nullptr;
    CStatusStripDlg* statusStrip_ = nullptr;
    CScreenPreviewWnd* preview_ = nullptr;
    QTimer* iconTimer_ = nullptr;
    int iconIndex_ = 0;
    std::unique_ptr<LinkWorker> link_;
    struct VirtualCards;
    std::unique_ptr<VirtualCards> virtual_;
    bool closing_ = false;
    int lastCommandScreen_ = -1;
    ProgramSource programSource_;
};

} // namespace glint
