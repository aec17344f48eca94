#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace glint {

class ControllerLink;

// Card work of a dialog, run where the link lives: the one link worker of the main window,
// which runs one job at a time. The dialog never touches the link itself.
using LinkWork = std::function<void(ControllerLink& link)>;
// Takes work for the link's thread and returns at once; done then runs on the submitter's
// thread after the work has run. False when the link is busy: nothing runs and done is
// never called.
using LinkJobSubmitter = std::function<bool(LinkWork work, std::function<void()> done)>;

// Submits work that returns a value and hands the value to done.
template <typename Work, typename Done>
bool submitLinkJob(const LinkJobSubmitter& submit, Work work, Done done)
{
    using R = std::invoke_result_t<Work&, ControllerLink&>;
    if (!submit)
        return false;
    auto result = std::make_shared<std::optional<R>>();
    // The worker writes the result before done is queued to this thread, so done reads it whole.
    return submit([result, work = std::move(work)](ControllerLink& link) mutable { result->emplace(work(link)); },
                  [result, done = std::move(done)]() mutable { done(std::move(**result)); });
}

// A submitter over a link the caller lends for a while, for dialogs opened without the
// main window's worker: jobs run one at a time on a thread of the pool. The destructor
// waits for a running job (the card must not be left in the middle of a frame).
class LentLinkJobs : public QObject {
    Q_OBJECT
public:
    explicit LentLinkJobs(ControllerLink& link, QObject* parent = nullptr);
    ~LentLinkJobs() override;

    bool busy() const { return running_ != nullptr; }
    bool submit(LinkWork work, std::function<void()> done);
    // Bound to this object: calls after it is gone submit nothing.
    LinkJobSubmitter submitter();

private:
    ControllerLink& link_;
    QObject* running_ = nullptr; // the watcher of the job that runs
};

} // namespace glint
