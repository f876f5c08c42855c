// A worker's call on the thread of a window object, waited for, as Qt's blocking
// queued call makes it, but on locks of our own: a build with the thread sanitizer
// cannot look into Qt (Qt is not built with it) and sees these, so it knows that
// what the worker did before the call comes before the call, and the call before
// what the worker does after it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace kord4 {

template <class F>
void CallAndWait(QObject* target, F&& f)
{
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool over = false;
    };
    // Lets the worker go when the call is over, and also when Qt drops the call
    // unmade (the target freed, the program ending): the call's own end.
    struct Release {
        std::shared_ptr<Wait> wait;
        explicit Release(std::shared_ptr<Wait> w) : wait(std::move(w)) {}
        Release(Release&&) noexcept = default;
        Release(const Release&) = delete;
        ~Release()
        {
            if (!wait)
                return;
            std::lock_guard lock(wait->mutex);
            wait->over = true;
            wait->done.notify_all();
        }
    };
    // Held while the call is made and posted; the call takes it before it looks at
    // anything the worker gave it.
    static std::mutex posting;
    auto wait = std::make_shared<Wait>();
    {
        std::lock_guard lock(posting);
        QMetaObject::invokeMethod(
            target,
            [&f, release = Release(wait)] {
                { std::lock_guard after(posting); }
                std::forward<F>(f)();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(wait->mutex);
    wait->done.wait(lock, [&] { return wait->over; });
}

}  // namespace kord4
