// The manual page of a program's command table, in roff for man(1).
#include "core/CommandLine.h"

#include "core/CommandLineParts.h"
#include "core/Localize.h"

#include <QRegularExpression>

namespace glint::cmdline {

using namespace parts;

namespace {

// Text for roff: backslashes kept, every ASCII hyphen a minus (options copy as typed), and
// a line never starts with a control character.
QString roff(const QString& text)
{
    QString s = text;
    // Backslashes go first because the later replacements insert backslashes of their own. In the
    // reverse order "-n" would become "\-n" and then "\e-n", which prints a backslash.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    s.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // The zero-width \& after each line break guards every line but the first, which the test
    // below handles.
    s.replace(QLatin1Char('\n'), QStringLiteral("\n\\&"));
    if (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('\'')))
        s.prepend(QStringLiteral("\\&"));
    return s;
}

// A synopsis token in roff: option names bold, placeholders italic, the rest as it is.
QString roffToken(const QString& token)
{
    // Group 1 is an option name, group 2 a word starting with a capital. The lookbehind keeps the
    // hyphen in a word such as "read-only" from starting an option.
    static const QRegularExpression parts(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)|([A-Z][A-Za-z0-9_=]*)"));
    QString out;
    qsizetype at = 0;
    auto it = parts.globalMatch(token);
    while (it.hasNext()) {
        const auto m = it.next();
        // Pieces are escaped one by one after matching, so the font escapes added here stay
        // intact. "[--out FILE...]" gives "[", bold "\-\-out", a space, italic "FILE" and the tail
        // "\&...]".
        out += roff(token.mid(at, m.capturedStart() - at));
        out += (m.capturedLength(1) ? QStringLiteral("\\fB") : QStringLiteral("\\fI")) + roff(m.captured()) + QStringLiteral("\\fR");
        at = m.capturedEnd();
    }
    return out + roff(token.mid(at));
}

// .TP takes the next input line as the tag and the text after it as the indented body, so alias,
// name and value must stay on one line. A null alias is skipped; value must not be null, and an
// empty one adds no placeholder.
QString roffOption(const Option& o)
{
    QString s = QStringLiteral(".TP\n");
    if (o.alias)
        s += QStringLiteral("\\fB") + roff(utf8(o.alias)) + QStringLiteral("\\fR, ");
    s += QStringLiteral("\\fB") + roff(utf8(o.name)) + QStringLiteral("\\fR");
    if (*o.value)
        s += QStringLiteral(" \\fI") + roff(utf8(o.value)) + QStringLiteral("\\fR");
    return s + QLatin1Char('\n') + roff(LocalizeUiText(utf8(o.help))) + QLatin1Char('\n');
}

} // namespace

// Appends the sections in page order. A section whose list is empty is left out together with its
// heading, except for the options, whose heading is written regardless.
QString manPage(const Program& p)
{
    QString s = QStringLiteral(".\\\" Made by \"%1 --help-man\" from the program's own command table.\n").arg(p.name);
    s += QStringLiteral(".TH %1 1 \"\" \"glintboard %2\" \"Glintboard\"\n").arg(p.name.toUpper(), QStringLiteral(GLINT_VERSION));
    // groff breaks Chinese text only with its Chinese rules; ragged right, no hyphens, so
    // option names and paths copy as they are.
    s += QStringLiteral(".mso zh.tmac\n.ad l\n.nh\n");
    s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("名称")) + QLatin1Char('\n');
    // The one-line form "name \- summary" is what whatis and apropos index.
    s += roff(p.name) + QStringLiteral(" \\- ") + roff(LocalizeUiText(p.summary)) + QLatin1Char('\n');
    s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("概述")) + QLatin1Char('\n');
    s += QStringLiteral(".B ") + roff(p.name) + QLatin1Char('\n');
    // The first token is dropped because .B has just written the name. The others go on input
    // lines of their own, which roff fills into one paragraph.
    const QStringList tokens = programTokens(p).mid(1);
    for (const QString& t : tokens)
        s += roffToken(t) + QLatin1Char('\n');
    if (!p.description.isEmpty()) {
        s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("描述")) + QLatin1Char('\n');
        for (const QString& para : p.description)
            s += QStringLiteral(".PP\n") + roff(LocalizeUiText(para)) + QLatin1Char('\n');
    }
    s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("选项")) + QLatin1Char('\n');
    for (const Option& o : p.options)
        s += roffOption(o);
    if (!p.commands.empty()) {
        s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("命令")) + QLatin1Char('\n');
        for (const Command& c : p.commands) {
            QStringList parts;
            // false asks for the optional options in full instead of "[选项]". The tokens are then
            // joined by spaces, as the .TP tag is a single line.
            for (const QString& t : synopsisTokens(c, false))
                parts << roffToken(t);
            s += QStringLiteral(".TP\n") + parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
            s += roff(LocalizeUiText(c.summary)) + QLatin1Char('\n');
            if (!c.options.empty()) {
                // .RS indents the options beneath their command; without the matching .RE the
                // following commands would be indented too.
                s += QStringLiteral(".RS\n");
                for (const Option& o : c.options)
                    s += roffOption(o);
                s += QStringLiteral(".RE\n");
            }
        }
    }
    if (!p.exitCodes.empty()) {
        s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("退出状态")) + QLatin1Char('\n');
        for (const ExitCode& e : p.exitCodes)
            s += QStringLiteral(".TP\n.B %1\n").arg(e.code) + roff(LocalizeUiText(e.meaning)) + QLatin1Char('\n');
    }
    if (!p.files.isEmpty()) {
        s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("文件")) + QLatin1Char('\n');
        // An entry is a path, a tab and its description. Only the first tab splits, and an entry
        // without one gets an empty description.
        for (const QString& f : p.files)
            s += QStringLiteral(".TP\n.I ") + roff(f.section(QLatin1Char('\t'), 0, 0)) + QLatin1Char('\n')
                 + roff(LocalizeUiText(f.section(QLatin1Char('\t'), 1))) + QLatin1Char('\n');
    }
    if (!p.seeAlso.isEmpty()) {
        s += QStringLiteral(".SH ") + LocalizeUiText(QStringLiteral("参见")) + QLatin1Char('\n');
        QStringList refs;
        // "man(1)" becomes ".BR man (1)": bold name, roman section. The second part is "1)", so
        // only the opening bracket is put back.
        for (const QString& r : p.seeAlso)
            refs << QStringLiteral(".BR ") + roff(r.section(QLatin1Char('('), 0, 0)) + QStringLiteral(" (") + r.section(QLatin1Char('('), 1);
        // The comma is one more argument of .BR, which sets its arguments without spaces between
        // them, so it follows the bracket directly.
        s += refs.join(QStringLiteral(" ,\n")) + QLatin1Char('\n');
    }
    return s;
}

} // namespace glint::cmdline
