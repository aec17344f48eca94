/*
 * Gives the verbs their common steps for getting at screens and projects, with problems reported
 * on stderr. A verb loads the screen table, resolves --screen to an index, opens the project onto
 * that table, and writes the model or document back. The steps share ctx.tableCut: loadScreens
 * sets it for a damaged settings file, and both save paths check it before they write. The table
 * must therefore be loaded with the same Context that is later used for saving.
 */
#include "cli/Cli.h"

#include <QFileInfo>

#include "core/ErrorText.h"
#include "core/Localize.h"
#include "screens/ScreenRules.h"

namespace glint::cli {

QString ui(const char* text)
{
    return LocalizeUiText(QString::fromUtf8(text));
}

std::optional<ScreenTable> loadScreens(Context& ctx)
{
    const QString path = ctx.settingsPath.isEmpty() ? SettingsFile::defaultPath() : ctx.settingsPath;
    auto r = SettingsFile::load(path);
    switch (r.outcome) {
    case SettingsFile::LoadOutcome::Damaged:
        ctx.tableCut = true;
        ctx.err << "glintctl: " << path << ": " << r.detail
                << LocalizeUiText(QStringLiteral("；只读入了损坏处之前的%1个显示屏，不会改写任何项目文件")).arg(r.table.size())
                << "\n";
        [[fallthrough]];
    case SettingsFile::LoadOutcome::Loaded:
        // These problems are only warnings and the entries stay in the table, so the numbering of
        // the screens does not shift; screenIndex does the refusing.
        for (const QString& problem : ScreenRules::tableProblems(r.table))
            ctx.err << "glintctl: " << problem << LocalizeUiText(QStringLiteral("；修正前不会使用该显示屏")) << "\n";
        return r.table;
    case SettingsFile::LoadOutcome::Missing:
        break;
    }
    ctx.err << "glintctl: " << SettingsFile::loadErrorText() << " (" << r.detail << ")\n";
    // The hint to create a table is given only when there is no file at all, not when an existing
    // one could not be used.
    if (!QFileInfo::exists(path))
        ctx.err << "glintctl: " << LocalizeUiText(QStringLiteral("用 glintctl screens add 建立显示屏表")) << "\n";
    return std::nullopt;
}

std::optional<int> screenIndex(Context& ctx, Args& args, const ScreenTable& table, InvalidEntry invalid)
{
    const auto v = args.option(QStringLiteral("--screen"));
    if (!v) {
        usageError(ctx, ui("缺少 --screen N"));
        return std::nullopt;
    }
    bool ok = false;
    const int n = v->toInt(&ok);
    // With three screens, 1..3 pass and become 0..2; 0, 4 and text that is no number are refused.
    if (!ok || n < 1 || n > table.size()) {
        usageError(ctx, ui("--screen %1：屏参表有 %2 个显示屏，从 1 起编号").arg(*v).arg(table.size()));
        return std::nullopt;
    }
    if (const QString problem = ScreenRules::entryProblemText(table.at(n - 1), n - 1);
        invalid == InvalidEntry::Refuse && !problem.isEmpty()) {
        usageError(ctx, problem + LocalizeUiText(QStringLiteral("；请先修正该显示屏的设置")));
        return std::nullopt;
    }
    return n - 1;
}

std::optional<ScreenTarget> screenTarget(Context& ctx, Args& args, const QString& verb, int positionals,
                                         const QString& wrongCount)
{
    auto table = loadScreens(ctx);
    if (!table)
        return std::nullopt;
    const auto screen = screenIndex(ctx, args, *table);
    if (!screen)
        return std::nullopt;
    if (!noExtras(ctx, args, verb, positionals))
        return std::nullopt;
    // noExtras has already refused a surplus, so this test catches arguments that are lacking.
    QStringList rest = args.rest();
    if (rest.size() != positionals) {
        usageError(ctx, wrongCount);
        return std::nullopt;
    }
    return ScreenTarget{std::move(*table), *screen, std::move(rest)};
}

} // namespace glint::cli

#include "core/AtomicFile.h"
#include "project/ProjectFile.h"

#include <QBuffer>

#include <QFile>

namespace glint::cli {

bool openProject(Context& ctx, const QString& file, const ScreenTable& table, ProgramModel& model)
{
    // The sync comes before the file is opened, so the model has already changed when this
    // function returns false.
    model.syncWithTable(table);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ctx.err << "glintctl: " << ui("%1：%2").arg(file, fileErrorText(f)) << "\n";
        return false;
    }
    const ProjectLoad load = decodeProjectInto(model, f.readAll());
    if (!load.ok()) {
        ctx.err << "glintctl: " << file << ": " << load.message << "\n";
        return false;
    }
    return true;
}

namespace {
bool refuseCutTable(Context& ctx, const QString& file)
{
    if (!ctx.tableCut)
        return false;
    usageError(ctx, LocalizeUiText(QStringLiteral("设置文件已损坏，没有完整读入：%1未改写，以免丢失其余显示屏的节目")).arg(file));
    return true;
}
} // namespace

int writeProject(Context& ctx, const QString& file, const ProgramModel& model)
{
    if (refuseCutTable(ctx, file))
        return BadUsage;
    if (const Status s = writeProjectFile(file, model); !s) {
        ctx.err << "glintctl: " << file << ": " << s.message << "\n";
        return Failed;
    }
    return Done;
}

int saveDocument(Context& ctx, ProjectDocument& doc)
{
    if (refuseCutTable(ctx, doc.path()))
        return BadUsage;
    if (const Status saved = doc.save(); !saved) {
        ctx.err << "glintctl: " << doc.path() << ": " << saved.message << "\n";
        return Failed;
    }
    return Done;
}

std::shared_ptr<StripPageSet> findPageSet(Context& ctx, const ScreenNode& node, int screen, int setNumber)
{
    if (node.isGraphicText()) {
        usageError(ctx, ui("第 %1 屏是图文屏，没有页面").arg(screen + 1));
        return nullptr;
    }
    std::shared_ptr<StripPageSet> set;
    int k = 0;
    // k counts page children alone, because ++k is reached only after the kind matches: for page,
    // other, page, set 2 is the third child. The loop runs on after a match so that k ends as the
    // total the message reports.
    for (const ChildItem& c : node.children)
        if (c.kind == ChildKind::Page && ++k == setNumber)
            set = node.pageSetOf(c.id);
    if (!set)
        usageError(ctx, ui("第 %1 屏没有第 %2 个页面（它有 %3 个）").arg(screen + 1).arg(setNumber).arg(k));
    return set;
}

bool writePng(Context& ctx, const QImage& image, const QString& path)
{
    // The PNG is encoded in memory first, so an image that cannot be encoded leaves an existing
    // file at path untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        ctx.err << "glintctl: " << ui("无法写入 %1：图像无法编码").arg(path) << "\n";
        return false;
    }
    if (const Status s = AtomicFile::write(path, bytes); !s) {
        ctx.err << "glintctl: " << s.message << "\n";
        return false;
    }
    return true;
}

std::optional<int> rangedOption(Context& ctx, Args& args, const QString& name, int lo, int hi, bool* ok)
{
    // ok is only ever cleared, here and in intOption, so the caller must start it at true. A value
    // out of range is still returned; the caller has to test ok, not just the optional.
    const auto v = args.intOption(name, ok);
    if (v && (*v < lo || *v > hi)) {
        usageError(ctx, ui("%1 必须是 %2..%3").arg(name).arg(lo).arg(hi));
        *ok = false;
    }
    return v;
}

} // namespace glint::cli
