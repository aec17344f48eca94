#pragma once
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

class CScreenPreviewWnd;
class CSendPanelDlg;
class CStatusStripDlg;
class LinkWorker;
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
    // Re-evaluates which commands can run now (selection, busy link, programs found).
    void updateCommandStates();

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
};

} // namespace glint
