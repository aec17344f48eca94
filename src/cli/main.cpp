/*
 * Holds the table of verbs and runs the one named on the command line. Verb objects fill the
 * registry, and program() turns it into the description used for help, completion and option
 * lookup. main takes the global options into a Context, finds the command, checks its options
 * against the table, and then calls its function with the remaining words. That function uses the
 * Args methods, which remove what they recognise, so noExtras is meaningful only after a verb has
 * taken its options.
 */
#include "cli/Cli.h"

#include "core/Localize.h"
#include "core/Paths.h"
#include "link/PortMap.h"

#include <algorithm>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <map>
#include <vector>


namespace glint::cli {
namespace {

struct Entry {
    cmdline::Command command;
    VerbFn fn;
};

// The map is a local static so that it is constructed on first use. Static Verb objects in other
// source files may be initialised before this file's own statics, and they can still register.
std::map<QString, Entry>& registry()
{
    static std::map<QString, Entry> r;
    return r;
}

} // namespace

Verb::Verb(const char* words, const char* arguments, const char* summary, std::initializer_list<Opt> options, VerbFn fn)
{
    cmdline::Command c{QString::fromUtf8(words), QString::fromUtf8(arguments), QString::fromUtf8(summary), options};
    // The key is copied out before c is moved from. Registering the same words again replaces the
    // earlier entry.
    const QString key = c.words;
    registry()[key] = Entry{std::move(c), std::move(fn)};
}

const cmdline::Program& program()
{
    // Built once, on the first call: a verb registered after that could be run from the registry
    // but would not appear in this table, so the first call has to come after the registrars have
    // run. The commands come out sorted by their words, the order of the map.
    static const cmdline::Program p = [] {
        cmdline::Program p;
        p.name = QStringLiteral("glintctl");
        p.summary = QStringLiteral("从命令行编辑 LED 显示屏的节目、发送节目并控制控制卡");
        p.arguments = QStringLiteral("COMMAND ...");
        p.description = {
            QStringLiteral("glintctl 与 glintboard 主程序调用同一套库：屏参、节目文件、预览、发送和控制卡命令都能写进脚本。"
                           "显示屏序号是用户看到的序号（从 1 起）；状态文字与主程序状态栏显示的相同。"),
            QStringLiteral("屏参文件默认是程序目录中的 KV1300_LedSetup.ini（没有时在 ~/.config/glintboard/ 中），"
                           "串口映射在 glintboard.conf 的 [ports] 中；--port 可在一次运行中改用别的设备，"
                           "例如伪终端（glintsim 打印的路径）或 rfc2217://主机:端口 的串口服务器。"),
            QStringLiteral("每个命令都有自己的选项，“glintctl 命令 --help”列出它们。"),
        };
        p.options = {
            {"--settings", "FILE", "使用此屏参文件，而不是默认的屏参文件"},
            {"--port", "COMn=DEVICE", "串口 COMn（COM1..COM20）改用设备 DEVICE（设备路径、virtual 或 rfc2217://主机:端口）",
             Optional, nullptr, true},
        };
        for (const Opt& o : cmdline::standardOptions())
            p.options.push_back(o);
        for (const auto& [words, e] : registry())
            p.commands.push_back(e.command);
        p.exitCodes = cmdline::standardExitCodes();
        p.files = {QStringLiteral("KV1300_LedSetup.ini\t屏参文件（程序目录中，或 ~/.config/glintboard/ 中）"),
                   QStringLiteral("~/.config/glintboard/glintboard.conf\t串口映射（[ports]）和访问密码（[passwords]）"),
                   QStringLiteral("KV1300ScanMode.ini\tKV1300 扫描方式记录（hw write 写入）")};
        p.seeAlso = {QStringLiteral("glintboard(1)"), QStringLiteral("glintsim(1)"), QStringLiteral("glintboard-outdoor(1)"),
                     QStringLiteral("glintboard-address(1)")};
        return p;
    }();
    return p;
}

int usageError(Context& ctx, const QString& message)
{
    ctx.err << "glintctl: " << message << "\n";
    ctx.err.flush();
    return BadUsage;
}

bool noExtras(Context& ctx, const Args& args, const QString& verb, int positional)
{
    // Options are checked first, so a leftover option is reported as unknown rather than counted
    // as a surplus argument.
    if (!args.unknownOptions().isEmpty()) {
        usageError(ctx, ui("%1：未知选项 %2").arg(verb, args.unknownOptions().first()));
        return false;
    }
    if (args.rest().size() > positional) {
        usageError(ctx, ui("%1：多余的参数 %2").arg(verb, args.rest().at(positional)));
        return false;
    }
    return true;
}

std::optional<QString> Args::option(const QString& name)
{
    std::optional<QString> value;
    // The index stays put after a removal because the next argument has moved into its place. From
    // "--set 2 a --set=3" this returns 3 and leaves "a". The word after the name is taken even if
    // it starts with "--"; a name at the very end has no value and stays in the list, where
    // unknownOptions finds it.
    for (int i = 0; i < list_.size();) {
        if (list_[i] == name && i + 1 < list_.size()) {
            value = list_[i + 1];
            list_.remove(i, 2);
        } else if (list_[i].startsWith(name + QLatin1Char('='))) {
            value = list_[i].mid(name.size() + 1);
            list_.removeAt(i);
        } else {
            ++i;
        }
    }
    return value;
}

QStringList Args::options(const QString& name)
{
    QStringList values;
    // The same walk as in option(), except that the values are kept in command-line order.
    for (int i = 0; i < list_.size();) {
        if (list_[i] == name && i + 1 < list_.size()) {
            values << list_[i + 1];
            list_.remove(i, 2);
        } else if (list_[i].startsWith(name + QLatin1Char('='))) {
            values << list_[i].mid(name.size() + 1);
            list_.removeAt(i);
        } else {
            ++i;
        }
    }
    return values;
}

bool Args::flag(const QString& name)
{
    const bool found = list_.contains(name);
    // Every occurrence goes, so a flag given twice does not leave one behind for unknownOptions.
    list_.removeAll(name);
    return found;
}

bool Args::has(const QString& name) const
{
    return std::any_of(list_.cbegin(), list_.cend(),
                       [&](const QString& a) { return a == name || a.startsWith(name + QLatin1Char('=')); });
}

// Absent and malformed both give nullopt; ok tells them apart. It is written only on failure, so
// one variable can collect the outcome of several calls if it starts as true.
std::optional<int> Args::intOption(const QString& name, bool* ok)
{
    const auto v = option(name);
    if (!v)
        return std::nullopt;
    bool good = false;
    const int n = v->toInt(&good);
    if (!good) {
        *ok = false;
        return std::nullopt;
    }
    return n;
}

QStringList Args::unknownOptions() const
{
    QStringList out;
    // A single dash does not count, so an argument such as "-5" remains a positional one.
    for (const QString& a : list_)
        if (a.startsWith(QLatin1String("--")))
            out << a;
    return out;
}

} // namespace glint::cli

int main(int argc, char** argv)
{
    using namespace glint::cli;
    using glint::LocalizeUiText;
    // The command line renders pages with fonts but never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options (-style, --platform …) out of argv; the verbs' options must
    // reach them untouched, so Qt sees only the program name.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Context ctx{QString(), {}, out, err};
    const glint::cmdline::Program& prog = program();

    // Global options come before the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-')) && args.first().size() > 1) {
        // The loop ends at the first word that does not start with a dash, which is the command; a
        // lone "-" ends it too.
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help-man"))
            return glint::cmdline::printOut(glint::cmdline::manPage(prog));
        if (opt == QLatin1String("--help-bash"))
            return glint::cmdline::printOut(glint::cmdline::bashCompletion(prog));
        if (opt == QLatin1String("--help-zsh"))
            return glint::cmdline::printOut(glint::cmdline::zshCompletion(prog));
        const Opt* o = glint::cmdline::findOption(prog.options, opt);
        if (!o)
            return usageError(ctx, LocalizeUiText(QStringLiteral("未知选项 %1（“glintctl --help”列出全部选项）")).arg(opt));
        // The name is taken from the table because opt may still carry "=VALUE", which would
        // defeat the comparisons below.
        const QString name = QString::fromUtf8(o->name);
        if (name == QLatin1String("--help"))
            return glint::cmdline::printOut(glint::cmdline::helpText(prog));
        if (name == QLatin1String("--version"))
            return glint::cmdline::printOut(glint::cmdline::versionText(prog));
        // Everything after the first "=" is the value, later "=" signs included:
        // "--port=COM3=/dev/ttyS0" gives "COM3=/dev/ttyS0", the same as the form with a space.
        QString value;
        if (opt.contains(QLatin1Char('=')))
            value = opt.section(QLatin1Char('='), 1);
        else if (!args.isEmpty())
            value = args.takeFirst();
        else
            return usageError(ctx, LocalizeUiText(QStringLiteral("选项 %1 需要一个值")).arg(opt));
        if (name == QLatin1String("--settings")) {
            ctx.settingsPath = value;
        } else if (name == QLatin1String("--port")) {
            const QString com = value.section(QLatin1Char('='), 0, 0);
            const QString dev = value.section(QLatin1Char('='), 1);
            bool ok = false;
            // ok stays false without the COM prefix, so the test below refuses such a value.
            // "com3=/dev/ttyS0" passes, as case is ignored, and gives n = 3.
            const int n = com.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? com.mid(3).toInt(&ok) : 0;
            if (!ok || n < 1 || n > glint::PortMap::kMaxPort || dev.isEmpty())
                return usageError(ctx, ui("--port 要的是 COMn=DEVICE（COM1..COM%1），不是 %2").arg(glint::PortMap::kMaxPort).arg(value));
            if (const QString why = glint::PortMap::deviceProblem(dev); !why.isEmpty())
                return usageError(ctx, ui("--port %1：%2").arg(value, why));
            // A later --port for the same COM number replaces the earlier one.
            ctx.portOverrides[n] = dev;
        }
    }
    if (args.isEmpty()) {
        err << LocalizeUiText(QStringLiteral("glintctl: 没有给出命令")) << "\n\n" << glint::cmdline::helpText(prog);
        return BadUsage;
    }
    if (args.first() == QLatin1String("help")) {
        const QStringList words = args.mid(1);
        int used = 0;
        if (words.isEmpty())
            return glint::cmdline::printOut(glint::cmdline::helpText(prog));
        // The command must account for all the words given; a match on just the leading ones is
        // not enough, so surplus words after a verb end in the error below.
        if (const auto* c = glint::cmdline::findCommand(prog, words, &used); c && used == words.size()) {
            // "screens" is a verb and the first word of others: both are listed.
            QString text = glint::cmdline::commandHelp(prog, *c);
            if (words.size() == 1 && glint::cmdline::isCommandGroup(prog, words.first()))
                text += QLatin1Char('\n') + glint::cmdline::groupHelp(prog, words.first());
            return glint::cmdline::printOut(text);
        }
        if (words.size() == 1 && glint::cmdline::isCommandGroup(prog, words.first()))
            return glint::cmdline::printOut(glint::cmdline::groupHelp(prog, words.first()));
        return usageError(ctx, LocalizeUiText(QStringLiteral("没有命令“%1”（“glintctl --help”列出全部命令）")).arg(words.join(QLatin1Char(' '))));
    }
    int words = 0;
    const glint::cmdline::Command* command = glint::cmdline::findCommand(prog, args, &words);
    if (!command) {
        // No command matched, but the first word may still open a group of two-word verbs. Empty
        // group help means that it does not, and the word is reported as unknown.
        const QString group = glint::cmdline::groupHelp(prog, args.first());
        if (group.isEmpty())
            return usageError(ctx, LocalizeUiText(QStringLiteral("未知命令 %1（“glintctl --help”列出全部命令）")).arg(args.first()));
        if (args.size() >= 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")))
            return glint::cmdline::printOut(group);
        usageError(ctx, args.size() < 2 ? LocalizeUiText(QStringLiteral("“%1”后面缺少命令")).arg(args.first())
                                        : LocalizeUiText(QStringLiteral("未知命令 %1 %2")).arg(args.first(), args[1]));
        err << group;
        return BadUsage;
    }
    // words now holds how many arguments the verb's name took up, one or two; what follows belongs
    // to the verb.
    const QStringList verbWords = args.mid(words);
    // --help anywhere among the verb's arguments (not as an option's value) asks for its
    // help; an option the verb does not take is refused before anything is read.
    for (int i = 0; i < verbWords.size(); ++i) {
        const QString& a = verbWords[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return glint::cmdline::printOut(glint::cmdline::commandHelp(prog, *command));
        if (!a.startsWith(QLatin1String("--")))
            continue;
        const Opt* o = glint::cmdline::findOption(command->options, a);
        if (!o)
            return usageError(ctx, LocalizeUiText(QStringLiteral("%1：未知选项 %2（“glintctl %1 --help”列出它的选项）"))
                                       .arg(command->words, a.section(QLatin1Char('='), 0, 0)));
        // An empty placeholder marks a flag. For other options the next word is skipped as the
        // value, so in "--text --help" the second word is text and does not ask for help.
        if (*o->value && !a.contains(QLatin1Char('='))) {
            if (i + 1 >= verbWords.size())
                return usageError(ctx, LocalizeUiText(QStringLiteral("%1：选项 %2 需要一个值")).arg(command->words, a));
            ++i;
        }
    }
    // Help and usage errors have returned by now, so they need no application object. It is
    // created before the verb runs because verbs may render pages with fonts.
    glint::provideRuntimeDir();
    // QGuiApplication keeps a reference to this count, so the variable has to live as long as app.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    Args verbArgs(verbWords);
    // The command comes from the table built out of this registry, so the key exists; operator[]
    // on an unknown key would insert an entry with an empty function, and calling that throws.
    const int rc = registry()[command->words].fn(ctx, verbArgs);
    out.flush();
    err.flush();
    return rc;
}
