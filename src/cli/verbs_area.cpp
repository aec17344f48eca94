#include "cli/AreaVerbs.h"

#include "area/AreaCardLimits.h"
#include "area/AreaEditing.h"
#include "area/AreaPictures.h"
#include "area/AreaTextRender.h"
#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "transmit/CardView.h"

#include <QDir>
#include <QFileInfo>

namespace glint::cli {
namespace area {

AttributeOptions attributeOptions(Context& ctx, Args& args, bool* ok)
{
    AttributeOptions a;
    a.effect = rangedOption(ctx, args, QStringLiteral("--effect"), 1, 15, ok);
    a.speed = rangedOption(ctx, args, QStringLiteral("--speed"), 0, 29, ok);
    a.dwell = args.intOption(QStringLiteral("--dwell"), ok);
    // The card keeps a dwell in two bytes: the model's rule and its words.
    if (a.dwell) {
        if (const Status s = checkAttributeValue(AreaAttribute::Dwell, *a.dwell); !s) {
            usageError(ctx, QStringLiteral("--dwell: ") + s.message);
            *ok = false;
        }
    }
    a.clear = rangedOption(ctx, args, QStringLiteral("--clear"), 0, 1, ok);
    return a;
}

AreaContent* areaOf(Context& ctx, ProgramModel& model, int screen, bool create, bool* added)
{
    ScreenNode& node = model.node(screen);
    if (!node.isGraphicText()) {
        usageError(ctx, ui("第 %1 屏不是图文屏（KV1200-3），没有图文区").arg(screen + 1));
        return nullptr;
    }
    ProgramEntry* e = node.graphicEntry();
    if (!e || !e->partMask.hasArea()) {
        if (!create) {
            usageError(ctx, ui("第 %1 屏没有图文区").arg(screen + 1));
            return nullptr;
        }
        model.addPart(screen, ChildKind::Area);
        if (added)
            *added = true;
        e = node.graphicEntry();
    }
    if (!e || !e->area) {
        usageError(ctx, ui("第 %1 屏：无法建立图文区").arg(screen + 1));
        return nullptr;
    }
    return e->area.get();
}

// Falls back to the mask of an area alone when the screen has no graphic entry. The callers here
// run areaOf first, which has already made sure that there is one.
uint32_t maskOf(const ScreenNode& node)
{
    const ProgramEntry* e = node.graphicEntry();
    return e ? e->partMask.value : PartMaskBits::AreaSet;
}

// Counterpart of usageError for work that went wrong although the command line was right: same
// prefix, but the exit code is Failed. The text is flushed by main after the verb returns.
int fail(Context& ctx, const QString& message)
{
    ctx.err << "glintctl: " << message << "\n";
    return Failed;
}

void warnIfAreaLeftOut(Context& ctx, const ScreenNode& node)
{
    const uint32_t mask = maskOf(node);
    const int h = AreaGeometry::compute(node.settings.width, node.settings.height, mask).height;
    if (const QString why = areaLeftOutText(h, areaExtraRows(mask)); !why.isEmpty())
        ctx.err << "glintctl: " << ui("第 %1 屏：").arg(node.screenIndex() + 1) << why << "\n";
}

} // namespace area

namespace {

using namespace area;

int addPicture(Context& ctx, Args& args)
{
    const auto target = screenTarget(ctx, args, QStringLiteral("area add-picture"), 2,
                                     ui("用法：area add-picture FILE IMAGE --screen N"));
    if (!target)
        return BadUsage;
    const int screen = target->screen;
    const QString& file = target->rest.front();
    const QString& image = target->rest.at(1);
    if (!QFileInfo(image).isFile())
        return usageError(ctx, ui("%1：没有这个图片文件").arg(image));
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    AreaContent* area = areaOf(ctx, model, screen, true);
    if (!area)
        return BadUsage;
    const ScreenNode& node = model.node(screen);
    const Result<AddedPicture> added = addAreaPicture(*area, image, node.settings.width, node.settings.height, maskOf(node));
    if (!added)
        return fail(ctx, added.error());
    model.markModified();
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：%2，%3 页").arg(screen + 1).arg(area->pictures.back().name).arg(added->pageCount) << "\n";
    warnIfAreaLeftOut(ctx, model.node(screen));
    return Done;
}

int setPages(Context& ctx, Args& args)
{
    bool ok = true;
    const auto page = args.intOption(QStringLiteral("--page"), &ok);
    const bool all = args.flag(QStringLiteral("--all"));
    const AttributeOptions attr = attributeOptions(ctx, args, &ok);
    if (!ok)
        return BadUsage;
    const QString usage = ui("用法：area set FILE --screen N (--page P | --all) [--effect 1-15] [--speed 0-29] "
                             "[--dwell D] [--clear 0|1]");
    const auto target = screenTarget(ctx, args, QStringLiteral("area set"), 1, usage);
    if (!target)
        return BadUsage;
    if (page.has_value() == all || !attr.any())
        return usageError(ctx, usage);
    ProgramModel model;
    if (!openProject(ctx, target->rest.front(), target->table, model))
        return BadUsage;
    AreaContent* area = areaOf(ctx, model, target->screen, false);
    if (!area)
        return BadUsage;
    if (page && (*page < 1 || *page > int(area->pages.size())))
        return usageError(ctx, ui("--page 必须是 1..%1").arg(area->pages.size()));
    std::vector<uint64_t> ids;
    for (int i = 0; i < int(area->pages.size()); ++i)
        if (all || i + 1 == *page)
            ids.push_back(area->pages[size_t(i)].pageId);
    // The options were range-checked above, so none of these can be refused.
    if (attr.effect)
        setPageAttribute(*area, ids, AreaAttribute::Effect, *attr.effect - 1);
    if (attr.speed)
        setPageAttribute(*area, ids, AreaAttribute::Speed, *attr.speed);
    if (attr.dwell)
        setPageAttribute(*area, ids, AreaAttribute::Dwell, *attr.dwell);
    if (attr.clear)
        setPageAttribute(*area, ids, AreaAttribute::ClearFirst, *attr.clear);
    model.markModified();
    if (const int rc = writeProject(ctx, target->rest.front(), model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：%2 页已设置").arg(target->screen + 1).arg(ids.size()) << "\n";
    return Done;
}

int deletePages(Context& ctx, Args& args)
{
    bool ok = true;
    const bool all = args.flag(QStringLiteral("--all"));
    const bool pictures = args.flag(QStringLiteral("--pictures"));
    const bool texts = args.flag(QStringLiteral("--texts"));
    const auto picture = args.intOption(QStringLiteral("--picture"), &ok);
    const auto text = args.intOption(QStringLiteral("--text"), &ok);
    if (!ok)
        return BadUsage;
    const QString usage = ui("用法：area delete FILE --screen N (--all | --pictures | --texts | --picture P | --text P)");
    const auto target = screenTarget(ctx, args, QStringLiteral("area delete"), 1, usage);
    if (!target)
        return BadUsage;
    if (int(all) + int(pictures) + int(texts) + int(picture.has_value()) + int(text.has_value()) != 1)
        return usageError(ctx, usage);
    ProgramModel model;
    if (!openProject(ctx, target->rest.front(), target->table, model))
        return BadUsage;
    AreaContent* area = areaOf(ctx, model, target->screen, false);
    if (!area)
        return BadUsage;
    AreaSelection sel = all ? AreaSelection::all()
                        : pictures ? AreaSelection::ofCategory(ContentKind::Picture)
                        : texts    ? AreaSelection::ofCategory(ContentKind::Text)
                        : picture  ? AreaSelection::picture(*picture)
                                   : AreaSelection::text(*text);
    if (picture && (*picture < 1 || *picture > int(area->pictures.size())))
        return usageError(ctx, ui("--picture 必须是 1..%1").arg(area->pictures.size()));
    if (text && (*text < 1 || *text > int(area->texts.size())))
        return usageError(ctx, ui("--text 必须是 1..%1").arg(area->texts.size()));
    const int removed = deleteSelection(*area, sel);
    model.markModified();
    if (const int rc = writeProject(ctx, target->rest.front(), model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：删除了 %2 页").arg(target->screen + 1).arg(removed) << "\n";
    return Done;
}

int movePageVerb(Context& ctx, Args& args)
{
    bool ok = true;
    const auto page = args.intOption(QStringLiteral("--page"), &ok);
    const bool up = args.flag(QStringLiteral("--up"));
    const bool down = args.flag(QStringLiteral("--down"));
    if (!ok)
        return BadUsage;
    const QString usage = ui("用法：area move FILE --screen N --page P (--up | --down)");
    const auto target = screenTarget(ctx, args, QStringLiteral("area move"), 1, usage);
    if (!target)
        return BadUsage;
    if (!page || up == down)
        return usageError(ctx, usage);
    ProgramModel model;
    if (!openProject(ctx, target->rest.front(), target->table, model))
        return BadUsage;
    AreaContent* area = areaOf(ctx, model, target->screen, false);
    if (!area)
        return BadUsage;
    if (*page < 1 || *page > int(area->pages.size()))
        return usageError(ctx, ui("--page 必须是 1..%1").arg(area->pages.size()));
    const int moved = movePage(*area, *page - 1, up);
    if (moved != *page - 1) {
        model.markModified();
        if (const int rc = writeProject(ctx, target->rest.front(), model); rc != Done)
            return rc;
    }
    ctx.out << ui("第 %1 屏：第 %2 页现在是第 %3 页").arg(target->screen + 1).arg(*page).arg(moved + 1) << "\n";
    return Done;
}

int renderVerb(Context& ctx, Args& args)
{
    const auto out = args.option(QStringLiteral("--out"));
    const QString usage = ui("用法：area render FILE --screen N --out DIR");
    const auto target = screenTarget(ctx, args, QStringLiteral("area render"), 1, usage);
    if (!target)
        return BadUsage;
    if (!out)
        return usageError(ctx, usage);
    ProgramModel model;
    if (!openProject(ctx, target->rest.front(), target->table, model))
        return BadUsage;
    return renderAreaPages(ctx, model.node(target->screen), target->screen, *out);
}

// The page attributes the area editor's controls set.

const Verb kAreaAddPicture("area add-picture", "FILE IMAGE", "加入图片：静态图片拉伸到图文区，GIF 动画每帧一页", {kScreenOpt},
                           addPicture);
const Verb kAreaSet("area set", "FILE", "设置一页或所有页的进入方式、速度、停留时间和清场",
                    {kScreenOpt, {"--page", "P", "第几页（从 1 起）", 1}, {"--all", "", "所有页", 1}, kEffectOpt, kSpeedOpt,
                     kAreaDwellOpt, kClearOpt},
                    setPages);
const Verb kAreaDelete("area delete", "FILE", "删除图文区的项目和它们的页，后面的项目重新编号",
                       {kScreenOpt, {"--all", "", "所有图片和文本", 1}, {"--pictures", "", "所有图片", 1},
                        {"--texts", "", "所有文本", 1}, {"--picture", "P", "第 P 个图片", 1}, {"--text", "P", "第 P 个文本", 1}},
                       deletePages);
const Verb kAreaMove("area move", "FILE", "在播放顺序中上移或下移一页",
                     {kScreenOpt, {"--page", "P", "第几页（从 1 起）", Required}, {"--up", "", "上移", 1}, {"--down", "", "下移", 1}},
                     movePageVerb);
const Verb kAreaRender("area render", "FILE", "每个图文区页面画成一个 PNG 文件（图文区大小）", {kScreenOpt, kOutOpt}, renderVerb);

} // namespace

int renderAreaPages(Context& ctx, const ScreenNode& node, int screen, const QString& outDir)
{
    if (!node.isGraphicText())
        return usageError(ctx, ui("第 %1 屏不是图文屏").arg(screen + 1));
    const ProgramEntry* e = node.graphicEntry();
    if (!e || !e->partMask.hasArea() || !e->area) {
        ctx.out << ui("第 %1 屏：没有图文区").arg(screen + 1) << "\n";
        return Done;
    }
    if (!QDir().mkpath(outDir)) {
        ctx.err << "glintctl: " << ui("无法建立文件夹 %1").arg(outDir) << "\n";
        return Failed;
    }
    const QDir dir(outDir);
    int written = 0;
    for (const AreaPage& p : e->area->pages) {
        const QString path = dir.filePath(QStringLiteral("area-page%1.png").arg(++written));
        // The dots the card lights, as the window's preview shows them.
        const QImage dots = CardView::areaPage(p.image, node.settings.width, p.height, e->partMask.value,
                                               node.settings.colorMode);
        if (!writePng(ctx, dots, path))
            return Failed;
        ctx.out << path << "\n";
    }
    ctx.out << ui("第 %1 屏：图文区 %2 页").arg(screen + 1).arg(written) << "\n";
    return Done;
}

} // namespace glint::cli