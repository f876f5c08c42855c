// Calls from a worker onto the thread of a window object. CallAndWait runs the
// call there and waits for it, as Qt's blocking queued call does; Notify posts a
// notice and goes on. Both are made on locks of our own: a build with the thread
// sanitizer cannot look into Qt (Qt is not built with it) and sees these, so it
// knows that what the worker did before the call comes before the call, and (for
// CallAndWait) the call before what the worker does after it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace kord4 {

namespace detail {

// Held while a call is made and posted; the call takes it before it looks at
// anything the worker gave it.
inline std::mutex& PostingLock()
{
    static std::mutex posting;
    return posting;
}

}  // namespace detail

// A call posted to a window object's thread, which the worker then waits for.
class PendingCall {
public:
    PendingCall() = default;
    // Waits until the call has run or Qt has dropped it unmade (the target freed, the
    // program ending); true when it ran. A call never posted has not run.
    bool Wait()
    {
        if (!state_)
            return false;
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return state_->over; });
        return state_->ran;
    }

    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool over = false;
        bool ran = false;
    };
    explicit PendingCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Posts f to run on the target's thread and returns at once; Wait() on the answer
// waits for it. Nothing is posted for no target or from the target's own thread,
// where the wait would never end.
template <class F>
[[nodiscard]] PendingCall PostCall(QObject* target, F f)
{
    if (target == nullptr || target->thread() == QThread::currentThread())
        return {};
    // Lets the waiting worker go when the call is over, and also when Qt drops the
    // call unmade: the call's own end.
    struct Release {
        std::shared_ptr<PendingCall::State> state;
        explicit Release(std::shared_ptr<PendingCall::State> s) : state(std::move(s)) {}
        Release(Release&&) noexcept = default;
        Release(const Release&) = delete;
        ~Release()
        {
            if (!state)
                return;
            std::lock_guard lock(state->mutex);
            state->over = true;
            state->done.notify_all();
        }
    };
    auto state = std::make_shared<PendingCall::State>();
    std::lock_guard lock(detail::PostingLock());
    const bool posted = QMetaObject::invokeMethod(
        target,
        [f = std::move(f), release = Release(state)]() mutable {
            { std::lock_guard after(detail::PostingLock()); }
            {
                std::lock_guard ran(release.state->mutex);
                release.state->ran = true;
            }
            f();
        },
        Qt::QueuedConnection);
    return posted ? PendingCall(state) : PendingCall{};
}

// Runs f on the target's thread while the caller waits, and says whether it ran.
// False when Qt dropped the call unmade (the target freed, the program ending), and
// at once when the caller is the target's own thread, where it would wait for
// itself for ever; the caller then knows nothing it asked for was done.
template <class F>
[[nodiscard]] bool CallAndWait(QObject* target, F&& f)
{
    return PostCall(target, [&f] { std::forward<F>(f)(); }).Wait();
}

// Posts f to run on the target's thread and does not wait: a notice (a status text,
// progress, a job's end) that the worker needs no answer to. Dropped with the
// target. f is copied; it must not refer to the worker's own variables.
template <class F>
void Notify(QObject* target, F f)
{
    if (target == nullptr)
        return;
    std::lock_guard lock(detail::PostingLock());
    QMetaObject::invokeMethod(
        target,
        [f = std::move(f)]() mutable {
            { std::lock_guard after(detail::PostingLock()); }
            f();
        },
        Qt::QueuedConnection);
}

// The two ways an owner waits for its worker, by what the worker asks of the
// window's thread.
//
// WaitForWorker: a worker that may sit in a blocking call (CallAndWait) is waited
// for in an event loop that serves its calls meanwhile and that the worker's
// finished signal ends: QThread::wait alone would never serve a call the worker
// sits in. Input events wait until it returns. Returns at once for a worker that
// was never started or has ended.
void WaitForWorker(QThread* worker);
// JoinWorker: a worker that only posts notices (Notify) to `notices` is joined
// without an event loop, so nothing else runs meanwhile (the caller may be a window
// half destroyed around it); the notices it left are then delivered.
void JoinWorker(QThread* worker, QObject* notices);

}  // namespace kord4
