/*
 * Starts the outdoor dialog as a program of its own. Standard options are answered before
 * QApplication is created, and an argument that Qt leaves over ends the run through
 * unknownOption(). Otherwise a ControllerLink and the settings path go to the dialog, which loads
 * the file, runs downloads and saves on closing.
 */
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

#include "widgets/AppStyle.h"
#include "widgets/Translations.h"

#include <QApplication>

namespace {

const glint::cmdline::Program& program()
{
    static const glint::cmdline::Program p = [] {
        glint::cmdline::Program p;
        p.name = QStringLiteral("glintboard-outdoor");
        p.summary = QStringLiteral("室外配置：把扫描方式写入 KV1200 室外控制卡");
        // The storage places named in this text mirror settingsPath(); change them together.
        p.description = {QStringLiteral("KV1200配置程序：选择串口、波特率、地址、扫描方式、输出行数、行顺序和行偏移，经串口写入 KV1200 室外控制卡。设置保存在程序目录（可写时）或 ~/.config/glintboard/ 的 outdoor.ini 中。"),
                           QStringLiteral("同样的下载也可以用“glintctl outdoor”写进脚本。程序也接受 Qt 的标准选项（如 -platform）。")};
        p.options = glint::cmdline::standardOptions();
        p.exitCodes = {{0, QStringLiteral("窗口正常关闭")}, {2, QStringLiteral("未知选项")}};
        p.seeAlso = {QStringLiteral("glintboard(1)"), QStringLiteral("glintctl(1)")};
        return p;
    }();
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window exists, so they work without a display.
    if (const auto rc = glint::cmdline::answerStandardOptions(program(), glint::cmdline::argumentsOf(argc, argv)))
        return *rc;
    QApplication app(argc, argv);
    // Qt has taken its own options; anything left is not ours either.
    if (app.arguments().size() > 1)
        return glint::cmdline::unknownOption(program(), app.arguments().at(1));
    QApplication::setApplicationName(QStringLiteral("glintboard-outdoor"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard.Outdoor"));
    // Must precede the dialog, whose constructor fetches its label texts once.
    glint::installWindowTranslations(app);
    glint::AppStyle::apply(app);
    using namespace glint;
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    // settingsPath() runs after QApplication exists, so it can ask Qt for the program directory.
    // The dialog is destroyed before the link it refers to.
    outdoor::COutdoorDlg dlg(link, outdoor::settingsPath());
    // exec() runs its own event loop, and its result is ignored: leaving the dialog by any route
    // gives exit code 0.
    dlg.exec();
    return 0;
}
