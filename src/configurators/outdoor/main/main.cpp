#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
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
        std::printf("glintboard-%s %s\n", "outdoor", GLINT_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard-outdoor"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard.Outdoor"));
    glint::installQtTranslations(app);
    glint::AppStyle::apply(app);
    using namespace glint;
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    outdoor::COutdoorDlg dlg(link, outdoor::settingsPath());
    dlg.exec();
    return 0;
}
