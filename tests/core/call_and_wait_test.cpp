// A worker's calls onto the window's thread: a call that runs says so, a call Qt
// drops with its target says it did not run, a call from the target's own thread is
// refused at once (it would wait for itself), a notice does not hold the worker, and
// the owner's wait for a worker serves the worker's calls until it has ended.
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

#include "call_and_wait.h"
#include "instrument_owner.h"
#include "wait_until.h"

namespace kord4 {
namespace {

using test::WaitUntil;

TEST(CallAndWait, TheCallerLearnsWhetherTheCallRan)
{
    enum class Target { Served, FreedWithTheCallPending, OnTheCallersThread };
    struct Case {
        const char* name;
        Target target;
        bool ran;
    };
    const Case cases[] = {
        {"a window object that serves it", Target::Served, true},
        {"a window object freed before it served the call", Target::FreedWithTheCallPending, false},
        {"the caller's own object: refused, not waited for", Target::OnTheCallersThread, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = std::make_unique<QObject>();
        std::atomic<bool> fRan{false};
        std::atomic<int> answer{-1};
        if (c.target == Target::OnTheCallersThread) {
            answer = CallAndWait(target.get(), [&] { fRan = true; }) ? 1 : 0;
        } else {
            std::atomic<bool> posted{false};
            QObject* t = target.get();
            std::unique_ptr<QThread> worker(QThread::create([&, t] {
                PendingCall call = PostCall(t, [&] { fRan = true; });
                posted = true;
                answer = call.Wait() ? 1 : 0;
            }));
            worker->start();
            while (!posted)
                QThread::yieldCurrentThread();
            if (c.target == Target::FreedWithTheCallPending)
                target.reset();
            ASSERT_TRUE(WaitUntil([&] { return answer != -1; }));
            worker->wait();
        }
        EXPECT_EQ(answer, c.ran ? 1 : 0);
        EXPECT_EQ(fRan, c.ran);
    }
}

TEST(CallAndWait, ANoticeDoesNotHoldTheWorkerAndGoesWithItsTarget)
{
    for (const bool targetStays : {true, false}) {
        SCOPED_TRACE(targetStays ? "target stays" : "target freed");
        auto target = std::make_unique<QObject>();
        int shown = 0;
        QObject* t = target.get();
        std::unique_ptr<QThread> worker(QThread::create([t, &shown] { Notify(t, [&shown] { ++shown; }); }));
        worker->start();
        // The worker ends without the window's thread having served anything.
        ASSERT_TRUE(worker->wait());
        EXPECT_EQ(shown, 0);
        if (!targetStays)
            target.reset();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(shown, targetStays ? 1 : 0);
    }
}

TEST(WaitForWorker, ServesTheWorkersCallsUntilItHasEnded)
{
    QObject window;
    // A worker that makes blocking calls into the window until it ends: the wait
    // serves every one of them and returns once it has ended.
    int served = 0;
    std::atomic<int> answered{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 3; ++i)
            if (CallAndWait(&window, [&] { ++served; }))
                ++answered;
    }));
    worker->start();
    WaitForWorker(worker.get());
    EXPECT_TRUE(worker->isFinished());
    EXPECT_EQ(served, 3);
    EXPECT_EQ(answered, 3);
    // An ended worker, and one never started, return at once.
    WaitForWorker(worker.get());
    std::unique_ptr<QThread> idle(QThread::create([] {}));
    WaitForWorker(idle.get());
    WaitForWorker(nullptr);
}

TEST(WaitForWorker, AWorkerOfNoticesIsJoinedAndItsNoticesShown)
{
    QObject window;
    QObject other;
    int shown = 0;
    int elsewhere = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 3; ++i)
            Notify(&window, [&shown] { ++shown; });
        Notify(&other, [&elsewhere] { ++elsewhere; });
    }));
    worker->start();
    JoinWorker(worker.get(), &window);
    EXPECT_TRUE(worker->isFinished());
    EXPECT_EQ(shown, 3);
    // Nothing else ran meanwhile.
    EXPECT_EQ(elsewhere, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(elsewhere, 1);
}

// A claim left when its owner goes would release into freed memory later: the
// program stops at the owner's end instead.
TEST(InstrumentOwnerDeathTest, AClaimThatOutlivesItsOwnerStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto owner = std::make_unique<InstrumentOwner>();
            InstrumentClaim claim = owner->Claim(InstrumentOwner::Holder::Service);
            owner.reset();
        },
        "claim");
    // Released in time, the owner goes quietly.
    auto owner = std::make_unique<InstrumentOwner>();
    InstrumentClaim claim = owner->Claim(InstrumentOwner::Holder::Run);
    claim.Release();
    owner.reset();
}

}  // namespace
}  // namespace kord4
