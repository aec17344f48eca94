#include "app/CLedMainDlg.h"

#include "app/AppSession.h"
#include "app/MainCommandTable.h"
#include "app/VirtualCardHost.h"
#include "app/VirtualDisplayWnd.h"
#include "link/PortMap.h"
#include "link/SerialProbe.h"
#include "widgets/MessageSink.h"

#include <QProgressBar>
#include <QShowEvent>

namespace glint {

void CLedMainDlg::attachLink()
{
    PortMap map = PortMap::load();
    bool allVirtual = options_.virtualLine || settingsOutcome_ == SettingsFile::LoadOutcome::Missing || !serialHardwarePresent(map);
    if (allVirtual)
        for (int p = 1; p <= PortMap::kMaxPort; ++p)
            map.setDevice(p, PortMap::virtualDevice());
    allPortsVirtual_ = allVirtual;
    bool anyVirtual = allVirtual;
    for (const ScreenConfig& c : screens_.entries())
        anyVirtual = anyVirtual || map.isVirtual(c.comPort);

    VirtualLine* line = nullptr;
    if (anyVirtual) {
        virtual_ = std::make_unique<VirtualCardHost>(screens_, this);
        line = &virtual_->line();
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
    // Screens whose ports map to one device share its line (and, all virtual, the one
    // line to the virtual cards).
    auto deviceFor = [allVirtual](int comPort) {
        return allVirtual ? PortMap::virtualDevice() : PortMap::load().deviceFor(comPort);
    };
    link_ = std::make_unique<LinkWorker>(std::move(factory), SteadyClock::instance(), lineKeyFromPortMap(deviceFor));
    // The user asked for virtual cards: a screen set to the network is one of them too.
    if (allVirtual)
        link_->setNetworkRouting(false);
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
    if (virtual_ && !screens_.empty())
        virtual_->window()->setScreen(0);
    // The display opens with the main window (showEvent): a window manager keeps a tool
    // window above the window it belongs to only when that window exists as it is shown.
    if (isVisible())
        showVirtualDisplay();
}

void CLedMainDlg::showVirtualDisplay()
{
    if (virtualShown_ || !virtual_ || screens_.empty() || !options_.showVirtualDisplay)
        return;
    virtualShown_ = true;
    virtual_->window()->show();
}

void CLedMainDlg::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        showVirtualDisplay();
}

void CLedMainDlg::saveVirtualCards()
{
    if (virtual_)
        virtual_->save();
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
    std::optional<LinkWorker::FleetRun> fleet = AppSession::fleetRunFor(command, n, screens_);
    LinkWorker::Job job = fleet ? LinkWorker::Job() : AppSession::jobFor(command, n);
    if (!fleet && !job)
        return;
    link_->setPrograms(programSnapshot());
    link_->setGraphicText(AppSession::graphicTextSnapshot(model_));
    progress_->setRange(0, 0);
    progress_->show();
    lastCommandScreen_ = n;
    // The work of many screens drives every line at once; one screen's, the worker's link.
    if (fleet)
        link_->startFleet(std::move(*fleet));
    else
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
    if (virtual_ && virtual_->window()) {
        const int shown = currentScreen() >= 0 ? currentScreen() : lastCommandScreen_;
        virtual_->window()->setScreen(std::max(0, shown));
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
