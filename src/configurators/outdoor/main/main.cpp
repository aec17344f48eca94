/*
 * Starts the outdoor configurator: builds the link, hands it to the dialog with the settings path,
 * and runs the dialog until it closes.
 */
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    using namespace glint;
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    outdoor::COutdoorDlg dlg(link, outdoor::settingsPath());
    dlg.exec();
    return 0;
}
