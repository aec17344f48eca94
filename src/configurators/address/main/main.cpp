#include "configurators/address/ui/CAddressDlg.h"
#include "core/Clock.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

#include "widgets/AppStyle.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("glintboard-%s %s\n", "address", GLINT_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard-address"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard.Address"));
    glint::installQtTranslations(app);
    glint::AppStyle::apply(app);
    using namespace glint;
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(link);
    dlg.exec();
    return 0;
}
