#pragma once
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

namespace glint {

// Runs job on a worker thread while a local event loop keeps the window painting and
// answering; returns the job's result. For slow work that needs no card line (a document
// conversion) and for the configurators, which drive a line of their own. Card work of the
// main window's dialogs goes to the link worker as jobs instead (LinkJobs.h).
// The caller disables what must not start twice while the job runs.
template <typename F>
auto runInBackground(F job) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    QFutureWatcher<R> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<R>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(job)));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if constexpr (!std::is_void_v<R>)
        return watcher.result();
}

} // namespace glint
