#pragma once
#include "core/Archive.h"
#include "strip/StripPage.h"

#include <QString>
#include <vector>

namespace glint {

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

    std::vector<StripPage> pages;
    std::vector<StripPage> pictureList;
    StripEditorSettings editor;
    QString document; // path of the set's RTF document ("KvLineTemp%d.kvl~"); empty until needed
    TimeWindowSettings time = TimeWindowSettings::newDefaults();
    TimeTemplate timeTemplate;
    TemperatureWindowSettings temperature;
    TemperatureTemplate temperatureTemplate;
    int pictureCounter = 0;

    bool isKv1300() const { return model == 3; }

    // The owner's screen settings; also the editor defaults of a brand-new set
    // (textMode 0 on a 16-dot screen, else 1).
    void setScreen(int model, int width, int height, int colorMode);
    void applyNewSetEditorDefaults();

    // The document's path, fixed on first use and unique among the sets of this run.
    QString documentPath();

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
};

} // namespace glint
