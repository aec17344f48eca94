// The area editor's text commands: "添加文本" and "编辑".
#include "cli/AreaVerbs.h"

#include "area/AreaTextImport.h"

#include "area/AreaEditing.h"
#include "area/AreaTextRender.h"
#include "core/Localize.h"
#include "richtext/TextImport.h"

#include <QTextDocument>

namespace glint::cli {
namespace {

using namespace area;

// Where a text comes from, and how plain text and --text are formatted.
struct TextRequest {
    std::optional<QString> rtf, txt, doc, text;
    richtext::TextImportOptions format;
    int sources() const { return int(rtf.has_value()) + int(txt.has_value()) + int(doc.has_value()) + int(text.has_value()); }
};
TextRequest textRequest(Context& ctx, Args& args, bool* ok)
{
    TextRequest r;
    r.rtf = args.option(QStringLiteral("--rtf"));
    r.txt = args.option(QStringLiteral("--txt"));
    r.doc = args.option(QStringLiteral("--doc"));
    r.text = args.option(QStringLiteral("--text"));
    const auto face = args.option(QStringLiteral("--face"));
    const auto color = rangedOption(ctx, args, QStringLiteral("--color"), 0, 3, ok);
    const auto size = rangedOption(ctx, args, QStringLiteral("--size"), 6, 128, ok);
    // Typed and plain text get the editor's typing format, in the chosen colour.
    r.format.plainTextColor = areaFontColor(color.value_or(1));
    if (face)
        r.format.plainTextFace = *face;
    if (size)
        r.format.plainTextPointSize = *size;
    return r;
}

// The document of a request, imported as the area's text editor imports it for a screen
// of this colour mode; a file that cannot be read is reported (false).
bool readText(Context& ctx, const TextRequest& r, int colorMode, QTextDocument& doc)
{
    if (r.text) {
        QString s = *r.text;
        s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        richtext::setPlainText(doc, s, r.format);
        return true;
    }
    const Status imported = importAreaTextFile(r.rtf ? *r.rtf : r.txt ? *r.txt : *r.doc, doc, colorMode, r.format);
    if (!imported)
        ctx.err << "glintctl: " << imported.message << "\n";
    return imported.ok;
}

// The style options; those not given keep what the style holds.
struct StyleOptions {
    std::optional<int> spacing, effectKind, effectColor, background;
    void applyTo(AreaTextStyle& style) const
    {
        style.lineSpacing = spacing.value_or(style.lineSpacing);
        style.effectKind = effectKind.value_or(style.effectKind);
        style.effectColor = effectColor.value_or(style.effectColor);
        style.background = background.value_or(style.background);
    }
};
StyleOptions styleOptions(Context& ctx, Args& args, bool* ok)
{
    StyleOptions o;
    o.spacing = rangedOption(ctx, args, QStringLiteral("--spacing"), 0, 80, ok);
    o.effectKind = rangedOption(ctx, args, QStringLiteral("--effect-kind"), 0, 1, ok);
    o.effectColor = rangedOption(ctx, args, QStringLiteral("--effect-color"), 0, 3, ok);
    o.background = rangedOption(ctx, args, QStringLiteral("--background"), 0, 3, ok);
    return o;
}

AreaTextTarget textTarget(const ScreenNode& node, const AttributeOptions& attr, AreaPageAttributes start = {})
{
    AreaTextTarget t;
    t.screenIndex = node.screenIndex();
    t.screenWidth = node.settings.width;
    t.screenHeight = node.settings.height;
    t.partMask = maskOf(node);
    t.attributes = start;
    if (attr.effect)
        t.attributes.effect = *attr.effect - 1;
    if (attr.speed)
        t.attributes.speed = *attr.speed;
    if (attr.dwell)
        t.attributes.dwell = *attr.dwell;
    if (attr.clear)
        t.attributes.clearFirst = *attr.clear;
    return t;
}

int addText(Context& ctx, Args& args)
{
    bool ok = true;
    const TextRequest request = textRequest(ctx, args, &ok);
    AreaTextStyle style;
    style.singleLine = args.flag(QStringLiteral("--single-line")) ? 1 : 0;
    style.verticalCenter = args.flag(QStringLiteral("--center")) ? 1 : 0;
    styleOptions(ctx, args, &ok).applyTo(style);
    const AttributeOptions attr = attributeOptions(ctx, args, &ok);
    if (!ok)
        return BadUsage;
    const auto target = screenTarget(ctx, args, QStringLiteral("area add-text"), 1,
                                     ui("area add-text 需要一个节目文件 FILE"));
    if (!target)
        return BadUsage;
    if (request.sources() != 1)
        return usageError(ctx, ui("给出 --rtf F、--txt F、--doc F、--text S 中的一个"));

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
    if (!readText(ctx, request, model.node(screen).settings.colorMode, doc))
        return BadUsage;
    const Result<TextOutcome> r = addAreaText(*area, textTarget(model.node(screen), attr), doc, style);
    if (!r)
        return fail(ctx, r.error());
    if (r->position == 0)
        return usageError(ctx, ui("文字是空的，没有加入"));
    model.markModified();
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    ctx.out << ui("第 %1 屏：%2%3，%4 页")
                   .arg(screen + 1)
                   .arg(r->itemName, addedPart ? ui("（增加了图文区）") : QString())
                   .arg(r->pageCount)
            << "\n";
    warnIfAreaLeftOut(ctx, model.node(screen));
    return Done;
}

// "编辑": text item P gets a new text (and style); its pages are made anew at the end of the
// play order. Style and page attributes not given keep the item's.
int editText(Context& ctx, Args& args)
{
    bool ok = true;
    const auto item = args.intOption(QStringLiteral("--item"), &ok);
    const TextRequest request = textRequest(ctx, args, &ok);
    const auto center = rangedOption(ctx, args, QStringLiteral("--center"), 0, 1, &ok);
    const auto singleLine = rangedOption(ctx, args, QStringLiteral("--single-line"), 0, 1, &ok);
    const StyleOptions given = styleOptions(ctx, args, &ok);
    const AttributeOptions attr = attributeOptions(ctx, args, &ok);
    if (!ok)
        return BadUsage;
    const auto target = screenTarget(ctx, args, QStringLiteral("area edit-text"), 1,
                                     LocalizeUiText(QStringLiteral("area edit-text 需要一个节目文件 FILE")));
    if (!target)
        return BadUsage;
    if (!item)
        return usageError(ctx, LocalizeUiText(QStringLiteral("area edit-text：缺少 --item P")));
    if (request.sources() != 1)
        return usageError(ctx, LocalizeUiText(QStringLiteral("给出 --rtf F、--txt F、--doc F、--text S 中的一个")));
    const int screen = target->screen;
    const QString& file = target->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    AreaContent* area = areaOf(ctx, model, screen, false);
    if (!area)
        return BadUsage;
    if (*item < 1 || *item > int(area->texts.size()))
        return usageError(ctx, LocalizeUiText(QStringLiteral("--item 必须是 1..%1")).arg(area->texts.size()));
    AreaTextStyle style = area->texts[size_t(*item - 1)].style;
    given.applyTo(style);
    if (center)
        style.verticalCenter = *center;
    if (singleLine)
        style.singleLine = *singleLine;
    AreaPageAttributes start;
    if (const std::vector<int> pages = listedPages(*area, AreaSelection::text(*item)); !pages.empty()) {
        const AreaPage& p = area->pages[size_t(pages.front())];
        start = {p.effect, p.speed, p.clearFirst, p.dwell};
    }
    QTextDocument doc;
    if (!readText(ctx, request, model.node(screen).settings.colorMode, doc))
        return BadUsage;
    const Result<TextOutcome> r = editAreaText(*area, *item, textTarget(model.node(screen), attr, start), doc, style);
    if (!r)
        return fail(ctx, r.error());
    model.markModified();
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    if (r->position == 0)
        ctx.out << LocalizeUiText(QStringLiteral("第 %1 屏：文字为空，第 %2 个文本已删除")).arg(screen + 1).arg(*item) << "\n";
    else
        ctx.out << LocalizeUiText(QStringLiteral("第 %1 屏：%2，%3 页")).arg(screen + 1).arg(r->itemName).arg(r->pageCount) << "\n";
    return Done;
}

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
const Verb kAreaEditText("area edit-text", "FILE",
                         "换掉第 P 个文本的文字（“编辑”）：它的页重新生成并排到最后；没给出的样式和页属性保持不变；文字为空时删除该文本",
                         {kScreenOpt, {"--item", "P", "第几个文本（从 1 起）", Required}, kRtfOpt, kTxtOpt, kDocOpt, kTextOpt,
                          {"--background", "0-3", "背景色：0 黑，1 黄，2 红，3 绿"},
                          {"--color", "0-3", "纯文本和 --text 的文字颜色：0 黑，1 黄，2 红，3 绿（默认 1）"},
                          {"--face", "FACE", "纯文本和 --text 的字体"}, {"--size", "PT", "纯文本和 --text 的字号（6..128 磅）"},
                          {"--spacing", "0-80", "行距（点）"}, {"--center", "0|1", "上下居中：1 是，0 否"},
                          {"--single-line", "0|1", "单行显示：1 是，0 否"}, {"--effect-kind", "0|1", "文字特效：0 套色，1 阴影"},
                          {"--effect-color", "0-3", "特效颜色：0 无，1 红，2 绿，3 黄"}, kEffectOpt, kSpeedOpt, kAreaDwellOpt,
                          kClearOpt},
                         editText);
} // namespace
} // namespace glint::cli
