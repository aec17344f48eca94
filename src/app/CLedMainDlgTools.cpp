#include "app/CLedMainDlg.h"

#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/ExternalPrograms.h"
#include "app/MainCommandTable.h"
#include "app/VirtualCardHost.h"
#include "core/Localize.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "link/PortMap.h"
#include "screens/ui/CScreenSettingsDlg.h"
#include "widgets/CPasswordDlg.h"

namespace glint {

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
        const auto notice = settingsMissingTold_ ? CScreenSettingsDlg::LoadNotice::AlreadyShown
                                                 : CScreenSettingsDlg::LoadNotice::Show;
        if (link_) {
            CScreenSettingsDlg dlg(edited, dialogJobs(), this, notice);
            if (allPortsVirtual_)
                dlg.setRunPortDevice(PortMap::virtualDevice());
            runCardDialog(dlg);
        } else {
            DialogLink link(*this);
            if (!link.get())
                return;
            CScreenSettingsDlg dlg(edited, *link.get(), this, notice);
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
    showInvalidEntries();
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
    if (!askPassword(CPasswordDlg::ModeTools))
        return;
    if (!link_) {
        startConfigurator(QString::fromLatin1(kOutdoorProgram));
        return;
    }
    // The configurator opens the port itself: this program lets go of it first, and the
    // configurator starts once the worker says it has.
    link_->start(
        [](LinkWorker::Tools& t) {
            t.link.releasePort();
            return std::vector<CommandResult>{};
        },
        [this](const std::vector<CommandResult>&) { startConfigurator(QString::fromLatin1(kOutdoorProgram)); });
}

void CLedMainDlg::syncVirtualCards()
{
    if (virtual_)
        virtual_->sync(screens_);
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

} // namespace glint
