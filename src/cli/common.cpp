#include "cli/Cli.h"

#include "core/ErrorText.h"
#include "core/Localize.h"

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
    case SettingsFile::LoadOutcome::Loaded:
        return r.table;
    case SettingsFile::LoadOutcome::Damaged:
        ctx.err << "glintctl: " << ui("%1：%2；使用损坏之前读出的 %3 项").arg(path, r.detail).arg(r.table.size()) << "\n";
        return r.table;
    case SettingsFile::LoadOutcome::Missing:
        break;
    }
    ctx.err << "glintctl: " << SettingsFile::loadErrorText() << " (" << r.detail << ")\n";
    return std::nullopt;
}

std::optional<int> screenIndex(Context& ctx, Args& args, const ScreenTable& table)
{
    const auto v = args.option(QStringLiteral("--screen"));
    if (!v) {
        usageError(ctx, ui("缺少 --screen N"));
        return std::nullopt;
    }
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok || n < 1 || n > table.size()) {
        usageError(ctx, ui("--screen %1：屏参表有 %2 个显示屏，从 1 起编号").arg(*v).arg(table.size()));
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

bool saveProject(Context& ctx, const QString& file, const ProgramModel& model)
{
    if (const Status s = writeProjectFile(file, model); !s) {
        ctx.err << "glintctl: " << file << ": " << s.message << "\n";
        return false;
    }
    return true;
}

std::shared_ptr<StripPageSet> findPageSet(Context& ctx, const ScreenNode& node, int screen, int setNumber)
{
    if (node.isGraphicText()) {
        usageError(ctx, ui("第 %1 屏是图文屏，没有页面").arg(screen + 1));
        return nullptr;
    }
    std::shared_ptr<StripPageSet> set;
    int k = 0;
    for (const ChildItem& c : node.children)
        if (c.kind == ChildKind::Page && ++k == setNumber)
            set = node.pageSetOf(c.id);
    if (!set)
        usageError(ctx, ui("第 %1 屏没有第 %2 个页面（它有 %3 个）").arg(screen + 1).arg(setNumber).arg(k));
    return set;
}

bool writePng(Context& ctx, const QImage& image, const QString& path)
{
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
    const auto v = args.intOption(name, ok);
    if (v && (*v < lo || *v > hi)) {
        usageError(ctx, ui("%1 必须是 %2..%3").arg(name).arg(lo).arg(hi));
        *ok = false;
    }
    return v;
}

} // namespace glint::cli
