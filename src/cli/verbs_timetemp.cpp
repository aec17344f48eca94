/*
 * Edits the time and temperature line of a graphic-text screen and prints the resulting controller
 * template. The options are gathered in a TimeTempEdit, which is applied to a scratch copy of the
 * line; an accepted copy is then put into the model and the project is saved. If the screen has no
 * such line yet, one is added between those two steps.
 */
#include "cli/Cli.h"

#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "timetemp/TimeTempSample.h"

namespace glint::cli {
namespace {

int setTimeTemp(Context& ctx, Args& args)
{
    bool ok = true;
    // Not "--style": the GUI library takes that one from the command line for itself.
    const auto style = rangedOption(ctx, args, QStringLiteral("--date-style"), 0, 2, &ok);
    const auto align = rangedOption(ctx, args, QStringLiteral("--align"), 0, 2, &ok);
    const auto color = rangedOption(ctx, args, QStringLiteral("--color"), 0, 2, &ok);
    if (!ok)
        return BadUsage;
    const auto fields = args.option(QStringLiteral("--fields"));
    const auto text = args.option(QStringLiteral("--text"));

    TimeTempEdit edit;
    edit.timeFormat = style;
    edit.alignment = align;
    edit.colorIndex = color;
    edit.fixedText = text;
    if (fields) {
        // The letters given are shown, the others not.
        const QString letters = QStringLiteral("ymdwHMS");
        // The order must match the letters above, since a letter's position is the index here: H
        // is at 4 and selects hour.
        std::optional<bool>* flags[7] = {&edit.year, &edit.month, &edit.day, &edit.weekday,
                                         &edit.hour, &edit.minute, &edit.second};
        // All seven are set to false first, so "H,M" hides the other five; without --fields they
        // stay unset instead.
        for (auto* f : flags)
            *f = false;
        for (const QString& part : fields->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            // The length test comes first because indexOf would find "ym" or an empty string at 0.
            // Upper and lower case differ: m is the month, M the minute.
            const qsizetype i = p.size() == 1 ? letters.indexOf(p) : -1;
            if (i < 0)
                return usageError(ctx, ui("--fields：“%1”不是 y,m,d,w,H,M,S 之一").arg(p));
            *flags[i] = true;
        }
    }
    const QString usage = ui("用法：timetemp set FILE --screen N [--date-style 0-2] [--fields y,m,d,w,H,M,S] ...");
    const auto target = screenTarget(ctx, args, QStringLiteral("timetemp set"), 1, usage);
    if (!target)
        return BadUsage;
    const int screen = target->screen;
    if (!isGraphicTextModel(target->table.at(screen).model))
        return usageError(ctx, ui("第 %1 屏不是 KV1200-3 图文屏，没有时间温度行")
                                   .arg(screen + 1));

    ProgramModel model;
    model.syncWithTable(target->table);
    ProjectDocument doc(model);
    const QString& file = target->rest.front();
    const ProjectLoad load = doc.open(file);
    if (!load.ok())
        return usageError(ctx, QStringLiteral("%1: %2").arg(file, load.message));

    // Checked on a scratch copy first, so a refusal leaves the project as it was.
    TimeTempPart trial;
    // Without an existing line the trial keeps its defaults, and the edit is applied to those.
    if (const ProgramEntry* e = model.node(screen).graphicEntry(); e && model.node(screen).childOfKind(ChildKind::TimeTemp))
        trial = *e->timeTemp;
    const Status applied = applyTimeTempEdit(trial, edit);
    if (!applied)
        return usageError(ctx, applied.message);

    if (!model.node(screen).childOfKind(ChildKind::TimeTemp)) {
        // Asked before addPart, because the notice is about an area that was there when the line
        // came in.
        const bool hadArea = model.node(screen).graphicEntry() && model.node(screen).graphicEntry()->partMask.hasArea();
        if (!model.addPart(screen, ChildKind::TimeTemp))
            return usageError(ctx, ui("第 %1 屏：不能增加时间温度行").arg(screen + 1));
        if (hadArea)
            ctx.err << "glintctl: " << ui("第 %1 屏：图文区下移了 16 点，它的页已删除").arg(screen + 1) << "\n";
    }
    *model.node(screen).graphicEntry()->timeTemp = trial;

    model.markModified();
    if (const int rc = saveDocument(ctx, doc); rc != Done)
        return rc;
    // A line too wide for the screen is only a warning: the project is already saved and the
    // command still ends with Done.
    if (const QString wide = timeTempTooWideText(trial, target->table.at(screen).width); !wide.isEmpty())
        ctx.err << "glintctl: " << ui("第 %1 屏：").arg(screen + 1) << wide << "\n";
    ctx.out << ui("第 %1 屏：时间温度行 %2\n")
                   .arg(screen + 1)
                   .arg(TimeTempTemplate::build(trial, TimeTempTemplateForm::Controller).text);
    return Done;
}

// Colours count differently from the strip verbs: here 0 is yellow, 1 red, 2 green; there 0 is
// red, 1 green, 2 yellow.
const Verb kTimeTempSet("timetemp set", "FILE", "设置 KV1200-3 屏的时间温度行并打印控制卡的模板；没给出的值保持不变",
                        {kScreenOpt, {"--date-style", "0-2", "日期格式：0 2008-10-01，1 10/01/2008，2 2008年10月01日"},
                         {"--fields", "y,m,d,w,H,M,S", "显示的部分：年、月、日、星期、时、分、秒"}, {"--text", "S", "固定文字"},
                         {"--align", "0-2", "对齐：0 左，1 中，2 右"}, {"--color", "0-2", "颜色：0 黄，1 红，2 绿"}},
                        setTimeTemp);

} // namespace
} // namespace glint::cli
