#include "cli/Cli.h"
#include "project/ProjectFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::cli {
namespace {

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

QString hex(uint32_t v, int digits)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

qint64 documentSize(const StripPageSet& set)
{
    if (set.document.isEmpty())
        return -1;
    QFileInfo fi(set.document);
    return fi.exists() ? fi.size() : -1;
}

QJsonObject pageJson(const StripPage& p, bool kv1300)
{
    QJsonObject o;
    o[QStringLiteral("kind")] = kindName(p.kind);
    o[QStringLiteral("text")] = stripPageText(p, kv1300);
    o[QStringLiteral("kindCode")] = int(p.kind);
    o[QStringLiteral("count")] = int(p.count);
    o[QStringLiteral("effect")] = int(p.effect);
    o[QStringLiteral("speed")] = int(p.speed);
    o[QStringLiteral("dwell")] = int(p.dwell);
    o[QStringLiteral("tag")] = int(p.tag);
    o[QStringLiteral("hasImage")] = p.hasImage;
    o[QStringLiteral("imageSize")] = p.imageSize;
    return o;
}

QJsonObject pageSetJson(const StripPageSet& s)
{
    QJsonObject o;
    o[QStringLiteral("width")] = s.width;
    o[QStringLiteral("height")] = s.height;
    o[QStringLiteral("colorMode")] = s.colorMode;
    QJsonObject e;
    e[QStringLiteral("textMode")] = s.editor.textMode;
    e[QStringLiteral("effectKind")] = s.editor.effectKind;
    e[QStringLiteral("effectColor")] = s.editor.effectColor;
    e[QStringLiteral("lineSpacing")] = s.editor.lineSpacing;
    e[QStringLiteral("singleLine")] = s.editor.singleLine;
    o[QStringLiteral("editor")] = e;
    const qint64 doc = documentSize(s);
    o[QStringLiteral("hasDocument")] = doc >= 0;
    o[QStringLiteral("documentSize")] = doc < 0 ? 0 : double(doc);
    QJsonArray pages;
    for (const StripPage& p : s.pages)
        pages.append(pageJson(p, s.isKv1300()));
    o[QStringLiteral("pages")] = pages;
    QJsonObject t;
    t[QStringLiteral("enabled")] = s.time.enabled;
    t[QStringLiteral("style")] = s.time.style;
    t[QStringLiteral("fixedText")] = s.time.fixedText;
    t[QStringLiteral("color")] = s.time.color;
    t[QStringLiteral("countdown")] = s.time.countdown;
    t[QStringLiteral("templateCount")] = s.timeTemplate.count;
    o[QStringLiteral("time")] = t;
    QJsonObject temp;
    temp[QStringLiteral("enabled")] = s.temperature.enabled;
    temp[QStringLiteral("fixedText")] = s.temperature.fixedText;
    temp[QStringLiteral("unit")] = s.temperature.unit;
    temp[QStringLiteral("color")] = s.temperature.color;
    temp[QStringLiteral("templateCount")] = s.temperatureTemplate.count;
    o[QStringLiteral("temperature")] = temp;
    return o;
}

QJsonObject timeTempJson(const TimeTempPart& p)
{
    QJsonObject o;
    o[QStringLiteral("showTime")] = p.showTime;
    o[QStringLiteral("timeFormat")] = p.timeFormat;
    o[QStringLiteral("year")] = p.year;
    o[QStringLiteral("month")] = p.month;
    o[QStringLiteral("day")] = p.day;
    o[QStringLiteral("weekday")] = p.weekday;
    o[QStringLiteral("hour")] = p.hour;
    o[QStringLiteral("minute")] = p.minute;
    o[QStringLiteral("second")] = p.second;
    o[QStringLiteral("showTemperature")] = p.showTemperature;
    o[QStringLiteral("fixedText")] = p.fixedText;
    o[QStringLiteral("temperatureFormat")] = p.temperatureFormat;
    o[QStringLiteral("colorIndex")] = p.colorIndex;
    o[QStringLiteral("alignment")] = p.alignment;
    return o;
}

QJsonObject lineTextJson(const LineTextPart& p)
{
    QJsonObject o;
    o[QStringLiteral("effect")] = p.effect;
    o[QStringLiteral("speed")] = p.speed;
    o[QStringLiteral("dwell")] = p.dwell;
    o[QStringLiteral("colorIndex")] = p.colorIndex;
    o[QStringLiteral("fontFace")] = p.fontFace;
    o[QStringLiteral("text")] = p.text;
    o[QStringLiteral("italic")] = p.italic;
    o[QStringLiteral("bold")] = p.bold;
    o[QStringLiteral("underline")] = p.underline;
    return o;
}

QJsonObject areaJson(const AreaContent& a)
{
    QJsonObject o;
    QJsonArray pages;
    for (const AreaPage& p : a.pages) {
        QJsonObject j = AreaContent::pageFields().toJson(p);
        j[QStringLiteral("imageSize")] = double(PackedPageImage::byteSize(p.width, p.height));
        pages.append(j);
    }
    o[QStringLiteral("pages")] = pages;
    QJsonArray pictures;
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
    o[QStringLiteral("screen")] = n.settings.address + 1;
    o[QStringLiteral("name")] = n.settings.name;
    o[QStringLiteral("model")] = n.settings.model;
    o[QStringLiteral("modelName")] = modelName(n.settings.model);
    o[QStringLiteral("width")] = n.settings.width;
    o[QStringLiteral("height")] = n.settings.height;
    o[QStringLiteral("colorMode")] = n.settings.colorMode;
    if (!n.isGraphicText()) {
        QJsonArray sets;
        for (const StripPageSet* s : n.pageSets())
            sets.append(pageSetJson(*s));
        o[QStringLiteral("pageSets")] = sets;
        return o;
    }
    const ProgramEntry* e = n.graphicEntry();
    o[QStringLiteral("hasParts")] = e != nullptr;
    o[QStringLiteral("partMask")] = e ? int(e->partMask.value) : 0;
    if (e) {
        if (e->partMask.hasTimeTemp())
            o[QStringLiteral("timeTemp")] = timeTempJson(*e->timeTemp);
        if (e->partMask.hasLineText())
            o[QStringLiteral("lineText")] = lineTextJson(*e->lineText);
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
            int k = 0;
            for (const StripPageSet* s : n.pageSets()) {
                const qint64 doc = documentSize(*s);
                out << "  page set " << ++k << ": " << s->width << "x" << s->height << " colorMode=" << s->colorMode
                    << " textMode=" << s->editor.textMode << " effectKind=" << s->editor.effectKind
                    << " effectColor=" << s->editor.effectColor << " lineSpacing=" << s->editor.lineSpacing
                    << " singleLine=" << s->editor.singleLine << " document="
                    << (doc < 0 ? QStringLiteral("none") : QStringLiteral("%1 bytes").arg(doc)) << " time="
                    << s->time.enabled << " temperature=" << s->temperature.enabled << "\n";
                int i = 0;
                for (const StripPage& p : s->pages)
                    out << "    page " << ++i << ": kind=" << kindName(p.kind) << " count=" << p.count
                        << " effect=" << p.effect << " speed=" << p.speed << " dwell=" << p.dwell
                        << " tag=" << hex(p.tag, 4) << " hasImage=" << p.hasImage << " imageSize=" << p.imageSize
                        << " text=\"" << stripPageText(p, s->isKv1300()) << "\"\n";
            }
            continue;
        }
        const ProgramEntry* e = n.graphicEntry();
        if (!e) {
            out << "  no parts\n";
            continue;
        }
        out << "  partMask=" << hex(e->partMask.value, 3) << "\n";
        if (e->partMask.hasTimeTemp()) {
            const TimeTempPart& t = *e->timeTemp;
            out << "  时间温度: showTime=" << t.showTime << " timeFormat=" << t.timeFormat << " fields=" << t.year
                << t.month << t.day << t.weekday << t.hour << t.minute << t.second
                << " showTemperature=" << t.showTemperature << " temperatureFormat=" << t.temperatureFormat
                << " colorIndex=" << t.colorIndex << " alignment=" << t.alignment << " fixedText=\"" << t.fixedText
                << "\"\n";
        }
        if (e->partMask.hasLineText()) {
            const LineTextPart& l = *e->lineText;
            QString text = l.text;
            text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
            out << "  单行文本: effect=" << l.effect << " speed=" << l.speed << " dwell=" << l.dwell
                << " colorIndex=" << l.colorIndex << " fontFace=\"" << l.fontFace << "\" bold=" << l.bold
                << " italic=" << l.italic << " underline=" << l.underline << " text=\"" << text << "\"\n";
        }
        if (e->partMask.hasArea()) {
            const AreaContent& a = *e->area;
            out << "  图文区: " << a.pages.size() << " page(s), " << a.pictures.size() << " picture(s), "
                << a.texts.size() << " text(s)\n";
            int i = 0;
            for (const AreaPage& p : a.pages)
                out << "    page " << ++i << ": " << p.name << " source=" << hex(p.source, 6) << " at " << p.x << ","
                    << p.y << " " << p.width << "x" << p.height << " effect=" << p.effect << " speed=" << p.speed
                    << " clearFirst=" << p.clearFirst << " dwell=" << p.dwell
                    << " imageSize=" << PackedPageImage::byteSize(p.width, p.height) << "\n";
            for (const PictureItem& p : a.pictures)
                out << "    picture " << p.name << "\n";
            for (const TextItem& t : a.texts)
                out << "    text " << t.name << " background=" << t.style.background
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
        return usageError(ctx, QStringLiteral("project new needs exactly one FILE"));
    if (QFileInfo::exists(rest.front()) && !force)
        return usageError(ctx, QStringLiteral("%1 exists; give --force to replace it").arg(rest.front()));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    model.syncWithTable(*table);
    if (!saveProject(ctx, rest.front(), model))
        return Failed;
    ctx.out << rest.front() << ": an empty project for " << table->size() << " screen(s)\n";
    return Done;
}

int projectShow(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    if (!noExtras(ctx, args, QStringLiteral("project show"), 1))
        return BadUsage;
    const QStringList rest = args.rest();
    if (rest.size() != 1)
        return usageError(ctx, QStringLiteral("project show needs exactly one FILE"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    if (!openProject(ctx, rest.front(), *table, model))
        return BadUsage;
    if (json) {
        QJsonArray screens;
        for (const ScreenNode& n : model.nodes())
            screens.append(screenJson(n));
        QJsonObject o;
        o[QStringLiteral("file")] = rest.front();
        o[QStringLiteral("screens")] = screens;
        ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
        return Done;
    }
    printText(ctx, model);
    return Done;
}

int stripAddSet(Context& ctx, Args& args)
{
    const auto t = screenTarget(ctx, args, QStringLiteral("strip add-set"), 1,
                                QStringLiteral("strip add-set needs exactly one project FILE"));
    if (!t)
        return BadUsage;
    const int screen = t->screen;
    const QString& file = t->rest.front();
    ProgramModel model;
    if (!openProject(ctx, file, t->table, model))
        return BadUsage;
    if (model.node(screen).isGraphicText())
        return usageError(ctx, QStringLiteral("screen %1 is a graphic-text screen; it has parts, not page sets")
                                   .arg(screen + 1));
    if (!model.addPageSet(screen))
        return usageError(ctx, QStringLiteral("screen %1 takes no page set").arg(screen + 1));
    if (!saveProject(ctx, file, model))
        return Failed;
    ctx.out << "screen " << screen + 1 << ": page set " << model.node(screen).pageSets().size() << " added\n";
    return Done;
}

const Verb kProjectNew("project new", "project new FILE [--force]                    an empty project for the screen table",
                       projectNew);
const Verb kProjectShow("project show", "project show FILE [--json]                    screens, page sets, pages, parts, records",
                        projectShow);
const Verb kStripAddSet("strip add-set", "strip add-set FILE --screen N                 a new page set (\"页面\") at the end",
                        stripAddSet);

} // namespace
} // namespace glint::cli
