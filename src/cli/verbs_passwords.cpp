/*
 * Changes or restores the access passwords kept by PasswordStore. Both verbs first turn their
 * single argument into a password kind; setting then reads the new password from standard input,
 * so it does not appear on the command line. On a terminal the password is prompted for and asked
 * twice, while piped input supplies one line without a prompt. The store is called only after
 * these checks pass.
 */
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
            // ECHONL still echoes the Enter key while ECHO is off, so the next output starts on a
            // fresh line.
            quiet.c_lflag |= ECHONL;
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // nullopt means that input ended before anything was read. An empty line gives an empty string
    // instead, and a last line without a newline is still accepted.
    if (!got && line.empty())
        return std::nullopt;
    // getline removes only the \n, so "abc\r\n" would otherwise leave a carriage return as part of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

bool takeKind(Context& ctx, Args& args, const char* verb, PasswordKind* kind)
{
    const QStringList rest = args.rest();
    // The size test comes before rest[0], which must not be read from an empty list. *kind is
    // meaningful only when this returns true.
    if (!args.unknownOptions().isEmpty() || rest.size() != 1 || !PasswordStore::kindFromName(rest[0], kind)) {
        usageError(ctx, ui("用法：passwords %1 settings|tools|reset").arg(QString::fromLatin1(verb)));
        return false;
    }
    return true;
}

int setPassword(Context& ctx, Args& args)
{
    PasswordKind kind{};
    if (!takeKind(ctx, args, "set", &kind))
        return BadUsage;
    const auto first = readSecretLine(ctx, ui("新的 %1 密码：").arg(PasswordStore::kindName(kind)));
    // End of input and an empty line are treated alike, so an empty password cannot be set.
    if (!first || first->isEmpty())
        return usageError(ctx, ui("标准输入上没有给出密码"));
    // Repeating the entry guards against typing mistakes that cannot be seen; a pipe is not asked
    // for a second line.
    if (isatty(STDIN_FILENO) == 1) {
        const auto again = readSecretLine(ctx, ui("再输入一次："));
        if (!again || *again != *first)
            return usageError(ctx, ui("两次输入不同，密码没有改变"));
    }
    const Status s = PasswordStore::set(kind, *first);
    if (!s) {
        ctx.err << "glintctl: " << s.message << "\n";
        return Failed;
    }
    ctx.out << ui("%1 密码已改变").arg(PasswordStore::kindName(kind));
    if (kind == PasswordKind::Reset)
        ctx.out << ui("（字母不分大小写）");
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
    ctx.out << ui("%1 密码已恢复为内置的密码").arg(PasswordStore::kindName(kind)) << "\n";
    return Done;
}

const Verb kSet("passwords set", "settings|tools|reset", "设置新的访问密码，从标准输入读入（终端上不回显，输入两次）", {},
                 setPassword);
const Verb kClear("passwords clear", "settings|tools|reset", "访问密码恢复为内置的密码", {}, clearPassword);

} // namespace
} // namespace glint::cli
