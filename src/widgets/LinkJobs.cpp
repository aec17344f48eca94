/*
 * Runs one job at a time on a pool thread against a borrowed link: submit() starts the work under
 * a watcher, whose finished signal frees the slot and then calls done on this object's thread.
 */
#include "widgets/LinkJobs.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace glint {

LentLinkJobs::LentLinkJobs(ControllerLink& link, QObject* parent) : QObject(parent), link_(link) {}

LentLinkJobs::~LentLinkJobs()
{
    if (auto* watcher = static_cast<QFutureWatcher<void>*>(running_))
        watcher->waitForFinished();
}

bool LentLinkJobs::submit(LinkWork work, std::function<void()> done)
{
    if (running_ || !work)
        return false;
    auto* watcher = new QFutureWatcher<void>(this);
    running_ = watcher;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, done = std::move(done)] {
        // Cleared before done runs, so done can submit the next job from inside its own call.
        running_ = nullptr;
        watcher->deleteLater();
        if (done)
            done();
    });
    ControllerLink* link = &link_;
    watcher->setFuture(QtConcurrent::run([link, work = std::move(work)] { work(*link); }));
    return true;
}

LinkJobSubmitter LentLinkJobs::submitter()
{
    QPointer<LentLinkJobs> self(this);
    return [self](LinkWork work, std::function<void()> done) {
        return self && self->submit(std::move(work), std::move(done));
    };
}

} // namespace glint
