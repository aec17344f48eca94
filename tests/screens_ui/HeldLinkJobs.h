#pragma once
#include "widgets/LinkJobs.h"

#include <deque>
#include <functional>
#include <utility>

namespace glint::test {

// A link worker that keeps what is submitted until the test lets it run, so a test sees
// the dialog between its click and the card's answer.
struct HeldLinkJobs {
    struct Job {
        LinkWork work;
        std::function<void()> done;
    };
    std::deque<Job> pending;
    bool refuse = false;

    LinkJobSubmitter submitter()
    {
        return [this](LinkWork work, std::function<void()> done) {
            if (refuse)
                return false;
            pending.push_back({std::move(work), std::move(done)});
            return true;
        };
    }
    // Runs the oldest job on link and hands its answer back.
    void runNext(ControllerLink& link)
    {
        Job job = std::move(pending.front());
        pending.pop_front();
        job.work(link);
        job.done();
    }
};

} // namespace glint::test
