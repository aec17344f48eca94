#pragma once
#include "core/Status.h"
#include "project/ProgramModel.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glint {

// The ".kvl" project file: the programs of all screens, section by section in table order.
// No signature and no version: a section is only understood with the screen table it was
// saved for, which is why a screen's model is checked against the configured one.

// The whole file for the model as it stands.
QByteArray encodeProject(const ProgramModel& model);

// What a load did. A load reads screen by screen. When a screen's stored model differs from
// the configured one, the screens before it keep what was loaded and it and the later ones
// stay empty. When the file is damaged (it ends early, or a count or length cannot be
// right), the screens before the broken one keep their content and the broken one and all
// later ones stay empty: a half-read screen is never shown as if it were whole.
struct ProjectLoad {
    enum class Outcome { Loaded, ModelMismatch, Damaged, Unreadable };
    Outcome outcome = Outcome::Loaded;
    int screensLoaded = 0; // sections applied, from the first screen on
    int screensInFile = 0;
    QString message;       // for the user; empty when Loaded
    bool ok() const { return outcome == Outcome::Loaded; }
};

// Unreadable, with the model untouched, when the private temporary directory the stored
// texts go to cannot be made (privateTempDirStatus()).
// Clears every program and loads the file's sections onto the configured screens. Sections
// beyond the table are not read; screens beyond the file stay empty.
ProjectLoad decodeProjectInto(ProgramModel& model, const QByteArray& bytes);

// The same load in two halves, so the slow one can leave the UI thread: decodeProject reads
// the records (and rebuilds the text pages of KV1300-I sets) into plain values and may run
// on any thread; installDecodedProject puts them on the model, on the model's thread.
// "done" counts the bytes read so far.
using ProjectProgress = std::function<void(qint64 done, qint64 total)>;
struct DecodedProject {
    struct Screen {
        std::vector<std::shared_ptr<StripPageSet>> pageSets; // strip screens
        std::optional<ProgramEntry> graphic;                 // graphic-text screens with an entry
        std::optional<KeptSection> kept;                     // a screen whose entry is invalid
    };
    ProjectLoad load;
    std::vector<Screen> screens; // the screens read in full, from the first on
};
// The settings of each screen, in table order: what decodeProject needs of the model.
std::vector<ScreenConfig> projectShape(const ProgramModel& model);
DecodedProject decodeProject(const std::vector<ScreenConfig>& screens, const QByteArray& bytes,
                             const ProjectProgress& progress = {});
// Clears the model and installs the screens read, unless the load was Unreadable.
void installDecodedProject(ProgramModel& model, DecodedProject& decoded);

// "项目文件已损坏（第2号显示屏部分）：why。…" for a 0-based screen, -1 before the first.
QString damagedProjectText(int screen, const QString& why);

// Writes the whole project to path through AtomicFile: the old file stays unless the new one
// is complete on disk. The message is createFailedText() and, on the next line, why
// ("磁盘空间不足：…"). Every writer of project files (the window, glintctl) calls this.
Status writeProjectFile(const QString& path, const ProgramModel& model);

// Appends ".kvl" unless the name contains it anywhere ("a.kvl.bak" stays).
QString withProjectExtension(const QString& path);

// The project commands on a model: the path, New, Open, Save, Save As. The host asks
// "是否保存对项目的修改?" first when isModified().
class ProjectDocument {
public:
    explicit ProjectDocument(ProgramModel& model) : model_(model) {}

    const QString& path() const { return path_; }
    ProgramModel& model() { return model_; }
    bool isModified() const { return model_.isModified(); }

    // Clears every program and forgets the path.
    void newProject();
    // Loads the file. The path becomes the file's unless the file could not be read or was
    // damaged (a Save must not overwrite what could not be loaded). A file that cannot be
    // opened changes nothing and is reported.
    ProjectLoad open(const QString& path);
    // open() in halves for a worker: readProjectFile may run on any thread (it touches no
    // model), installOpened then runs on the model's thread and does the rest of open().
    static DecodedProject readProjectFile(const QString& path, const std::vector<ScreenConfig>& screens,
                                          const ProjectProgress& progress = {});
    ProjectLoad installOpened(const QString& path, DecodedProject decoded);
    // Saves to the path; fails ("Unable to Create file", and why) when there is none or the
    // file cannot be written. The old file is replaced only once the new one is complete.
    Status save();
    // Adds the extension, makes it the path, saves.
    Status saveAs(const QString& path);
    // save() in halves for a worker: prepareSave (model's thread) asks the editors for their
    // controls and encodes, or fails like save() when there is no path; the bytes then go to
    // writeProjectBytes on any thread, and finishSave (model's thread) takes its result.
    // setPath() is what saveAs() does before saving.
    Status prepareSave(QByteArray& bytes);
    static Status writeProjectBytes(const QString& path, const QByteArray& bytes);
    Status finishSave(const Status& written);
    void setPath(const QString& path) { path_ = withProjectExtension(path); }

    static QString modelMismatchText(int screen);  // "%d号显示屏的…" for a 0-based screen
    static QString createFailedText();             // "Unable to Create file"
    static QString saveChangesQuestion();          // "是否保存对项目的修改?"

private:
    ProgramModel& model_;
    QString path_;
};

} // namespace glint
