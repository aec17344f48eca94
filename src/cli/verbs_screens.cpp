#include "cli/Cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::cli {
namespace {

QString ip(const ScreenConfig& c)
{
    return QStringLiteral("%1.%2.%3.%4").arg(c.ipAddress[0]).arg(c.ipAddress[1]).arg(c.ipAddress[2]).arg(c.ipAddress[3]);
}

int screens(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    if (!args.rest().isEmpty())
        return usageError(ctx, QStringLiteral("screens takes no arguments besides --json"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    if (json) {
        QJsonArray arr;
        for (const ScreenConfig& c : table->entries()) {
            QJsonObject o;
            o[QStringLiteral("screen")] = c.address + 1;
            o[QStringLiteral("model")] = c.model;
            o[QStringLiteral("modelName")] = modelName(c.model);
            o[QStringLiteral("name")] = c.name;
            o[QStringLiteral("address")] = c.address;
            o[QStringLiteral("width")] = c.width;
            o[QStringLiteral("height")] = c.height;
            o[QStringLiteral("reserved")] = c.reserved;
            o[QStringLiteral("baudRate")] = c.baudRate;
            o[QStringLiteral("serialInterface")] = c.serialInterface;
            o[QStringLiteral("comPort")] = c.comPort;
            o[QStringLiteral("colorMode")] = c.colorMode;
            o[QStringLiteral("rowOrder")] = c.rowOrder;
            o[QStringLiteral("commMethod")] = c.commMethod;
            o[QStringLiteral("ipAddress")] = ip(c);
            o[QStringLiteral("netPort")] = c.netPort;
            o[QStringLiteral("deviceName")] = c.deviceName;
            o[QStringLiteral("startMode")] = c.startMode;
            o[QStringLiteral("oeLevel")] = c.oeLevel;
            o[QStringLiteral("programMode")] = c.programMode;
            arr.append(o);
        }
        ctx.out << QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Indented));
        return Done;
    }
    for (const ScreenConfig& c : table->entries()) {
        ctx.out << QStringLiteral("%1-%2  %3  %4x%5 %6  COM%7 %8 %9")
                       .arg(c.address + 1)
                       .arg(c.name, modelName(c.model))
                       .arg(c.width)
                       .arg(c.height)
                       .arg(c.colorMode == 1 ? QStringLiteral("双色") : QStringLiteral("单色"))
                       .arg(c.comPort)
                       .arg(c.serialInterface == 1 ? QStringLiteral("RS485") : QStringLiteral("RS232"))
                       .arg(c.baudRate)
                << QStringLiteral("  rowOrder=%1 start=%2 oe=%3 program=%4 reserved=%5 ip=%6:%7 device=\"%8\"")
                       .arg(c.rowOrder)
                       .arg(c.startMode)
                       .arg(c.oeLevel)
                       .arg(c.programMode)
                       .arg(c.reserved)
                       .arg(ip(c))
                       .arg(c.netPort)
                       .arg(c.deviceName)
                << "\n";
    }
    return Done;
}

const Verb kScreens("screens", "screens [--json]                              the screen table", screens);

} // namespace
} // namespace glint::cli
