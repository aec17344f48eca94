/*
 * Carries out the editing commands on a graphic-text area: listing, deleting and moving pages,
 * changing their attributes, and adding or editing texts. Pages and items are tied together only
 * by the 1-based item position packed into each page's source word, so deleting an item also
 * renumbers the pages of those behind it. Adding or editing a text renders it, checks the room and
 * saves the document before the content is touched, so a failure in those steps leaves pages and
 * items as they were.
 */
#include "area/AreaEditing.h"
#include "area/AreaCardLimits.h"
#include "core/Localize.h"

#include "area/AreaPictures.h"
#include "richtext/Rtf.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>

namespace glint {
namespace {

constexpr int kMaxTextPages = 255; // the page number k lives in the low byte of `source`

bool pageOfText(const AreaPage& p, int position) { return p.kind() == ContentKind::Text && p.item() == position; }

// The position must lie in 1..texts.size(), which the callers check, since the erase at the end
// does not.
void deleteText(AreaContent& c, int position)
{
    c.removePagesIf([&](uint32_t s) { return ContentKind((s >> 16) & 0xFF) == ContentKind::Text && int((s >> 8) & 0xFF) == position; });
    // The texts behind move up one place, so their pages must follow: after deleting text 2, a
    // page of text 3 with source 0x010302 becomes 0x010202. This has to come after the removal, or
    // the renumbered pages would match the deleted position and go as well.
    for (AreaPage& p : c.pages)
        if (p.kind() == ContentKind::Text && p.item() > position)
            p.source = makeAreaSource(ContentKind::Text, p.item() - 1, p.subNumber());
    c.texts.erase(c.texts.begin() + (position - 1));
}

void deletePicture(AreaContent& c, int position)
{
    // A picture's position sits in the low byte of the source, where a text keeps its page number.
    // The comparison and the renumbering below therefore use the sub-number and leave the item
    // byte alone.
    c.removePagesIf([&](uint32_t s) { return ContentKind((s >> 16) & 0xFF) == ContentKind::Picture && int(s & 0xFF) == position; });
    for (AreaPage& p : c.pages)
        if (p.kind() == ContentKind::Picture && p.subNumber() > position)
            p.source = makeAreaSource(ContentKind::Picture, p.item(), p.subNumber() - 1);
    c.pictures.erase(c.pictures.begin() + (position - 1));
}

struct Rendered {
    std::vector<QImage> images;
    AreaGeometry geometry;
};

Result<Rendered> renderChecked(const AreaContent& content, const AreaTextTarget& t, const QTextDocument& doc,
                               const AreaTextStyle& style, int replacedPosition)
{
    // replacedPosition is the text being edited, or 0 for a new one. Nothing in the content
    // changes here; the images and the geometry they were drawn for are handed back together so
    // the caller appends exactly what was checked.
    Rendered r;
    r.geometry = AreaGeometry::compute(t.screenWidth, t.screenHeight, t.partMask);
    if (r.geometry.width <= 0 || r.geometry.height <= 0)
        return Status::failure(LocalizeUiText(QStringLiteral("图文区的大小为%1×%2点，不能显示文本。")).arg(r.geometry.width).arg(r.geometry.height));
    r.images = renderAreaTextImages(doc, r.geometry.width, r.geometry.height, style);
    // makeAreaSource() keeps only eight bits of the page number, so page 256 would be stored as 0.
    if (int(r.images.size()) > kMaxTextPages)
        return Status::failure(LocalizeUiText(QStringLiteral("文本过长：它需要%1页，一个文本最多%2页。")).arg(r.images.size()).arg(kMaxTextPages));
    // The old pages of an edited text make room for its new ones.
    AreaContent rest;
    for (const AreaPage& p : content.pages)
        if (!(replacedPosition > 0 && pageOfText(p, replacedPosition))) {
            // Only the sizes are copied for the room check, not the images. When a text of 5 pages
            // grows to 7, its old 5 are left out and all 7 are asked for.
            AreaPage sizeOnly;
            sizeOnly.width = p.width;
            sizeOnly.height = p.height;
            rest.pages.push_back(std::move(sizeOnly));
        }
    const Status room = checkAreaRoom(rest, t.partMask, r.geometry, qint64(r.images.size()));
    if (!room)
        return room;
    return r;
}

Status saveDocument(const QString& path, const QTextDocument& doc)
{
    // The result of mkpath() is not tested: if the directory is missing, the save after it fails
    // and reports why.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const Status s = richtext::saveRtfFile(path, doc);
    if (!s)
        return Status::failure(LocalizeUiText(QStringLiteral("文本文档无法保存（%1），文本未改变。")).arg(s.message));
    return s;
}

} // namespace

// The same stem as the file name in textDocumentPath(), without the extension.
QString areaTextBaseName(int screenIndex, int number) { return QStringLiteral("%1文本%2").arg(screenIndex).arg(number); }

// The result holds indexes in play order. They go stale as soon as a page is added, removed or
// moved; a caller that keeps a choice across edits needs page ids.
std::vector<int> listedPages(const AreaContent& content, const AreaSelection& sel)
{
    std::vector<int> out;
    for (int i = 0; i < int(content.pages.size()); ++i) {
        const AreaPage& p = content.pages[size_t(i)];
        bool take = false;
        switch (sel.kind) {
        case AreaSelection::None: break;
        case AreaSelection::AllPages: take = true; break;
        case AreaSelection::Category: take = p.kind() == sel.category; break;
        case AreaSelection::Picture: take = p.kind() == ContentKind::Picture && p.subNumber() == sel.position; break;
        case AreaSelection::Text: take = pageOfText(p, sel.position); break;
        }
        if (take)
            out.push_back(i);
    }
    return out;
}

int deleteSelection(AreaContent& content, const AreaSelection& sel)
{
    const size_t before = content.pages.size();
    switch (sel.kind) {
    case AreaSelection::None: break;
    case AreaSelection::AllPages: content.clearContent(); break;
    case AreaSelection::Category:
        // The whole kind goes, so no positions are left to renumber. A category other than picture
        // or text has no item list here and loses only its pages.
        content.removePagesIf([&](uint32_t s) { return ContentKind((s >> 16) & 0xFF) == sel.category; });
        if (sel.category == ContentKind::Picture)
            content.pictures.clear();
        else if (sel.category == ContentKind::Text)
            content.texts.clear();
        break;
    case AreaSelection::Picture:
        // A position out of range deletes nothing and gives 0.
        if (sel.position >= 1 && sel.position <= int(content.pictures.size()))
            deletePicture(content, sel.position);
        break;
    case AreaSelection::Text:
        if (sel.position >= 1 && sel.position <= int(content.texts.size()))
            deleteText(content, sel.position);
        break;
    }
    // Pages are counted, not items, so deleting an item that has no pages also returns 0.
    return int(before - content.pages.size());
}

int movePage(AreaContent& content, int index, bool up)
{
    const int n = int(content.pages.size());
    if (index < 0 || index >= n)
        return index;
    // The return value is where the page is now, so a caller can keep it selected: moving index 2
    // up gives 1, and moving index 0 up leaves it at 0. Up is the swap of the pair that starts one
    // place earlier.
    if (up)
        return index > 0 && content.swapWithNext(index - 1) ? index - 1 : index;
    return index + 1 < n && content.swapWithNext(index) ? index + 1 : index;
}

Status checkAttributeValue(AreaAttribute attr, int value)
{
    switch (attr) {
    case AreaAttribute::Effect:
        // The stored code runs from 0 to 14; the message counts the same choices from 1 to 15.
        if (value < 0 || value > 14)
            return Status::failure(LocalizeUiText(QStringLiteral("动作方式必须在1和15之间。")));
        break;
    case AreaAttribute::Speed:
        if (value < 0 || value > 29)
            return Status::failure(LocalizeUiText(QStringLiteral("速度必须在0和29之间。")));
        break;
    case AreaAttribute::Dwell:
        if (value < 0 || value > kMaxCardDwell)
            return Status::failure(dwellRangeText());
        break;
    case AreaAttribute::ClearFirst:
        if (value != 0 && value != 1)
            return Status::failure(LocalizeUiText(QStringLiteral("播放时清场只能是0或1。")));
        break;
    }
    return Status::success();
}

Status setPageAttribute(AreaContent& content, const std::vector<uint64_t>& pageIds, AreaAttribute attr, int value)
{
    // The value is checked once before the first page is changed, so a refused value alters none
    // of them.
    const Status ok = checkAttributeValue(attr, value);
    if (!ok)
        return ok;
    for (uint64_t id : pageIds) {
        AreaPage* p = content.findPage(id);
        // An id whose page is gone is skipped, and the call still succeeds.
        if (!p)
            continue;
        switch (attr) {
        case AreaAttribute::Effect: p->effect = value; break;
        case AreaAttribute::Speed: p->speed = value; break;
        case AreaAttribute::Dwell: p->dwell = value; break;
        case AreaAttribute::ClearFirst: p->clearFirst = value; break;
        }
    }
    return Status::success();
}

Result<TextOutcome> addAreaText(AreaContent& content, const AreaTextTarget& t, const QTextDocument& doc,
                                const AreaTextStyle& style)
{
    TextOutcome out;
    // An empty QTextDocument still counts one character, its closing paragraph separator. Nothing
    // is added then, and the default outcome is returned as a success.
    if (doc.characterCount() <= 1)
        return out;
    // The item position has eight bits in the source word, so position 256 would wrap to 0.
    if (content.texts.size() >= 255)
        return Status::failure(LocalizeUiText(QStringLiteral("图文区已有255个文本，不能再添加。")));
    Result<Rendered> r = renderChecked(content, t, doc, style, 0);
    if (!r)
        return r.status();
    // The number is worked out ahead because newTextName() raises the counter, which must not
    // happen if the save fails. With the counter at 4 the document is saved as number 5, and
    // newTextName() then gives 文本5.
    const int number = content.nextTextNumber + 1;
    const Status saved = saveDocument(textDocumentPath(t.screenIndex, number), doc);
    if (!saved)
        return saved;
    TextItem item;
    item.name = content.newTextName();
    item.style = style;
    content.texts.push_back(item);
    // Taken after the push, so the size is the new item's 1-based position.
    out.position = int(content.texts.size());
    out.itemName = item.name;
    out.pageCount = appendAreaTextPages(content, r->images, r->geometry, t.attributes,
                                        makeAreaSource(ContentKind::Text, out.position, 0),
                                        areaTextBaseName(t.screenIndex, number));
    return out;
}

Result<TextOutcome> editAreaText(AreaContent& content, int position, const AreaTextTarget& t, const QTextDocument& doc,
                                 const AreaTextStyle& style)
{
    if (position < 1 || position > int(content.texts.size()))
        return Status::failure(LocalizeUiText(QStringLiteral("没有第%1个文本。")).arg(position));
    TextOutcome out;
    // The reference stays good because the list of texts is not resized on the path that uses it;
    // the branch that deletes the text returns without touching it again.
    TextItem& item = content.texts[size_t(position - 1)];
    // Number and position can differ: once the first of three texts is deleted, 文本3 is at position
    // 2. The document file goes by the number, the pages by the position.
    const int number = trailingNumber(item.name);
    if (doc.characterCount() <= 1) {
        // The operator emptied the text: it goes, like a deleted one.
        deleteText(content, position);
        return out;
    }
    Result<Rendered> r = renderChecked(content, t, doc, style, position);
    if (!r)
        return r.status();
    const Status saved = saveDocument(textDocumentPath(t.screenIndex, number), doc);
    if (!saved)
        return saved;
    // The old pages go only now, with the new images ready and the document saved. Removed later,
    // the new pages would go too, as they carry the same position.
    content.removePagesIf([&](uint32_t s) { return ContentKind((s >> 16) & 0xFF) == ContentKind::Text && int((s >> 8) & 0xFF) == position; });
    item.style = style;
    out.position = position;
    out.itemName = item.name;
    out.pageCount = appendAreaTextPages(content, r->images, r->geometry, t.attributes,
                                        makeAreaSource(ContentKind::Text, position, 0), areaTextBaseName(t.screenIndex, number));
    return out;
}

} // namespace glint
