#pragma once
#include "core/Archive.h"
#include "core/FieldList.h"
#include "strip/StripPage.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace glint {

// What "strip set" and the page list's effect, speed and dwell controls change: each
// field that is set, for every page chosen.
struct PageTiming {
    std::optional<int> effect; // 0..14
    std::optional<int> speed;  // 0..29
    std::optional<int> dwell;  // tenths of a second, 0..65535
};

// One page set ("页面") of a strip screen: its pages in card form, the picture pages in
// insertion order, the editor's last settings, the text document and the time and
// temperature windows with their templates. Model only; CStripPageDlg shows it.
class StripPageSet {
public:
    // Set by the owner from the screen, never stored by the record.
    int model = 0;
    int width = 128;
    int height = 16;
    bool tall = false; // height != 16
    int colorMode = 0;

    StripEditorSettings editor;
    QString document; // path of the set's RTF document ("KvLineTemp%d.kvl~"); empty until needed
    TimeWindowSettings time = TimeWindowSettings::newDefaults();
    TimeTemplate timeTemplate;
    TemperatureWindowSettings temperature;
    TemperatureTemplate temperatureTemplate;
    int pictureCounter = 0;

    bool isKv1300() const { return model == 3; }

    // The pages in card form, in list order, and the picture pages in insertion order.
    // Read-only: every change goes through the operations below, which keep the two in step.
    const std::vector<StripPage>& pages() const { return pages_; }
    const std::vector<StripPage>& pictureList() const { return pictureList_; }

    // The owner's screen settings; also the editor defaults of a brand-new set
    // (textMode 0 on a 16-dot screen, else 1).
    void setScreen(int model, int width, int height, int colorMode);
    void applyNewSetEditorDefaults();

    // The document's path, fixed on first use and unique among the sets of this run.
    QString documentPath();

    // The fields of the record's parts, in file order; they drive write(), read() and the
    // --json output. A page's image follows its fields (its length depends on the model),
    // and the document, the page count and the templates sit between the parts.
    static const FieldList<StripEditorSettings>& editorFields();
    static const FieldList<StripPage>& pageFields();
    static const FieldList<TimeWindowSettings>& timeFields();
    static const FieldList<TemperatureWindowSettings>& temperatureFields();
    static const FieldList<StripTemplate>& templateFields();

    // The project record. write() never fails; read() returns false with the reason in
    // the archive (r.error()) and leaves the set with what could be read.
    void write(ArchiveWriter& w) const;
    bool read(ArchiveReader& r);

    // KV1200: rebuild time and temperature pages; KV1300-I: the same through its own
    // generator; then refreshPageList().
    void regeneratePages();
    // Removes every PicturePage from pages and appends pictureList in order.
    void refreshPageList();
    // Removes all pages of one kind (and, for pictures, from pictureList too).
    void removePagesOfKind(StripPageKind kind);

    // The operations of the page list; glintctl and CStripPageDlg both call them, so
    // pages and pictureList stay in step.

    // Sets the timing of the pages at the given indexes of pages. A picture page's
    // record in pictureList takes it too, so the next regeneration keeps it. False (and
    // nothing changed) when an index is out of range or a value outside its range.
    bool setPageTiming(const std::vector<int>& indexes, const PageTiming& timing);
    // "删除页": the page at index goes by its kind: a time or temperature page takes every
    // page of its kind with it and switches its window off; a picture page takes its
    // record of pictureList; any other page goes alone. False when index is out of range.
    bool deletePage(int index);
    // The record of pictureList a picture page at index stands for, or -1.
    int pictureRecordOf(int index) const;

    // The operations the conversions and generators change the lists through.
    // Replaces every text page by textPages, appended in their order (regeneratePages()
    // then puts the time, temperature and picture pages after them).
    void replaceTextPages(std::vector<StripPage> textPages);
    // Removes the pages drop is true for; a picture page takes its record of pictureList
    // with it. Returns how many pages went.
    int removePagesIf(const std::function<bool(const StripPage&)>& drop);
    // Appends page to pages; a picture page becomes the last record of pictureList too.
    void appendPage(StripPage page);
    // Appends a picture record; refreshPageList() (or regeneratePages()) shows it last.
    void addPictureRecord(StripPage picture);

private:
    std::vector<StripPage> pages_;
    std::vector<StripPage> pictureList_;
};

} // namespace glint
