/*
 * Starts the address dialog as a program of its own. Standard options are answered first; then Qt
 * strips the arguments it knows, and one left over ends the run through unknownOption(). After
 * that, one ControllerLink is built and lent to the dialog, which does the rest until it closes.
 */
#include "configurators/address/ui/CAddressDlg.h"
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
    // Built once, on first use, and shared by both option checks. The first check runs before
    // QApplication exists, so nothing here may depend on it.
    static const glint::cmdline::Program p = [] {
        glint::cmdline::Program p;
        p.name = QStringLiteral("glintboard-address");
        p.summary = QStringLiteral("硬件地址：设置 KV1200 控制卡的地址和屏幕尺寸");
        p.description = {QStringLiteral("MDX12配置程序：在地址 1..64 上找到第一块应答的 KV1200 控制卡，写入新的地址和屏幕的宽度、高度。"),
                           QStringLiteral("同样的下载也可以用“glintctl address”写进脚本。程序也接受 Qt 的标准选项（如 -platform）。")};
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
    QApplication::setApplicationName(QStringLiteral("glintboard-address"));
    QApplication::setDesktopFileName(QStringLiteral("org.glintboard.Glintboard.Address"));
    glint::installWindowTranslations(app);
    glint::AppStyle::apply(app);
    using namespace glint;
    // Declared before the dialog so that it is destroyed after it: the dialog holds a reference,
    // and its destructor still calls setStatusSink().
    ControllerLink link(makePortFactory(PortMap::load()), SteadyClock::instance(), LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(link);
    dlg.exec();
    return 0;
}
