#include "project/ui/ProjectDialogs.h"

#include "widgets/FileDialogs.h"
#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "project/ProjectFile.h"


namespace glint {
namespace {
QString projectFilter() { return LocalizeUiText(QStringLiteral("项目(*.kvl)")); }
} // namespace

QString askOpenProjectPath(QWidget* parent)
{
    return askOpenFileName(parent, QString(), projectFilter());
}

QString askSaveProjectPath(QWidget* parent)
{
    // No default suffix: the ".kvl" rule of the project file decides.
    return askSaveFileName(parent, QString(), projectFilter());
}

} // namespace glint

#include "core/Status.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

namespace glint {
namespace {

// projectTaskRunning finds a running task by this name among the window's direct children, so the
// task must stay parented to the window itself.
constexpr const char* kTaskName = "glintProjectTask";

// One open or save in flight on a window: disables it, refuses its close, shows progress
// polled from the worker's counter, and restores everything before the result is used.
class ProjectTask : public QObject {
public:
    // Remembers the enabled state before disabling the window, so that finish puts back what was
    // there and does not enable a window that was disabled already. The filter goes in first,
    // which leaves no moment where the window is disabled but can still be closed.
    ProjectTask(QWidget* window, const QString& label) : QObject(window), window_(window)
    {
        setObjectName(QString::fromLatin1(kTaskName));
        wasEnabled_ = window->isEnabled();
        window->installEventFilter(this);
        window->setEnabled(false);
        progress_ = new QProgressDialog(LocalizeUiText(label), QString(), 0, 1000, window);
        progress_->setCancelButton(nullptr);
        progress_->setWindowModality(Qt::NonModal); // a modal one would pump events in setValue
        progress_->setAutoReset(false);
        progress_->setAutoClose(false);
        progress_->setMinimumDuration(0);
        progress_->setValue(0);
        // A child window stays usable under its disabled parent only when enabled by hand.
        progress_->setEnabled(true);
        progress_->show();
        timer_.setInterval(50);
        // Polled every 50 ms on the UI thread; the worker stores plain numbers from 0 to 1000 and
        // never touches a widget.
        connect(&timer_, &QTimer::timeout, this, [this] { progress_->setValue(done_->load()); });
        timer_.start();
    }

    // Shared ownership: the worker holds its own reference, so the counter stays valid even if the
    // window and this task are destroyed first.
    std::shared_ptr<std::atomic<int>> counter() const { return done_; }

    // Puts the window back; the task deletes itself once the event loop is next reached.
    void finish()
    {
        timer_.stop();
        if (window_) {
            window_->removeEventFilter(this);
            window_->setEnabled(wasEnabled_);
        }
        progress_->hide();
        progress_->deleteLater();
        // Deletion is deferred, so the name is cleared now; otherwise projectTaskRunning would
        // still report true inside the done callback and refuse an open or save started from
        // there.
        setObjectName(QString());
        deleteLater();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window manager's close reaches a disabled window too; it would tear the
        // document down under the worker.
        if (watched == window_ && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QProgressDialog* progress_ = nullptr;
    QTimer timer_;
    bool wasEnabled_ = true;
    std::shared_ptr<std::atomic<int>> done_ = std::make_shared<std::atomic<int>>(0);
};

QString busyText() { return LocalizeUiText(QStringLiteral("正在处理项目文件，请稍候")); }

} // namespace

bool projectTaskRunning(const QWidget* window)
{
    return window && window->findChild<QObject*>(QString::fromLatin1(kTaskName), Qt::FindDirectChildrenOnly);
}

void startOpenProject(QWidget* window, ProjectDocument& doc, const QString& path,
                      std::function<void(const ProjectLoad&)> done, std::function<void(int)> onWorkerProgress)
{
    if (projectTaskRunning(window)) {
        ProjectLoad busy;
        busy.outcome = ProjectLoad::Outcome::Unreadable;
        busy.message = busyText();
        done(busy);
        return;
    }
    auto* task = new ProjectTask(window, QStringLiteral("正在打开项目..."));
    auto counter = task->counter();
    auto* watcher = new QFutureWatcher<DecodedProject>(task);
    QObject::connect(watcher, &QFutureWatcher<DecodedProject>::finished, task,
                     [task, watcher, &doc, path, done = std::move(done)] {
                         DecodedProject decoded = watcher->result();
                         task->finish();
                         const ProjectLoad load = doc.installOpened(path, std::move(decoded));
                         done(load);
                     });
    // Only values cross to the worker: the screens' settings, the path and the counter.
    watcher->setFuture(QtConcurrent::run([path, shape = projectShape(doc.model()), counter,
                                          observer = std::move(onWorkerProgress)] {
        return ProjectDocument::readProjectFile(path, shape, [counter, &observer](qint64 read, qint64 total) {
            const int permille = total > 0 ? int(std::min<qint64>(1000, read * 1000 / total)) : 0;
            counter->store(permille);
            if (observer)
                observer(permille);
        });
    }));
}

void startSaveProject(QWidget* window, ProjectDocument& doc, const QString& path,
                      std::function<void(const Status&)> done)
{
    if (projectTaskRunning(window)) {
        done(Status::failure(busyText()));
        return;
    }
    // Set before prepareSave and before the worker's target is read from doc.path() below, so both
    // see the new path.
    if (!path.isEmpty())
        doc.setPath(path);
    QByteArray bytes;
    // A failure here reaches done directly, before any task exists, so the window was never
    // disabled and nothing has to be restored.
    if (const Status ready = doc.prepareSave(bytes); !ready) {
        done(ready);
        return;
    }
    auto* task = new ProjectTask(window, QStringLiteral("正在保存项目..."));
    auto* watcher = new QFutureWatcher<Status>(task);
    QObject::connect(watcher, &QFutureWatcher<Status>::finished, task, [task, watcher, &doc, done = std::move(done)] {
        const Status written = watcher->result();
        task->finish();
        // finishSave gets the outcome of the write, good or bad, and its own status is what the
        // caller sees.
        done(doc.finishSave(written));
    });
    auto counter = task->counter();
    watcher->setFuture(QtConcurrent::run([target = doc.path(), bytes = std::move(bytes), counter] {
        const Status s = ProjectDocument::writeProjectBytes(target, bytes);
        // Writing reports no steps in between: the bar stays at 0 and jumps to full when the write
        // returns.
        counter->store(1000);
        return s;
    }));
}

} // namespace glint
