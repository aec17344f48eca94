#pragma once
// For tests of windows that run long work on a worker and show its progress.
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace glint::test {

// Holds a worker at chosen progress steps until the test lets it go on, so that what the
// window shows while the worker runs does not depend on the scheduler. The observer keeps
// the gate's state alive: a worker that outlives the gate (a test that failed early) runs
// on unheld.
class WorkerGate {
public:
    // stops: per mille steps, rising; the worker waits at the first step at or past each.
    explicit WorkerGate(std::vector<int> stops) : state_(std::make_shared<State>())
    {
        state_->stops = std::move(stops);
    }
    ~WorkerGate() { open(); }

    std::function<void(int)> observer() const
    {
        return [s = state_](int permille) {
            if (s->open.load() || s->next >= s->stops.size() || permille < s->stops[s->next])
                return;
            ++s->next;
            s->held.store(permille);
            s->reached.release();
            s->go.tryAcquire(1, 120000);
        };
    }
    // On the GUI thread, with its event loop running: true once the worker waits.
    bool waitHeld() { return QTest::qWaitFor([this] { return state_->reached.tryAcquire(); }, 30000); }
    int heldAt() const { return state_->held.load(); }
    void release() { state_->go.release(); }
    // Lets the worker run to its end without stopping again.
    void open()
    {
        state_->open.store(true);
        state_->go.release(int(state_->stops.size()));
    }

private:
    struct State {
        std::vector<int> stops;
        size_t next = 0; // the worker's alone
        std::atomic<int> held{-1};
        std::atomic<bool> open{false};
        QSemaphore reached, go;
    };
    std::shared_ptr<State> state_;
};

} // namespace glint::test
