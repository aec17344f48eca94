/*
 * Builds the usage lines, help pages and version text of a program from its Program table, and
 * looks commands and options up in the same table. A command or program is first turned into a
 * list of tokens, which synopsis joins with spaces and the help texts wrap into terminal lines; a
 * token such as "(--page P | --all)" is therefore never split. The lookups return pointers into
 * the caller's table, so that table must outlive them and stay unchanged. Nothing is remembered
 * between calls, and the functions that print return the exit status to use.
 */
#include "core/CommandLine.h"

#include "core/CommandLineParts.h"
#include "core/Localize.h"

#include <cstdio>

namespace glint::cmdline {
namespace parts {

QString utf8(const char* s)
{
    // A null pointer gives an empty string, so an unset placeholder or alias needs no check by the
    // caller.
    return QString::fromUtf8(s ? s : "");
}

// Columns a text takes on a terminal: CJK characters and full-width forms take two.
QStringList synopsisTokens(const Command& c, bool shortForm)
{
    QStringList tokens;
    for (const QString& w : c.words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        tokens << w;
    for (const QString& a : c.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        tokens << a;
    bool anyOptional = false;
    QList<int> groupsDone;
    for (const Option& o : c.options) {
        if (o.group == Required) {
            tokens << optionSyntax(o);
        } else if (o.group > 0) {
            // The whole group is written where its first member stands, and later members are
            // skipped. With --page P and --all both in group 1, the first adds "(--page P |
            // --all)" and the second adds nothing.
            if (groupsDone.contains(o.group))
                continue;
            groupsDone << o.group;
            QStringList alternatives;
            for (const Option& a : c.options)
                if (a.group == o.group)
                    alternatives << optionSyntax(a);
            tokens << QLatin1Char('(') + alternatives.join(QStringLiteral(" | ")) + QLatin1Char(')');
        } else if (shortForm) {
            anyOptional = true;
        } else {
            tokens << QLatin1Char('[') + optionSyntax(o) + QLatin1Char(']') + (o.repeatable ? QStringLiteral("...") : QString());
        }
    }
    if (anyOptional)
        tokens << LocalizeUiText(QStringLiteral("[选项]"));
    return tokens;
}

QStringList programTokens(const Program& p)
{
    QStringList tokens{p.name};
    for (const Option& o : p.options) {
        if (o.group == Required)
            tokens << optionSyntax(o) + (o.repeatable ? QStringLiteral("...") : QString());
        else if (QByteArray(o.name) != "--help" && QByteArray(o.name) != "--version")
            tokens << QLatin1Char('[') + optionSyntax(o) + QLatin1Char(']') + (o.repeatable ? QStringLiteral("...") : QString());
    }
    for (const QString& a : p.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        tokens << a;
    return tokens;
}


QStringList firstWords(const Program& p)
{
    QStringList words;
    for (const Command& c : p.commands) {
        const QString w = c.words.section(QLatin1Char(' '), 0, 0);
        if (!words.contains(w))
            words << w;
    }
    return words;
}

// Takes all that follows the first space: "area add-text" gives "add-text" for "area". A one-word
// command adds nothing, so an empty list means the word does not open a group; isCommandGroup and
// both completions rely on that.
QStringList secondWords(const Program& p, const QString& first)
{
    QStringList words;
    for (const Command& c : p.commands)
        if (c.words.section(QLatin1Char(' '), 0, 0) == first && c.words.contains(QLatin1Char(' ')))
            words << c.words.section(QLatin1Char(' '), 1);
    return words;
}

// What the first word of a group stands for in a list: its own summary, or its commands.
QString firstWordSummary(const Program& p, const QString& first)
{
    for (const Command& c : p.commands)
        if (c.words == first)
            return c.summary;
    return secondWords(p, first).join(QStringLiteral(", "));
}

} // namespace parts

using namespace parts;

namespace {

// Counts UTF-16 units, so a character outside the basic plane takes 2 columns, 1 for each
// surrogate. "用法：" gives 6, as the full-width colon is wide too.
int displayWidth(const QString& s)
{
    int w = 0;
    for (const QChar c : s) {
        const char16_t x = c.unicode();
        const bool wide = (x >= 0x1100 && x <= 0x115F) || (x >= 0x2E80 && x <= 0xA4CF) || (x >= 0xAC00 && x <= 0xD7A3)
                          || (x >= 0xF900 && x <= 0xFAFF) || (x >= 0xFE30 && x <= 0xFE4F) || (x >= 0xFF00 && x <= 0xFF60)
                          || (x >= 0xFFE0 && x <= 0xFFE6);
        w += wide ? 2 : 1;
    }
    return w;
}

// Tokens joined by spaces into lines of at most `width` columns; later lines start with `indent`.
QString wrapTokens(const QStringList& tokens, const QString& indent, int firstColumn, int width = 79)
{
    QString out;
    int col = firstColumn;
    bool lineStart = true;
    for (const QString& t : tokens) {
        const int w = displayWidth(t);
        // The 1 is the space before the token. At column 70 a token of 8 still fits (79), one of 9
        // moves to the next line. The lineStart test keeps a token wider than the whole line from
        // leaving an empty line before it.
        if (!lineStart && col + 1 + w > width) {
            out += QLatin1Char('\n') + indent;
            col = displayWidth(indent);
            lineStart = true;
        }
        if (!lineStart) {
            out += QLatin1Char(' ');
            ++col;
        }
        out += t;
        col += w;
        lineStart = false;
    }
    return out;
}

QString optionNames(const Option& o)
{
    QString s = o.alias ? utf8(o.alias) + QStringLiteral(", ") : QString();
    s += utf8(o.name);
    if (*o.value)
        s += QLatin1Char(' ') + utf8(o.value);
    return s;
}

// One "  --name VALUE    what it does" row; the text column starts at 26.
QString optionRow(const Option& o)
{
    const QString names = QStringLiteral("  ") + optionNames(o);
    const QString help = LocalizeUiText(utf8(o.help));
    constexpr int column = 26;
    const int w = displayWidth(names);
    // At least two spaces must part the names from the text, so names up to 24 columns share its
    // line. "  -h, --help" takes 12 and gets 14 spaces; longer names push the text to a line of
    // its own, still at column 26.
    if (w + 2 <= column)
        return names + QString(column - w, QLatin1Char(' ')) + help + QLatin1Char('\n');
    return names + QLatin1Char('\n') + QString(column, QLatin1Char(' ')) + help + QLatin1Char('\n');
}

QString exitCodeLines(const Program& p)
{
    QStringList parts;
    for (const ExitCode& e : p.exitCodes)
        parts << QStringLiteral("%1 %2").arg(e.code).arg(e.meaning);
    return LocalizeUiText(QStringLiteral("退出状态：") + parts.join(QStringLiteral("；")) + QStringLiteral("。")) + QLatin1Char('\n');
}

QString commandListing(const std::vector<const Command*>& commands)
{
    QString s;
    for (const Command* c : commands) {
        // The 2 tells wrapTokens about the two spaces already written. Wrapped lines start at
        // column 6, level with the summary below.
        s += QStringLiteral("  ") + wrapTokens(synopsisTokens(*c, true), QStringLiteral("      "), 2) + QLatin1Char('\n');
        if (!c->summary.isEmpty())
            s += QStringLiteral("      ") + LocalizeUiText(c->summary) + QLatin1Char('\n');
    }
    return s;
}

} // namespace

// File placeholders are matched by their exact names, so a new one must be added here or it counts
// as Text. "font|graphics" is a Choice, "0-3" is Text, and a null or empty placeholder is None.
ValueKind valueKind(const char* placeholder)
{
    const QString v = utf8(placeholder);
    if (v.isEmpty())
        return ValueKind::None;
    if (v == QLatin1String("FILE") || v == QLatin1String("F") || v == QLatin1String("IMAGE") || v == QLatin1String("PATH"))
        return ValueKind::File;
    if (v == QLatin1String("DIR"))
        return ValueKind::Directory;
    if (v.contains(QLatin1Char('|')) && !v.contains(QLatin1Char(' ')))
        return ValueKind::Choice;
    return ValueKind::Text;
}

// --help must stay first: commandHelp and zshCompletion take its text with front().
std::vector<Option> standardOptions()
{
    return {
        {"--help", "", "显示本帮助并退出", Optional, "-h"},
        {"--version", "", "显示版本并退出", Optional, "-V"},
    };
}

std::vector<ExitCode> standardExitCodes()
{
    return {{0, QStringLiteral("完成")},
            {1, QStringLiteral("有显示屏、端口或命令失败（状态文字说明原因）")},
            {2, QStringLiteral("用法错误或文件错误（标准错误输出说明原因）")}};
}

QString optionSyntax(const Option& o)
{
    // An empty value marks a flag; the pointer is dereferenced, so it must not be null.
    return *o.value ? utf8(o.name) + QLatin1Char(' ') + utf8(o.value) : utf8(o.name);
}

QString synopsis(const Command& c, bool shortForm)
{
    return synopsisTokens(c, shortForm).join(QLatin1Char(' '));
}

QString synopsis(const Program& p)
{
    return programTokens(p).join(QLatin1Char(' '));
}

QString helpText(const Program& p)
{
    const QString usage = LocalizeUiText(QStringLiteral("用法："));
    QString s = usage + wrapTokens(programTokens(p), QStringLiteral("    "), displayWidth(usage)) + QLatin1Char('\n');
    s += LocalizeUiText(p.summary) + QLatin1Char('\n');
    if (!p.description.isEmpty())
        s += QLatin1Char('\n') + LocalizeUiText(p.description.front()) + QLatin1Char('\n');
    s += QLatin1Char('\n') + LocalizeUiText(QStringLiteral("选项：")) + QLatin1Char('\n');
    for (const Option& o : p.options)
        s += optionRow(o);
    if (!p.commands.empty()) {
        s += QLatin1Char('\n') + LocalizeUiText(QStringLiteral("命令：")) + QLatin1Char('\n');
        std::vector<const Command*> all;
        for (const Command& c : p.commands)
            all.push_back(&c);
        s += commandListing(all);
        s += QLatin1Char('\n')
             + LocalizeUiText(QStringLiteral("“%1 命令 --help”或“%1 help 命令”列出一个命令的全部选项；“man %1”是完整的说明。")
                                  .arg(p.name))
             + QLatin1Char('\n');
    }
    if (!p.exitCodes.empty())
        s += exitCodeLines(p);
    return s;
}

QString commandHelp(const Program& p, const Command& c)
{
    const QString usage = LocalizeUiText(QStringLiteral("用法：")) + p.name + QLatin1Char(' ');
    QString s = usage + wrapTokens(synopsisTokens(c, false), QStringLiteral("    "), displayWidth(usage)) + QLatin1Char('\n');
    s += LocalizeUiText(c.summary) + QLatin1Char('\n');
    s += QLatin1Char('\n') + LocalizeUiText(QStringLiteral("选项：")) + QLatin1Char('\n');
    for (const Option& o : c.options)
        s += optionRow(o);
    // A command's own options do not list --help, so its row is added from the standard ones.
    s += optionRow(standardOptions().front());
    s += QLatin1Char('\n') + LocalizeUiText(QStringLiteral("全局选项（如 --settings、--port）写在命令之前，见“%1 --help”。").arg(p.name))
         + QLatin1Char('\n');
    return s;
}

// Compares the first word only, so a one-word command with that name is listed along with the
// two-word ones.
QString groupHelp(const Program& p, const QString& word)
{
    std::vector<const Command*> group;
    for (const Command& c : p.commands)
        if (c.words.section(QLatin1Char(' '), 0, 0) == word)
            group.push_back(&c);
    if (group.empty())
        return QString();
    return LocalizeUiText(QStringLiteral("“%1 %2”的命令：").arg(p.name, word)) + QLatin1Char('\n') + commandListing(group);
}

QString versionText(const Program& p)
{
    // GLINT_VERSION must expand to a string literal, as QStringLiteral accepts nothing else.
    return QStringLiteral("%1 %2\n").arg(p.name, QStringLiteral(GLINT_VERSION));
}

// Two words are tried before one, so "area set" is found even if "area" is a command as well. used
// receives how many words the name took (2, 1, or 0 with a null result), which tells where the
// arguments start; it must not be null.
const Command* findCommand(const Program& p, const QStringList& words, int* used)
{
    if (words.size() >= 2) {
        const QString two = words[0] + QLatin1Char(' ') + words[1];
        for (const Command& c : p.commands)
            if (c.words == two) {
                *used = 2;
                return &c;
            }
    }
    if (!words.isEmpty())
        for (const Command& c : p.commands)
            if (c.words == words[0]) {
                *used = 1;
                return &c;
            }
    *used = 0;
    return nullptr;
}

// Only the part before the first "=" is compared, so "--screen=3" finds --screen. The result
// points into options, so a temporary list must not be passed if the pointer is kept.
const Option* findOption(const std::vector<Option>& options, const QString& arg)
{
    const QString name = arg.section(QLatin1Char('='), 0, 0);
    for (const Option& o : options)
        if (name == utf8(o.name) || (o.alias && name == utf8(o.alias)))
            return &o;
    return nullptr;
}

bool isCommandGroup(const Program& p, const QString& word)
{
    return !secondWords(p, word).isEmpty();
}

int printOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return 0;
}

int unknownOption(const Program& p, const QString& option)
{
    // The typed option is filled in after localizing, so it is not itself translated. Both values
    // go in with one arg() call, which leaves a "%2" inside the typed text alone.
    const QString text = QStringLiteral("%1: ").arg(p.name)
                         + LocalizeUiText(QStringLiteral("未知选项 %1（“%2 --help”列出全部选项）")).arg(option, p.name) + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return 2;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

std::optional<int> answerStandardOptions(const Program& p, const QStringList& args)
{
    // Each loop goes through all the arguments before the next begins, so the kind of request
    // decides and not its position: "--version --help" prints the help.
    for (const QString& a : args) {
        if (a == QLatin1String("--help-man"))
            return printOut(manPage(p));
        if (a == QLatin1String("--help-bash"))
            return printOut(bashCompletion(p));
        if (a == QLatin1String("--help-zsh"))
            return printOut(zshCompletion(p));
    }
    for (const QString& a : args)
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return printOut(helpText(p));
    for (const QString& a : args)
        if (a == QLatin1String("--version") || a == QLatin1String("-V"))
            return printOut(versionText(p));
    return std::nullopt;
}

} // namespace glint::cmdline
