#pragma once
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

namespace glint {

// Runs job on a worker thread while a local event loop keeps the window painting and
// answering; returns the job's result. Serial exchanges block for seconds, so every
// link operation started from a window goes through here (or a worker of its own).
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
