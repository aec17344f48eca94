#include "cli/Cli.h"

#include "core/PasswordStore.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace glint::cli {
namespace {

// One line of standard input; the terminal does not echo it.
std::optional<QString> readSecretLine(Context& ctx, const QString& prompt)
{
    const bool tty = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (tty) {
        ctx.err << prompt;
        ctx.err.flush();
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

bool takeKind(Context& ctx, Args& args, const char* verb, PasswordKind* kind)
{
    const QStringList rest = args.rest();
    if (!args.unknownOptions().isEmpty() || rest.size() != 1 || !PasswordStore::kindFromName(rest[0], kind)) {
        usageError(ctx, QStringLiteral("usage: passwords %1 settings|tools|reset").arg(QString::fromLatin1(verb)));
        return false;
    }
    return true;
}

int setPassword(Context& ctx, Args& args)
{
    PasswordKind kind{};
    if (!takeKind(ctx, args, "set", &kind))
        return BadUsage;
    const auto first = readSecretLine(ctx, QStringLiteral("new %1 password: ").arg(PasswordStore::kindName(kind)));
    if (!first || first->isEmpty())
        return usageError(ctx, QStringLiteral("no password given on standard input"));
    if (isatty(STDIN_FILENO) == 1) {
        const auto again = readSecretLine(ctx, QStringLiteral("again: "));
        if (!again || *again != *first)
            return usageError(ctx, QStringLiteral("the two entries differ; nothing changed"));
    }
    const Status s = PasswordStore::set(kind, *first);
    if (!s) {
        ctx.err << "glintctl: " << s.message << "\n";
        return Failed;
    }
    ctx.out << "the " << PasswordStore::kindName(kind) << " password is changed";
    if (kind == PasswordKind::Reset)
        ctx.out << " (letters are taken without regard to case)";
    ctx.out << "\n";
    return Done;
}

int clearPassword(Context& ctx, Args& args)
{
    PasswordKind kind{};
    if (!takeKind(ctx, args, "clear", &kind))
        return BadUsage;
    const Status s = PasswordStore::clear(kind);
    if (!s) {
        ctx.err << "glintctl: " << s.message << "\n";
        return Failed;
    }
    ctx.out << "the " << PasswordStore::kindName(kind) << " password is back to its default\n";
    return Done;
}

const Verb kSet("passwords set", "settings|tools|reset", "设置新的访问密码，从标准输入读入（终端上不回显，输入两次）", {},
                 setPassword);
const Verb kClear("passwords clear", "settings|tools|reset", "访问密码恢复为内置的密码", {}, clearPassword);

} // namespace
} // namespace glint::cli
