#include "cli/Cli.h"

#include "area/AreaEditing.h"
#include "area/AreaPictures.h"
#include "area/AreaTextRender.h"
#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "richtext/TextImport.h"
#include "transmit/CardView.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

namespace glint::cli {

namespace {

// Page attributes as the area editor's controls give them; effect numbered from 1 as listed.
struct AttributeOptions {
    std::optional<int> effect, speed, dwell, clear;
    bool any() const { return effect || speed || dwell || clear; }
};
AttributeOptions attributeOptions(Context& ctx, Args& args, bool* ok)
{
    AttributeOptions a;
    a.effect = rangedOption(ctx, args, QStringLiteral("--effect"), 1, 15, ok);
    a.speed = rangedOption(ctx, args, QStringLiteral("--speed"), 0, 29, ok);
    a.dwell = rangedOption(ctx, args, QStringLiteral("--dwell"), 0, 1000000, ok);
    a.clear = rangedOption(ctx, args, QStringLiteral("--clear"), 0, 1, ok);
    return a;
}

// The area of a graphic-text screen; the "图文区" part is added when the screen has none yet.
AreaContent* areaOf(Context& ctx, ProgramModel& model, int screen, bool create, bool* added = nullptr)
{
    ScreenNode& node = model.node(screen);
    if (!node.isGraphicText()) {
        usageError(ctx, QStringLiteral("screen %1 is not a graphic-text (KV1200-3) screen; it has no area").arg(screen + 1));
        return nullptr;
    }
    ProgramEntry* e = node.graphicEntry();
    if (!e || !e->partMask.hasArea()) {
        if (!create) {
            usageError(ctx, QStringLiteral("screen %1 has no graphic-text area (图文区)").arg(screen + 1));
            return nullptr;
        }
        model.addPart(screen, ChildKind::Area);
        if (added)
            *added = true;
        e = node.graphicEntry();
    }
    if (!e || !e->area) {
        usageError(ctx, QStringLiteral("screen %1: the graphic-text area cannot be made").arg(screen + 1));
        return nullptr;
    }
    return e->area.get();
}

uint32_t maskOf(const ScreenNode& node)
{
    const ProgramEntry* e = node.graphicEntry();
    return e ? e->partMask.value : PartMaskBits::AreaSet;
}

int fail(Context& ctx, const QString& message)
{
    ctx.err << "glintctl: " << message << "\n";
    return Failed;
}

int addText(Context& ctx, Args& args)
{
    bool ok = true;
    const auto rtf = args.option(QStringLiteral("--rtf"));
    const auto txt = args.option(QStringLiteral("--txt"));
    const auto docFile = args.option(QStringLiteral("--doc"));
    const auto text = args.option(QStringLiteral("--text"));
    const auto face = args.option(QStringLiteral("--face"));
    AreaTextStyle style;
    style.singleLine = args.flag(QStringLiteral("--single-line")) ? 1 : 0;
    style.verticalCenter = args.flag(QStringLiteral("--center")) ? 1 : 0;
    const auto spacing = rangedOption(ctx, args, QStringLiteral("--spacing"), 0, 80, &ok);
    const auto effectKind = rangedOption(ctx, args, QStringLiteral("--effect-kind"), 0, 1, &ok);
    const auto effectColor = rangedOption(ctx, args, QStringLiteral("--effect-color"), 0, 3, &ok);
    const auto background = rangedOption(ctx, args, QStringLiteral("--background"), 0, 3, &ok);
    const auto color = rangedOption(ctx, args, QStringLiteral("--color"), 0, 3, &ok);
    const auto size = rangedOption(ctx, args, QStringLiteral("--size"), 6, 128, &ok);
    const AttributeOptions attr = attributeOptions(ctx, args, &ok);
    if (!ok)
        return BadUsage;
    const auto target = screenTarget(ctx, args, QStringLiteral("area add-text"), 1,
                                     QStringLiteral("area add-text needs exactly one project FILE"));
    if (!target)
        return BadUsage;
    if (int(rtf.has_value()) + int(txt.has_value()) + int(docFile.has_value()) + int(text.has_value()) != 1)
        return usageError(ctx, QStringLiteral("give exactly one of --rtf F, --txt F, --doc F, --text S"));
    style.lineSpacing = spacing.value_or(0);
    style.effectKind = effectKind.value_or(0);
    style.effectColor = effectColor.value_or(0);
    style.background = background.value_or(0);

    // Typed and plain text get the editor's typing format, in the chosen colour.
    richtext::TextImportOptions opt;
    opt.plainTextColor = areaFontColor(color.value_or(1));
    if (face)
        opt.plainTextFace = *face;
    if (size)
        opt.plainTextPointSize = *size;

    const int screen = target->screen;
    const QString& file = target->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    bool addedPart = false;
    AreaContent* area = areaOf(ctx, model, screen, true, &addedPart);
    if (!area)
        return BadUsage;

    QTextDocument doc;
    if (text) {
        QString s = *text;
        s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        doc.setPlainText(s);
        QTextCharFormat f;
        f.setFontFamilies(QStringList{opt.plainTextFace});
        f.setFontPointSize(opt.plainTextPointSize);
        f.setForeground(opt.plainTextColor);
        QTextCursor c(&doc);
        c.select(QTextCursor::Document);
        c.mergeCharFormat(f);
        c.mergeBlockCharFormat(f);
    } else {
        const QString path = rtf ? *rtf : txt ? *txt : *docFile;
        const Status imported = richtext::importTextFile(path, doc, opt);
        if (!imported) {
            ctx.err << "glintctl: " << imported.message << "\n";
            return BadUsage;
        }
    }

    const ScreenNode& node = model.node(screen);
    AreaTextTarget t;
    t.screenIndex = node.screenIndex();
    t.screenWidth = node.settings.width;
    t.screenHeight = node.settings.height;
    t.partMask = maskOf(node);
    if (attr.effect)
        t.attributes.effect = *attr.effect - 1;
    if (attr.speed)
        t.attributes.speed = *attr.speed;
    if (attr.dwell)
        t.attributes.dwell = *attr.dwell;
    if (attr.clear)
        t.attributes.clearFirst = *attr.clear;
    const Result<TextOutcome> r = addAreaText(*area, t, doc, style);
    if (!r)
        return fail(ctx, r.error());
    if (r->position == 0)
        return usageError(ctx, QStringLiteral("the text is empty; nothing was added"));
    model.markModified();
    if (!saveProject(ctx, file, model))
        return Failed;
    ctx.out << QStringLiteral("screen %1: %2%3, %4 page(s)\n")
                   .arg(screen + 1)
                   .arg(r->itemName, addedPart ? QStringLiteral(" (图文区 added)") : QString())
                   .arg(r->pageCount);
    return Done;
}

int addPicture(Context& ctx, Args& args)
{
    const auto target = screenTarget(ctx, args, QStringLiteral("area add-picture"), 2,
                                     QStringLiteral("usage: area add-picture FILE --screen N IMAGE"));
    if (!target)
        return BadUsage;
    const int screen = target->screen;
    const QString& file = target->rest.front();
    const QString& image = target->rest.at(1);
    if (!QFileInfo(image).isFile())
        return usageError(ctx, QStringLiteral("%1: no such picture file").arg(image));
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
    if (!saveProject(ctx, file, model))
        return Failed;
    ctx.out << QStringLiteral("screen %1: %2, %3 page(s)\n")
                   .arg(screen + 1)
                   .arg(area->pictures.back().name)
                   .arg(added->pageCount);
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
    const QString usage = QStringLiteral("usage: area set FILE --screen N (--page P | --all) [--effect 1-15] [--speed 0-29] "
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
        return usageError(ctx, QStringLiteral("--page must be 1..%1").arg(area->pages.size()));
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
    if (!saveProject(ctx, target->rest.front(), model))
        return Failed;
    ctx.out << QStringLiteral("screen %1: %2 page(s) set\n").arg(target->screen + 1).arg(ids.size());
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
    const QString usage = QStringLiteral(
        "usage: area delete FILE --screen N (--all | --pictures | --texts | --picture P | --text P)");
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
        return usageError(ctx, QStringLiteral("--picture must be 1..%1").arg(area->pictures.size()));
    if (text && (*text < 1 || *text > int(area->texts.size())))
        return usageError(ctx, QStringLiteral("--text must be 1..%1").arg(area->texts.size()));
    const int removed = deleteSelection(*area, sel);
    model.markModified();
    if (!saveProject(ctx, target->rest.front(), model))
        return Failed;
    ctx.out << QStringLiteral("screen %1: %2 page(s) deleted\n").arg(target->screen + 1).arg(removed);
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
    const QString usage = QStringLiteral("usage: area move FILE --screen N --page P (--up | --down)");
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
        return usageError(ctx, QStringLiteral("--page must be 1..%1").arg(area->pages.size()));
    const int moved = movePage(*area, *page - 1, up);
    if (moved != *page - 1) {
        model.markModified();
        if (!saveProject(ctx, target->rest.front(), model))
            return Failed;
    }
    ctx.out << QStringLiteral("screen %1: page %2 is now page %3\n").arg(target->screen + 1).arg(*page).arg(moved + 1);
    return Done;
}

int renderVerb(Context& ctx, Args& args)
{
    const auto out = args.option(QStringLiteral("--out"));
    const QString usage = QStringLiteral("usage: area render FILE --screen N --out DIR");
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
constexpr Opt kClearOpt{"--clear", "0|1", "播放时清场：1 是，0 否"};
constexpr Opt kAreaDwellOpt{"--dwell", "D", "停留时间，单位 0.1 秒（0..1000000）"};

const Verb kAreaAddText("area add-text", "FILE", "把文字排成图文区的文本页（“%d文本%d-%d页”），文件类型按内容识别",
                        {kScreenOpt, kRtfOpt, kTxtOpt, kDocOpt, kTextOpt,
                         {"--background", "0-3", "背景色：0 黑，1 黄，2 红，3 绿"},
                         {"--color", "0-3", "纯文本和 --text 的文字颜色：0 黑，1 黄，2 红，3 绿（默认 1）"},
                         {"--face", "FACE", "纯文本和 --text 的字体"},
                         {"--size", "PT", "纯文本和 --text 的字号（6..128 磅）"},
                         {"--spacing", "0-80", "行距（点）"},
                         {"--center", "", "上下居中"},
                         {"--single-line", "", "单行显示"},
                         {"--effect-kind", "0|1", "文字特效：0 套色，1 阴影"},
                         {"--effect-color", "0-3", "特效颜色：0 无，1 红，2 绿，3 黄"},
                         kEffectOpt, kSpeedOpt, kAreaDwellOpt, kClearOpt},
                        addText);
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
        return usageError(ctx, QStringLiteral("screen %1 is not a graphic-text screen").arg(screen + 1));
    const ProgramEntry* e = node.graphicEntry();
    if (!e || !e->partMask.hasArea() || !e->area) {
        ctx.out << QStringLiteral("screen %1: no graphic-text area\n").arg(screen + 1);
        return Done;
    }
    if (!QDir().mkpath(outDir)) {
        ctx.err << "glintctl: cannot create the directory " << outDir << "\n";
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
    ctx.out << QStringLiteral("screen %1: %2 area page(s)\n").arg(screen + 1).arg(written);
    return Done;
}

} // namespace glint::cli
