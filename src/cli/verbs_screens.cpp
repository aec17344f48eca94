/*
 * Lists the screen table from the settings file, as one text line per screen or as a JSON array,
 * and gives screenLine to the other screen verbs. The load outcome decides the path: a loaded or
 * damaged table is printed and then checked against ScreenRules, while a missing one prints only
 * an error. The table goes to the output stream and all complaints go to the error stream, so the
 * listing can be piped on its own.
 */
#include "cli/Cli.h"
#include "cli/ScreenVerbs.h"

#include "core/Localize.h"
#include "screens/ScreenRules.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::cli {
namespace {

QString ip(const ScreenConfig& c)
{
    return QStringLiteral("%1.%2.%3.%4").arg(c.ipAddress[0]).arg(c.ipAddress[1]).arg(c.ipAddress[2]).arg(c.ipAddress[3]);
}

void printTable(Context& ctx, const ScreenTable& table, bool json)
{
    if (json) {
        QJsonArray arr;
        for (int i = 0; i < table.size(); ++i) {
            const ScreenConfig& c = table.at(i);
            QJsonObject o = SettingsFile::recordFields().toJson(c);
            // Numbered by position in the table, whereas screenLine shows the stored address plus
            // 1.
            o[QStringLiteral("screen")] = i + 1;
            o[QStringLiteral("modelName")] = modelName(c.model);
            // The problem key exists only for an entry the rules refuse, so a reader tests for the
            // key itself.
            if (const ScreenRules::EntryProblem p = ScreenRules::entryProblem(c))
                o[QStringLiteral("problem")] = QJsonObject{{QStringLiteral("field"), p.field}, {QStringLiteral("text"), p.text}};
            arr.append(o);
        }
        ctx.out << QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Indented));
        return;
    }
    for (const ScreenConfig& c : table.entries())
        ctx.out << screenLine(c) << "\n";
}

// A damaged file still shows what could be read, but the exit status says it is damaged,
// so a script never takes a cut table for the whole one. Entries the rules refuse are
// listed as stored and named on stderr (and under "problem" in --json).
int screens(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    if (!args.rest().isEmpty())
        return usageError(ctx, ui("screens 除 --json 外不带参数"));
    const QString path = ctx.settingsPath.isEmpty() ? SettingsFile::defaultPath() : ctx.settingsPath;
    const SettingsFile::LoadResult r = SettingsFile::load(path);
    auto problems = [&] {
        for (const QString& problem : ScreenRules::tableProblems(r.table))
            ctx.err << "glintctl: " << problem << LocalizeUiText(QStringLiteral("；修正前不会向该显示屏发送")) << "\n";
    };
    switch (r.outcome) {
    case SettingsFile::LoadOutcome::Loaded:
        printTable(ctx, r.table, json);
        // Flushed before anything goes to the error stream, so that on a shared terminal the table
        // appears ahead of the complaints about it.
        ctx.out.flush();
        problems();
        // Entries that break a rule do not change the exit status; only a table that could not be
        // read in full does.
        return Done;
    case SettingsFile::LoadOutcome::Damaged:
        printTable(ctx, r.table, json);
        ctx.out.flush();
        ctx.err << "glintctl: " << SettingsFile::loadErrorText() << " " << path << ": " << r.detail
                << ui("；列出了完好的 %1 项").arg(r.table.size()) << "\n";
        problems();
        return BadUsage;
    case SettingsFile::LoadOutcome::Missing:
        break;
    }
    ctx.err << "glintctl: " << SettingsFile::loadErrorText() << " (" << r.detail << ")\n";
    // The Missing outcome can also come with a file that exists, so the advice to create a table
    // is given only when nothing is at the path.
    if (!QFileInfo::exists(path))
        ctx.err << "glintctl: " << LocalizeUiText(QStringLiteral("用 glintctl screens add 建立显示屏表")) << "\n";
    return BadUsage;
}

const Verb kScreens("screens", "", "列出屏参文件中的显示屏及其全部字段", {kJsonOpt}, screens);

} // namespace

QString screenLine(const ScreenConfig& c)
{
    // The address is widened to 64 bits before 1 is added, so a very large stored value cannot
    // overflow. The second string starts its own numbering at %1.
    return QStringLiteral("%1-%2  %3  %4x%5 %6  COM%7 %8 %9")
               .arg(qint64(c.address) + 1)
               .arg(c.name, modelName(c.model))
               .arg(c.width)
               .arg(c.height)
               .arg(c.colorMode == 1 ? QStringLiteral("双色") : QStringLiteral("单色"))
               .arg(c.comPort)
               .arg(c.serialInterface == 1 ? QStringLiteral("RS485") : QStringLiteral("RS232"))
               .arg(c.baudRate) +
           QStringLiteral("  rowOrder=%1 start=%2 oe=%3 program=%4 reserved=%5 ip=%6:%7 device=\"%8\"")
               .arg(c.rowOrder)
               .arg(c.startMode)
               .arg(c.oeLevel)
               .arg(c.programMode)
               .arg(c.reserved)
               .arg(ip(c))
               .arg(c.netPort)
               .arg(c.deviceName);
}

} // namespace glint::cli
