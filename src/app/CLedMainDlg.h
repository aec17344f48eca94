#pragma once
#include "app/AppSession.h"
#include "app/LinkWorker.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "screens/ScreenConfig.h"
#include "screens/SettingsFile.h"
#include "widgets/LinkJobs.h"

#include <QHash>
#include <QPointer>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolBar;
class QDialog;
class QTreeWidget;

namespace glint {
namespace emu {
class VirtualCardSet;
}

class AppEditorFactory;
class CHelpWnd;
class CProgramTreeDlg;
class CScreenPreviewWnd;
class CSendPanelDlg;
class CStatusStripDlg;
class VirtualCardHost;
class VirtualDisplayWnd;
struct CommandResult;
struct ExternalProgram;
enum class ExternalTool;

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
    QTreeWidget* tree() const;
    CProgramTreeDlg* programTree() const { return treePane_; }
    // The widget shown in the right pane: the send panel, a child's editor or nothing.
    QWidget* rightPaneWidget() const;
    ProgramModel& programModel() { return model_; }
    const ProjectDocument& project() const { return *doc_; }
    // The image the last command left on a screen's node.
    ScreenMark screenMark(int screen) const { return marks_.value(screen, ScreenMark::None); }
    LinkWorker* linkWorker() const { return link_.get(); }
    QWidget* virtualDisplay() const;
    // The virtual cards on the in-process line, when the window attached them.
    emu::VirtualCardSet* virtualCards() const;

    const ScreenTable& screens() const { return screens_; }
    SettingsFile::LoadOutcome settingsOutcome() const { return settingsOutcome_; }
    // The selected screen, or the screen of the selected page or part; -1 without one.
    int currentScreen() const;
    // The screen a command acts on: the current screen, else screen 0; -1 without screens.
    int commandScreen() const;
    void selectScreen(int screen);
    bool isBusy() const;

    // StatusText: replaces status-bar part 1.
    void setStatusText(const QString& text);
    void showProgress(int percent, const QString& text);

    // Opens a project file as "打开" does once its file was chosen (the file given on the
    // command line); a file that cannot be read is reported. False when the user kept the
    // project open now (the question about unsaved changes).
    bool openProjectFile(const QString& path);

    // Runs a command of the menus, the toolbar or the send panel.
    void runCommand(int command);
    // Where a send takes each screen's page sets from (the program model unless replaced).
    using ProgramSource = std::function<std::vector<StripPageSet>(int screen)>;
    void setProgramSource(ProgramSource source) { programSource_ = std::move(source); }

    // What the window asks the user through its own dialogs; tests answer here instead.
    // The project file to open (save false) or save to (save true); empty: cancelled.
    using PathPrompt = std::function<QString(QWidget* parent, bool save)>;
    void setProjectPathPrompt(PathPrompt prompt) { pathPrompt_ = std::move(prompt); }
    // The access password in a mode (CPasswordDlg::run); nullopt: cancelled.
    using PasswordPrompt = std::function<std::optional<int>(QWidget* parent, int mode)>;
    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
    // Runs a modal dialog (screen settings, hardware parameters); exec() unless replaced.
    using DialogRunner = std::function<int(QDialog& dialog)>;
    void setDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
    // Starts one of the configurator programs; startProgram() unless replaced.
    using ProgramStarter = std::function<bool(const QString& path, const QStringList& arguments)>;
    void setProgramStarter(ProgramStarter starter) { programStarter_ = std::move(starter); }
    // Opens the manual or the upgrade notes; the desktop's viewer (openDocument) unless
    // replaced. Where that opens nothing (no browser), the window of helpWindow() shows it.
    using DocumentOpener = std::function<bool(const QString& path)>;
    void setDocumentOpener(DocumentOpener opener) { documentOpener_ = std::move(opener); }

    QWidget* helpWindow() const;

    // Re-evaluates which commands can run now (selection, busy link, programs found).
    void updateCommandStates();

Q_SIGNALS:
    void linkJobDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildPanes();
    void buildStatusBar();
    void loadSettings();
    void syncTree();
    void onCurrentScreenChanged(int screen);
    void redrawPreviewFromContent(int screen);
    void restorePreviewPlace();
    void savePreviewPlace();
    void showInRightPane(QWidget* widget);
    void updateTitle();
    void startAnimation();
    void attachLink();

    // Commands.
    void openAbout();
    void openBrightness();
    void openUpgradeNotes();
    void openManual();
    bool openDocumentFile(const QString& path);
    bool launch(const ExternalProgram& program);
    // A toolbar tool: started, or the user is told what to install.
    void startTool(ExternalTool tool);
    void tellTemporaryDirectoryFailure();
    void saveVirtualCards();
    void showVirtualDisplay(); // once, with the main window
    void openScreenSettings();
    void openHardwareAddress(bool askPassword = true);
    void openOutdoorConfig();
    bool askPassword(int mode);
    int runDialog(QDialog& dialog);
    int runCardDialog(QDialog& dialog);
    bool startConfigurator(const QString& name);
    // Project commands; false when cancelled or failed.
    bool newProject();
    bool openProject();
    void loadProjectFile(const QString& path);
    bool saveProject();
    // Save and Save As of the menu: the write runs on a worker (the window waits for
    // nothing). The question before New, Open and closing saves at once instead.
    void startSavingProject(bool askForPath);
    bool saveProjectAs();
    bool confirmDiscardOrSave();
    // Asks before a project is written while the settings file was read only in part
    // (its sections beyond the damage would be lost); true when it may be written.
    bool confirmWriteFromCutTable();
    // The status text naming the entries the rules refuse, when there are any.
    void showInvalidEntries();
    QString askProjectPath(bool save);
    void syncVirtualCards();
    class DialogLink;
    friend class DialogLink;
    // Card work of a modal dialog, submitted to the worker as a job like any other.
    LinkJobSubmitter dialogJobs();
    void startLinkCommand(int command);
    void markScreen(int screen, int mark);
    void onLinkFinished(const std::vector<CommandResult>& results);
    void onBusyChanged(bool busy);
    std::vector<std::vector<StripPageSet>> programSnapshot() const;

    Options options_;
    AppSession session_;
    ScreenTable& screens_ = session_.screens();
    SettingsFile::LoadOutcome settingsOutcome_ = SettingsFile::LoadOutcome::Missing;
    bool settingsMissingTold_ = false; // the start said the settings file could not be read
    // A card dialog is open: its jobs go to the worker, and no command of the window starts
    // between them.
    bool cardDialogOpen_ = false;
    QHash<int, QAction*> actions_;
    QHash<int, bool> available_; // the operation behind a command exists (programs found …)
    QList<QMenu*> menus_;
    QToolBar* toolBar_ = nullptr;
    QLabel* statusInfo_ = nullptr;
    QLabel* statusText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ProgramModel model_;
    std::unique_ptr<ProjectDocument> doc_;
    std::unique_ptr<AppEditorFactory> factory_;
    CProgramTreeDlg* treePane_ = nullptr;
    QHash<int, ScreenMark> marks_;
    PathPrompt pathPrompt_;
    PasswordPrompt passwordPrompt_;
    DialogRunner dialogRunner_;
    ProgramStarter programStarter_;
    DocumentOpener documentOpener_;
    QStackedWidget* rightPane_ = nullptr;
    QWidget* placeholder_ = nullptr;
    CSendPanelDlg* sendPanel_ = nullptr;
    CStatusStripDlg* statusStrip_ = nullptr;
    CScreenPreviewWnd* preview_ = nullptr;
    QTimer* iconTimer_ = nullptr;
    int iconIndex_ = 0;
    std::unique_ptr<LinkWorker> link_;
    std::unique_ptr<VirtualCardHost> virtual_;
    bool closing_ = false;
    bool allPortsVirtual_ = false; // this run puts every COM port on the virtual line
    bool virtualShown_ = false;    // the virtual display has been opened once
    int lastCommandScreen_ = -1;
    ProgramSource programSource_;
    QPointer<CHelpWnd> help_;
};

} // namespace glint
