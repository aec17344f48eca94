/*
 * Builds what is shown of one screen, a JSON object and a list of PNG previews, in one pass over
 * the screen's node. A graphic-text screen gives its area pages, then time and temperature, then
 * its line-text pages; any other screen gives the pages of its page sets. The previews are
 * collected first and their URLs written last, because a URL carries the preview's place in the
 * list. Nothing is kept between calls, so the caller decides when a view has to be built again.
 */
#include "service/ScreenView.h"

#include "area/AreaTextRender.h"
#include "area/LineTextPages.h"
#include "richtext/Rtf.h"
#include "strip/PagePreview.h"
#include "timetemp/TimeTempSample.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QTextDocument>

namespace glint::service {
namespace {

// Gives empty bytes for a null image or a failed write. The callers below still list such a
// preview, so the numbers of the later ones do not shift.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// A missing document and one that cannot be loaded both read as empty text, so the rest of the
// screen is still shown.
QString plainTextOf(const QString& documentPath)
{
    if (documentPath.isEmpty() || !QFileInfo::exists(documentPath))
        return {};
    QTextDocument doc;
    if (!richtext::loadDocumentFile(documentPath, doc))
        return {};
    return doc.toPlainText();
}

} // namespace

ScreenView screenViewOf(const ScreenNode& node, const ScreenConfig& e, int screen, const QString& lineName, int revision)
{
    ScreenView v;
    // screen counts from 0 in the code and from 1 in what goes out: screen 0 is shown as 1, here
    // and in the preview URLs.
    QJsonObject o{{QStringLiteral("screen"), screen + 1},
                  {QStringLiteral("name"), e.name},
                  {QStringLiteral("model"), e.model},
                  {QStringLiteral("modelName"), modelName(e.model)},
                  {QStringLiteral("width"), e.width},
                  {QStringLiteral("height"), e.height},
                  {QStringLiteral("colorMode"), e.colorMode},
                  {QStringLiteral("line"), lineName},
                  {QStringLiteral("comPort"), e.comPort},
                  {QStringLiteral("revision"), revision}};
    // Taken once, so that the pages of one view are drawn for the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    if (node.isGraphicText()) {
        o.insert(QStringLiteral("kind"), QStringLiteral("graphicText"));
        const ProgramEntry* entry = node.graphicEntry();
        // A part the program lacks leaves its key in place, as null here or false for timeTemp. A
        // part counts only when the mask names it and its data is there too.
        QJsonValue area = QJsonValue::Null, line = QJsonValue::Null;
        bool timeTemp = false;
        if (entry && entry->partMask.hasArea() && entry->area) {
            QJsonArray texts;
            int position = 0;
            for (const TextItem& t : entry->area->texts)
                texts.append(QJsonObject{{QStringLiteral("item"), ++position},
                                         {QStringLiteral("name"), t.name},
                                         {QStringLiteral("text"), plainTextOf(textDocumentPath(node.screenIndex(), t.number()))}});
            area = QJsonObject{{QStringLiteral("pages"), int(entry->area->pages.size())},
                               {QStringLiteral("pictures"), int(entry->area->pictures.size())},
                               {QStringLiteral("texts"), texts}};
            int k = 0;
            for (const AreaPage& p : entry->area->pages)
                v.previews.push_back({QStringLiteral("图文区 第%1页").arg(++k), pngOf(p.image)});
        }
        if (entry && entry->partMask.hasTimeTemp() && entry->timeTemp) {
            timeTemp = true;
            v.previews.push_back({QStringLiteral("时间温度"), pngOf(renderTimeTempSample(*entry->timeTemp, e.width, now.toUTC()))});
        }
        if (entry && entry->partMask.hasLineText() && entry->lineText) {
            line = QJsonObject{{QStringLiteral("text"), entry->lineText->text}};
            int k = 0;
            for (const QImage& img : cutLineTextPages(*entry->lineText, e.width))
                v.previews.push_back({QStringLiteral("单行文本 第%1页").arg(++k), pngOf(img)});
        }
        o.insert(QStringLiteral("area"), area);
        o.insert(QStringLiteral("lineText"), line);
        o.insert(QStringLiteral("timeTemp"), timeTemp);
    } else {
        o.insert(QStringLiteral("kind"), QStringLiteral("strip"));
        QJsonArray sets;
        int k = 0;
        for (const StripPageSet* set : node.pageSets()) {
            // Counts from 1 in the order of pageSets(): the third page of the second set is
            // labelled with 2 and 3.
            ++k;
            int textPages = 0;
            for (size_t p = 0; p < set->pages().size(); ++p) {
                textPages += set->pages()[p].isTextPage();
                v.previews.push_back({QStringLiteral("页面%1 第%2页").arg(k).arg(p + 1), pngOf(renderStripPage(*set, set->pages()[p], now))});
            }
            sets.append(QJsonObject{{QStringLiteral("set"), k},
                                    {QStringLiteral("pages"), int(set->pages().size())},
                                    {QStringLiteral("textPages"), textPages},
                                    {QStringLiteral("textMode"), set->editor.textMode},
                                    {QStringLiteral("text"), plainTextOf(set->document)}});
        }
        o.insert(QStringLiteral("pageSets"), sets);
    }
    QJsonArray previews;
    // The index in the list plus one is the preview's number: for screen 0 and index 2 at revision
    // 5 the URL holds 1, 3 and r=5. Reordering the previews after this loop would make the URLs
    // point to the wrong pictures.
    for (size_t i = 0; i < v.previews.size(); ++i)
        previews.append(QJsonObject{
            {QStringLiteral("label"), v.previews[i].label},
            {QStringLiteral("url"), QStringLiteral("/api/screens/%1/previews/%2.png?r=%3").arg(screen + 1).arg(i + 1).arg(revision)}});
    o.insert(QStringLiteral("previews"), previews);
    v.json = o;
    return v;
}

} // namespace glint::service
