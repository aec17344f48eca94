#include "configurators/address/ui/CAddressDlg.h"
#include "core/Clock.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    using namespace glint;
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(link);
    dlg.exec();
    return 0;
}
