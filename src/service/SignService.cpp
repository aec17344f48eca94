/*
 * Serves the screens of one project to clients: it shows them, changes their texts and queues
 * sends and card commands for them. The public calls that touch this state take mutex_ and first
 * run refresh(), which takes in files changed from outside. An edit changes the model, saves the
 * project, raises the screen's revision and redraws its cached view, in that order. A send or
 * command is split into one job per line; submit() enters it in jobs_ and hands it to fleet_,
 * whose callbacks report back through jobs_ into last_ and active_.
 */
#include "service/SignService.h"

#include "area/AreaEditing.h"
#include "area/AreaTextRender.h"
#include "core/Clock.h"
#include "fleet/FleetJobs.h"
#include "fleet/FleetResults.h"
#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "project/ProjectFile.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "screens/SettingsFile.h"
#include "strip/TextConversion.h"
#include "transmit/ScreenLink.h"
#include "transmit/Sender.h"

#include <algorithm>
#include <QFileInfo>
#include <QTextDocument>

#include <variant>

namespace glint::service {
namespace {

// number counts the children of kind Page from 1 and skips the others: with page, area, page,
// number 2 gives the third child. A number of 0 or one past the last page gives null.
std::shared_ptr<StripPageSet> pageSetOf(const ScreenNode& node, int number)
{
    int k = 0;
    for (const ChildItem& c : node.children)
        if (c.kind == ChildKind::Page && ++k == number)
            return node.pageSetOf(c.id);
    return nullptr;
}

// Takes the index from 0 and words it from 1, so callers pass screen as it is.
QString noScreenText(int screen) { return QStringLiteral("没有%1号显示屏").arg(screen + 1); }

} // namespace

// The switch has no default, so a value outside the enum falls through to the empty name below it.
// The names also become the kind of the queued job.
QString cardCommandName(CardCommand c)
{
    switch (c) {
    case CardCommand::On: return QStringLiteral("on");
    case CardCommand::Off: return QStringLiteral("off");
    case CardCommand::Clock: return QStringLiteral("clock");
    case CardCommand::Brightness: return QStringLiteral("brightness");
    }
    return {};
}

SignService::SignService() : model_(std::make_unique<ProgramModel>()), jobs_(std::make_unique<JobQueue>()) {}

// The callbacks of a job hold bare pointers to jobs_ and to this object, so the runner must be
// gone before either. mutex_ is not held here because those callbacks take it: a running screen
// could then never end.
SignService::~SignService()
{
    // Screens not yet begun are left, running ones end first, while the rest is still here.
    fleet_.reset();
}

Result<std::unique_ptr<SignService>> SignService::open(const ServiceOptions& options)
{
    std::unique_ptr<SignService> s(new SignService());
    s->log_ = options.log;
    // An empty path in the options means the default settings file.
    const QString settings = options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options.settingsPath;
    SettingsFile::LoadResult load = SettingsFile::load(settings);
    // Only a missing table stops the start. A damaged one is logged and the service goes on with
    // what load() returned.
    if (load.outcome == SettingsFile::LoadOutcome::Missing)
        return Status::failure(QStringLiteral("%1 (%2: %3)").arg(SettingsFile::loadErrorText(), settings, load.detail));
    s->table_ = load.table;
    if (load.outcome == SettingsFile::LoadOutcome::Damaged)
        s->log(QStringLiteral("%1: %2").arg(settings, load.detail));
    s->ports_ = PortMap::load();
    s->ports_.applyOverrides(options.portOverrides);
    // The line key and the port factory are made from the same copy, taken after the overrides.
    // Screens are thus grouped by the very devices that get opened; a copy taken earlier would
    // group them by the old ones.
    const PortMap ports = s->ports_;
    s->lineKey_ = lineKeyFromPortMap([ports](int comPort) { return ports.deviceFor(comPort); });
    s->fleet_ = std::make_unique<FleetRunner>(makePortFactory(ports), SteadyClock::instance(), s->lineKey_);
    s->fleet_->setScreens(s->table_);

    // The model gets its screens from the table before a project is opened into it; refresh()
    // keeps the same order.
    s->model_->syncWithTable(s->table_);
    s->doc_ = std::make_unique<ProjectDocument>(*s->model_);
    if (options.projectPath.isEmpty())
        return Status::failure(QStringLiteral("没有项目文件"));
    if (QFileInfo::exists(options.projectPath)) {
        const ProjectLoad opened = s->doc_->open(options.projectPath);
        // A damaged project is not served: the next change would save over what could
        // not be read.
        if (!opened.ok())
            return Status::failure(QStringLiteral("%1: %2").arg(options.projectPath, opened.message));
    } else {
        // With no file at the path a new project is written at once, so a path that cannot be
        // written fails here and not at the first edit.
        s->doc_->setPath(options.projectPath);
        if (const Status saved = s->doc_->save(); !saved)
            return saved;
    }
    s->settingsPath_ = settings;
    // Stamped after the load or first save, so the first refresh() does not take this service's
    // own writing for a change from outside.
    s->settingsStamp_ = FileStamp::of(settings);
    s->projectStamp_ = FileStamp::of(s->doc_->path());
    // Revisions and views are sized before the loop, since redraw() indexes both by screen number.
    s->revisions_.assign(size_t(s->table_.size()), 1);
    s->views_.resize(size_t(s->table_.size()));
    for (int i = 0; i < s->table_.size(); ++i)
        s->redraw(i);

    // The callbacks keep a plain pointer. It stays good when the unique_ptr is handed to the
    // caller, because the object itself does not move.
    SignService* self = s.get();
    // Records a screen as soon as it is done, so its result shows while the other screens of the
    // job are still running.
    s->jobs_->onScreenDone([self](const JobInfo& j, const ScreenResult& r) {
        std::lock_guard lock(self->mutex_);
        self->last_[r.screen] = LastResult{r, j.id, j.kind, QDateTime::currentDateTimeUtc()};
    });
    s->jobs_->onFinished([self](const JobInfo& j) {
        {
            std::lock_guard lock(self->mutex_);
            // Writes the results again, now with the job's own finishing time in place of the
            // moment each was reported.
            for (const ScreenResult& r : j.results)
                self->last_[r.screen] = LastResult{r, j.id, j.kind, j.finishedAt};
            for (int screen : j.screens) {
                auto it = self->active_.find(screen);
                // A later job may have claimed the screen meanwhile. If jobs 4 and 5 both name
                // screen 2, active_ holds 5; the end of job 4 must leave it, or the screen would
                // look idle while 5 still waits.
                if (it != self->active_.end() && it->second == j.id)
                    self->active_.erase(it);
            }
        }
        QStringList what;
        for (const ScreenResult& r : j.results)
            what << LocalizeUiText(r.result.ok ? QStringLiteral("%1号显示屏 成功") : QStringLiteral("%1号显示屏 失败")).arg(r.screen + 1)
                     + QLatin1Char(' ') + resultText(r);
        // The pattern is translated while its markers are still in it; a filled-in text would no
        // longer match a fixed phrase. The strings go in through one arg() call, so a percent sign
        // with a digit inside who or a result is not taken for a marker.
        self->log(LocalizeUiText(QStringLiteral("任务%1 %2（%3 发起，线路 %4）：%5（%6）"))
                      .arg(j.id)
                      .arg(j.kind, j.who, j.line, jobStateName(j.state), what.join(QStringLiteral("; "))));
    });
    return s;
}

void SignService::setLog(std::function<void(const QString&)> log)
{
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

// Takes no lock, because refresh() and the edits call it with mutex_ held. Without a log function
// the text is dropped.
void SignService::log(const QString& text) const
{
    if (log_)
        log_(text);
}

int SignService::screenCount()
{
    std::lock_guard lock(mutex_);
    refresh();
    return table_.size();
}

// Called with mutex_ held. Compares the stamps of both files with the stored ones and, on a
// difference, builds a new table, model and document beside the served ones. Any failure before
// the swap leaves the old state in service and sets unreadable_, which makes unsaveable() refuse
// edits.
void SignService::refresh()
{
    const FileStamp settings = FileStamp::of(settingsPath_);
    const FileStamp project = FileStamp::of(doc_->path());
    const bool tableChanged = !(settings == settingsStamp_);
    if (!tableChanged && project == projectStamp_)
        return;
    // Each change is read once: a damaged file is tried again when it changes again.
    settingsStamp_ = settings;
    projectStamp_ = project;
    // When only the project file changed, the table in use serves again and the settings file is
    // not read.
    ScreenTable table = table_;
    if (tableChanged) {
        SettingsFile::LoadResult load = SettingsFile::load(settingsPath_);
        if (load.outcome == SettingsFile::LoadOutcome::Missing) {
            unreadable_ = LocalizeUiText(QStringLiteral("屏参文件%1已被其他程序修改，无法读入：%2")).arg(settingsPath_, load.detail);
            log(unreadable_);
            return;
        }
        if (load.outcome == SettingsFile::LoadOutcome::Damaged)
            log(QStringLiteral("%1: %2").arg(settingsPath_, load.detail));
        table = load.table;
    }
    // Read beside what is served; it replaces it only when the whole file could be read.
    auto model = std::make_unique<ProgramModel>();
    model->syncWithTable(table);
    const QString path = doc_->path();
    // Decoding needs the shape of the model, so the model has to be synced with the new table
    // first.
    DecodedProject decoded = ProjectDocument::readProjectFile(path, projectShape(*model));
    if (!decoded.load.ok()) {
        unreadable_ = LocalizeUiText(QStringLiteral("项目文件%1已被其他程序修改，无法读入：%2")).arg(path, decoded.load.message);
        log(unreadable_);
        return;
    }
    auto doc = std::make_unique<ProjectDocument>(*model);
    doc->installOpened(path, std::move(decoded));
    // The old document goes before the old model it was built on. The new document stays tied to
    // its model, since moving a unique_ptr does not move the object it owns.
    doc_ = std::move(doc);
    model_ = std::move(model);
    table_ = table;
    // From here the steps cannot be refused: the runner learns of the new table and edits are
    // allowed again.
    fleet_->setScreens(table_);
    unreadable_.clear();
    const size_t n = size_t(table_.size());
    // New screens start at 0 and the loop raises every revision by one: a known screen at 3
    // becomes 4, a new one becomes 1 as in open(). The raised number puts new preview URLs into
    // each view.
    revisions_.resize(n, 0);
    views_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        ++revisions_[i];
        redraw(int(i));
    }
    // Results of screens past the new end are dropped, or a screen added later under the same
    // number would show them as its own.
    std::erase_if(last_, [n](const auto& p) { return size_t(p.first) >= n; });
    log(LocalizeUiText(QStringLiteral("%1已被其他程序修改，已重新读入")).arg(tableChanged ? settingsPath_ : path));
}

// Refuses with 409 while the last outside change could not be read: saving now would overwrite
// that change with older content. Views, sends and commands do not ask this and go on with the
// state in memory.
std::optional<Refusal> SignService::unsaveable() const
{
    if (unreadable_.isEmpty())
        return std::nullopt;
    return Refusal{409, unreadable_ + LocalizeUiText(QStringLiteral("；修改未保存"))};
}

// screen must lie within the table; callers check it or loop over the table's size.
QString SignService::lineOf(int screen) const { return lineKey_(linkTargetOf(table_.at(screen))); }

// Needs the revision already raised, because the view writes it into its preview URLs. Raised
// afterwards, the view would still carry the old number.
void SignService::redraw(int screen)
{
    views_[size_t(screen)] = screenViewOf(model_->node(screen), table_.at(screen), screen, lineOf(screen), revisions_[size_t(screen)]);
}

std::optional<QJsonObject> SignService::screenJson(int screen)
{
    std::lock_guard lock(mutex_);
    refresh();
    return screenJsonLocked(screen);
}

// The caller holds mutex_ and has run refresh(), so screensJson() can go through all screens under
// one lock and from one state.
std::optional<QJsonObject> SignService::screenJsonLocked(int screen) const
{
    if (screen < 0 || screen >= table_.size())
        return std::nullopt;
    // A copy of the cached view; the job state is added to the copy, so a job's progress never
    // forces the pictures to be drawn again.
    QJsonObject o = views_[size_t(screen)].json;
    auto active = active_.find(screen);
    o.insert(QStringLiteral("busy"), active != active_.end());
    o.insert(QStringLiteral("activeJob"), active != active_.end() ? QJsonValue(qint64(active->second)) : QJsonValue::Null);
    auto last = last_.find(screen);
    if (last == last_.end()) {
        o.insert(QStringLiteral("lastResult"), QJsonValue::Null);
    } else {
        QJsonObject r = resultJson(last->second.result);
        // The cast picks a 64-bit integer type that QJsonValue accepts, as it has no unsigned one.
        r.insert(QStringLiteral("job"), qint64(last->second.job));
        r.insert(QStringLiteral("kind"), last->second.kind);
        r.insert(QStringLiteral("at"), last->second.at.toString(Qt::ISODateWithMs));
        o.insert(QStringLiteral("lastResult"), r);
    }
    return o;
}

QJsonArray SignService::screensJson()
{
    std::lock_guard lock(mutex_);
    refresh();
    QJsonArray out;
    for (int i = 0; i < table_.size(); ++i)
        if (auto o = screenJsonLocked(i))
            out.append(*o);
    return out;
}

// index counts from 0 while the URLs count from 1. An index past the end gives nothing, but a
// preview that could not be drawn is there with empty bytes.
std::optional<QByteArray> SignService::previewPng(int screen, int index)
{
    std::lock_guard lock(mutex_);
    refresh();
    if (screen < 0 || screen >= table_.size())
        return std::nullopt;
    const auto& previews = views_[size_t(screen)].previews;
    if (index < 0 || index >= int(previews.size()))
        return std::nullopt;
    return previews[size_t(index)].png;
}

Status SignService::saveProject()
{
    model_->markModified();
    const Status saved = doc_->save();
    // Stamped again after the write, also a failed one, or the next refresh() would take this save
    // for a change by another program and read the whole project anew.
    projectStamp_ = FileStamp::of(doc_->path());
    return saved;
}

// The checks run before anything is touched: 409 for an unreadable file, 404 for a screen or page
// that is not there, 400 for a request that does not suit the screen, 422 for a text that cannot
// be converted, 500 for a failed write.
Outcome<QJsonObject> SignService::setStripText(int screen, int setNumber, const StripTextChange& change)
{
    {
        std::lock_guard lock(mutex_);
        refresh();
        if (const auto refused = unsaveable())
            return {std::nullopt, *refused};
        if (screen < 0 || screen >= table_.size())
            return Outcome<QJsonObject>::refused(404, noScreenText(screen));
        ScreenNode& node = model_->node(screen);
        if (node.isGraphicText())
            return Outcome<QJsonObject>::refused(400, QStringLiteral("%1号显示屏是图文屏，没有页面").arg(screen + 1));
        const std::shared_ptr<StripPageSet> set = pageSetOf(node, setNumber);
        if (!set)
            return Outcome<QJsonObject>::refused(404, QStringLiteral("%1号显示屏没有页面%2").arg(screen + 1).arg(setNumber));

        // Works on a copy, so a request refused by the checks below leaves the settings of the
        // page set as they were.
        StripEditorSettings s = set->editor;
        if (change.textMode)
            s.textMode = *change.textMode;
        if (s.textMode == 0 && change.singleLine.value_or(false))
            return Outcome<QJsonObject>::refused(400, QStringLiteral("“处理为单行”只用于图形方式"));
        // Unlike the settings after it, this one is not kept when left out: in mode 1, true gives
        // 1 and a missing value gives 0, whatever was set before. Outside mode 1 it is 0.
        s.singleLine = s.textMode == 1 && change.singleLine.value_or(false) ? 1 : 0;
        if (change.lineSpacing)
            s.lineSpacing = *change.lineSpacing;
        if (change.effectKind)
            s.effectKind = *change.effectKind;
        if (change.effectColor)
            s.effectColor = *change.effectColor;

        QTextDocument doc;
        richtext::TextImportOptions opt;
        opt.plainTextFace = DefaultFaceName();
        richtext::setPlainText(doc, change.text, opt);
        if (const Status converted = convertText(*set, doc, s); !converted)
            return Outcome<QJsonObject>::refused(422, LocalizeUiText(converted.message));
        if (const Status saved = richtext::saveRtfFile(set->documentPath(), doc); !saved)
            return Outcome<QJsonObject>::refused(500, saved.message);
        const Status saved = saveProject();
        // Done even when the save failed, because the model in memory has changed by now and the
        // view has to show what a send would use.
        ++revisions_[size_t(screen)];
        redraw(screen);
        if (!saved)
            return Outcome<QJsonObject>::refused(500, saved.message);
        log(LocalizeUiText(QStringLiteral("%1号显示屏第%2个页面：文字已修改")).arg(screen + 1).arg(setNumber));
    }
    // screenJson() locks mutex_ itself, so it is called after the block above has let go of it.
    return {screenJson(screen), std::nullopt};
}

// Without an item the text is added, and the area is created if the screen has none; with an item
// that text is replaced. Values left out come from the item, or from the defaults of a new text.
// Success raises the revision and redraws, as in setStripText().
Outcome<QJsonObject> SignService::setAreaText(int screen, const AreaTextChange& change)
{
    {
        std::lock_guard lock(mutex_);
        refresh();
        if (const auto refused = unsaveable())
            return {std::nullopt, *refused};
        if (screen < 0 || screen >= table_.size())
            return Outcome<QJsonObject>::refused(404, noScreenText(screen));
        if (!model_->node(screen).isGraphicText())
            return Outcome<QJsonObject>::refused(400, QStringLiteral("%1号显示屏不是图文屏，没有图文区").arg(screen + 1));
        AreaTextTarget t;
        // Effects count from 1 in the request and from 0 in the area: effect 5 is checked and
        // stored as 4. All given values are checked before the model is changed, so a refusal
        // leaves nothing half done.
        const std::pair<AreaAttribute, std::optional<int>> attributes[] = {
            {AreaAttribute::Effect, change.effect ? std::optional<int>(*change.effect - 1) : std::nullopt},
            {AreaAttribute::Speed, change.speed},
            {AreaAttribute::Dwell, change.dwell},
            {AreaAttribute::ClearFirst, change.clearFirst}};
        for (const auto& [attr, value] : attributes)
            if (value)
                if (const Status ok = checkAttributeValue(attr, *value); !ok)
                    return Outcome<QJsonObject>::refused(400, LocalizeUiText(ok.message));
        // An empty text is refused only as an addition; for an existing item it is passed on to
        // editAreaText().
        if (change.text.trimmed().isEmpty() && !change.item)
            return Outcome<QJsonObject>::refused(400, QStringLiteral("文本为空，未添加"));

        ScreenNode* node = &model_->node(screen);
        ProgramEntry* entry = node->graphicEntry();
        const bool hadArea = entry && entry->partMask.hasArea() && entry->area;
        // The area's own rule answers for an item it does not have; with no area there is none.
        if (change.item && !hadArea)
            return Outcome<QJsonObject>::refused(404, QStringLiteral("没有第%1个文本。").arg(*change.item));
        std::optional<uint64_t> added;
        if (!hadArea) {
            // The id is kept so that the new area can be taken out again if its first text is
            // refused. Node and entry are looked up anew, since there may have been no entry
            // before.
            added = model_->addPart(screen, ChildKind::Area);
            node = &model_->node(screen);
            entry = node->graphicEntry();
            if (!entry || !entry->area)
                return Outcome<QJsonObject>::refused(500, QStringLiteral("%1号显示屏无法增加图文区").arg(screen + 1));
        }
        t.screenIndex = node->screenIndex();
        t.screenWidth = node->settings.width;
        t.screenHeight = node->settings.height;
        t.partMask = entry->partMask.value;
        AreaTextStyle style;
        // Items count from 1, so an area with two texts takes item 2, which is texts[1], and
        // refuses item 3.
        if (change.item && *change.item > int(entry->area->texts.size()))
            return Outcome<QJsonObject>::refused(404, QStringLiteral("没有第%1个文本。").arg(*change.item));
        if (change.item) {
            // What is not given stays as the item has it: its style, its pages' attributes.
            style = entry->area->texts[size_t(*change.item - 1)].style;
            // The first page of the item stands for all of its pages. An item without pages keeps
            // the default attributes.
            if (const std::vector<int> pages = listedPages(*entry->area, AreaSelection::text(*change.item)); !pages.empty()) {
                const AreaPage& p = entry->area->pages[size_t(pages.front())];
                t.attributes = {p.effect, p.speed, p.clearFirst, p.dwell};
            }
        }
        // The given values come after those of the item, so they win; the other way round the old
        // page would undo the request.
        if (change.effect)
            t.attributes.effect = *change.effect - 1;
        if (change.speed)
            t.attributes.speed = *change.speed;
        if (change.dwell)
            t.attributes.dwell = *change.dwell;
        if (change.clearFirst)
            t.attributes.clearFirst = *change.clearFirst;

        richtext::TextImportOptions opt;
        // Color, face and size come from the request alone, for the document is built anew from
        // plain text and takes no formatting from the item's old one.
        opt.plainTextColor = areaFontColor(change.color);
        if (change.face)
            opt.plainTextFace = *change.face;
        if (change.pointSize)
            opt.plainTextPointSize = *change.pointSize;
        QTextDocument doc;
        richtext::setPlainText(doc, change.text, opt);
        if (change.singleLine)
            style.singleLine = *change.singleLine ? 1 : 0;
        if (change.verticalCenter)
            style.verticalCenter = *change.verticalCenter ? 1 : 0;
        style.lineSpacing = change.lineSpacing.value_or(style.lineSpacing);
        style.effectKind = change.effectKind.value_or(style.effectKind);
        style.effectColor = change.effectColor.value_or(style.effectColor);
        style.background = change.background.value_or(style.background);
        const Result<TextOutcome> r = change.item ? editAreaText(*entry->area, *change.item, t, doc, style)
                                                  : addAreaText(*entry->area, t, doc, style);
        if (!r) {
            // added is set only when this call created the area, so an area that was there before
            // is never removed.
            if (added) // a refused first text leaves no empty area behind
                model_->deleteChild(*added);
            const bool missing = change.item && *change.item > int(entry->area->texts.size());
            return Outcome<QJsonObject>::refused(missing ? 404 : 422, LocalizeUiText(r.error()));
        }
        const Status saved = saveProject();
        // As in setStripText(), the view follows the model even when the save failed; the caller
        // still gets the 500.
        ++revisions_[size_t(screen)];
        redraw(screen);
        if (!saved)
            return Outcome<QJsonObject>::refused(500, saved.message);
        log(LocalizeUiText(QStringLiteral("%1号显示屏图文区：%2已修改，共%3页")).arg(screen + 1).arg(r->itemName).arg(r->pageCount));
    }
    return {screenJson(screen), std::nullopt};
}

// Groups the screens by line and keeps their order within it: screens 0, 1, 2 on lines A, B, A
// give A with 0 and 2, then B with 1. Each group becomes one job.
std::vector<std::pair<QString, std::vector<int>>> SignService::linesOf(const std::vector<int>& screens) const
{
    // In the order of each line's first screen, not of the device names (/dev/pts/10 sorts
    // before /dev/pts/9).
    std::vector<std::pair<QString, std::vector<int>>> out;
    for (int s : screens) {
        const QString line = lineOf(s);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == line; });
        if (it == out.end())
            out.push_back({line, {s}});
        else
            it->second.push_back(s);
    }
    return out;
}

// more is the number of jobs a request would add, so the request is taken whole or not at all:
// with one place left, a request over two lines is refused.
std::optional<Refusal> SignService::tooManyJobs(size_t more) const
{
    const size_t waiting = jobs_->unfinished();
    if (waiting + more <= kMaxUnfinishedJobs)
        return std::nullopt;
    return Refusal{503, QStringLiteral("已有%1个任务在排队或进行，请稍后再试").arg(waiting)};
}

// Called with mutex_ held. The order matters: the id from the queue goes into the callbacks, and
// active_ is filled before the runner gets the job. A job that ended before its entry was made
// would leave the screen busy for good.
uint64_t SignService::submit(const QString& kind, const QString& line, std::vector<int> screens, const QString& who, FleetJob job)
{
    JobInfo d;
    d.kind = kind;
    d.line = line;
    // A copy for the queue's record; the list itself is moved into the job further down.
    d.screens = screens;
    d.who = who;
    JobQueue* q = jobs_.get();
    const uint64_t id = q->add(d);
    job.screens = std::move(screens);
    // The callbacks hold the queue's address and the id by value, because they run after this call
    // has returned. The destructor keeps the queue alive until the runner is gone.
    job.callbacks.started = [q, id](int screen) { q->screenStarted(id, screen); };
    job.callbacks.status = [q, id](int, const QString& text) { q->status(id, LocalizeUiText(text)); };
    job.callbacks.progress = [q, id](int screen, int percent, const QString& text) {
        q->progress(id, screen, percent, LocalizeUiText(text));
    };
    job.callbacks.screenDone = [q, id](const ScreenResult& r) { q->screenDone(id, r); };
    job.callbacks.finished = [q, id](const FleetSummary& summary) { q->finish(id, summary); };
    for (int s : job.screens)
        active_[s] = id;
    fleet_->submit(std::move(job));
    return id;
}

// The screens a request names: one, or every screen of the table.
namespace {
// A named screen outside the table gives 404; no name over an empty table gives 400. A returned
// list therefore holds at least one valid screen.
std::variant<std::vector<int>, Refusal> targetsOf(std::optional<int> screen, int count)
{
    std::vector<int> out;
    if (screen) {
        if (*screen < 0 || *screen >= count)
            return Refusal{404, noScreenText(*screen)};
        out.push_back(*screen);
    } else {
        for (int i = 0; i < count; ++i)
            out.push_back(i);
    }
    if (out.empty())
        return Refusal{400, QStringLiteral("屏参表中没有显示屏")};
    return out;
}
} // namespace

Outcome<std::vector<uint64_t>> SignService::send(std::optional<int> screen, const QString& who)
{
    using Out = Outcome<std::vector<uint64_t>>;
    std::lock_guard lock(mutex_);
    refresh();
    const auto targets = targetsOf(screen, table_.size());
    if (const Refusal* r = std::get_if<Refusal>(&targets))
        return {std::nullopt, *r};
    // The job limit is checked for all lines before the first job is queued, so a refused send
    // leaves none behind.
    const auto lines = linesOf(std::get<std::vector<int>>(targets));
    if (const auto full = tooManyJobs(lines.size()))
        return {std::nullopt, *full};
    std::vector<uint64_t> ids;
    for (auto& [line, onLine] : lines) {
        // The job sends what the project holds now; later changes wait for the next send.
        auto strip = std::make_shared<std::map<int, std::vector<StripPageSet>>>();
        auto graphic = std::make_shared<std::map<int, GraphicTextCopy>>();
        for (int s : onLine) {
            const ScreenNode& node = model_->node(s);
            if (node.isGraphicText())
                (*graphic)[s] = GraphicTextCopy::of(node);
            else
                for (const StripPageSet* set : node.pageSets())
                    (*strip)[s].push_back(*set);
        }
        FleetJob job;
        job.work = sendEachWork();
        // Gives pointers into the shared copies, which nothing changes once the job is built. A
        // graphic-text screen has no entry here and gets an empty list.
        job.programs = [strip](int s) {
            std::vector<const StripPageSet*> out;
            if (auto it = strip->find(s); it != strip->end())
                for (const StripPageSet& set : it->second)
                    out.push_back(&set);
            return out;
        };
        // The counterpart for graphic-text screens: a strip screen gives no value, so for any
        // screen at most one of the two functions has something to send.
        job.graphicText = [graphic](int s) -> std::optional<GraphicTextProgram> {
            auto it = graphic->find(s);
            if (it == graphic->end())
                return std::nullopt;
            return it->second.program();
        };
        ids.push_back(submit(QStringLiteral("send"), line, onLine, who, std::move(job)));
    }
    return Out{ids, std::nullopt};
}

Outcome<std::vector<uint64_t>> SignService::command(CardCommand c, std::optional<int> screen, int level, const QString& who)
{
    using Out = Outcome<std::vector<uint64_t>>;
    std::lock_guard lock(mutex_);
    refresh();
    const auto targets = targetsOf(screen, table_.size());
    if (const Refusal* r = std::get_if<Refusal>(&targets))
        return {std::nullopt, *r};
    const std::vector<int>& screens = std::get<std::vector<int>>(targets);
    // level matters only for this command. Both checks come before any job is queued: if the
    // second of three screens is a KV1300, the request is refused naming screen 2 and the others
    // get nothing either.
    if (c == CardCommand::Brightness) {
        if (!ControllerCommands::isBrightnessLevel(level))
            return Out::refused(400, QStringLiteral("亮度必须在%1和%2之间")
                                         .arg(ControllerCommands::kMinBrightness)
                                         .arg(ControllerCommands::kMaxBrightness));
        for (int s : screens)
            if (isKv1300(table_.at(s).model))
                return Out::refused(422, QStringLiteral("%1号显示屏是KV1300-I，控制卡没有亮度命令，未发送").arg(s + 1));
    }
    // The plain CardCommand here is the service's own enum; the qualified one belongs to the layer
    // that sends. The switch below translates between them, so a new command needs a case there
    // and a name in cardCommandName().
    const auto each = [](glint::CardCommand k) { return eachScreen(commandWork(k), commandGapMs(k)); };
    const auto lines = linesOf(screens);
    if (const auto full = tooManyJobs(lines.size()))
        return {std::nullopt, *full};
    std::vector<uint64_t> ids;
    for (auto& [line, onLine] : lines) {
        FleetJob job;
        switch (c) {
        case CardCommand::On: job.work = each(glint::CardCommand::On); break;
        case CardCommand::Off: job.work = each(glint::CardCommand::Off); break;
        case CardCommand::Clock: job.work = each(glint::CardCommand::Clock); break;
        // Screens of a line get the pause of switching between them.
        case CardCommand::Brightness: job.work = eachScreen(brightnessWork(level), ControllerCommands::kAllScreensPauseMs); break;
        }
        ids.push_back(submit(cardCommandName(c), line, onLine, who, std::move(job)));
    }
    return Out{ids, std::nullopt};
}

// Uses only the job it is given and no state of the service. Screens go out counted from 1, like
// the numbers in the URLs.
QJsonObject SignService::jobJson(const JobInfo& j)
{
    QJsonArray screens, results;
    for (int s : j.screens)
        screens.append(s + 1);
    for (const ScreenResult& r : j.results)
        results.append(resultJson(r));
    // A time not reached yet is an invalid QDateTime and goes out as null: a job still waiting has
    // null for startedAt and finishedAt.
    auto time = [](const QDateTime& t) { return t.isValid() ? QJsonValue(t.toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{{QStringLiteral("id"), qint64(j.id)},
                       {QStringLiteral("kind"), j.kind},
                       {QStringLiteral("line"), j.line},
                       {QStringLiteral("screens"), screens},
                       {QStringLiteral("who"), j.who},
                       {QStringLiteral("state"), jobStateName(j.state)},
                       {QStringLiteral("percent"), j.percent},
                       {QStringLiteral("status"), j.status},
                       {QStringLiteral("results"), results},
                       {QStringLiteral("queuedAt"), time(j.queuedAt)},
                       {QStringLiteral("startedAt"), time(j.startedAt)},
                       {QStringLiteral("finishedAt"), time(j.finishedAt)},
                       {QStringLiteral("version"), qint64(j.version)}};
}

} // namespace glint::service
