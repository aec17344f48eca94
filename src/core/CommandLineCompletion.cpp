// bash and zsh completion of a program's command table.
#include "core/CommandLine.h"

#include "core/CommandLineParts.h"
#include "core/Localize.h"

#include <functional>

namespace glint::cmdline {

using namespace parts;

namespace {

// Single quotes keep the shell from expanding anything; a quote inside closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. An empty text gives '', which still
// works as a case pattern.
QString shellWord(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The words printed here are what the script's _offer function reads: "font|graphics" gives
// "choice font graphics". Plain text returns "text" although nothing can be offered for it,
// because an empty answer tells the script that the option takes no value.
QString bashValue(const char* placeholder)
{
    switch (valueKind(placeholder)) {
    case ValueKind::File: return QStringLiteral("file");
    case ValueKind::Directory: return QStringLiteral("dir");
    case ValueKind::Choice: return QStringLiteral("choice ") + utf8(placeholder).split(QLatin1Char('|')).join(QLatin1Char(' '));
    case ValueKind::Text: return QStringLiteral("text");
    case ValueKind::None: break;
    }
    return QString();
}

QString optionWords(const std::vector<Option>& options, bool withHelp)
{
    QStringList words;
    for (const Option& o : options) {
        if (o.alias)
            words << utf8(o.alias);
        words << utf8(o.name);
    }
    // Commands do not carry --help in their own options; the program's list already holds it, so
    // it is asked for without.
    if (withHelp)
        words << QStringLiteral("--help");
    return words.join(QLatin1Char(' '));
}

// The first placeholder decides for all positions: "FILE IMAGE" gives "file". A placeholder that
// is neither a choice nor a file gives "text".
QString argumentKind(const QString& arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("none");
    const QString first = arguments.section(QLatin1Char(' '), 0, 0);
    if (first.contains(QLatin1Char('|')))
        return QStringLiteral("choice ") + first.split(QLatin1Char('|')).join(QLatin1Char(' '));
    return valueKind(first.toUtf8().constData()) == ValueKind::File ? QStringLiteral("file") : QStringLiteral("text");
}

QString zshEscape(const QString& s)
{
    QString e = s;
    // Backslashes must be doubled first, or those added for the brackets and colons would be
    // doubled as well. In an _arguments spec brackets enclose the help and colons part the fields.
    e.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    e.replace(QLatin1Char('['), QStringLiteral("\\["));
    e.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    e.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return e;
}

QString zshAction(const char* placeholder)
{
    switch (valueKind(placeholder)) {
    case ValueKind::File: return QStringLiteral("_files");
    case ValueKind::Directory: return QStringLiteral("_files -/");
    case ValueKind::Choice: return QLatin1Char('(') + utf8(placeholder).split(QLatin1Char('|')).join(QLatin1Char(' ')) + QLatin1Char(')');
    // A single space as the action makes _arguments show the placeholder as a message without
    // offering matches.
    default: return QStringLiteral(" ");
    }
}

QStringList zshOptionSpecs(const std::vector<Option>& options)
{
    QStringList specs;
    for (const Option& o : options) {
        const QString help = QLatin1Char('[') + zshEscape(LocalizeUiText(utf8(o.help))) + QLatin1Char(']');
        const QString value = *o.value ? QLatin1Char(':') + zshEscape(utf8(o.value)) + QLatin1Char(':') + zshAction(o.value) : QString();
        const QString many = o.repeatable ? QStringLiteral("*") : QString();
        // With an alias the spec looks like '(-h --help)'{-h,--help}'[...]'. The braces stay
        // outside the quotes so that zsh expands them into two specs, and the list in parentheses
        // stops either form from being offered once one of them is given.
        if (o.alias)
            specs << shellWord(QStringLiteral("(%1 %2)").arg(utf8(o.alias), utf8(o.name))) + QLatin1Char('{') + utf8(o.alias) + QLatin1Char(',')
                         + utf8(o.name) + QLatin1Char('}') + shellWord(help + value);
        else
            specs << shellWord(many + utf8(o.name) + help + value);
    }
    return specs;
}

// Positions count from 1: "FILE IMAGE" gives '1:FILE:_files' and '2:IMAGE:_files'.
QStringList zshArgumentSpecs(const QString& arguments)
{
    QStringList specs;
    int n = 0;
    for (const QString& a : arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ++n;
        specs << shellWord(QStringLiteral("%1:%2:%3").arg(n).arg(zshEscape(a), zshAction(a.toUtf8().constData())));
    }
    return specs;
}

} // namespace

QString bashCompletion(const Program& p)
{
    const QString f = QLatin1Char('_') + QString(p.name).replace(QLatin1Char('-'), QLatin1Char('_'));
    QString s = QStringLiteral("# bash completion for %1; made by \"%1 --help-bash\" from its command table.\n\n").arg(p.name);

    // The options of the program ('') and of each command.
    s += f + QStringLiteral("_options()\n{\n    case $1 in\n");
    // The empty key stands for the program itself here and in the other tables, where a command is
    // keyed by its words.
    s += QStringLiteral("        '') echo %1 ;;\n").arg(shellWord(optionWords(p.options, false)));
    for (const Command& c : p.commands)
        s += QStringLiteral("        %1) echo %2 ;;\n").arg(shellWord(c.words), shellWord(optionWords(c.options, true)));
    s += QStringLiteral("    esac\n}\n\n");

    // What an option's value is: file, dir, choice WORDS…, text; nothing for a flag.
    s += f + QStringLiteral("_value()\n{\n    case \"$1 $2\" in\n");
    // The script matches "$1 $2", so the key is the command's words, a space and the option: 'area
    // set --screen'. For the program's own options the words are empty and the key starts with
    // that space. Flags get no entry, so the lookup prints nothing for them.
    auto values = [&](const QString& words, const std::vector<Option>& options) {
        for (const Option& o : options) {
            const QString v = bashValue(o.value);
            if (v.isEmpty())
                continue;
            s += QStringLiteral("        %1").arg(shellWord(words + QLatin1Char(' ') + utf8(o.name)));
            if (o.alias)
                s += QLatin1Char('|') + shellWord(words + QLatin1Char(' ') + utf8(o.alias));
            s += QStringLiteral(") echo %1 ;;\n").arg(shellWord(v));
        }
    };
    values(QString(), p.options);
    for (const Command& c : p.commands)
        values(c.words, c.options);
    s += QStringLiteral("    esac\n}\n\n");

    // The positional arguments of each command.
    s += f + QStringLiteral("_arguments()\n{\n    case $1 in\n");
    // A program with commands has no positional arguments of its own to complete, as its first
    // word is a command; the kind is then "none".
    s += QStringLiteral("        '') echo %1 ;;\n").arg(shellWord(argumentKind(p.commands.empty() ? p.arguments : QString())));
    for (const Command& c : p.commands)
        s += QStringLiteral("        %1) echo %2 ;;\n").arg(shellWord(c.words), shellWord(argumentKind(c.arguments)));
    s += QStringLiteral("    esac\n}\n\n");

    s += f + QStringLiteral("_subcommands()\n{\n    case $1 in\n");
    s += QStringLiteral("        '') echo %1 ;;\n").arg(shellWord(firstWords(p).join(QLatin1Char(' '))));
    for (const QString& first : firstWords(p)) {
        const QStringList second = secondWords(p, first);
        // A word without second words gets no entry. The script takes the empty output to mean
        // that the command's own options and arguments come next.
        if (!second.isEmpty())
            s += QStringLiteral("        %1) echo %2 ;;\n").arg(shellWord(first), shellWord(second.join(QLatin1Char(' '))));
    }
    s += QStringLiteral("    esac\n}\n\n");

    s += f + QStringLiteral("_is_command()\n{\n    case $1 in\n");
    for (const Command& c : p.commands)
        s += QStringLiteral("        %1) return 0 ;;\n").arg(shellWord(c.words));
    s += QStringLiteral("    esac\n    return 1\n}\n\n");

    // The script first steps i over the program's options and their values. If i passes the
    // cursor, the cursor is on such a value: with "--port X" at words 1 and 2 and the cursor on 2,
    // i ends at 3. Otherwise word i is the command, and two words are tried before one, as in
    // findCommand. The kinds are passed to _offer unquoted on purpose, so that "choice font
    // graphics" splits into the kind and its words; after the shift only the words are left for
    // compgen.
    QString body = QStringLiteral(R"SH(# Sets COMPREPLY from a kind: file, dir, choice WORDS..., text or none.
%F_offer()
{
    local cur=$1 kind=$2
    shift 2
    case $kind in
        file) COMPREPLY=($(compgen -f -- "$cur")) ;;
        dir) COMPREPLY=($(compgen -d -- "$cur")) ;;
        choice) COMPREPLY=($(compgen -W "$*" -- "$cur")) ;;
        *) COMPREPLY=() ;;
    esac
}

%F()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev= i=1 w opt= cmd= first start
    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    # The program's own options, and their values, come before a command.
    while (( i < COMP_CWORD )); do
        w=${COMP_WORDS[i]}
        [[ $w == -* ]] || break
        (( i += 1 ))
        if [[ -n $(%F_value '' "$w") ]]; then
            opt=$w
            [[ ${COMP_WORDS[i]} == = ]] && (( i += 1 ))
            (( i += 1 ))
            # bash splits "COM1=/dev/ttyS0" into three words
            while [[ ${COMP_WORDS[i]} == = ]] && (( i < COMP_CWORD )); do (( i += 2 )); done
        fi
    done
    if (( i > COMP_CWORD )); then
        %F_offer "$cur" $(%F_value '' "$opt")
        return 0
    fi
    first=${COMP_WORDS[i]}
    if (( i == COMP_CWORD )); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(%F_options '')" -- "$cur"))
        elif [[ -n $(%F_subcommands '') ]]; then
            COMPREPLY=($(compgen -W "$(%F_subcommands '') help" -- "$cur"))
        else
            %F_offer "$cur" $(%F_arguments '')
        fi
        return 0
    fi
    if [[ -z $(%F_subcommands '') ]]; then
        if [[ -n $(%F_value '' "$prev") ]]; then
            %F_offer "$cur" $(%F_value '' "$prev")
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(%F_options '')" -- "$cur"))
        else
            %F_offer "$cur" $(%F_arguments '')
        fi
        return 0
    fi
    if [[ $first == help ]]; then
        if (( COMP_CWORD == i + 1 )); then
            COMPREPLY=($(compgen -W "$(%F_subcommands '')" -- "$cur"))
        elif (( COMP_CWORD == i + 2 )); then
            COMPREPLY=($(compgen -W "$(%F_subcommands "${COMP_WORDS[i+1]}")" -- "$cur"))
        fi
        return 0
    fi
    if (( COMP_CWORD == i + 1 )) && [[ $cur != -* && -n $(%F_subcommands "$first") ]]; then
        COMPREPLY=($(compgen -W "$(%F_subcommands "$first")" -- "$cur"))
        return 0
    fi
    if %F_is_command "$first ${COMP_WORDS[i+1]}" && (( COMP_CWORD > i + 1 )); then
        cmd="$first ${COMP_WORDS[i+1]}"
        start=$(( i + 2 ))
    elif %F_is_command "$first"; then
        cmd=$first
        start=$(( i + 1 ))
    else
        return 0
    fi
    if (( COMP_CWORD > start )) && [[ -n $(%F_value "$cmd" "$prev") ]]; then
        %F_offer "$cur" $(%F_value "$cmd" "$prev")
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(%F_options "$cmd")" -- "$cur"))
    else
        %F_offer "$cur" $(%F_arguments "$cmd")
    fi
    return 0
}
complete -o filenames -F %F %P
)SH");
    body.replace(QStringLiteral("%F"), f);
    body.replace(QStringLiteral("%P"), p.name);
    // The tables are joined on after the replacements, so a "%F" or "%P" in a command's words or
    // options stays as it is.
    return s + body;
}

QString zshCompletion(const Program& p)
{
    const QString f = QLatin1Char('_') + QString(p.name).replace(QLatin1Char('-'), QLatin1Char('_'));
    // The #compdef tag must stay on the first line, where compinit looks for it.
    QString s = QStringLiteral("#compdef %1\n# zsh completion for %1; made by \"%1 --help-zsh\" from its command table.\n\n").arg(p.name);
    const QString cont = QStringLiteral(" \\\n        ");

    // Without commands one _arguments call is the whole script, and no helper functions are
    // needed.
    if (p.commands.empty()) {
        s += QStringLiteral("_arguments -s -S") + cont + zshOptionSpecs(p.options).join(cont);
        if (!p.arguments.isEmpty())
            s += cont + zshArgumentSpecs(p.arguments).join(cont);
        return s + QLatin1Char('\n');
    }

    s += f + QStringLiteral("_command()\n{\n    case $1 in\n");
    for (const Command& c : p.commands) {
        QStringList specs = zshOptionSpecs(c.options);
        // The "(- *)" withdraws all other options and arguments once --help is on the line.
        specs << shellWord(QStringLiteral("(- *)--help[") + zshEscape(LocalizeUiText(utf8(standardOptions().front().help)))
                           + QLatin1Char(']'));
        specs << zshArgumentSpecs(c.arguments);
        s += QStringLiteral("    (%1)\n        _arguments -s -S").arg(shellWord(c.words)) + cont + specs.join(cont)
             + QStringLiteral("\n        ;;\n");
    }
    s += QStringLiteral("    esac\n}\n\n");

    s += f + QStringLiteral("_subcommands()\n{\n    local -a list\n    case $1 in\n");
    auto describeList = [&](const QString& key, const QStringList& names, const std::function<QString(const QString&)>& what) {
        QStringList items;
        // _describe splits each item into name and description at the colon, so colons in the
        // summary are escaped. Names go in unchanged and must not contain one.
        for (const QString& n : names)
            items << shellWord(n + QLatin1Char(':') + LocalizeUiText(what(n)).replace(QLatin1Char(':'), QStringLiteral("\\:")));
        s += QStringLiteral("    (%1)\n        list=(").arg(shellWord(key)) + items.join(cont) + QStringLiteral(") ;;\n");
    };
    QStringList first = firstWords(p);
    // help is not in the command table, so it is added here with a description of its own.
    describeList(QString(), first + QStringList{QStringLiteral("help")}, [&](const QString& w) {
        return w == QLatin1String("help") ? QStringLiteral("一个命令的全部选项") : firstWordSummary(p, w);
    });
    for (const QString& w : first) {
        const QStringList second = secondWords(p, w);
        if (second.isEmpty())
            continue;
        describeList(w, second, [&](const QString& sw) {
            for (const Command& c : p.commands)
                if (c.words == w + QLatin1Char(' ') + sw)
                    return c.summary;
            return QString();
        });
    }
    // The failure status matters: for a one-word command the main function sees it and goes on to
    // complete that command's options.
    s += QStringLiteral("    (*) return 1 ;;\n    esac\n    _describe -t commands command list\n}\n\n");

    // -C lets _arguments change curcontext for the "->" states, hence the local copy. The double
    // colon in '*::argument' narrows words and CURRENT to the normal arguments, so in that state
    // words[1] is the command and CURRENT is 2 for the word after it.
    s += f + QStringLiteral("()\n{\n    local curcontext=$curcontext state line cmd\n    typeset -A opt_args\n    _arguments -C -s -S")
         + cont + zshOptionSpecs(p.options).join(cont) + cont + QStringLiteral("'1:command:->command'") + cont
         + QStringLiteral("'*::argument:->argument'\n");
    // For a two-word command the words are shifted and CURRENT lowered by one, because the
    // command's _arguments call takes words[1] as the command name. With "area set FILE" it then
    // sees "set" as the name and FILE as argument 1; unshifted, "set" would count as that
    // argument.
    QString body = QStringLiteral(R"SH(    case $state in
    (command)
        %F_subcommands ''
        ;;
    (argument)
        cmd=$words[1]
        if [[ $cmd == help ]]; then
            if (( CURRENT == 2 )); then %F_subcommands ''; else %F_subcommands "$words[2]"; fi
            return
        fi
        if (( CURRENT == 2 )) && [[ $words[2] != -* ]] && %F_subcommands "$cmd"; then
            return
        fi
        if (( CURRENT > 2 )); then
            case "$cmd $words[2]" in
            (%TWO)
                cmd="$cmd $words[2]"
                shift words
                (( CURRENT-- ))
                ;;
            esac
        fi
        curcontext="${curcontext%:*:*}:%P-${cmd// /-}:"
        %F_command "$cmd"
        ;;
    esac
}

%F "$@"
)SH");
    QStringList two;
    for (const Command& c : p.commands)
        if (c.words.contains(QLatin1Char(' ')))
            two << shellWord(c.words);
    // The quoted names are joined with bars into one case pattern, as in 'area set'|'area
    // add-text'. With no two-word commands '' keeps the syntax valid and matches nothing, since
    // the tested text contains at least a space.
    body.replace(QStringLiteral("%TWO"), two.isEmpty() ? QStringLiteral("''") : two.join(QLatin1Char('|')));
    body.replace(QStringLiteral("%F"), f);
    body.replace(QStringLiteral("%P"), p.name);
    return s + body;
}

} // namespace glint::cmdline
