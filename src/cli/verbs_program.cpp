// The program tree's own operations: add and delete a graphic-text part, delete a page set
// ("删除页面"), and the file menu's "另存为".
#include "cli/Cli.h"

#include "core/Localize.h"
#include "project/PartChanges.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"

#include <QFileInfo>

namespace glint::cli {
namespace {

constexpr Opt kKindOpt{"--kind", "timetemp|area|line", "哪一部分：时间温度、图文区或单行文本", Required};
// Shared by the two part verbs. project save-as declares its own --force, since there it means
// replacing a file.
constexpr Opt kForceOpt{"--force", "", "图文区有内容时也照做（它的全部内容被删除）"};

std::optional<ChildKind> partKind(Context& ctx, const QString& verb, const std::optional<QString>& kind)
{
    // Comparing an empty optional with a value gives false, so a missing --kind falls through all
    // three tests to the same usage error as an unknown word.
    if (kind == QLatin1String("timetemp"))
        return ChildKind::TimeTemp;
    if (kind == QLatin1String("area"))
        return ChildKind::Area;
    if (kind == QLatin1String("line"))
        return ChildKind::LineText;
    usageError(ctx, ui("%1：--kind 是 timetemp、area 或 line").arg(verb));
    return std::nullopt;
}

// A part change that would empty the graphic-text area is done only with --force, as the
// window does it only once the user said yes; the question names what would go.
bool mayChangeParts(Context& ctx, const ProgramModel& model, int screen, ChildKind part, bool adding, bool force)
{
    // An empty question means there is nothing to confirm. The model is only read here, so this
    // has to be called before the part is added or deleted, while the area's contents can still be
    // examined.
    const QString question = areaClearQuestion(model, screen, part, adding);
    if (question.isEmpty() || force)
        return true;
    usageError(ctx, question + ui("加 --force 照做。"));
    return false;
}

// Adds a part to a graphic-text screen and writes the project back. All changes are made in a
// local model, so any refusal before writeProject leaves the file as it was.
int partAdd(Context& ctx, Args& args)
{
    const auto kind = args.option(QStringLiteral("--kind"));
    const bool force = args.flag(QStringLiteral("--force"));
    const auto target = screenTarget(ctx, args, QStringLiteral("part add"), 1, ui("part add 需要一个节目文件 FILE"));
    if (!target)
        return BadUsage;
    const auto part = partKind(ctx, QStringLiteral("part add"), kind);
    if (!part)
        return BadUsage;
    const int screen = target->screen;
    const QString& file = target->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    if (!model.node(screen).isGraphicText())
        return usageError(ctx, ui("第 %1 屏不是图文屏（KV1200-3），没有部分可加").arg(screen + 1));
    // Asking for a part that is already there counts as success and skips the write, so repeating
    // the command does no harm to the file and needs no --force.
    if (model.node(screen).childOfKind(*part)) {
        ctx.out << ui("第 %1 屏已有“%2”，节目未改动").arg(screen + 1).arg(childLabel(*part)) << "\n";
        return Done;
    }
    // Permission is sought before addPart, because adding a part can empty the area and the
    // question has to name what would go.
    if (!mayChangeParts(ctx, model, screen, *part, true, force))
        return BadUsage;
    if (!model.addPart(screen, *part))
        return usageError(ctx, ui("第 %1 屏不能增加“%2”").arg(screen + 1).arg(childLabel(*part)));
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：增加了“%2”").arg(screen + 1).arg(childLabel(*part)) << "\n";
    return Done;
}

int partDelete(Context& ctx, Args& args)
{
    const auto kind = args.option(QStringLiteral("--kind"));
    const bool force = args.flag(QStringLiteral("--force"));
    const auto target = screenTarget(ctx, args, QStringLiteral("part delete"), 1, ui("part delete 需要一个节目文件 FILE"));
    if (!target)
        return BadUsage;
    const auto part = partKind(ctx, QStringLiteral("part delete"), kind);
    if (!part)
        return BadUsage;
    const int screen = target->screen;
    const QString& file = target->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    // child points into the model, so it is valid only until deleteChild; the message afterwards
    // uses *part instead.
    const ChildItem* child = model.node(screen).childOfKind(*part);
    // A screen of another type and a graphic-text screen lacking the part get the same message.
    // The null test also protects the use of child->id below.
    if (!model.node(screen).isGraphicText() || !child)
        return usageError(ctx, ui("第 %1 屏没有“%2”").arg(screen + 1).arg(childLabel(*part)));
    if (!mayChangeParts(ctx, model, screen, *part, false, force))
        return BadUsage;
    model.deleteChild(child->id);
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：删除了“%2”").arg(screen + 1).arg(childLabel(*part)) << "\n";
    return Done;
}

// Deletes the K-th page set of a screen. --set counts page sets from 1, while the model deletes by
// child id, so the number is first checked and then translated.
int deleteSet(Context& ctx, Args& args)
{
    bool ok = true;
    const auto setNumber = args.intOption(QStringLiteral("--set"), &ok);
    // ok is false when --set has a value that is not a number; a missing --set leaves setNumber
    // empty instead and is reported further down.
    if (!ok)
        return usageError(ctx, ui("--set 要一个数字"));
    const auto target = screenTarget(ctx, args, QStringLiteral("strip delete-set"), 1,
                                     ui("strip delete-set 需要一个节目文件 FILE"));
    if (!target)
        return BadUsage;
    if (!setNumber)
        return usageError(ctx, ui("strip delete-set：缺少 --set K"));
    const int screen = target->screen;
    const QString& file = target->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    const ScreenNode& node = model.node(screen);
    if (!findPageSet(ctx, node, screen, *setNumber))
        return BadUsage;
    uint64_t id = 0;
    int k = 0;
    // The order of the && matters: k must advance only for Page children. With children Page,
    // another kind, Page and --set 2, k becomes 1, stays 1, then becomes 2, and the third child's
    // id is taken. Later pages raise k past 2 and no longer match.
    for (const ChildItem& c : node.children)
        if (c.kind == ChildKind::Page && ++k == *setNumber)
            id = c.id;
    model.deleteChild(id);
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    // The remaining count is read from the model after the deletion, so the removed set is not
    // included.
    ctx.out << ui("第 %1 屏：删除了第 %2 个页面，还有 %3 个").arg(screen + 1).arg(*setNumber).arg(model.node(screen).pageSets().size())
            << "\n";
    return Done;
}

int saveAs(Context& ctx, Args& args)
{
    const bool force = args.flag(QStringLiteral("--force"));
    // Up to two positional arguments are let through here; the size test below then catches too
    // few of them.
    if (!noExtras(ctx, args, QStringLiteral("project save-as"), 2))
        return BadUsage;
    const QStringList rest = args.rest();
    if (rest.size() != 2)
        return usageError(ctx, ui("project save-as 需要节目文件 FILE 和新的文件名 NEWFILE"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    // The model needs the table's screens before the project is opened into it, as in line set.
    model.syncWithTable(*table);
    ProjectDocument doc(model);
    const ProjectLoad load = doc.open(rest[0]);
    if (!load.ok())
        return usageError(ctx, QStringLiteral("%1: %2").arg(rest[0], load.message));
    doc.setPath(rest[1]);
    // The checks and messages below must use this final name, not rest[1]: for NEWFILE given as a,
    // the file written is a.kvl, and testing for a would miss an existing a.kvl.
    const QString target = doc.path(); // with the extension the window adds
    // When the settings file was read only in part, the table lacks screens, and a project saved
    // from this model would lose their programs. --force does not lift this, as it is tested on
    // its own.
    if (ctx.tableCut)
        return usageError(ctx, ui("设置文件已损坏，没有完整读入：%1未写入，以免丢失其余显示屏的节目").arg(target));
    // An existing target is a usage error found before writing; a failing write further down
    // returns Failed instead.
    if (QFileInfo::exists(target) && !force)
        return usageError(ctx, ui("%1 已存在；加 --force 替换它").arg(target));
    if (const Status saved = doc.saveAs(target); !saved) {
        ctx.err << "glintctl: " << target << ": " << saved.message << "\n";
        return Failed;
    }
    ctx.out << ui("另存为 %1").arg(target) << "\n";
    return Done;
}

const Verb kPartAdd("part add", "FILE", "给图文屏增加一部分（时间温度、图文区或单行文本），同节目树的“增加页面”",
                    {kScreenOpt, kKindOpt, kForceOpt}, partAdd);
const Verb kPartDelete("part delete", "FILE", "删除图文屏的一部分，同节目树的“删除页面”", {kScreenOpt, kKindOpt, kForceOpt},
                       partDelete);
const Verb kDeleteSet("strip delete-set", "FILE", "删除条屏的一个页面和它的全部页，同节目树的“删除页面”",
                      {kScreenOpt, kSetOpt}, deleteSet);
const Verb kSaveAs("project save-as", "FILE NEWFILE", "把节目另存为 NEWFILE（没有扩展名时加 .kvl），同“另存为”",
                   {{"--force", "", "NEWFILE 已存在时替换它"}}, saveAs);

} // namespace
} // namespace glint::cli
