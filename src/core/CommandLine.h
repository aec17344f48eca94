#pragma once
// The command-line table of a program: its options and, for glintctl, its commands with
// their options. --help, COMMAND --help, the manual page and the bash and zsh completion
// are all printed from it, so there is no second list to keep in step.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace glint::cmdline {

// How an option stands in its command's synopsis: optional ("[--x V]"), required
// ("--x V"), or one of a group of alternatives of which exactly one is given
// ("(--a | --b V)"; groups are numbered 1, 2, … within a command).
enum Presence : int { Optional = 0, Required = -1 };

struct Option {
    const char* name = "";   // "--screen"
    const char* value = "";  // placeholder, empty for a flag: "N", "FILE", "DIR", "0-3", "font|graphics"
    const char* help = "";   // what it does, one short sentence
    int group = Optional;    // Presence, or the number of its group of alternatives
    const char* alias = nullptr; // a short form ("-h")
    bool repeatable = false;     // may be given more than once
};

// The same option as a member of the group of alternatives `group`.
constexpr Option oneOf(Option o, int group)
{
    o.group = group;
    return o;
}
// The same option, optional.
constexpr Option optional(Option o)
{
    o.group = Optional;
    return o;
}

// What kind of value a placeholder asks for, for completion.
enum class ValueKind { None, File, Directory, Choice, Text };
ValueKind valueKind(const char* placeholder);

struct Command {
    QString words;     // "area add-text"
    QString arguments; // positional arguments, "FILE IMAGE"; "a|b|c" for one of these words
    QString summary;   // one line
    std::vector<Option> options;
};

struct ExitCode {
    int code;
    QString meaning;
};

struct Program {
    QString name;                  // "glintctl"
    QString summary;               // the manual page's one-line name
    QString arguments;             // after the options: "COMMAND ..." or ""
    QStringList description;       // paragraphs
    std::vector<Option> options;   // the program's own (global) options, standard ones included
    std::vector<Command> commands; // glintctl's verbs; empty for the others
    std::vector<ExitCode> exitCodes;
    QStringList files;             // "PATH\tmeaning" lines of the FILES section
    QStringList seeAlso;           // "glintboard(1)"
};

// -h/--help and -V/--version, described once for every program.
std::vector<Option> standardOptions();
// 0 done, 1 failed, 2 usage or file error.
std::vector<ExitCode> standardExitCodes();

// "--screen N" or "--all" as written in a synopsis; "[…]" around an optional one.
QString optionSyntax(const Option& o);
// "area set FILE --screen N (--page P | --all) [--effect 1-15] …"; short=true ends in
// "[选项]" in place of the optional options.
QString synopsis(const Command& c, bool shortForm = false);
QString synopsis(const Program& p);

// The texts; every sentence passes through LocalizeUiText.
QString helpText(const Program& p);
QString commandHelp(const Program& p, const Command& c);
// The commands whose first word is `word` ("strip"), listed as helpText lists them;
// empty when there are none.
QString groupHelp(const Program& p, const QString& word);
QString versionText(const Program& p);
QString manPage(const Program& p);
QString bashCompletion(const Program& p);
QString zshCompletion(const Program& p);

const Command* findCommand(const Program& p, const QStringList& words, int* used);
const Option* findOption(const std::vector<Option>& options, const QString& arg);
// Whether some command starts with this first word and has a second one ("strip").
bool isCommandGroup(const Program& p, const QString& word);

// The program's answers that need no display and no work: --help, --version and the
// generated outputs (--help-man, --help-bash, --help-zsh); printed on stdout. nullopt
// when args asks for none of them. For a program without commands.
std::optional<int> answerStandardOptions(const Program& p, const QStringList& args);
// Writes text to stdout as UTF-8 and flushes; returns 0.
int printOut(const QString& text);
// "NAME: 未知选项 X（…）" on stderr; returns 2.
int unknownOption(const Program& p, const QString& option);
// argv[1..] as the program received them.
QStringList argumentsOf(int argc, char** argv);

} // namespace glint::cmdline
