/*
 * Turns three commands on project files into exit codes: one creates an empty project, one lists a
 * project and one appends a page set to a strip screen. The handlers check their arguments first,
 * then get the screen table, then work on a ProgramModel matched to that table. Changes stay in
 * memory until writeProject at the end, so an earlier refusal writes nothing. The listing has two
 * branches that walk the same nodes, printText for people and screenJson for --json. The JSON side
 * mostly follows the records' field lists, while the text side names each field by hand and has to
 * be extended by hand.
 */
#include "cli/Cli.h"
#include "project/ProjectFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::cli {
namespace {

// The cast accepts a number that has no enumerator. Such a kind matches no case, falls out of the
// switch and is shown as at least four lowercase hex digits, so an unnamed 0xab becomes 0x00ab.
// Leaving out a default label lets compilers warn when an enumerator gains no case here.
QString kindName(uint16_t kind)
{
    switch (StripPageKind(kind)) {
    case StripPageKind::FontTextPage:
        return QStringLiteral("FontTextPage");
    case StripPageKind::GraphicTextPage:
        return QStringLiteral("GraphicTextPage");
    case StripPageKind::TimePage:
        return QStringLiteral("TimePage");
    case StripPageKind::TemperaturePage:
        return QStringLiteral("TemperaturePage");
    case StripPageKind::PicturePage:
        return QStringLiteral("PicturePage");
    }
    return QStringLiteral("0x%1").arg(kind, 4, 16, QLatin1Char('0'));
}

// The prefix is added after the digits are upper-cased, so the x stays small. Padding only widens:
// 0x1f with 4 digits gives 0x001F, while a value longer than digits is shown whole and not cut.
QString hex(uint32_t v, int digits)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Gives -1 both when the set names no document and when the named file is not on disk, so 0 means
// a file that exists and is empty. Callers test for a negative value, not for zero.
qint64 documentSize(const StripPageSet& set)
{
    if (set.document.isEmpty())
        return -1;
    QFileInfo fi(set.document);
    return fi.exists() ? fi.size() : -1;
}

// The records' own field lists give the keys, so a field added to a record shows up here;
// the page's kind is shown by name, with its number as kindCode.
QJsonObject pageJson(const StripPage& p, bool kv1300)
{
    QJsonObject o = StripPageSet::pageFields().toJson(p);
    // Assigned after toJson so that the name replaces a number the field list may have stored
    // under the same key.
    o[QStringLiteral("kind")] = kindName(p.kind);
    o[QStringLiteral("kindCode")] = int(p.kind);
    // The text is worked out from the page by stripPageText, which needs to be told whether the
    // set belongs to a KV1300; the page alone does not say so.
    o[QStringLiteral("text")] = stripPageText(p, kv1300);
    o[QStringLiteral("imageSize")] = p.imageSize;
    return o;
}

// A template's count without its 200 words: what the card is sent, not what a reader needs.
void addTemplateCount(QJsonObject& o, const StripTemplate& t)
{
    // Works on a fresh JSON object, so removing the words leaves the template itself untouched.
    // What remains is merged flat into o, where a template key equal to one already there replaces
    // it.
    QJsonObject all = StripPageSet::templateFields().toJson(t);
    all.remove(QStringLiteral("words"));
    for (auto it = all.begin(); it != all.end(); ++it)
        o.insert(it.key(), it.value());
}

QJsonObject pageSetJson(const StripPageSet& s)
{
    QJsonObject o;
    o[QStringLiteral("width")] = s.width;
    o[QStringLiteral("height")] = s.height;
    o[QStringLiteral("colorMode")] = s.colorMode;
    o[QStringLiteral("editor")] = StripPageSet::editorFields().toJson(s.editor);
    const qint64 doc = documentSize(s);
    // The -1 of documentSize does not reach the JSON. A missing document is written as hasDocument
    // false with size 0, so a reader needs hasDocument to tell it from an empty file.
    o[QStringLiteral("hasDocument")] = doc >= 0;
    o[QStringLiteral("documentSize")] = doc < 0 ? 0 : double(doc);
    QJsonArray pages;
    for (const StripPage& p : s.pages())
        pages.append(pageJson(p, s.isKv1300()));
    o[QStringLiteral("pages")] = pages;
    QJsonObject t = StripPageSet::timeFields().toJson(s.time);
    // The template's fields go into the same object as the time settings and are added after them.
    // The temperature object below is built the same way.
    addTemplateCount(t, s.timeTemplate);
    o[QStringLiteral("time")] = t;
    QJsonObject temp = StripPageSet::temperatureFields().toJson(s.temperature);
    addTemplateCount(temp, s.temperatureTemplate);
    o[QStringLiteral("temperature")] = temp;
    return o;
}

QJsonObject areaJson(const AreaContent& a)
{
    QJsonObject o;
    QJsonArray pages;
    for (const AreaPage& p : a.pages) {
        QJsonObject j = AreaContent::pageFields().toJson(p);
        // Worked out from the page's width and height, unlike a strip page, whose imageSize is
        // read from the record.
        j[QStringLiteral("imageSize")] = double(PackedPageImage::byteSize(p.width, p.height));
        pages.append(j);
    }
    o[QStringLiteral("pages")] = pages;
    QJsonArray pictures;
    // A picture is listed by its name alone, as a plain string and not an object, while each text
    // below becomes an object of its style fields plus its name.
    for (const PictureItem& p : a.pictures)
        pictures.append(p.name);
    o[QStringLiteral("pictures")] = pictures;
    QJsonArray texts;
    for (const TextItem& t : a.texts) {
        QJsonObject j = AreaContent::textStyleFields().toJson(t.style);
        j[QStringLiteral("name")] = t.name;
        texts.append(j);
    }
    o[QStringLiteral("texts")] = texts;
    o[QStringLiteral("nextPictureNumber")] = a.nextPictureNumber;
    o[QStringLiteral("nextTextNumber")] = a.nextTextNumber;
    return o;
}

QJsonObject screenJson(const ScreenNode& n)
{
    QJsonObject o;
    // Stored addresses count from 0 and the screen numbers users type count from 1, so address 0
    // is shown as screen 1.
    o[QStringLiteral("screen")] = n.settings.address + 1;
    o[QStringLiteral("name")] = n.settings.name;
    o[QStringLiteral("model")] = n.settings.model;
    o[QStringLiteral("modelName")] = modelName(n.settings.model);
    o[QStringLiteral("width")] = n.settings.width;
    o[QStringLiteral("height")] = n.settings.height;
    o[QStringLiteral("colorMode")] = n.settings.colorMode;
    // A screen has either page sets or parts. The strip branch returns here, so its JSON has
    // pageSets and no hasParts or partMask key, and a graphic-text screen has the reverse.
    if (!n.isGraphicText()) {
        QJsonArray sets;
        for (const StripPageSet* s : n.pageSets())
            sets.append(pageSetJson(*s));
        o[QStringLiteral("pageSets")] = sets;
        return o;
    }
    // The entry may be null for a graphic-text screen that has no parts yet. It is then reported
    // as hasParts false with a mask of 0, and the part keys are left out.
    const ProgramEntry* e = n.graphicEntry();
    o[QStringLiteral("hasParts")] = e != nullptr;
    o[QStringLiteral("partMask")] = e ? int(e->partMask.value) : 0;
    if (e) {
        // The mask bit is the only test made before the part's pointer is followed, so an entry
        // must hold a part for every bit set in its mask. printText relies on the same rule.
        if (e->partMask.hasTimeTemp())
            o[QStringLiteral("timeTemp")] = TimeTempPart::fields().toJson(*e->timeTemp);
        if (e->partMask.hasLineText())
            o[QStringLiteral("lineText")] = LineTextPart::fields().toJson(*e->lineText);
        if (e->partMask.hasArea())
            o[QStringLiteral("area")] = areaJson(*e->area);
    }
    return o;
}

void printText(Context& ctx, const ProgramModel& model)
{
    QTextStream& out = ctx.out;
    for (const ScreenNode& n : model.nodes()) {
        out << n.label() << "  " << modelName(n.settings.model) << "  " << n.settings.width << "x" << n.settings.height
            << (n.settings.colorMode == 1 ? QStringLiteral(" 双色") : QStringLiteral(" 单色")) << "\n";
        if (!n.isGraphicText()) {
            // Page sets are numbered from 1 within their screen and pages from 1 within their set,
            // because the counters are declared inside the loops and raised before they are
            // printed.
            int k = 0;
            for (const StripPageSet* s : n.pageSets()) {
                const qint64 doc = documentSize(*s);
                out << "  " << ui("页面 %1：").arg(++k) << s->width << "x" << s->height << " colorMode=" << s->colorMode
                    << " textMode=" << s->editor.textMode << " effectKind=" << s->editor.effectKind
                    << " effectColor=" << s->editor.effectColor << " lineSpacing=" << s->editor.lineSpacing
                    << " singleLine=" << s->editor.singleLine << " document="
                    << (doc < 0 ? ui("无") : ui("%1 字节").arg(doc)) << " time="
                    << s->time.enabled << " temperature=" << s->temperature.enabled << "\n";
                int i = 0;
                for (const StripPage& p : s->pages())
                    out << "    " << ui("第%1页：").arg(++i) << "kind=" << kindName(p.kind) << " count=" << p.count
                        << " effect=" << p.effect << " speed=" << p.speed << " dwell=" << p.dwell
                        << " tag=" << hex(p.tag, 4) << " hasImage=" << p.hasImage << " imageSize=" << p.imageSize
                        << " text=\"" << stripPageText(p, s->isKv1300()) << "\"\n";
            }
            continue;
        }
        const ProgramEntry* e = n.graphicEntry();
        if (!e) {
            out << "  " << ui("没有部分") << "\n";
            continue;
        }
        out << "  partMask=" << hex(e->partMask.value, 3) << "\n";
        if (e->partMask.hasTimeTemp()) {
            const TimeTempPart& t = *e->timeTemp;
            // The seven values from year to second are printed with nothing between them, in that
            // fixed order: 1, 1, 1, 0, 1, 1, 0 comes out as fields=1110110.
            out << "  " << ui("时间温度：") << "showTime=" << t.showTime << " timeFormat=" << t.timeFormat << " fields=" << t.year
                << t.month << t.day << t.weekday << t.hour << t.minute << t.second
                << " showTemperature=" << t.showTemperature << " temperatureFormat=" << t.temperatureFormat
                << " colorIndex=" << t.colorIndex << " alignment=" << t.alignment << " fixedText=\"" << t.fixedText
                << "\"\n";
        }
        if (e->partMask.hasLineText()) {
            const LineTextPart& l = *e->lineText;
            QString text = l.text;
            // Replaces each line break with a visible \n so that the record stays on one output
            // line. This is done on a copy, because the part belongs to the model.
            text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
            out << "  " << ui("单行文本：") << "effect=" << l.effect << " speed=" << l.speed << " dwell=" << l.dwell
                << " colorIndex=" << l.colorIndex << " fontFace=\"" << l.fontFace << "\" bold=" << l.bold
                << " italic=" << l.italic << " underline=" << l.underline << " text=\"" << text << "\"\n";
        }
        if (e->partMask.hasArea()) {
            const AreaContent& a = *e->area;
            out << "  " << ui("图文区：%1 页，%2 幅图片，%3 段文本").arg(a.pages.size()).arg(a.pictures.size()).arg(a.texts.size())
                << "\n";
            int i = 0;
            for (const AreaPage& p : a.pages)
                out << "    " << ui("第%1页：").arg(++i) << p.name << " source=" << hex(p.source, 6) << " x,y=" << p.x << ","
                    << p.y << " " << p.width << "x" << p.height << " effect=" << p.effect << " speed=" << p.speed
                    << " clearFirst=" << p.clearFirst << " dwell=" << p.dwell
                    << " imageSize=" << PackedPageImage::byteSize(p.width, p.height) << "\n";
            for (const PictureItem& p : a.pictures)
                out << "    " << ui("图片 %1").arg(p.name) << "\n";
            for (const TextItem& t : a.texts)
                out << "    " << ui("文本 %1").arg(t.name) << " background=" << t.style.background
                    << " effectColor=" << t.style.effectColor << " effectKind=" << t.style.effectKind
                    << " lineSpacing=" << t.style.lineSpacing << " verticalCenter=" << t.style.verticalCenter << "\n";
        }
    }
}

int projectNew(Context& ctx, Args& args)
{
    const bool force = args.flag(QStringLiteral("--force"));
    if (!noExtras(ctx, args, QStringLiteral("project new"), 1))
        return BadUsage;
    const QStringList rest = args.rest();
    if (rest.size() != 1)
        return usageError(ctx, ui("project new 需要一个文件 FILE"));
    // Tested before the screen table is loaded and before anything is written, so without --force
    // an existing file is left alone.
    if (QFileInfo::exists(rest.front()) && !force)
        return usageError(ctx, ui("%1 已存在；加 --force 替换它").arg(rest.front()));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    // A new model knows no screens; syncing fits it to the table, and that is all the content an
    // empty project has.
    model.syncWithTable(*table);
    if (const int rc = writeProject(ctx, rest.front(), model); rc != Done)
        return rc;
    ctx.out << ui("%1：%2 个显示屏的空节目").arg(rest.front()).arg(table->size()) << "\n";
    return Done;
}

int projectShow(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    if (!noExtras(ctx, args, QStringLiteral("project show"), 1))
        return BadUsage;
    const QStringList rest = args.rest();
    if (rest.size() != 1)
        return usageError(ctx, ui("project show 需要一个文件 FILE"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    // The project is opened against the current table, which is why the table has to load first
    // even though this verb only reads.
    if (!openProject(ctx, rest.front(), *table, model))
        return BadUsage;
    if (json) {
        QJsonArray screens;
        for (const ScreenNode& n : model.nodes())
            screens.append(screenJson(n));
        QJsonObject o;
        o[QStringLiteral("file")] = rest.front();
        o[QStringLiteral("screens")] = screens;
        // toJson returns UTF-8 bytes. They are decoded to a QString because the output stream
        // takes text and applies its own encoding.
        ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
        return Done;
    }
    printText(ctx, model);
    return Done;
}

int stripAddSet(Context& ctx, Args& args)
{
    const auto t = screenTarget(ctx, args, QStringLiteral("strip add-set"), 1,
                                ui("strip add-set 需要一个节目文件 FILE"));
    if (!t)
        return BadUsage;
    const int screen = t->screen;
    // A reference into t, which lives until the function returns, so no copy of the path is
    // needed.
    const QString& file = t->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, t->table, model))
        return BadUsage;
    // Asked before addPageSet so that a graphic-text screen gets its own explanation and not the
    // general message that no more sets fit.
    if (model.node(screen).isGraphicText())
        return usageError(ctx, ui("第 %1 屏是图文屏，它由部分组成，没有页面")
                                   .arg(screen + 1));
    if (!model.addPageSet(screen))
        return usageError(ctx, ui("第 %1 屏不能再加页面").arg(screen + 1));
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    // The set was added at the end, so the new count is also its number: a screen that had two
    // sets reports set 3.
    ctx.out << ui("第 %1 屏：增加了第 %2 个页面").arg(screen + 1).arg(model.node(screen).pageSets().size()) << "\n";
    return Done;
}

// Nothing below calls the handlers by name. Constructing these objects at start-up is what ties
// the command words, help text and options to a function.
const Verb kProjectNew("project new", "FILE", "为屏参文件中的显示屏建立空的节目文件",
                       {{"--force", "", "FILE 已存在时替换它"}}, projectNew);
const Verb kProjectShow("project show", "FILE", "列出节目：显示屏、页面、页、图文区的各部分及其记录", {kJsonOpt}, projectShow);
const Verb kStripAddSet("strip add-set", "FILE", "在条屏的末尾增加一个页面（“页面”）", {kScreenOpt}, stripAddSet);

} // namespace
} // namespace glint::cli
