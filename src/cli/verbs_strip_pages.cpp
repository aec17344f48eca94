/*
 * Implements the strip page verbs that edit one page set of a project file, and a verb that
 * renders a screen to PNG files. The editing verbs first take whatever options they own, then call
 * openSet, which refuses leftovers, opens the project and finds the set. They change that set in
 * memory and write it back through save, so a verb that stops earlier leaves the file as it was.
 * The success line is printed after the save. Rendering opens the project too but saves nothing.
 */
#include "cli/Cli.h"

#include "area/LineTextPages.h"
#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "strip/PagePreview.h"
#include "strip/PicturePages.h"
#include "strip/TimePages.h"
#include "timetemp/TimeTempSample.h"
#include "transmit/CardView.h"

#include <QDateTime>
#include <QDir>

namespace glint::cli {
namespace {

// Options shared by the verbs that edit one page set: FILE --screen N --set K.
struct SetTarget {
    QString file;
    int screen = 0;    // 0-based
    int setNumber = 0; // 1-based, as listed by "project show"
    std::shared_ptr<StripPageSet> set;
};

// Reads an integer option and checks it against lo..hi, both ends included. An absent option is
// not range-checked. A value out of range is reported and still returned with *ok false, so
// callers test ok before they use the value: --color 3 with 0..2 returns 3.
std::optional<int> ranged(Context& ctx, Args& args, const QString& name, int lo, int hi, bool* ok)
{
    const auto v = args.intOption(name, ok);
    if (*ok && v && (*v < lo || *v > hi)) {
        usageError(ctx, ui("%1 必须是 %2..%3").arg(name).arg(lo).arg(hi));
        *ok = false;
    }
    return v;
}

// Reads the project and finds the page set. Every problem is reported; nullopt then.
// Call after the verb has taken its own options, so leftovers can be refused.
std::optional<SetTarget> openSet(Context& ctx, Args& args, ProgramModel& model, ProjectDocument& doc,
                                 const char* verb, int positionals)
{
    bool ok = true;
    const auto setNumber = args.intOption(QStringLiteral("--set"), &ok);
    if (!ok)
        return std::nullopt;
    const auto target = screenTarget(
        ctx, args, QLatin1String(verb), positionals,
        ui("%1：参数的个数不对（见“glintctl %1 --help”）").arg(QLatin1String(verb)));
    if (!target)
        return std::nullopt;
    if (!setNumber) {
        usageError(ctx, ui("%1：缺少 --set K").arg(QLatin1String(verb)));
        return std::nullopt;
    }

    // The model gets the screen table before the project is opened into it, and the screen number
    // used below comes from the same target.
    model.syncWithTable(target->table);
    const QString& file = target->rest.front();
    const ProjectLoad load = doc.open(file);
    if (!load.ok()) {
        usageError(ctx, QStringLiteral("%1: %2").arg(file, load.message));
        return std::nullopt;
    }
    SetTarget t;
    t.file = file;
    t.screen = target->screen;
    t.setNumber = *setNumber;
    // The screen index is 0-based and the set number 1-based here, so screen 1, set 2 on the
    // command line arrive as 0 and 2.
    t.set = findPageSet(ctx, model.node(t.screen), t.screen, t.setNumber);
    if (!t.set)
        return std::nullopt;
    return t;
}

// Marks the model as modified and saves the document bound to it. A code other than Done goes
// straight back to the verb, which prints its success line just for Done.
int save(Context& ctx, ProgramModel& model, ProjectDocument& doc)
{
    model.markModified();
    if (const int rc = saveDocument(ctx, doc); rc != Done)
        return rc;
    return Done;
}

QString pageRangeText(int setNumber, int count)
{
    return LocalizeUiText(QStringLiteral("第 %1 个页面有 %2 页，从 1 起编号")).arg(setNumber).arg(count);
}

int countKind(const StripPageSet& set, StripPageKind kind)
{
    return int(std::count_if(set.pages().begin(), set.pages().end(), [&](const StripPage& p) { return p.pageKind() == kind; }));
}

// "--fields y,m,d,w,H,M,S": the letters given are shown, the others not.
bool parseLetters(const QString& list, const QString& allowed, QString* bad, QString* letters)
{
    letters->clear();
    // Empty parts are dropped: "y,,m" gives "ym", and an empty list succeeds with no letters,
    // which hides every field. A repeated letter is kept twice and does no harm, as callers test
    // with contains().
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        // The length test is needed because contains() looks for substrings and would accept "ym"
        // or an empty part. Case matters: in --fields, m is the month and M the minute.
        if (p.size() != 1 || !allowed.contains(p)) {
            *bad = p;
            return false;
        }
        letters->append(p);
    }
    return true;
}

// Changes a copy of the set's time settings by the options given, then lets applyTimeWindow put
// the copy into the set. What can be judged from the options alone is refused before the project
// is opened; the card type has to wait until the set is known.
int addTime(Context& ctx, Args& args)
{
    bool ok = true;
    // Not "--style": the GUI library takes that one from the command line for itself.
    const auto style = ranged(ctx, args, QStringLiteral("--date-style"), 0, 2, &ok);
    const auto color = ranged(ctx, args, QStringLiteral("--color"), 0, 2, &ok);
    if (!ok)
        return BadUsage;
    const auto fields = args.option(QStringLiteral("--fields"));
    const auto text = args.option(QStringLiteral("--text"));
    const bool twoDigitYear = args.flag(QStringLiteral("--two-digit-year"));
    const auto countdown = args.option(QStringLiteral("--countdown"));
    const auto units = args.option(QStringLiteral("--units"));

    TimeWindowSettings s;
    QString shown, unitLetters, bad;
    if (fields && !parseLetters(*fields, QStringLiteral("ymdwHMS"), &bad, &shown))
        return usageError(ctx, ui("--fields：“%1”不是 y,m,d,w,H,M,S 之一").arg(bad));
    if (units && !parseLetters(*units, QStringLiteral("dhms"), &bad, &unitLetters))
        return usageError(ctx, ui("--units：“%1”不是 d,h,m,s 之一").arg(bad));
    if (units && !countdown)
        return usageError(ctx, ui("--units 要和 --countdown 一起用"));
    QDateTime target;
    if (countdown) {
        // An impossible date such as 2008-02-30T00:00:00 fails to parse and is refused here. Later
        // just the date and the time of day are passed on, not a time zone.
        target = QDateTime::fromString(*countdown, Qt::ISODate);
        if (!target.isValid())
            return usageError(ctx, ui("--countdown 要的是 YYYY-MM-DDTHH:MM:SS，不是“%1”").arg(*countdown));
    }

    ProgramModel model;
    ProjectDocument doc(model);
    auto t = openSet(ctx, args, model, doc, "strip add-time", 1);
    if (!t)
        return BadUsage;
    StripPageSet& set = *t->set;
    if (countdown && !set.isKv1300())
        return usageError(ctx, ui("第 %1 屏：只有 KV1300-I 卡能倒计时").arg(t->screen + 1));

    // Start from what the set has, as the dialog does.
    s = set.time;
    // The tests ask whether the option was given, not what it holds, so --color 0 does set colour
    // 0.
    if (style)
        s.style = *style;
    if (color)
        s.color = *color;
    if (text)
        s.fixedText = *text;
    s.twoDigitYear = twoDigitYear ? 1 : 0;
    // A given --fields decides all seven flags: "H,M" turns on hour and minute and turns off the
    // other five. Without it the flags copied from the set stay.
    if (fields) {
        s.showYear = shown.contains(QLatin1Char('y'));
        s.showMonth = shown.contains(QLatin1Char('m'));
        s.showDay = shown.contains(QLatin1Char('d'));
        s.showWeekday = shown.contains(QLatin1Char('w'));
        s.showHour = shown.contains(QLatin1Char('H'));
        s.showMinute = shown.contains(QLatin1Char('M'));
        s.showSecond = shown.contains(QLatin1Char('S'));
    }
    s.countdown = countdown ? 1 : 0;
    if (countdown) {
        setCountdownTarget(s, target.date(), target.time());
        if (units) {
            s.showDays = unitLetters.contains(QLatin1Char('d'));
            s.showHours = unitLetters.contains(QLatin1Char('h'));
            s.showMinutes = unitLetters.contains(QLatin1Char('m'));
            s.showSeconds = unitLetters.contains(QLatin1Char('s'));
        }
    }

    // A refusal returns before save, so the project file on disk keeps its old settings.
    const Status applied = applyTimeWindow(set, s);
    if (!applied)
        return usageError(ctx, applied.message);
    const int rc = save(ctx, model, doc);
    // The number printed is the count of time pages the set has now, not how many were added.
    if (rc == Done)
        ctx.out << ui("第 %1 屏第 %2 个页面：%3 个时间页\n")
                       .arg(t->screen + 1)
                       .arg(t->setNumber)
                       .arg(countKind(set, StripPageKind::TimePage));
    return rc;
}

// Follows the same path as addTime with the temperature settings: copy, overlay the given options,
// apply, save.
int addTemperature(Context& ctx, Args& args)
{
    bool ok = true;
    const auto unit = ranged(ctx, args, QStringLiteral("--unit"), 0, 1, &ok);
    const auto color = ranged(ctx, args, QStringLiteral("--color"), 0, 2, &ok);
    if (!ok)
        return BadUsage;
    const auto text = args.option(QStringLiteral("--text"));

    ProgramModel model;
    ProjectDocument doc(model);
    auto t = openSet(ctx, args, model, doc, "strip add-temperature", 1);
    if (!t)
        return BadUsage;
    StripPageSet& set = *t->set;
    if (!set.isKv1300())
        return usageError(ctx, ui("第 %1 屏：温度页只用于 KV1300-I 卡").arg(t->screen + 1));
    TemperatureWindowSettings s = set.temperature;
    if (text)
        s.fixedText = *text;
    if (unit)
        s.unit = *unit;
    if (color)
        s.color = *color;
    const Status applied = applyTemperatureWindow(set, s);
    if (!applied)
        return usageError(ctx, applied.message);
    const int rc = save(ctx, model, doc);
    if (rc == Done)
        ctx.out << ui("第 %1 屏第 %2 个页面：%3 个温度页\n")
                       .arg(t->screen + 1)
                       .arg(t->setNumber)
                       .arg(countKind(set, StripPageKind::TemperaturePage));
    return rc;
}

// Has no options of its own, so openSet is called at once; it is told to expect two positionals,
// the project file and the picture.
int addPicture(Context& ctx, Args& args)
{
    ProgramModel model;
    ProjectDocument doc(model);
    auto t = openSet(ctx, args, model, doc, "strip add-picture", 2);
    if (!t)
        return BadUsage;
    const QString image = args.rest().at(1);
    // The result holds either the number of pages added or an error text. An animated GIF adds one
    // page per frame, so the number can exceed one.
    const Result<int> added = addPictureFile(*t->set, image);
    if (!added)
        return usageError(ctx, added.error());
    const int rc = save(ctx, model, doc);
    if (rc == Done)
        ctx.out << ui("第 %1 屏第 %2 个页面：增加了 %3 个图片页\n").arg(t->screen + 1).arg(t->setNumber).arg(*added);
    return rc;
}

// Sets effect, speed and dwell of one page or of the whole set. The option rules are checked
// first, the page number after the set is open, since its limit is the set's page count.
int setPage(Context& ctx, Args& args)
{
    bool ok = true;
    const auto page = args.intOption(QStringLiteral("--page"), &ok);
    const bool all = args.flag(QStringLiteral("--all"));
    const auto effect = ranged(ctx, args, QStringLiteral("--effect"), 1, 15, &ok);
    const auto speed = ranged(ctx, args, QStringLiteral("--speed"), 0, 29, &ok);
    const auto dwell = ranged(ctx, args, QStringLiteral("--dwell"), 0, 65535, &ok);
    if (!ok)
        return BadUsage;
    // Equality catches both bad cases in one test: neither option (false, false) and both (true,
    // true).
    if (page.has_value() == all)
        return usageError(ctx, LocalizeUiText(QStringLiteral("strip set：给出 --page P 或 --all 之一")));
    if (!effect && !speed && !dwell)
        return usageError(ctx, LocalizeUiText(QStringLiteral("strip set：至少给出 --effect、--speed、--dwell 之一")));

    ProgramModel model;
    ProjectDocument doc(model);
    auto t = openSet(ctx, args, model, doc, "strip set", 1);
    if (!t)
        return BadUsage;
    StripPageSet& set = *t->set;
    const int count = int(set.pages().size());
    if (page && (*page < 1 || *page > count))
        return usageError(ctx, pageRangeText(t->setNumber, count));
    // "全选" and then a change: every page of the set.
    std::vector<int> rows;
    // Turns the 1-based page into a 0-based row: --page 3 selects row 2. With --all the left side
    // is true, so the empty page option is not dereferenced.
    for (int i = 0; i < count; ++i)
        if (all || i + 1 == *page)
            rows.push_back(i);
    PageTiming timing;
    // Effects count from 1 for the user and from 0 in the page: 1..15 becomes 0..14, and the
    // report below adds the 1 back.
    if (effect)
        timing.effect = *effect - 1;
    timing.speed = speed;
    timing.dwell = dwell;
    // Rows can be empty only with --all on a set without pages; a given --page has passed the
    // range check by now.
    if (rows.empty() || !set.setPageTiming(rows, timing))
        return usageError(ctx, LocalizeUiText(QStringLiteral("strip set：第 %1 个页面没有页可设置")).arg(t->setNumber));
    const int rc = save(ctx, model, doc);
    if (rc != Done)
        return rc;
    if (all) {
        ctx.out << LocalizeUiText(QStringLiteral("第 %1 屏第 %2 个页面：%3 页已设置")).arg(t->screen + 1).arg(t->setNumber).arg(count)
                << "\n";
        return Done;
    }
    const StripPage& p = set.pages()[size_t(*page - 1)];
    ctx.out << LocalizeUiText(QStringLiteral("第 %1 屏第 %2 个页面第 %3 页：进入方式 %4，速度 %5，停留时间 %6"))
                   .arg(t->screen + 1)
                   .arg(t->setNumber)
                   .arg(*page)
                   .arg(p.effect + 1)
                   .arg(p.speed)
                   .arg(p.dwell)
            << "\n";
    return Done;
}

// "删除页": the page goes by its kind (a time or temperature page takes all of its kind).
int deletePageVerb(Context& ctx, Args& args)
{
    bool ok = true;
    const auto page = args.intOption(QStringLiteral("--page"), &ok);
    if (!ok)
        return usageError(ctx, LocalizeUiText(QStringLiteral("--page 要一个数字")));
    if (!page)
        return usageError(ctx, LocalizeUiText(QStringLiteral("strip delete：缺少 --page P")));
    ProgramModel model;
    ProjectDocument doc(model);
    auto t = openSet(ctx, args, model, doc, "strip delete", 1);
    if (!t)
        return BadUsage;
    StripPageSet& set = *t->set;
    // Kept because one call may remove several pages: with five pages, two of them time pages,
    // deleting one of the two reports 2 deleted and 3 left.
    const int before = int(set.pages().size());
    if (*page < 1 || *page > before)
        return usageError(ctx, pageRangeText(t->setNumber, before));
    // A KV1300-I set makes its text pages from its document each time the project is read,
    // so a deleted one would be back at the next command: say so rather than claim it gone.
    if (set.isKv1300() && set.pages()[size_t(*page - 1)].isTextPage())
        return usageError(ctx, LocalizeUiText(QStringLiteral("第 %1 页是 KV1300-I 的文字页：它由页面的文档生成，"
                                                             "节目再次打开时又会生成；要改文字，用 strip add-text 换掉页面的文档"))
                                   .arg(*page));
    if (!set.deletePage(*page - 1))
        return usageError(ctx, pageRangeText(t->setNumber, before));
    const int rc = save(ctx, model, doc);
    if (rc == Done)
        ctx.out << LocalizeUiText(QStringLiteral("第 %1 屏第 %2 个页面：删除了 %3 页，还有 %4 页"))
                       .arg(t->screen + 1)
                       .arg(t->setNumber)
                       .arg(before - int(set.pages().size()))
                       .arg(set.pages().size())
                << "\n";
    return rc;
}

// The parts of a graphic-text screen as the preview window shows them: the area's pages,
// the time-temperature line's sample at this moment and the single line's pages.
int renderGraphicText(Context& ctx, const ScreenNode& node, int screen, const QString& outDir)
{
    if (const int rc = renderAreaPages(ctx, node, screen, outDir); rc != Done)
        return rc;
    const ProgramEntry* e = node.graphicEntry();
    if (!e)
        return Done;
    const int width = node.settings.width;
    const QDir dir(outDir);
    // A part is drawn only if its mask bit is set and its data exists; the second test also guards
    // the dereference.
    if (e->partMask.hasTimeTemp() && e->timeTemp) {
        const QString path = dir.filePath(QStringLiteral("timetemp.png"));
        const QImage line = renderTimeTempSample(*e->timeTemp, width, QDateTime::currentDateTimeUtc());
        if (!writePng(ctx, CardView::strip(line, width, node.settings.colorMode), path))
            return Failed;
        ctx.out << path << "\n";
    }
    if (e->partMask.hasLineText() && e->lineText) {
        // The line is cut at the screen width, and the files are numbered from 1: line-page1.png,
        // line-page2.png. Each path is printed after its file is written, so after a failure the
        // output lists just what was written.
        const std::vector<QImage> pages = cutLineTextPages(*e->lineText, width);
        for (size_t k = 0; k < pages.size(); ++k) {
            const QString path = dir.filePath(QStringLiteral("line-page%1.png").arg(k + 1));
            if (!writePng(ctx, CardView::strip(pages[k], width, node.settings.colorMode), path))
                return Failed;
            ctx.out << path << "\n";
        }
        ctx.out << ui("第 %1 屏：单行文本 %2 页").arg(screen + 1).arg(pages.size()) << "\n";
    }
    return Done;
}

int render(Context& ctx, Args& args)
{
    const auto out = args.option(QStringLiteral("--out"));
    const QString usage = ui("用法：project render FILE --screen N --out DIR");
    const auto target = screenTarget(ctx, args, QStringLiteral("project render"), 1, usage);
    if (!target)
        return BadUsage;
    if (!out)
        return usageError(ctx, usage);
    const int screen = target->screen;
    const QString& file = target->rest.front();

    ProgramModel model;
    model.syncWithTable(target->table);
    ProjectDocument doc(model);
    const ProjectLoad load = doc.open(file);
    if (!load.ok())
        return usageError(ctx, QStringLiteral("%1: %2").arg(file, load.message));
    const ScreenNode& node = model.node(screen);
    if (!QDir().mkpath(*out)) {
        ctx.err << "glintctl: " << ui("无法建立文件夹 %1").arg(*out) << "\n";
        return Failed;
    }
    if (node.isGraphicText())
        return renderGraphicText(ctx, node, screen, *out);

    // Read once, so all time pages of one run show the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QDir dir(*out);
    int written = 0;
    int k = 0;
    // k numbers the sets from 1 and p the pages from 0, so the first page of the second set
    // becomes set2-page1.png.
    for (const StripPageSet* set : node.pageSets()) {
        ++k;
        for (size_t p = 0; p < set->pages().size(); ++p) {
            const QString path = dir.filePath(QStringLiteral("set%1-page%2.png").arg(k).arg(p + 1));
            const QImage page = renderStripPage(*set, set->pages()[p], now);
            if (!writePng(ctx, CardView::screen(page, node.settings, 0), path))
                return Failed;
            ctx.out << path << "\n";
            ++written;
        }
    }
    // The text names the set count (%3) before the page count (%2); the arguments follow the
    // numbers, not the word order.
    ctx.out << ui("第 %1 屏：%3 个页面共 %2 页").arg(screen + 1).arg(written).arg(k) << "\n";
    return Done;
}

const Verb kAddTime("strip add-time", "FILE", "设置页面的时间（或倒计时）窗口并重新生成时间页；没给出的值保持不变",
                    {kScreenOpt, kSetOpt, {"--date-style", "0-2", "日期格式：0 2008-10-01，1 10/01/2008，2 2008年10月01日"},
                     {"--fields", "y,m,d,w,H,M,S", "显示的部分：年、月、日、星期、时、分、秒"}, {"--text", "S", "固定文字"},
                     {"--color", "0-2", "颜色：0 红，1 绿，2 黄"}, {"--two-digit-year", "", "两位数的年份"},
                     {"--countdown", "YYYY-MM-DDTHH:MM:SS", "倒计时到此时刻（1980..2235，仅 KV1300-I）"},
                     {"--units", "d,h,m,s", "倒计时显示的单位：天、时、分、秒（与 --countdown 一起）"}},
                    addTime);
const Verb kAddTemperature("strip add-temperature", "FILE", "设置 KV1300-I 页面的温度窗口",
                           {kScreenOpt, kSetOpt, {"--text", "S", "固定文字"}, {"--unit", "0|1", "单位：0 ℃，1 度"},
                            {"--color", "0-2", "颜色：0 红，1 绿，2 黄"}},
                           addTemperature);
const Verb kAddPicture("strip add-picture", "FILE IMAGE", "增加图片页：静态图片拉伸到屏幕，GIF 动画每帧一页（帧延时作停留时间）",
                       {kScreenOpt, kSetOpt}, addPicture);
// At 0.1 second a step, a dwell of 50 is five seconds and the limit 65535 is 6553.5 seconds.
const Verb kSetPage("strip set", "FILE", "设置一页或所有页的进入方式、速度和停留时间",
                    {kScreenOpt, kSetOpt, {"--page", "P", "第几页（从 1 起）", 1}, {"--all", "", "所有页（“全选”）", 1}, kEffectOpt,
                     kSpeedOpt, {"--dwell", "D", "停留时间，单位 0.1 秒（0..65535）"}},
                    setPage);
const Verb kDeletePage("strip delete", "FILE", "删除一页（“删除页”）：时间页或温度页连同同类的页一起删除，并关闭其窗口",
                       {kScreenOpt, kSetOpt, {"--page", "P", "第几页（从 1 起）", Required}}, deletePageVerb);
const Verb kRender("project render", "FILE",
                   "每页画成一个 PNG 文件，与预览所见相同（条屏的页；图文区、单行文本的页和时间温度的样张）",
                   {kScreenOpt, kOutOpt}, render);

} // namespace
} // namespace glint::cli
