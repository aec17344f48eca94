/*
 * Keeps the program records of the screens in step with their child items and with the screen
 * table, and turns strip pages into text. On strip screens each child item has its own entry under
 * the same id; on graphic-text screens the items share the single entry at the front of programs.
 * Adding or deleting an item changes both lists before childAdded or childRemoved goes out, so
 * listeners find the new state. syncWithTable applies table changes and installs a kept program
 * once its entry passes the rules.
 */
#include "project/ProgramModel.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "screens/ScreenRules.h"

#include <algorithm>
#include <atomic>

namespace glint {
namespace {
// Starts at 1 because 0 is the itemId of a graphic-text entry without parts.
std::atomic<uint64_t> g_nextItemId{1};
} // namespace

QString stripPageText(const StripPage& page, bool kv1300)
{
    // count is in bytes on KV1300-I and in words otherwise, hence half the limit there. The clamp
    // keeps a damaged count, negative or too large, from reading outside content.
    const int limit = kv1300 ? kStripContentBytes : kStripContentBytes / 2;
    const int n = std::clamp<int>(page.count, 0, limit);
    QByteArray bytes;
    bytes.reserve(n);
    // Graphic and picture pages hold words on KV1300-I too. Their limit is then still the byte
    // one, so the loop needs its second bound at half the content size.
    const bool wordPerByte = !kv1300 || page.pageKind() == StripPageKind::GraphicTextPage ||
                             page.pageKind() == StripPageKind::PicturePage;
    if (wordPerByte) {
        // One word per byte, the colour or mark in the high byte.
        for (int i = 0; i < n && i < kStripContentBytes / 2; ++i)
            bytes.append(char(page.word(i) & 0xFF));
        return fromGbk(bytes);
    }
    // KV1300-I bytes: "%%~" and a colour byte open a time or temperature page, "~" and a
    // colour byte (0xF0..0xF2) change the colour of font-library text. A double-byte
    // character is taken whole, since its second byte may be '~'.
    int i = 0;
    // Four bytes are skipped, the three marks and the colour, so fewer than four cannot be an
    // opening.
    if (n >= 4 && page.content[0] == '%' && page.content[1] == '%' && page.content[2] == '~')
        i = 4;
    while (i < n) {
        const uint8_t b = page.content[size_t(i)];
        // For example, 'A' '~' 0xF1 'B' comes out as "AB", while '~' before an ordinary letter
        // stays in the text.
        if (b == '~' && i + 1 < n && page.content[size_t(i + 1)] >= 0xF0 && page.content[size_t(i + 1)] <= 0xF2) {
            i += 2;
            continue;
        }
        // A lead byte cut off at the end of the count has no partner and falls through to be
        // appended alone.
        if (b >= 0x81 && b <= 0xFE && i + 1 < n) {
            bytes.append(char(b));
            bytes.append(char(page.content[size_t(i + 1)]));
            i += 2;
            continue;
        }
        bytes.append(char(b));
        ++i;
    }
    return fromGbk(bytes);
}

QString childLabel(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Page:
        return LocalizeUiText(QStringLiteral("页面"));
    case ChildKind::Area:
        return LocalizeUiText(QStringLiteral("图文区"));
    case ChildKind::LineText:
        return LocalizeUiText(QStringLiteral("单行文本"));
    case ChildKind::TimeTemp:
        return LocalizeUiText(QStringLiteral("时间温度"));
    }
    // Reached only by a value outside the enum; the switch has no default.
    return {};
}

int childImage(ChildKind kind)
{
    switch (kind) {
    case ChildKind::LineText:
        return 2;
    case ChildKind::TimeTemp:
        return 3;
    default:
        return 1;
    }
}

uint32_t partSetBits(ChildKind part)
{
    switch (part) {
    case ChildKind::TimeTemp:
        return PartMaskBits::TimeTempSet;
    case ChildKind::Area:
        return PartMaskBits::AreaSet;
    case ChildKind::LineText:
        return PartMaskBits::LineTextSet;
    default:
        return 0;
    }
}

// Page has no nibble, so PartMask::has(Page) is false whatever the mask holds.
uint32_t partNibble(ChildKind part)
{
    switch (part) {
    case ChildKind::TimeTemp:
        return PartMaskBits::TimeTempNibble;
    case ChildKind::Area:
        return PartMaskBits::AreaNibble;
    case ChildKind::LineText:
        return PartMaskBits::LineTextNibble;
    default:
        return 0;
    }
}

// A nibble of 0x0F0 gives 0xF0F. Bits above the low twelve are dropped as well when a mask is
// ANDed with this.
uint32_t partClearMask(ChildKind part) { return 0xFFF & ~partNibble(part); }

// The address counts from 0 and is shown from 1. The name goes in last, so a "%1" inside it is not
// replaced by a later arg call.
QString ScreenNode::label() const
{
    // 64 bits: a damaged entry may hold any address.
    return QStringLiteral("%1-%2").arg(qint64(settings.address) + 1).arg(settings.name);
}

QString ScreenNode::problem() const { return ScreenRules::entryProblemText(settings, screenIndex()); }

// The pointer goes into the programs vector and is void once an entry is added or removed.
const ProgramEntry* ScreenNode::graphicEntry() const
{
    return isGraphicText() && !programs.empty() ? &programs.front() : nullptr;
}

ProgramEntry* ScreenNode::graphicEntry()
{
    return isGraphicText() && !programs.empty() ? &programs.front() : nullptr;
}

// The pointers are borrowed from the entries. Items and entries are appended together, so entry
// order is also tree order.
std::vector<const StripPageSet*> ScreenNode::pageSets() const
{
    std::vector<const StripPageSet*> out;
    if (isGraphicText())
        return out;
    for (const ProgramEntry& e : programs)
        if (e.pageSet)
            out.push_back(e.pageSet.get());
    return out;
}

const ChildItem* ScreenNode::child(uint64_t id) const
{
    for (const ChildItem& c : children)
        if (c.id == id)
            return &c;
    return nullptr;
}

const ChildItem* ScreenNode::childOfKind(ChildKind kind) const
{
    for (const ChildItem& c : children)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

// Sharing ownership lets a caller hold the set after its page item is deleted. An unknown id gives
// null.
std::shared_ptr<StripPageSet> ScreenNode::pageSetOf(uint64_t id) const
{
    for (const ProgramEntry& e : programs)
        if (e.itemId == id)
            return e.pageSet;
    return nullptr;
}

ProgramModel::ProgramModel(QObject* parent) : QObject(parent) {}
ProgramModel::~ProgramModel() = default;

// The counter is shared by all models in the process, so ids do not repeat between them.
uint64_t ProgramModel::newId() { return g_nextItemId++; }

int ProgramModel::screenOfChild(uint64_t id) const
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].child(id))
            return int(i);
    return -1;
}

// Emits only on the change from unmodified, so repeated edits raise one signal.
void ProgramModel::markModified()
{
    if (!modified_) {
        modified_ = true;
        Q_EMIT modifiedChanged(true);
    }
}

void ProgramModel::setModified(bool modified)
{
    if (modified_ != modified) {
        modified_ = modified;
        Q_EMIT modifiedChanged(modified);
    }
}

void ProgramModel::syncWithTable(const ScreenTable& table)
{
    const int n = table.size();
    int m = size();
    // Nodes present both before and after. Those appended below copy their settings from the table
    // at once and need no further update.
    const int kept = std::min(m, n);
    for (int i = m; i < n; ++i) {
        ScreenNode node;
        node.settings = table.at(i);
        nodes_.push_back(std::move(node));
        Q_EMIT nodeAdded(i);
    }
    while (m > n) {
        --m;
        // Removing a screen counts as a change only if content goes with it, a kept section
        // included.
        if (!nodes_.back().children.empty() || !nodes_.back().programs.empty() || nodes_.back().kept) {
            emptyProgram(m);
            markModified();
        }
        // Children are deleted while their node still exists, since childRemoved carries its
        // index.
        nodes_.pop_back();
        Q_EMIT nodeRemoved(m);
    }
    for (int i = 0; i < kept; ++i) {
        ScreenNode& node = nodes_[size_t(i)];
        const ScreenConfig& s = table.at(i);
        const bool hasProgram = !node.children.empty() || !node.programs.empty();
        // Must run before the new settings are copied: deleteChildAt finds the graphic-text entry
        // through the node's model, and with a strip model already in place it would find none.
        if (s.model != node.settings.model && hasProgram) {
            emptyProgram(i);
            markModified();
        }
        // Compared here because the copy below overwrites the old size and colour.
        const bool sizeChanged =
            s.width != node.settings.width || s.height != node.settings.height || s.colorMode != node.settings.colorMode;
        if (node.settings == s)
            continue;
        node.settings = s;
        if (sizeChanged && !node.programs.empty())
            markModified();
        for (ProgramEntry& e : node.programs)
            if (e.pageSet)
                e.pageSet->setScreen(s.model, s.width, s.height, s.colorMode);
        // A corrected entry gets the program kept for it, unless its model is another now:
        // then, as with any model change, the screen starts empty.
        if (node.kept && !ScreenRules::entryProblem(s)) {
            // Taken out of the node first, so listeners to childAdded no longer see a kept
            // section; the local pointer keeps the records alive during the install.
            const std::shared_ptr<const KeptSection> kept = std::move(node.kept);
            node.kept.reset();
            if (kept->model != s.model)
                markModified();
            else if (kept->graphic)
                installGraphicEntry(i, *kept->graphic);
            else if (!kept->pageSets.empty())
                installPageSets(i, kept->pageSets);
        }
        Q_EMIT nodeChanged(i);
    }
}

// An index out of range also gives an empty string, so callers must check the range themselves, as
// the add methods do.
QString ProgramModel::editRefusal(int screen) const
{
    return screen >= 0 && screen < size() ? node(screen).problem() : QString();
}

std::optional<uint64_t> ProgramModel::addPageSet(int screen)
{
    if (screen < 0 || screen >= size() || !editRefusal(screen).isEmpty())
        return std::nullopt;
    ScreenNode& node = nodes_[size_t(screen)];
    if (node.isGraphicText())
        return std::nullopt;
    auto set = std::make_shared<StripPageSet>();
    set->setScreen(node.settings.model, node.settings.width, node.settings.height, node.settings.colorMode);
    set->applyNewSetEditorDefaults();
    ProgramEntry e;
    e.itemId = newId();
    e.pageSet = std::move(set);
    // The entry and its child item carry the same id; deleteChildAt finds the entry to remove by
    // it.
    node.programs.push_back(e);
    node.children.push_back({ChildKind::Page, e.itemId});
    markModified();
    Q_EMIT childAdded(screen, e.itemId);
    return e.itemId;
}

// All three records are made whichever part comes first, so addPart later only has to set mask
// bits.
ProgramEntry ProgramModel::newGraphicEntry(uint64_t itemId, ChildKind part) const
{
    ProgramEntry e;
    e.itemId = itemId;
    e.area = std::make_shared<AreaContent>();
    e.timeTemp = std::make_shared<TimeTempPart>();
    e.lineText = std::make_shared<LineTextPart>();
    e.partMask.value = partSetBits(part);
    e.editorKind = part;
    return e;
}

std::optional<uint64_t> ProgramModel::addPart(int screen, ChildKind part)
{
    if (screen < 0 || screen >= size() || part == ChildKind::Page || !editRefusal(screen).isEmpty())
        return std::nullopt;
    ScreenNode& node = nodes_[size_t(screen)];
    if (!node.isGraphicText() || node.childOfKind(part))
        return std::nullopt;
    const uint64_t id = newId();
    bool areaReset = false;
    // The entry stays when its last part is deleted, so adding a part again takes the other branch
    // and reuses its records.
    if (node.programs.empty()) {
        node.programs.push_back(newGraphicEntry(id, part));
    } else {
        ProgramEntry& e = node.programs.front();
        // A new strip at the top or bottom changes the area's size, so its pages no longer fit.
        if (part != ChildKind::Area && e.partMask.hasArea() && e.area) {
            e.area->clearContent();
            areaReset = true;
        }
        e.partMask.value |= partSetBits(part);
        e.editorKind = part;
        // The signal also goes out when only the mask changed: adding the area beside an existing
        // time-temperature part clears nothing but still reports a reset.
        areaReset = areaReset || e.partMask.hasArea();
    }
    node.children.push_back({part, id});
    markModified();
    Q_EMIT childAdded(screen, id);
    if (areaReset)
        Q_EMIT areaContentReset(screen);
    return id;
}

bool ProgramModel::deleteChild(uint64_t id)
{
    const int screen = screenOfChild(id);
    if (screen < 0)
        return false;
    ScreenNode& node = nodes_[size_t(screen)];
    for (size_t i = 0; i < node.children.size(); ++i)
        if (node.children[i].id == id) {
            deleteChildAt(screen, i);
            markModified();
            return true;
        }
    return false;
}

void ProgramModel::deleteChildAt(int screen, size_t index)
{
    ScreenNode& node = nodes_[size_t(screen)];
    // A copy, because the item is erased before its id goes into the signal.
    const ChildItem child = node.children[index];
    bool areaReset = false;
    // The page set outlives the signal, so a window still holding it can let go first.
    std::vector<ProgramEntry> removed;
    if (child.kind == ChildKind::Page) {
        for (auto it = node.programs.begin(); it != node.programs.end();)
            if (it->itemId == child.id) {
                removed.push_back(std::move(*it));
                it = node.programs.erase(it);
            } else {
                ++it;
            }
    } else if (ProgramEntry* e = node.graphicEntry()) {
        // Read before the mask changes. Without an area, deleting a strip part needs no reset.
        const bool hadArea = e->partMask.hasArea();
        e->partMask.value &= partClearMask(child.kind);
        switch (child.kind) {
        case ChildKind::Area:
            if (e->area)
                e->area->clearContent();
            areaReset = true;
            break;
        // The time-temperature record itself is left alone, so adding the part again brings back
        // its settings, whereas the single-line text is reset below.
        case ChildKind::TimeTemp:
            if (hadArea && e->area) {
                e->area->clearContent();
                areaReset = true;
            }
            break;
        case ChildKind::LineText:
            if (hadArea && e->area) {
                e->area->clearContent();
                areaReset = true;
            }
            if (e->lineText)
                e->lineText->reset();
            break;
        default:
            break;
        }
    }
    node.children.erase(node.children.begin() + std::ptrdiff_t(index));
    Q_EMIT childRemoved(screen, child.id);
    if (areaReset)
        Q_EMIT areaContentReset(screen);
}

// Leaves the modified flag to the caller. Deleting the children of a graphic-text screen leaves
// its entry behind, hence the final clear.
void ProgramModel::emptyProgram(int screen)
{
    ScreenNode& node = nodes_[size_t(screen)];
    while (!node.children.empty())
        deleteChildAt(screen, node.children.size() - 1);
    node.programs.clear();
}

void ProgramModel::clearAll()
{
    bool any = false;
    for (int i = 0; i < size(); ++i) {
        ScreenNode& node = nodes_[size_t(i)];
        // Noted before anything is deleted, so clearing a model that is already empty does not
        // mark it modified.
        any = any || !node.children.empty() || !node.programs.empty() || node.kept;
        node.kept.reset();
        // Each child as the delete command removes it, then the entry too: a cleared screen
        // is the same as a screen that never had a program, so a loaded "no parts" section
        // saves back as it was read.
        while (!node.children.empty())
            deleteChildAt(i, 0);
        node.programs.clear();
    }
    if (any)
        markModified();
}

// Appends to the pages already there and shares the given sets without copying them. The model
// ends up modified, so a caller that wants it unmodified after loading calls setModified(false).
void ProgramModel::installPageSets(int screen, const std::vector<std::shared_ptr<StripPageSet>>& sets)
{
    if (screen < 0 || screen >= size())
        return;
    ScreenNode& node = nodes_[size_t(screen)];
    for (const auto& set : sets) {
        ProgramEntry e;
        e.itemId = newId();
        e.pageSet = set;
        node.programs.push_back(e);
        node.children.push_back({ChildKind::Page, e.itemId});
        Q_EMIT childAdded(screen, e.itemId);
    }
    markModified();
}

// Replaces the entry but only appends child items, so the screen must have no children when this
// is called.
void ProgramModel::installGraphicEntry(int screen, ProgramEntry entry)
{
    if (screen < 0 || screen >= size())
        return;
    ScreenNode& node = nodes_[size_t(screen)];
    if (!entry.area)
        entry.area = std::make_shared<AreaContent>();
    if (!entry.timeTemp)
        entry.timeTemp = std::make_shared<TimeTempPart>();
    if (!entry.lineText)
        entry.lineText = std::make_shared<LineTextPart>();
    // The mask the add commands would have made for these parts, in the stored order.
    const PartMask stored = entry.partMask;
    // The mask is rebuilt from presence alone: a nonzero nibble counts as present and becomes that
    // part's set bits, so 0x050 turns into 0x020.
    entry.partMask.value = 0;
    std::vector<ChildItem> added;
    for (ChildKind part : {ChildKind::TimeTemp, ChildKind::LineText, ChildKind::Area})
        if (stored.has(part)) {
            entry.partMask.value |= partSetBits(part);
            // The last part found wins, which is the area whenever there is one.
            entry.editorKind = part;
            added.push_back({part, newId()});
        }
    entry.itemId = added.empty() ? 0 : added.front().id;
    node.programs.clear();
    node.programs.push_back(std::move(entry));
    for (const ChildItem& c : added) {
        node.children.push_back(c);
        Q_EMIT childAdded(screen, c.id);
    }
    markModified();
}

// Replaces an earlier kept section, emits nothing and leaves the modified flag alone.
// syncWithTable picks the section up when the entry is corrected.
void ProgramModel::keepSection(int screen, KeptSection section)
{
    if (screen < 0 || screen >= size())
        return;
    nodes_[size_t(screen)].kept = std::make_shared<const KeptSection>(std::move(section));
}

} // namespace glint
