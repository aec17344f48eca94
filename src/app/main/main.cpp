#include "app/CLedMainDlg.h"
#include "core/Localize.h"
#include "screens/SettingsFile.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard"));
    glint::CLedMainDlg::Options options;
    const QStringList args = app.arguments().mid(1);
    for (const QString& a : args) {
        if (a == QLatin1String("--virtual")) {
            // Try the program without hardware: every port on the virtual line, and a
            // one-screen table when there is none yet.
            options.virtualLine = true;
            const QString path = glint::SettingsFile::defaultPath();
            if (!QFileInfo::exists(path)) {
                glint::ScreenTable table;
                table.addScreen();
                if (!glint::SettingsFile::save(table, path))
                    std::fprintf(stderr, "glintboard: cannot write %s\n", qPrintable(path));
            }
        } else if (a == QLatin1String("--help")) {
            std::printf("usage: glintboard [--virtual]\n"
                        "  --virtual  every COM port on the in-process line of virtual cards;\n"
                        "             a one-screen settings file is made when none exists\n");
            return 0;
        } else {
            std::fprintf(stderr, "glintboard: unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    glint::CLedMainDlg window(options);
    window.show();
    return app.exec();
}
