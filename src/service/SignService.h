#pragma once
#include "core/Status.h"
#include "link/PortMap.h"
#include "screens/ScreenConfig.h"
#include "fleet/FleetRunner.h"
#include "service/FileStamp.h"
#include "service/JobQueue.h"
#include "service/ScreenView.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace glint {
class ProgramModel;
class ProjectDocument;
}

namespace glint::service {

struct ServiceOptions {
    QString settingsPath;             // empty: the default settings file
    QString projectPath;              // made empty for the table when missing
    QMap<int, QString> portOverrides; // COMn=DEVICE on top of the user's port map
    std::function<void(const QString&)> log; // problems found while opening
};

// "strip add-text --text": the text of a page set, converted as the text editor's "添 加".
// Unset settings keep the set's stored editor settings.
struct StripTextChange {
    QString text;
    std::optional<int> textMode;    // 0 font library, 1 graphics
    std::optional<bool> singleLine; // graphics mode only
    std::optional<int> lineSpacing, effectKind, effectColor;
};

// "area add-text --text", or "area edit-text --item N --text" (the editor's "编辑"): style
// and page attributes not given are the defaults of a new text, or keep the edited item's.
struct AreaTextChange {
    QString text;
    std::optional<int> item;
    int color = 1; // 0 black, 1 yellow, 2 red, 3 green
    std::optional<QString> face;
    std::optional<int> pointSize;
    std::optional<int> background, lineSpacing, effectKind, effectColor;
    std::optional<bool> verticalCenter, singleLine;
    std::optional<int> effect; // 1..15 as listed
    std::optional<int> speed, dwell, clearFirst;
};

enum class CardCommand { On, Off, Clock, Brightness };
QString cardCommandName(CardCommand c);

// A refusal of a request: an HTTP status and the operator's message.
struct Refusal {
    int httpStatus = 400;
    QString message;
};
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<Refusal> refusal;
    static Outcome refused(int status, QString message) { return {std::nullopt, Refusal{status, std::move(message)}}; }
};

// What the service holds: the screen table, the project and its previews, the last result
// of every screen, and the jobs on the lines. Every change goes through the same library
// calls as glintctl's verbs, is saved to the project file at once and redraws the screen's
// previews. Safe to call from any thread.
class SignService {
public:
    static Result<std::unique_ptr<SignService>> open(const ServiceOptions& options);
    ~SignService();

    // Each call first takes up what another program (glintctl) changed in the project or the
    // settings file since the service last read or wrote them. While a changed file cannot be
    // read the service goes on with what it held, and refuses changes (409) rather than save
    // over it.
    int screenCount();
    QJsonArray screensJson();
    std::optional<QJsonObject> screenJson(int screen);
    // PNG of preview `index` of a screen, as "project render" draws it.
    std::optional<QByteArray> previewPng(int screen, int index);
    // The line a screen's commands go out on: its device, or its device server.
    QString lineOf(int screen) const;

    Outcome<QJsonObject> setStripText(int screen, int set, const StripTextChange& change);
    Outcome<QJsonObject> setAreaText(int screen, const AreaTextChange& change);

    // Jobs waiting or running at most: each holds a copy of what it sends, so a client that
    // queues sends faster than the lines take them is refused (503) beyond this.
    static constexpr size_t kMaxUnfinishedJobs = 100;

    // One job for a screen, or one job per line for every screen (screens in table order).
    Outcome<std::vector<uint64_t>> send(std::optional<int> screen, const QString& who);
    Outcome<std::vector<uint64_t>> command(CardCommand c, std::optional<int> screen, int level, const QString& who);

    JobQueue& jobs() { return *jobs_; }
    const JobQueue& jobs() const { return *jobs_; }
    static QJsonObject jobJson(const JobInfo& j);

    // Where each send's who, what and result is told (stderr in the program).
    void setLog(std::function<void(const QString&)> log);

private:
    SignService();
    struct LastResult {
        ScreenResult result;
        uint64_t job = 0;
        QString kind;
        QDateTime at;
    };

    void redraw(int screen);                 // mutex_ held
    Status saveProject();                    // mutex_ held
    // mutex_ held: the files read again when another program changed them (FileStamp).
    void refresh();
    // mutex_ held: why a change cannot be saved now, when it cannot.
    std::optional<Refusal> unsaveable() const;
    std::optional<QJsonObject> screenJsonLocked(int screen) const;
    std::vector<std::pair<QString, std::vector<int>>> linesOf(const std::vector<int>& screens) const;
    // The refusal when jobs more would pass kMaxUnfinishedJobs.
    std::optional<Refusal> tooManyJobs(size_t more) const;
    // One job of the fleet for screens of one line; its callbacks feed the job queue.
    uint64_t submit(const QString& kind, const QString& line, std::vector<int> screens, const QString& who, FleetJob job);
    void log(const QString& text) const;

    mutable std::mutex mutex_;
    ScreenTable table_;
    PortMap ports_;
    std::unique_ptr<ProgramModel> model_;
    std::unique_ptr<ProjectDocument> doc_;
    std::vector<ScreenView> views_;
    std::vector<int> revisions_;
    QString settingsPath_;
    FileStamp settingsStamp_, projectStamp_; // as last read or written
    QString unreadable_;                     // why a changed file could not be read; empty: none
    std::map<int, LastResult> last_;
    std::map<int, uint64_t> active_; // screen → its newest unfinished job
    std::function<void(const QString&)> log_;
    FleetRunner::LineKey lineKey_;
    std::unique_ptr<JobQueue> jobs_;
    std::unique_ptr<FleetRunner> fleet_; // last: its lines end before the rest goes
};

} // namespace glint::service
