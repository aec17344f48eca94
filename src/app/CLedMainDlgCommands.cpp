/*
 * Decides which commands are enabled and carries them out. updateCommandStates derives each
 * action's state from the link, the busy state, the selected screen and the files found on disk,
 * while runCommand routes a command number to a dialog, a project operation, an external program
 * or startLinkCommand. Enabling is only the first gate, as handlers such as startLinkCommand check
 * the busy state again. Documents and tools are opened through replaceable hooks, with a built-in
 * help window as the last resort for documents.
 */
#include "app/CLedMainDlg.h"

#include "app/AppSession.h"
#include "app/CHelpWnd.h"
#include "app/CSmallDialogs.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "app/MainCommandTable.h"
#include "core/Localize.h"
#include "widgets/MessageSink.h"

#include <QAction>

namespace glint {

// An open card dialog counts as busy even while no job of its own is running, so no other command
// can take the line between two of its jobs. Without a link worker only the dialog flag counts.
bool CLedMainDlg::isBusy() const
{
    return cardDialogOpen_ || (link_ && link_->busy());
}

// Holds the busy flag for as long as the modal dialog runs and refreshes the actions on both sides
// of it. The flag is a plain bool, not a counter, so calls must not be nested: the inner one would
// clear it while the outer dialog is still open.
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
    // The files are looked up on every call, so a manual added while the program runs is noticed
    // at the next refresh.
    available_[cmd::UpgradeNotes] = !findUpgradeNotes().isEmpty();
    available_[cmd::Help] = !findManual().isEmpty();
    // commandScreen can be negative when no screen applies, so the range is checked before the
    // table is read.
    const bool kv1300 = current >= 0 && current < screens_.size() && isKv1300(screens_.at(current).model);
    // A KV1300-I screen has its parameter dialog for both; the others start a configurator.
    // Neither opens while a job runs: they use the card line themselves.
    available_[cmd::HardwareAddress] =
        !busy && (kv1300 || findSiblingProgram(QString::fromLatin1(kAddressProgram)).has_value());
    available_[cmd::OutdoorConfig] =
        !busy && (kv1300 || findSiblingProgram(QString::fromLatin1(kOutdoorProgram)).has_value());

    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        const int c = it.key();
        // Actions start as off: a command that is neither listed below nor a link command stays
        // disabled.
        bool on = false;
        switch (c) {
        case cmd::AppExit:
        case cmd::About:
        // A tool that is not installed says what to install when pressed.
        case cmd::Paint: case cmd::Calculator: case cmd::WordPad:
        case cmd::FileNew: case cmd::FileOpen: case cmd::FileSave: case cmd::FileSaveAs:
            on = true;
            break;
        case cmd::ScreenSettings:
            on = !busy;
            break;
        case cmd::UpgradeNotes: case cmd::Help:
        case cmd::HardwareAddress: case cmd::OutdoorConfig:
            on = available_.value(c);
            break;
        default:
            if (isLinkCommand(c)) {
                // Each requirement counts only for commands that have it. With an idle link and
                // current at -1, a command that needs a selected screen is off, while one that
                // needs only a non-empty table is on.
                on = haveLink && !busy && (!needsCurrentScreen(c) || current >= 0) && (!needsScreens(c) || !screens_.empty());
                if (isSendCommand(c))
                    on = on && (c == cmd::SendAll || (current >= 0 && AppSession::canSend(screens_.at(current))));
            }
            break;
        }
        it.value()->setEnabled(on);
    }
    // This function can run before buildPanes has made the panel. Its two buttons follow the
    // menu's send and clock actions for the current screen.
    if (sendPanel_)
        sendPanel_->setButtonsEnabled(actions_[cmd::SendCurrent]->isEnabled(), actions_[cmd::ClockCurrent]->isEnabled());
}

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
    case cmd::Paint:
        startTool(ExternalTool::PaintProgram);
        return;
    case cmd::Calculator:
        startTool(ExternalTool::Calculator);
        return;
    case cmd::WordPad:
        startTool(ExternalTool::WordProcessor);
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
    // The panel's own command numbers are translated to the current-screen commands, so both
    // routes share the checks in startLinkCommand.
    case cmd::PanelSend:
        startLinkCommand(cmd::SendCurrent);
        return;
    case cmd::PanelClock:
        startLinkCommand(cmd::ClockCurrent);
        return;
    default:
        // A number that no case handles and that is not a link command is ignored without a
        // message.
        if (isLinkCommand(command))
            startLinkCommand(command);
        return;
    }
}

// Null until openDocumentFile first has to fall back on the built-in window.
QWidget* CLedMainDlg::helpWindow() const { return help_; }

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
    // A set documentOpener_ replaces the system call rather than preceding it, and a false result
    // from either leads to the built-in window.
    if (documentOpener_ ? documentOpener_(path) : openDocument(path))
        return true;
    // No browser or viewer on this desktop: the program shows it itself.
    if (!help_)
        help_ = new CHelpWnd(this);
    // The file is loaded before the window is shown, so a failed first attempt gives only the
    // warning. The window is kept for later documents.
    if (!help_->open(path)) {
        showMessage(this, LocalizeUiText(QStringLiteral("无法打开 %1")).arg(path), MessageKind::Warning);
        return false;
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
    return true;
}

void CLedMainDlg::startTool(ExternalTool tool)
{
    const std::optional<ExternalProgram> program = findTool(tool);
    if (!program) {
        showMessage(this, missingToolMessage(tool), MessageKind::Warning);
        return;
    }
    if (!launch(*program))
        showMessage(this, LocalizeUiText(QStringLiteral("无法启动 %1")).arg(program->path), MessageKind::Warning);
}

// A set programStarter_ takes the place of startProgram, for the tools and the configurators
// alike.
bool CLedMainDlg::launch(const ExternalProgram& program)
{
    // By its path with its argument list, never through a shell.
    return programStarter_ ? programStarter_(program.path, program.arguments) : startProgram(program);
}

} // namespace glint
