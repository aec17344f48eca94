#include "app/CLedMainDlg.h"
#include "app/ExternalPrograms.h"
#include "core/Localize.h"
#include "screens/SettingsFile.h"
#include "widgets/AppStyle.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool wants(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// Answered without a window, so they work on a machine with no display.
int printVersion()
{
    std::printf("glintboard %s\n", GLINT_VERSION);
    const QString manual = glint::findManual();
    std::printf("manual: %s\n", manual.isEmpty() ? "not installed" : qPrintable(manual));
    return 0;
}

int printHelp()
{
    std::printf("usage: glintboard [--virtual] [--version]\n"
                "  --virtual  every COM port on the in-process line of virtual cards;\n"
                "             a one-screen settings file is made when none exists\n"
                "  --version  the program's version and where its manual is\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (wants(argc, argv, "--version") || wants(argc, argv, "--help")) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("glintboard"));
        return wants(argc, argv, "--help") ? printHelp() : printVersion();
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard"));
    glint::installQtTranslations(app);
    glint::AppStyle::apply(app);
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
        } else {
            std::fprintf(stderr, "glintboard: unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    glint::CLedMainDlg window(options);
    window.show();
    return app.exec();
}
