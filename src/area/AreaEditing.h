#pragma once
#include "area/AreaContent.h"
#include "area/AreaTextRender.h"
#include "core/Status.h"

#include <vector>

class QTextDocument;

namespace glint {

// What the content tree has selected: the root "所有图片列表", a category, or one item.
struct AreaSelection {
    enum Kind { None, AllPages, Category, Picture, Text } kind = None;
    ContentKind category = ContentKind::Picture; // for Category
    int position = 0;                            // 1-based, for Picture and Text
    static AreaSelection all() { return {AllPages, ContentKind::Picture, 0}; }
    static AreaSelection ofCategory(ContentKind k) { return {Category, k, 0}; }
    static AreaSelection picture(int p) { return {Picture, ContentKind::Picture, p}; }
    static AreaSelection text(int p) { return {Text, ContentKind::Text, p}; }
    bool operator==(const AreaSelection&) const = default;
};

// Indexes into content.pages of the pages a selection lists, in play order.
std::vector<int> listedPages(const AreaContent& content, const AreaSelection& sel);

// Removes what the selection names: everything (AllPages; the counters stay), every page and
// item of a category, or one item and its pages, with the pages of later items of that kind
// renumbered down by one so positions and `source` stay in step. Returns pages removed.
int deleteSelection(AreaContent& content, const AreaSelection& sel);

// Exchanges page index with its neighbour before (up) or after (down). Returns the page's new
// index, or index unchanged when it is the first (up) or last (down) or out of range.
int movePage(AreaContent& content, int index, bool up);

// One page attribute for several pages at once.
enum class AreaAttribute { Effect, Speed, Dwell, ClearFirst };
// Sets attr to value on each page whose id is listed. Refused, nothing changed, when value is
// out of range (effect 0..14, speed 0..29, dwell 0..kMaxCardDwell, clearFirst 0/1).
Status setPageAttribute(AreaContent& content, const std::vector<uint64_t>& pageIds, AreaAttribute attr, int value);
Status checkAttributeValue(AreaAttribute attr, int value);

// Where an area text is rendered: the screen it belongs to, its strips and the new pages'
// attributes.
struct AreaTextTarget {
    int screenIndex = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    uint32_t partMask = PartMaskBits::AreaSet;
    AreaPageAttributes attributes;
};

struct TextOutcome {
    int position = 0;  // 1-based among the texts; 0 when the text was dropped (empty document)
    int pageCount = 0;
    QString itemName;
};

// "添加文本" once the editor has closed: a new item "文本n" at the end of the texts, its
// document saved as "%d文本%d.rtf", its pages appended. An empty document adds nothing
// (position 0). Refused, with nothing changed, when the document cannot be saved, makes more
// than 255 pages, or the pages would not fit the card.
Result<TextOutcome> addAreaText(AreaContent& content, const AreaTextTarget& target, const QTextDocument& doc,
                                const AreaTextStyle& style);

// "编辑" once the editor has closed: the text at position gets the new document and style,
// its old pages go and its new pages stand at the end of the play order. An emptied document
// removes the item (later texts renumbered). Refused, nothing changed, as addAreaText.
Result<TextOutcome> editAreaText(AreaContent& content, int position, const AreaTextTarget& target,
                                 const QTextDocument& doc, const AreaTextStyle& style);

// The document base name of text item number `number` of a screen: "%d文本%d".
QString areaTextBaseName(int screenIndex, int number);

} // namespace glint
