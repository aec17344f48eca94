#pragma once
#include "area/AreaContent.h"
#include "area/LineTextPart.h"
#include "screens/ScreenConfig.h"
#include "strip/StripPageSet.h"
#include "timetemp/TimeTempPart.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace glint {

// The kinds of child items under a screen: pages of strip screens, parts of graphic-text ones.
enum class ChildKind { Page, Area, LineText, TimeTemp };

// The label of a child item ("页面", "图文区", "单行文本", "时间温度"), localized.
QString childLabel(ChildKind kind);
// The tree image number of a child item: 1 page and area, 2 single-line text, 3 time-temperature.
int childImage(ChildKind kind);

// Graphic-text parts in mask terms.
uint32_t partSetBits(ChildKind part);    // 0x100, 0x020, 0x003
uint32_t partNibble(ChildKind part);     // 0xF00, 0x0F0, 0x00F
uint32_t partClearMask(ChildKind part);  // 0x0FF, 0xF0F, 0xFF0

// What a strip page shows, as text, for listings (glintctl project show): the characters
// of a font-library page without its colour codes, the label of a graphic or picture page
// ("第2页", "外部图片1"), the template of a time or temperature page with its placeholders
// ("YYYY-MM-DD hh:mm:ss" on KV1200 models, "%Y-%m-%d %H:%M:%S" on KV1300-I). kv1300 tells
// how count and content are to be read.
QString stripPageText(const StripPage& page, bool kv1300);

struct PartMask {
    uint32_t value = 0;
    bool has(ChildKind part) const { return (value & partNibble(part)) != 0; }
    bool hasTimeTemp() const { return has(ChildKind::TimeTemp); }
    bool hasArea() const { return has(ChildKind::Area); }
    bool hasLineText() const { return has(ChildKind::LineText); }
};

// One child item of the tree. ids are unique in the run, so windows can keep them.
struct ChildItem {
    ChildKind kind = ChildKind::Page;
    uint64_t id = 0;
};

// Strip screens: one entry per page item, owning its page set.
// Graphic-text screens: at most one entry, made by the first part added and kept (with mask
// 0) when every part is gone; it owns the three records whatever parts exist.
struct ProgramEntry {
    uint64_t itemId = 0; // strip: the page item; graphic-text: the first part added
    std::shared_ptr<StripPageSet> pageSet;
    std::shared_ptr<AreaContent> area;
    std::shared_ptr<TimeTempPart> timeTemp;
    std::shared_ptr<LineTextPart> lineText;
    PartMask partMask;
    ChildKind editorKind = ChildKind::Page; // graphic-text: the part added last
};

// The stored section of a screen whose entry the rules refuse (ScreenRules::entryProblem):
// read to its end by the model it was saved for, written back byte for byte, and put on
// the screen once the entry is corrected to that model.
struct KeptSection {
    int32_t model = 0;
    QByteArray bytes; // the whole section as stored, its model first
    std::vector<std::shared_ptr<StripPageSet>> pageSets;
    std::optional<ProgramEntry> graphic;
};

// One per screen of the table, in table order.
struct ScreenNode {
    ScreenConfig settings; // the node's copy of the screen's settings
    std::vector<ChildItem> children; // tree order
    std::vector<ProgramEntry> programs;
    std::shared_ptr<const KeptSection> kept; // only while the entry is invalid

    bool isGraphicText() const { return isGraphicTextModel(settings.model); }
    int screenIndex() const { return settings.address; }
    QString label() const; // "%d-%s"
    // Why the screen's entry cannot be used ("第2项（2-…）：横向点数为…"); empty when it can.
    QString problem() const;
    const ProgramEntry* graphicEntry() const;
    ProgramEntry* graphicEntry();
    // Strip screens: the page sets in tree order (what the sender sends).
    std::vector<const StripPageSet*> pageSets() const;
    const ChildItem* child(uint64_t id) const;
    const ChildItem* childOfKind(ChildKind kind) const;
    // Strip screens: the page set of a page item.
    std::shared_ptr<StripPageSet> pageSetOf(uint64_t id) const;
};

// The programs of all screens: the records behind the program tree. Owns the content; the
// tree and the editors watch the signals. Every change sets the modified flag; editors
// call markModified() when they change a record in place.
class ProgramModel : public QObject {
    Q_OBJECT
public:
    explicit ProgramModel(QObject* parent = nullptr);
    ~ProgramModel() override;

    int size() const { return int(nodes_.size()); }
    const std::vector<ScreenNode>& nodes() const { return nodes_; }
    const ScreenNode& node(int screen) const { return nodes_.at(size_t(screen)); }
    ScreenNode& node(int screen) { return nodes_.at(size_t(screen)); }

    // The screen whose child this is, or -1.
    int screenOfChild(uint64_t id) const;

    // Brings the nodes in line with the table: appends or removes nodes at the end, empties
    // the program of a screen whose model changed and copies every screen's settings (page
    // sets get the new size and colour).
    void syncWithTable(const ScreenTable& table);

    // Why the screen's program cannot be edited: its entry holds values the rules refuse
    // (ScreenNode::problem()); empty when it can. The add operations refuse such screens.
    QString editRefusal(int screen) const;

    // A new page set ("页面") at the end of a strip screen; its id, or nullopt when the
    // screen is not a strip screen.
    std::optional<uint64_t> addPageSet(int screen);
    // A part of a graphic-text screen; nullopt when the screen has one of this kind already
    // or is not a graphic-text screen. Adding a strip part clears the area's content.
    std::optional<uint64_t> addPart(int screen, ChildKind part);
    // Deletes a child item; false for an unknown id.
    bool deleteChild(uint64_t id);
    // Deletes every child of every screen and drops the graphic-text entries.
    void clearAll();

    // Used by the project reader once a screen's records are read in full.
    void installPageSets(int screen, const std::vector<std::shared_ptr<StripPageSet>>& sets);
    // The entry's records and mask; a child appears for each part present, in the order
    // time-temperature, single-line text, graphic-text area.
    void installGraphicEntry(int screen, ProgramEntry entry);
    // The stored section of a screen whose entry is invalid, kept until it is corrected.
    void keepSection(int screen, KeptSection section);

    bool isModified() const { return modified_; }
    void markModified();
    void setModified(bool modified);

    // Asks editors to copy their controls into the records (before a save).
    void flushEditors() { Q_EMIT aboutToSave(); }

Q_SIGNALS:
    void nodeAdded(int screen);
    void nodeRemoved(int screen); // emitted after its children were removed
    void nodeChanged(int screen); // settings (label, size, colour) changed
    void childAdded(int screen, quint64 id);
    void childRemoved(int screen, quint64 id);
    // A graphic-text screen's area content was emptied or its mask changed (the area
    // editor resizes or rebuilds its tree).
    void areaContentReset(int screen);
    void modifiedChanged(bool modified);
    void aboutToSave();

private:
    uint64_t newId();
    void deleteChildAt(int screen, size_t index);
    void emptyProgram(int screen);
    ProgramEntry newGraphicEntry(uint64_t itemId, ChildKind part) const;

    std::vector<ScreenNode> nodes_;
    bool modified_ = false;
};

} // namespace glint
