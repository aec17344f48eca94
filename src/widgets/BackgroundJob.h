#pragma once
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace glint {

// Slow work of a window that needs no card line of the main window: a document conversion,
// or a configurator's download over the line it drives itself (card work of the main
// window's dialogs goes to the link worker instead, LinkJobs.h).
//
// start() runs the job on a worker thread and returns at once; the result comes back whole
// as a call of done on the window's thread. Nothing waits in a nested event loop: the window
// keeps painting and answering, and the caller keeps disabled what must not start twice
// until done has run. One job at a time.
//
// Destroying it waits for a job still running and drops its result, so a job never
// outlives what its window lent it: declare it after everything the job uses.
class BackgroundJob : public QObject {
public:
    explicit BackgroundJob(QObject* parent = nullptr) : QObject(parent) {}
    ~BackgroundJob() override
    {
        if (watcher_) {
            QObject::disconnect(watcher_, nullptr, this, nullptr);
            watcher_->waitForFinished();
        }
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    bool isRunning() const { return watcher_ != nullptr; }

    // False, with nothing started, while a job runs. done takes the job's result (nothing
    // for a job that returns void).
    template <typename F, typename Done>
    bool start(F job, Done done)
    {
        if (watcher_)
            return false;
        using R = std::invoke_result_t<F>;
        auto* w = new QFutureWatcher<R>(this);
        watcher_ = w;
        QObject::connect(w, &QFutureWatcherBase::finished, this, [this, w, done = std::move(done)]() mutable {
            watcher_ = nullptr;
            w->deleteLater();
            if constexpr (std::is_void_v<R>)
                done();
            else
                done(w->result());
        });
        w->setFuture(QtConcurrent::run(std::move(job)));
        return true;
    }

private:
    QFutureWatcherBase* watcher_ = nullptr;
};

} // namespace glint
