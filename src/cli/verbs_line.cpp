/*
 * Sets the single-line text of one graphic-text screen in a project file, from text on the command
 * line or from an imported file. Options are read and checked first, then the screen table and the
 * project are loaded into one model. The edit is tried on a copy of the part, and only a
 * successful result is moved into the model, which is then saved. A missing line-text part is
 * created on the way, which can cost the screen's area its pages.
 */
#include "cli/Cli.h"


#include "area/LineTextPages.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"

namespace glint::cli {
namespace {

int setLine(Context& ctx, Args& args)
{
    bool ok = true;
    const auto text = args.option(QStringLiteral("--text"));
    const auto txt = args.option(QStringLiteral("--txt"));
    const auto rtf = args.option(QStringLiteral("--rtf"));
    const auto word = args.option(QStringLiteral("--doc"));
    const auto color = rangedOption(ctx, args, QStringLiteral("--color"), 0, 2, &ok);
    const auto speed = rangedOption(ctx, args, QStringLiteral("--speed"), 0, 29, &ok);
    const auto effect = rangedOption(ctx, args, QStringLiteral("--effect"), 0, 1, &ok);
    const auto dwell = args.intOption(QStringLiteral("--dwell"), &ok);
    const auto face = args.option(QStringLiteral("--face"));
    const bool bold = args.flag(QStringLiteral("--bold"));
    const bool italic = args.flag(QStringLiteral("--italic"));
    const bool underline = args.flag(QStringLiteral("--underline"));
    // ok starts true and is shared by the four numeric options, so one test here covers them all
    // before any file is touched.
    if (!ok)
        return BadUsage;
    const QString usage = ui("用法：line set FILE --screen N (--text S | --txt F | --rtf F | --doc F) ...");
    const auto target = screenTarget(ctx, args, QStringLiteral("line set"), 1, usage);
    if (!target)
        return BadUsage;
    // Exactly one source may be given: none adds up to 0, --text with --txt to 2, and both are
    // refused. The import below depends on this when it falls through to *word.
    if (int(text.has_value()) + int(txt.has_value()) + int(rtf.has_value()) + int(word.has_value()) != 1)
        return usageError(ctx, ui("line set：给出 --text、--txt、--rtf、--doc 中的一个"));
    const int screen = target->screen;
    if (!isGraphicTextModel(target->table.at(screen).model))
        return usageError(ctx, ui("第 %1 屏不是 KV1200-3 图文屏，没有单行文本")
                                   .arg(screen + 1));

    ProgramModel model;
    // The model takes its screens from the table before the project is opened into it, so
    // model.node(screen) below uses the same index as the table.
    model.syncWithTable(target->table);
    ProjectDocument doc(model);
    const QString& file = target->rest.front();
    const ProjectLoad load = doc.open(file);
    if (!load.ok())
        return usageError(ctx, QStringLiteral("%1: %2").arg(file, load.message));

    // The styles are what the panel's buttons show: given means on, absent means off.
    LineTextEdit edit;
    // As for strip texts, "\n" in --text starts a new line.
    if (text)
        edit.text = QString(*text).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    edit.colorIndex = color;
    edit.speed = speed;
    edit.effect = effect;
    edit.dwell = dwell;
    edit.face = face;
    edit.bold = bold;
    edit.italic = italic;
    edit.underline = underline;
    // Checked on a scratch copy first, so a refusal leaves the project as it was.
    LineTextPart trial;
    // An existing part is the starting point, so options that were not given can keep its values;
    // a screen without one starts from a default part.
    if (const ProgramEntry* e = model.node(screen).graphicEntry(); e && model.node(screen).childOfKind(ChildKind::LineText))
        trial = *e->lineText;
    // Styles go in first, then a file is imported over the styled part. The import's outcome
    // replaces the edit's, so textCut below speaks of whichever step supplied the text.
    auto outcome = applyLineTextEdit(trial, edit);
    if (outcome.ok() && !text)
        outcome = importLineTextFile(trial, txt ? *txt : rtf ? *rtf : *word);
    if (!outcome.ok())
        return usageError(ctx, outcome.error());

    if (!model.node(screen).childOfKind(ChildKind::LineText)) {
        // Whether there was an area has to be noted before addPart, because the warning concerns
        // what adding the part does to it.
        const bool hadArea = model.node(screen).graphicEntry() && model.node(screen).graphicEntry()->partMask.hasArea();
        if (!model.addPart(screen, ChildKind::LineText))
            return usageError(ctx, ui("第 %1 屏：不能增加单行文本").arg(screen + 1));
        if (hadArea)
            ctx.err << "glintctl: " << ui("第 %1 屏：图文区少了 16 点高，它的页已删除").arg(screen + 1) << "\n";
    }
    // The reference is taken only now, since the part may not have existed before addPart. trial
    // is moved from and must not be used afterwards.
    LineTextPart& part = *model.node(screen).graphicEntry()->lineText;
    part = std::move(trial);
    if (outcome->textCut)
        ctx.err << "glintctl: " << lineTextLimitMessage() << "\n";

    // The part was changed through a reference rather than a model call, so the model is told of
    // the change explicitly.
    model.markModified();
    if (const int rc = saveDocument(ctx, doc); rc != Done)
        return rc;
    const int width = model.node(screen).settings.width;
    ctx.out << ui("第 %1 屏：单行文本 %2 字节，%3 页")
                   .arg(screen + 1)
                   .arg(lineTextBytes(part.text))
                   .arg(renderLinePages(part, width).size())
            << "\n";
    return Done;
}

const Verb kLineSet("line set", "FILE", "设置 KV1200-3 屏的单行文本（没给出的字形为关）；超过 192 字节时截断并提示",
                    {kScreenOpt, kTextOpt, kTxtOpt, kRtfOpt, kDocOpt, {"--color", "0-2", "颜色：0 黄，1 红，2 绿"}, kSpeedOpt,
                     {"--effect", "0|1", "显示方式：0 左移，1 翻页"}, {"--dwell", "D", "停留时间，单位 0.1 秒（0..65535）"},
                     {"--bold", "", "粗体"}, {"--italic", "", "斜体"}, {"--underline", "", "下划线"}, {"--face", "FACE", "字体"}},
                    setLine);

} // namespace
} // namespace glint::cli
