#include "cli/Cli.h"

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
    QString usage;
    VerbFn fn;
};

std::map<QString, Entry>& registry()
{
    static std::map<QString, Entry> r;
    return r;
}

void printUsage(QTextStream& s)
{
    s << "usage: glintctl [--settings FILE] [--port COMn=DEVICE]... COMMAND ...\n";
    // Each usage line is "syntax   description"; the descriptions are lined up.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    std::vector<std::pair<QString, QString>> lines;
    qsizetype width = 0;
    for (const auto& [words, e] : registry()) {
        const QRegularExpressionMatch m = gap.match(e.usage);
        QString syntax = m.hasMatch() ? e.usage.left(m.capturedStart()) : e.usage;
        QString what = m.hasMatch() ? e.usage.mid(m.capturedEnd()) : QString();
        if (syntax.size() <= 48)
            width = std::max(width, syntax.size());
        lines.emplace_back(std::move(syntax), std::move(what));
    }
    for (const auto& [syntax, what] : lines) {
        s << "  " << syntax;
        if (!what.isEmpty())
            s << (syntax.size() <= width ? QString(width - syntax.size() + 2, QLatin1Char(' ')) : QStringLiteral("\n    "))
              << what;
        s << "\n";
    }
}

} // namespace

Verb::Verb(const char* words, const char* usage, VerbFn fn)
{
    registry()[QString::fromUtf8(words)] = Entry{QString::fromUtf8(usage), std::move(fn)};
}

int usageError(Context& ctx, const QString& message)
{
    ctx.err << "glintctl: " << message << "\n";
    ctx.err.flush();
    return BadUsage;
}

bool noExtras(Context& ctx, const Args& args, const QString& verb, int positional)
{
    if (!args.unknownOptions().isEmpty()) {
        usageError(ctx, QStringLiteral("%1: unknown option %2").arg(verb, args.unknownOptions().first()));
        return false;
    }
    if (args.rest().size() > positional) {
        usageError(ctx, QStringLiteral("%1: unexpected argument %2").arg(verb, args.rest().at(positional)));
        return false;
    }
    return true;
}

std::optional<QString> Args::option(const QString& name)
{
    std::optional<QString> value;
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
    list_.removeAll(name);
    return found;
}

bool Args::has(const QString& name) const
{
    return std::any_of(list_.cbegin(), list_.cend(),
                       [&](const QString& a) { return a == name || a.startsWith(name + QLatin1Char('=')); });
}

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
    for (const QString& a : list_)
        if (a.startsWith(QLatin1String("--")))
            out << a;
    return out;
}

} // namespace glint::cli

int main(int argc, char** argv)
{
    using namespace glint::cli;
    // The command line renders pages with fonts but never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options (-style, --platform …) out of argv; the verbs' options must
    // reach them untouched, so Qt sees only the program name.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    glint::provideRuntimeDir();
    QGuiApplication app(qtArgc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Context ctx{QString(), {}, out, err};

    // Global options come before the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            printUsage(out);
            return Done;
        }
        QString value;
        QString name = opt;
        if (opt.contains(QLatin1Char('='))) {
            name = opt.section(QLatin1Char('='), 0, 0);
            value = opt.section(QLatin1Char('='), 1);
        } else if (!args.isEmpty()) {
            value = args.takeFirst();
        } else {
            return usageError(ctx, QStringLiteral("%1 needs a value").arg(opt));
        }
        if (name == QLatin1String("--settings")) {
            ctx.settingsPath = value;
        } else if (name == QLatin1String("--port")) {
            const QString com = value.section(QLatin1Char('='), 0, 0);
            const QString dev = value.section(QLatin1Char('='), 1);
            bool ok = false;
            const int n = com.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? com.mid(3).toInt(&ok) : 0;
            if (!ok || n < 1 || n > 20 || dev.isEmpty())
                return usageError(ctx, QStringLiteral("--port wants COMn=DEVICE (COM1..COM20), not %1").arg(value));
            if (const QString why = glint::PortMap::deviceProblem(dev); !why.isEmpty())
                return usageError(ctx, QStringLiteral("--port %1: %2").arg(value, why));
            ctx.portOverrides[n] = dev;
        } else {
            return usageError(ctx, QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (args.isEmpty()) {
        printUsage(err);
        return BadUsage;
    }
    auto& reg = registry();
    auto it = reg.end();
    int words = 0;
    if (args.size() >= 2)
        it = reg.find(args[0] + QLatin1Char(' ') + args[1]), words = 2;
    if (it == reg.end())
        it = reg.find(args[0]), words = 1;
    if (it == reg.end()) {
        err << "glintctl: unknown command " << args[0] << "\n";
        printUsage(err);
        return BadUsage;
    }
    Args verbArgs(args.mid(words));
    const int rc = it->second.fn(ctx, verbArgs);
    out.flush();
    err.flush();
    return rc;
}
