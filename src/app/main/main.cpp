/*
 * Starts the editor: it answers the options that need no window first, then sets up Qt, reads the
 * remaining arguments and opens the main window. One description of the program serves the
 * standard options and the refusal of an unknown argument alike. Every argument is checked before
 * the window is built, so a refused command line shows none. A project file named on the command
 * line is opened once the window is shown.
 */
#include "app/CLedMainDlg.h"
#include "app/ExternalPrograms.h"
#include "core/CommandLine.h"
#include "core/Localize.h"
#include "screens/SettingsFile.h"
#include "widgets/AppStyle.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const glint::cmdline::Program& program()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const glint::cmdline::Program p = [] {
        glint::cmdline::Program p;
        p.name = QStringLiteral("glintboard");
        p.summary = QStringLiteral("编辑 LED 显示屏的节目、预览并经串口发送给控制卡");
        p.arguments = QStringLiteral("[节目文件.kvl]");
        p.description = {
            QStringLiteral("Glintboard 为串口（RS232/RS485）上的 KV1200、KV1300 控制卡编辑显示屏的节目：条屏的页面，"
                           "图文屏的时间温度、图文区和单行文本；预览节目、保存节目文件并发送给控制卡，"
                           "还能开关显示屏、校准时间、调节亮度、发送字库和设置控制卡的硬件参数。"),
            QStringLiteral("屏参文件 KV1300_LedSetup.ini 在程序目录中时程序按便携方式运行，否则在 ~/.config/glintboard/ 中。"
                           "程序也接受 Qt 的标准选项（如 -platform）。命令行的同一套功能见 glintctl(1)。"),
        };
        p.options = {{"--virtual", "", "所有串口都接到程序内的虚拟控制卡线路；没有屏参文件时建立一个只有一屏的屏参文件"}};
        for (const glint::cmdline::Option& o : glint::cmdline::standardOptions())
            p.options.push_back(o);
        // This rewrites the help of whichever option standardOptions() lists last, so the version
        // option has to stay at the end of that list.
        p.options.back().help = "显示版本和找到的使用手册并退出";
        p.exitCodes = {{0, QStringLiteral("窗口正常关闭")}, {2, QStringLiteral("未知选项")}};
        // A tab parts the file's name from its explanation in each entry.
        p.files = {QStringLiteral("KV1300_LedSetup.ini\t屏参文件（程序目录中，或 ~/.config/glintboard/ 中）"),
                   QStringLiteral("~/.config/glintboard/glintboard.conf\t串口映射（[ports]）和访问密码（[passwords]）")};
        p.seeAlso = {QStringLiteral("glintctl(1)"), QStringLiteral("glintsim(1)"), QStringLiteral("glintboard-outdoor(1)"),
                     QStringLiteral("glintboard-address(1)")};
        return p;
    }();
    return p;
}

// Answered without a window, so it works on a machine with no display.
int printVersion()
{
    std::printf("glintboard %s\n", GLINT_VERSION);
    const QString manual = glint::findManual();
    const QString where = manual.isEmpty() ? glint::LocalizeUiText(QStringLiteral("未安装")) : manual;
    std::printf("%s%s\n", qPrintable(glint::LocalizeUiText(QStringLiteral("使用手册："))), qPrintable(where));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = glint::cmdline::argumentsOf(argc, argv);
    // Help wins when both help and version are asked for: the version branch below is skipped and
    // answerStandardOptions() gets the arguments.
    const bool help = std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith(QLatin1String("--help")) || a == QLatin1String("-h"); });
    if (!help && (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-V")))) {
        // QCoreApplication does not load a platform plugin, so no display is needed here, while Qt
        // still has an application object for the manual's lookup.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("glintboard"));
        return printVersion();
    }
    // An engaged result is the exit code of an option that has been dealt with. It has to come
    // before QApplication, which ends the program when it finds no display.
    if (const auto rc = glint::cmdline::answerStandardOptions(program(), args))
        return *rc;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard"));
    // Translations and style go in before the main window is constructed, so its widgets are
    // created with both in place.
    glint::installWindowTranslations(app);
    glint::AppStyle::apply(app);
    glint::CLedMainDlg::Options options;
    QString project;
    // Qt has taken its own options (-platform, -style …) out of the list by now.
    for (const QString& a : app.arguments().mid(1)) {
        if (a == QLatin1String("--virtual")) {
            // Try the program without hardware: every port on the virtual line, and a
            // one-screen table when there is none yet.
            options.virtualLine = true;
            const QString path = glint::SettingsFile::defaultPath();
            // An existing table is left as it is; only a missing one is created.
            if (!QFileInfo::exists(path)) {
                glint::ScreenTable table;
                table.addScreen();
                // A failed save is reported on stderr but does not stop the start; the virtual
                // line stays chosen.
                if (const glint::Status saved = glint::SettingsFile::save(table, path); !saved)
                    std::fprintf(stderr, "glintboard: %s\n", qPrintable(saved.message));
            }
        } else if (!a.startsWith(QLatin1Char('-')) && project.isEmpty()) {
            // A project file to open (the desktop passes the file the user opened).
            project = a;
        } else {
            // A second file name ends here too: with "a.kvl b.kvl" the first becomes the project
            // and "b.kvl" is refused.
            return glint::cmdline::unknownOption(program(), a);
        }
    }
    glint::CLedMainDlg window(options);
    window.show();
    // A relative name is resolved against the directory the program was started in.
    if (!project.isEmpty())
        window.openProjectFile(QFileInfo(project).absoluteFilePath());
    return app.exec();
}
