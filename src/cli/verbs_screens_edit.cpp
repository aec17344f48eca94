// The screen table from the command line: the settings editor's operations (ScreenEdit),
// one library call each, on the settings file.
#include "cli/Cli.h"
#include "cli/ScreenVerbs.h"

#include "core/Localize.h"
#include "link/PortMap.h"
#include "screens/ScreenEdit.h"

#include <QFile>

namespace glint::cli {
namespace {

// These options are shared by the add and set verbs. Their names are written again as plain
// strings in readChanges, so a renamed or added option has to be changed in both places.
constexpr Opt kModelOpt{"--model", "MODEL", "控制器型号：0-3，或 KV1200-1、KV1200-2、KV1200-3、KV1300-I"};
constexpr Opt kNameOpt{"--name", "S", "显示屏名称（不给时按型号加 I、II、III、IV）"};
constexpr Opt kWidthOpt{"--width", "N", "横向点数"};
constexpr Opt kHeightOpt{"--height", "N", "纵向点数"};
constexpr Opt kColorOpt{"--color", "mono|bicolour", "颜色：mono 单色（0），bicolour 双色（1）"};
constexpr Opt kPortOpt{"--com", "N", "串口号 1-20（COMn）"};
constexpr Opt kInterfaceOpt{"--interface", "rs232|rs485", "串行接口"};
constexpr Opt kRateOpt{"--rate", "N", "波特率：9600、19200、57600；KV1300-I 另有 115200"};
constexpr Opt kTransportOpt{"--transport", "serial|network", "通讯方式：串行传输，或网络传输（串口服务器）"};
constexpr Opt kIpOpt{"--ip", "A.B.C.D", "串口服务器的 IP 地址"};
constexpr Opt kNetPortOpt{"--net-port", "N", "串口服务器的 TCP 端口 1-65535"};
constexpr Opt kStartOpt{"--start-mode", "ram|flash", "KV1300-I 启动方式"};
constexpr Opt kOeOpt{"--oe", "high|low", "KV1300-I OE方向：高电平或低电平"};
constexpr Opt kProgramOpt{"--program-data", "normal|buttons", "KV1300-I 节目数据：正常或外接按键"};

// Loading and saving both get their path here, so a verb writes back to the same file it read.
QString settingsPath(const Context& ctx) { return ctx.settingsPath.isEmpty() ? SettingsFile::defaultPath() : ctx.settingsPath; }

// A choice given as its word or as the number it is stored as (which the rules then judge).
std::optional<int> choice(Context& ctx, Args& args, const char* name, const QStringList& words, bool* ok)
{
    // An option that was not given returns nothing and leaves ok as it was. This is how a field
    // stays unchanged.
    const auto v = args.option(QString::fromLatin1(name));
    if (!v)
        return std::nullopt;
    // The position in the list is the value that gets stored, so the order of words matters:
    // bicolour is second and gives 1. The input is lower-cased first, so the list itself has to be
    // in lower case, and KV1300-I matches kv1300-i and gives 3.
    const int index = words.indexOf(v->toLower());
    if (index >= 0)
        return index;
    bool number = false;
    const int n = v->toInt(&number);
    if (number)
        return n;
    // An empty result alone would look like an option that was not given, so the failure is also
    // passed through ok. It is only ever set to false here, so a later good option cannot hide an
    // earlier bad one.
    usageError(ctx, ui("%1 应为 %2 之一，不是“%3”").arg(QLatin1String(name), words.join(QLatin1Char('|')), *v));
    *ok = false;
    return std::nullopt;
}

// The fields given on the command line; ok=false (reported) when one cannot be read.
ScreenEdit::Changes readChanges(Context& ctx, Args& args, bool* ok)
{
    ScreenEdit::Changes c;
    // Reading goes on after a bad value, so one run can report several mistakes. The caller must
    // check ok before using the result, which may then be only partly filled.
    c.model = choice(ctx, args, "--model",
                     {QStringLiteral("kv1200-1"), QStringLiteral("kv1200-2"), QStringLiteral("kv1200-3"), QStringLiteral("kv1300-i")}, ok);
    c.name = args.option(QStringLiteral("--name"));
    c.width = args.intOption(QStringLiteral("--width"), ok);
    c.height = args.intOption(QStringLiteral("--height"), ok);
    c.colorMode = choice(ctx, args, "--color", {QStringLiteral("mono"), QStringLiteral("bicolour")}, ok);
    if (const auto com = args.option(QStringLiteral("--com"))) {
        bool number = false;
        // The prefix is removed from a copy in either case, so 5, COM5 and com5 all give 5. The
        // bare word COM leaves an empty string, which is not a number and is reported. The range
        // of 1 to 20 is not checked at this point.
        const int n = QString(*com).remove(QStringLiteral("COM"), Qt::CaseInsensitive).toInt(&number);
        if (number) {
            c.comPort = n;
        } else {
            usageError(ctx, ui("--com 应为串口号 1-20（或 COMn），不是“%1”").arg(*com));
            *ok = false;
        }
    }
    c.serialInterface = choice(ctx, args, "--interface", {QStringLiteral("rs232"), QStringLiteral("rs485")}, ok);
    c.baudRate = args.intOption(QStringLiteral("--rate"), ok);
    c.commMethod = choice(ctx, args, "--transport", {QStringLiteral("serial"), QStringLiteral("network")}, ok);
    if (const auto ip = args.option(QStringLiteral("--ip"))) {
        // An address that cannot be parsed leaves the field empty, as if --ip had not been given;
        // clearing ok is what stops the verb from carrying on.
        c.ipAddress = parseIpv4(*ip);
        if (!c.ipAddress) {
            usageError(ctx, ui("--ip 应为 A.B.C.D，不是“%1”").arg(*ip));
            *ok = false;
        }
    }
    c.netPort = args.intOption(QStringLiteral("--net-port"), ok);
    c.startMode = choice(ctx, args, "--start-mode", {QStringLiteral("ram"), QStringLiteral("flash")}, ok);
    c.oeLevel = choice(ctx, args, "--oe", {QStringLiteral("high"), QStringLiteral("low")}, ok);
    c.programMode = choice(ctx, args, "--program-data", {QStringLiteral("normal"), QStringLiteral("buttons")}, ok);
    return c;
}

// The table a verb changes. None is made when there is no settings file and create is
// set; a file that is damaged part way or not a settings file is never written over.
std::optional<ScreenTable> tableToChange(Context& ctx, bool create)
{
    const QString path = settingsPath(ctx);
    SettingsFile::LoadResult r = SettingsFile::load(path);
    switch (r.outcome) {
    case SettingsFile::LoadOutcome::Loaded:
        // The table is a member of r and not a local variable, so without the explicit move it
        // would be copied on return.
        return std::move(r.table);
    case SettingsFile::LoadOutcome::Damaged:
        // The listing verb still shows a damaged table, but changing one is refused: saving the
        // part that was read would drop the entries that were not.
        usageError(ctx, ui("%1：%2；设置文件没有完整读入，未改写").arg(path, r.detail));
        return std::nullopt;
    case SettingsFile::LoadOutcome::Missing:
        break;
    }
    // Separates the two meanings of Missing. When a file exists here it is something that could
    // not be read as settings, and it is refused even if create is set.
    if (QFile::exists(path)) {
        usageError(ctx, ui("%1：%2；未改写").arg(path, r.detail));
        return std::nullopt;
    }
    // Add and import ask for this and can start from an empty table. Set, remove and move do not,
    // since they need an existing screen to act on.
    if (create)
        return ScreenTable{};
    usageError(ctx, SettingsFile::loadErrorText() + ui("（%1不存在；用 glintctl screens add 建立显示屏）").arg(path));
    return std::nullopt;
}

int saveTable(Context& ctx, const ScreenTable& table)
{
    // A failed write returns Failed, so a script can tell a disk problem from a request that was
    // turned down, which ends in a usage error.
    if (const Status s = SettingsFile::save(table, settingsPath(ctx)); !s) {
        ctx.err << "glintctl: " << s.message << "\n";
        return Failed;
    }
    return Done;
}

// The 1-based screen number of the first positional argument, as a 0-based index.
std::optional<int> screenNumber(Context& ctx, const Args& args, const char* verb)
{
    const QStringList rest = args.rest();
    bool number = false;
    // With no argument or more than one, the conversion is skipped and number stays false, so both
    // cases end in the same message as text that is not a number.
    const int n = rest.size() == 1 ? rest.first().toInt(&number) : 0;
    if (!number) {
        usageError(ctx, ui("%1 需要一个显示屏序号 N（从 1 起）").arg(QLatin1String(verb)));
        return std::nullopt;
    }
    // Only the form is checked, not the range: an input of 0 gives -1. The index goes on to
    // ScreenEdit, so callers must check the status it returns before they use the index on the
    // table.
    return n - 1;
}

// Lets the library's own wording reach the user, so the rules are not worded a second time here.
int refused(Context& ctx, const Status& s) { return usageError(ctx, s.message); }

int screensAdd(Context& ctx, Args& args)
{
    bool ok = true;
    // The options are read before noExtras judges what is left over; the other handlers keep the
    // same order.
    const ScreenEdit::Changes changes = readChanges(ctx, args, &ok);
    if (!ok || !noExtras(ctx, args, QStringLiteral("screens add")))
        return BadUsage;
    auto table = tableToChange(ctx, true);
    if (!table)
        return BadUsage;
    // Changes only the table in memory. A refusal returns before saveTable, so the file keeps its
    // old content. On success the result holds the new entry's index, used below to print the
    // entry as it now stands, defaults included.
    const Result<int> added = ScreenEdit::add(*table, changes);
    if (!added)
        return refused(ctx, added.status());
    if (const int rc = saveTable(ctx, *table); rc != Done)
        return rc;
    ctx.out << screenLine(table->at(*added)) << "\n";
    return Done;
}

int screensSet(Context& ctx, Args& args)
{
    bool ok = true;
    const ScreenEdit::Changes changes = readChanges(ctx, args, &ok);
    if (!ok || !noExtras(ctx, args, QStringLiteral("screens set"), 1))
        return BadUsage;
    const auto index = screenNumber(ctx, args, "screens set");
    if (!index)
        return BadUsage;
    // Without this test a command with no fields would load the table and rewrite the file for
    // nothing.
    if (changes.empty())
        return usageError(ctx, ui("screens set：没有给出要改的字段（“glintctl screens set --help”列出它们）"));
    auto table = tableToChange(ctx, false);
    if (!table)
        return BadUsage;
    if (const Status s = ScreenEdit::set(*table, *index, changes); !s)
        return refused(ctx, s);
    if (const int rc = saveTable(ctx, *table); rc != Done)
        return rc;
    ctx.out << screenLine(table->at(*index)) << "\n";
    return Done;
}

// Projects keep one section per screen in table order: their sections follow positions.
void tellProjectsFollowPositions(Context& ctx)
{
    // Written to the error stream, so that standard output carries only the verb's result.
    ctx.err << "glintctl: " << ui("项目文件按显示屏顺序保存节目：已有项目中各显示屏的节目仍按原来的顺序对应") << "\n";
}

int screensRemove(Context& ctx, Args& args)
{
    if (!noExtras(ctx, args, QStringLiteral("screens remove"), 1))
        return BadUsage;
    const auto index = screenNumber(ctx, args, "screens remove");
    if (!index)
        return BadUsage;
    auto table = tableToChange(ctx, false);
    if (!table)
        return BadUsage;
    // Worked out before the removal, because the size shrinks afterwards. In a table of 4, index 3
    // is the last one; no later screen moves up when it goes, so the note about projects is not
    // needed.
    const bool last = *index == table->size() - 1;
    if (const Status s = ScreenEdit::remove(*table, *index); !s)
        return refused(ctx, s);
    if (const int rc = saveTable(ctx, *table); rc != Done)
        return rc;
    if (!last)
        tellProjectsFollowPositions(ctx);
    ctx.out << ui("已删除第%1号显示屏，还有%2个").arg(*index + 1).arg(table->size()) << "\n";
    return Done;
}

int screensMove(Context& ctx, Args& args)
{
    const bool up = args.flag(QStringLiteral("--up"));
    const bool down = args.flag(QStringLiteral("--down"));
    if (!noExtras(ctx, args, QStringLiteral("screens move"), 1))
        return BadUsage;
    // Equal flags mean that neither or both were given, so one comparison refuses both cases.
    if (up == down)
        return usageError(ctx, ui("screens move 需要 --up 或 --down 之一"));
    const auto index = screenNumber(ctx, args, "screens move");
    if (!index)
        return BadUsage;
    auto table = tableToChange(ctx, false);
    if (!table)
        return BadUsage;
    if (const Status s = ScreenEdit::move(*table, *index, up ? -1 : 1); !s)
        return refused(ctx, s);
    if (const int rc = saveTable(ctx, *table); rc != Done)
        return rc;
    tellProjectsFollowPositions(ctx);
    // Repeats the offset passed to move, so that the moved screen is printed and not its
    // neighbour: screen 3 moved up goes from index 2 to index 1.
    const int to = *index + (up ? -1 : 1);
    ctx.out << screenLine(table->at(to)) << "\n";
    return Done;
}

int screensImport(Context& ctx, Args& args)
{
    if (!noExtras(ctx, args, QStringLiteral("screens import"), 1))
        return BadUsage;
    const QStringList rest = args.rest();
    if (rest.size() != 1)
        return usageError(ctx, ui("screens import 需要一个文件（“-”为标准输入）"));
    QFile f;
    bool opened = false;
    if (rest.first() == QLatin1String("-")) {
        // Standard input is already open, so QFile is given the C stream and no file name. The
        // messages below use the argument and not the QFile's name for this reason.
        opened = f.open(stdin, QIODevice::ReadOnly);
    } else {
        f.setFileName(rest.first());
        opened = f.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return usageError(ctx, ui("无法打开%1：%2").arg(rest.first(), f.errorString()));
    // The whole input is read and parsed before the settings are touched, so a file that cannot be
    // parsed leaves the current table as it was.
    const Result<std::vector<ScreenConfig>> entries = SettingsFile::entriesFromJson(f.readAll());
    if (!entries)
        return usageError(ctx, rest.first() + QStringLiteral(": ") + entries.error());
    // The current table is loaded even though it is about to be replaced. This keeps a damaged or
    // foreign file from being overwritten, and lets import create the settings when there are
    // none.
    auto table = tableToChange(ctx, true);
    if (!table)
        return BadUsage;
    if (const Status s = ScreenEdit::replace(*table, *entries); !s)
        return refused(ctx, s);
    if (const int rc = saveTable(ctx, *table); rc != Done)
        return rc;
    ctx.out << ui("显示屏表：%1个显示屏").arg(table->size()) << "\n";
    return Done;
}

// A macro, because the options have to be spelled out inside each verb's braced list. It keeps add
// and set offering the same fields, and is undefined once both are declared.
#define GLINT_SCREEN_FIELDS kModelOpt, kNameOpt, kWidthOpt, kHeightOpt, kColorOpt, kPortOpt, kInterfaceOpt, kRateOpt, \
    kTransportOpt, kIpOpt, kNetPortOpt, kStartOpt, kOeOpt, kProgramOpt

const Verb kAdd("screens add", "", "在表末增加一个显示屏：新显示屏的默认值，再加上给出的字段（没有设置文件时建立它）",
                {GLINT_SCREEN_FIELDS}, screensAdd);
const Verb kSet("screens set", "N", "按设置屏参的规则修改第 N 号显示屏的字段", {GLINT_SCREEN_FIELDS}, screensSet);
const Verb kRemove("screens remove", "N", "删除第 N 号显示屏（后面的显示屏前移，地址随位置）", {}, screensRemove);
const Verb kMove("screens move", "N", "把第 N 号显示屏与前一个或后一个交换位置",
                 {Opt{"--up", "", "与前一个交换", 1}, Opt{"--down", "", "与后一个交换", 1}}, screensMove);
const Verb kImport("screens import", "FILE", "以 screens --json 的输出（可先编辑）替换显示屏表；FILE 为“-”时读标准输入", {},
                   screensImport);

#undef GLINT_SCREEN_FIELDS

} // namespace
} // namespace glint::cli
