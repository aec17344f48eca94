#pragma once
#include "core/CommandLine.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace glint::cli {

// Exit status of every verb.
enum Exit { Done = 0, Failed = 1, BadUsage = 2 };

// The arguments of one verb, after the global options and the verb's words.
class Args {
public:
    explicit Args(QStringList list) : list_(std::move(list)) {}
    // Takes "--name VALUE" (or "--name=VALUE"); nullopt when absent. Repeated: the last.
    std::optional<QString> option(const QString& name);
    QStringList options(const QString& name); // every occurrence
    // Takes "--name"; true when it was there.
    bool flag(const QString& name);
    // Whether "--name" (bare or as "--name=VALUE") is still there; takes nothing.
    bool has(const QString& name) const;
    // Integer option; sets ok=false (and reports) when present but not a number.
    std::optional<int> intOption(const QString& name, bool* ok);
    // What is left once options are taken: positional arguments, in order.
    QStringList rest() const { return list_; }
    // Anything still starting with "--" after the verb has taken its options.
    QStringList unknownOptions() const;

private:
    QStringList list_;
};

struct Context {
    QString settingsPath;              // --settings, else the default settings file
    QMap<int, QString> portOverrides;  // --port COMn=DEVICE
    QTextStream& out;
    QTextStream& err;
    bool tableCut = false;             // the settings file was damaged: only part of the table was read
};

using VerbFn = std::function<int(Context&, Args&)>;

// One option of a verb in the verb table: name, value placeholder (empty for a flag),
// what it does, and how it stands in the synopsis (Optional, Required, or oneOf(o, k):
// exactly one of group k).
using Opt = cmdline::Option;
using cmdline::oneOf;
using cmdline::Optional;
using cmdline::Required;

// Registers a verb of one or two words ("screens", "project show") with its positional
// arguments ("FILE IMAGE"), a one-line summary and every option it takes. The table drives
// --help, VERB --help, the manual page and the completion, and an option not in it is
// refused before the verb runs. Each verbs_*.cpp holds static registrars for its own verbs.
struct Verb {
    Verb(const char* words, const char* arguments, const char* summary, std::initializer_list<Opt> options, VerbFn fn);
};

// Options many verbs share, described once.
inline constexpr Opt kScreenOpt{"--screen", "N", "显示屏序号，从 1 起", Required};
inline constexpr Opt kSetOpt{"--set", "K", "第几个页面（从 1 起，按 project show 所列）", Required};
inline constexpr Opt kEffectOpt{"--effect", "1-15", "进入方式，按列表从 1 起：(1)随机 … (15)向左连移"};
inline constexpr Opt kSpeedOpt{"--speed", "0-29", "速度：0 最快，29 最慢"};
inline constexpr Opt kJsonOpt{"--json", "", "以 JSON 输出"};
inline constexpr Opt kOutOpt{"--out", "DIR", "PNG 文件写入此目录", Required};
inline constexpr Opt kPrintOpt{"--print", "", "只以十六进制打印要发送的字节，不发送"};
// The four sources of a text: exactly one of them.
inline constexpr Opt kRtfOpt{"--rtf", "F", "从文件读入文字（按内容识别 RTF、Word 文档或纯文本）", 1};
inline constexpr Opt kTxtOpt{"--txt", "F", "从纯文本文件读入文字（按内容识别，同 --rtf）", 1};
inline constexpr Opt kDocOpt{"--doc", "F", "从 Word 文档读入文字（经 LibreOffice 转换）", 1};
inline constexpr Opt kTextOpt{"--text", "S", "直接给出的文字；\\n 另起一行", 1};

// The program's command table, with every registered verb.
const cmdline::Program& program();

// A text of glintctl in the user's language (Traditional under zh_TW); localize the
// template, then fill in paths and values with arg(), so a file name stays as it is.
QString ui(const char* text);

// Prints "glintctl: message" on stderr and returns BadUsage.
int usageError(Context& ctx, const QString& message);

// "--name N" with N in lo..hi; a value outside is reported and sets ok=false (a value that
// is no number is reported by intOption). nullopt when absent.
std::optional<int> rangedOption(Context& ctx, Args& args, const QString& name, int lo, int hi, bool* ok);

// False (and reported) when options the verb did not take are left, or more than
// `positional` plain arguments.
bool noExtras(Context& ctx, const Args& args, const QString& verb, int positional = 0);

} // namespace glint::cli

#include "screens/SettingsFile.h"

namespace glint::cli {
// The screen table of --settings (or the default settings file). A missing or foreign
// file is an error here (a script should not act on an empty table by accident);
// a damaged one is reported on stderr and its intact entries are used (ctx.tableCut: no
// project is rewritten from it). Entries the rules refuse are named on stderr.
std::optional<ScreenTable> loadScreens(Context& ctx);
// "--screen N" (1-based as the user sees it) → 0-based index checked against the table;
// a screen whose entry the rules refuse is not edited. A card verb takes it (Allow): the
// command layer refuses it as it refuses it in a run over all screens, as that screen's
// result.
enum class InvalidEntry { Refuse, Allow };
std::optional<int> screenIndex(Context& ctx, Args& args, const ScreenTable& table, InvalidEntry invalid = InvalidEntry::Refuse);

// What a verb of the form "VERB FILE... --screen N" works on.
struct ScreenTarget {
    ScreenTable table;
    int screen = 0;   // 0-based
    QStringList rest; // the positional arguments, FILE first
};
// The table, --screen N, no leftover options and exactly `positionals` plain arguments,
// checked in that order; call after the verb has taken its own options. Every problem is
// reported (wrongCount when the argument count is off); nullopt then.
std::optional<ScreenTarget> screenTarget(Context& ctx, Args& args, const QString& verb, int positionals,
                                         const QString& wrongCount);
} // namespace glint::cli

#include "project/ProgramModel.h"
#include "project/ProjectFile.h"

#include <QImage>

namespace glint::cli {
// Reads a project file onto the screens of table (model is synced with the table first).
// A missing, damaged or mismatching file is reported on stderr; false then.
bool openProject(Context& ctx, const QString& file, const ScreenTable& table, ProgramModel& model);
// Writes the model to file (atomically): Done, or reported and Failed. BadUsage, with the
// file untouched, when the table was cut (ctx.tableCut): the sections of the screens it
// lost would be dropped.
int writeProject(Context& ctx, const QString& file, const ProgramModel& model);
// The same through the document's save (its path, its editors flushed).
int saveDocument(Context& ctx, ProjectDocument& doc);
// Page set setNumber (1-based, as "project show" lists them) of a page-set screen; null,
// reported, when the screen is a graphic-text screen or has no such set.
std::shared_ptr<StripPageSet> findPageSet(Context& ctx, const ScreenNode& node, int screen, int setNumber);

// Writes image as a PNG file at path (atomically); reports and returns false on failure.
bool writePng(Context& ctx, const QImage& image, const QString& path);
// One PNG per area page of a graphic-text screen into outDir ("area-page<k>.png").
int renderAreaPages(Context& ctx, const ScreenNode& node, int screen, const QString& outDir);
} // namespace glint::cli
