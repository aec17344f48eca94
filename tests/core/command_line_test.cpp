/*
 * Checks the helpers that work from one table of commands and options: the synopsis, the value
 * kinds for completion, the lookup of commands and options, the help text and the manual page.
 * Most tests draw on sample() or sampleProgram() and compare the produced text, so a change to
 * those tables shifts expected strings and row counts in several tests. The language test swaps a
 * check that is shared by the whole process and has to put it back.
 */
#include "core/CommandLine.h"
#include "core/Localize.h"

#include <gtest/gtest.h>

using namespace glint;
using namespace glint::cmdline;

namespace {

// The number in fourth place joins options into alternatives: 1 for --up and --down, 2 for --page
// and --all. The partners are kept apart on purpose of the first test, which expects each group to
// be gathered at its first member. The closing true on --port produces the "..." of an option that
// may be repeated.
Command sample()
{
    return {QStringLiteral("area move"),
            QStringLiteral("FILE IMAGE"),
            QStringLiteral("移动一页"),
            {{"--screen", "N", "显示屏序号", Required},
             {"--up", "", "上移", 1},
             {"--speed", "0-29", "速度"},
             {"--down", "", "下移", 1},
             {"--page", "P", "第几页", 2},
             {"--port", "COMn=DEVICE", "串口", Optional, nullptr, true},
             {"--all", "", "所有页", 2}}};
}

Program sampleProgram()
{
    Program p;
    p.name = QStringLiteral("demo");
    p.summary = QStringLiteral("演示");
    p.options = {{"--settings", "FILE", "屏参文件"}};
    // The shared options follow the program's own, which is how the lookup of -V below finds
    // --version.
    for (const Option& o : standardOptions())
        p.options.push_back(o);
    p.commands = {sample(), {QStringLiteral("area set"), QStringLiteral("FILE"), QStringLiteral("设置"), {}},
                  {QStringLiteral("on"), QString(), QStringLiteral("打开"), {}}};
    p.exitCodes = standardExitCodes();
    return p;
}

} // namespace

TEST(CommandLine, SynopsisGroupsAlternativesWhereTheFirstOfThemStands)
{
    EXPECT_EQ(synopsis(sample()), QStringLiteral("area move FILE IMAGE --screen N (--up | --down) [--speed 0-29] "
                                                 "(--page P | --all) [--port COMn=DEVICE]..."));
    // The short form keeps what the user must give, including both groups, and folds the optional
    // options into one [选项].
    EXPECT_EQ(synopsis(sample(), true), QStringLiteral("area move FILE IMAGE --screen N (--up | --down) (--page P | --all) [选项]"));
}

TEST(CommandLine, ValueKindsForCompletion)
{
    // A bar makes a choice only without spaces around it: "font|graphics" is one, "a | b" is plain
    // text. A range such as 0-3 is text as well.
    const struct {
        const char* placeholder;
        ValueKind kind;
    } cases[] = {{"", ValueKind::None},        {"FILE", ValueKind::File},      {"F", ValueKind::File},
                 {"IMAGE", ValueKind::File},   {"DIR", ValueKind::Directory},  {"font|graphics", ValueKind::Choice},
                 {"+1|-1|normal", ValueKind::Choice}, {"0-3", ValueKind::Text}, {"N", ValueKind::Text},
                 {"a | b", ValueKind::Text}};
    for (const auto& c : cases)
        EXPECT_EQ(valueKind(c.placeholder), c.kind) << c.placeholder;
}

TEST(CommandLine, FindsTwoWordCommandsBeforeOneWordOnes)
{
    const Program p = sampleProgram();
    int used = 0;
    const Command* c = findCommand(p, {QStringLiteral("area"), QStringLiteral("set"), QStringLiteral("x.kvl")}, &used);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->words, QStringLiteral("area set"));
    // The count tells the caller how many words belonged to the command; the rest, here x.kvl, are
    // its arguments.
    EXPECT_EQ(used, 2);
    c = findCommand(p, {QStringLiteral("on"), QStringLiteral("--all")}, &used);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(used, 1);
    // The first word alone is not a command, but isCommandGroup still knows it, so the two cases
    // can be told apart.
    EXPECT_EQ(findCommand(p, {QStringLiteral("area")}, &used), nullptr);
    EXPECT_TRUE(isCommandGroup(p, QStringLiteral("area")));
    EXPECT_FALSE(isCommandGroup(p, QStringLiteral("on")));
    // An option is found by either name, and with its value attached.
    ASSERT_NE(findOption(p.options, QStringLiteral("--settings=x.ini")), nullptr);
    EXPECT_EQ(QByteArray(findOption(p.options, QStringLiteral("-V"))->name), "--version");
    // A shortened name is not accepted, even though it is the start of --settings.
    EXPECT_EQ(findOption(p.options, QStringLiteral("--set")), nullptr);
}

TEST(CommandLine, HelpColumnsLineUpWithChineseTextInThem)
{
    const Program p = sampleProgram();
    const QString help = commandHelp(p, sample());
    // Every description starts in the same column, whether the names are short or long.
    const QStringList lines = help.split(QLatin1Char('\n'));
    int rows = 0;
    for (const QString& l : lines) {
        if (!l.startsWith(QLatin1String("  --")) && !l.startsWith(QLatin1String("  -h")))
            continue;
        ++rows;
        // Index 25 must be the last blank and index 26 the first character of the description. The
        // names and placeholders before it are ASCII, so index and screen column agree.
        EXPECT_EQ(l.at(26 - 1), QLatin1Char(' ')) << l.toStdString();
        EXPECT_NE(l.at(26), QLatin1Char(' ')) << l.toStdString();
    }
    EXPECT_EQ(rows, 8); // seven options and --help
    EXPECT_TRUE(help.startsWith(QStringLiteral("用法：demo area move FILE IMAGE --screen N")));
}

TEST(CommandLine, ManualPageEscapesWhatRoffWouldTakeForItsOwn)
{
    Program p = sampleProgram();
    p.description = {QStringLiteral(".start of a line"), QStringLiteral("back\\slash")};
    const QString page = manPage(p);
    // A dot at the start of a line would be read by roff as a request, so \& goes before it; a
    // backslash is written as \e.
    EXPECT_TRUE(page.contains(QStringLiteral("\n.PP\n\\&.start of a line\n"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("back\\eslash")));
    // Option names are minus signs, so they copy as typed; placeholders italic.
    EXPECT_TRUE(page.contains(QStringLiteral("\\fB\\-\\-screen\\fR \\fIN\\fR")));
    EXPECT_TRUE(page.contains(QStringLiteral(".SH 名称\ndemo \\- 演示\n")));
    EXPECT_FALSE(page.section(QLatin1Char('\n'), 1).contains(QStringLiteral(" --"))); // after the comment line
}

TEST(CommandLine, TextsFollowTheSystemLanguage)
{
    setTraditionalChineseCheck([] { return true; });
    const QString help = helpText(sampleProgram());
    // The help is built while the check says yes, and the check is cleared before anything is
    // compared, so later tests do not inherit it.
    setTraditionalChineseCheck(nullptr);
    EXPECT_TRUE(help.contains(QStringLiteral("顯示本幫助並退出"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("用法錯誤")));
    EXPECT_FALSE(help.contains(QStringLiteral("显示")));
}
