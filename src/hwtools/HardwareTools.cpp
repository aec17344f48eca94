#include "hwtools/HardwareTools.h"

#include "core/Localize.h"

namespace glint {

namespace {

// The status line ends on the outcome, not on the "正在发送数据..." of the exchange.
void reportEnd(ControllerCommands& commands, HardwareReadBackOutcome& out, const QString& text)
{
    out.command.status = LocalizeUiText(text);
    commands.link().status(out.command.status);
}

} // namespace

HardwareReadBackOutcome readBackHardware(ControllerCommands& commands, int screen, const HardwareParams& base)
{
    HardwareReadBackOutcome out;
    const auto r = commands.hardwareReadBack(screen);
    out.command = r;
    if (!r.ok) {
        // A refused screen (its entry holds values the rules refuse) is told why.
        out.message = r.error == LinkError::Refused && !r.status.isEmpty()
            ? r.status
            : LocalizeUiText(QStringLiteral("回读显示屏硬件参数及扫描方式失败！"));
        return out;
    }
    out.raw = QByteArray(reinterpret_cast<const char*>(r.bytes.data()), static_cast<qsizetype>(r.bytes.size()));
    const auto back = HardwareBlock::parseReadBack(out.raw, base);
    if (!back.valid) {
        out.kind = HardwareReadBackOutcome::Kind::Corrupt;
        out.message = LocalizeUiText(QStringLiteral("回读数据出错，请重新设置参数后再回读检查！"));
        reportEnd(commands, out, QStringLiteral("状态：回读数据出错！"));
        return out;
    }
    out.kind = HardwareReadBackOutcome::Kind::Read;
    out.params = back.params;
    out.ramTextLength = back.ramTextLength;
    out.message = LocalizeUiText(QStringLiteral("回读显示屏硬件参数及扫描方式成功！"));
    reportEnd(commands, out, QStringLiteral("状态：回读硬件参数成功！"));
    return out;
}

} // namespace glint
