/*
 * Runs handed-over jobs one at a time, in the order handed, on a single worker thread started by
 * the first Hand. One mutex guards the queue, the answer list, the unfinished count and the stop
 * flag. Loop stores each answer with its done callback and posts Deliver through context_ to the
 * main thread. Wait blocks on idle_ until the count is zero, then delivers at once.
 */
#include "log_writer.h"

#include <QMetaObject>

namespace kord4 {

LogWriter::LogWriter() = default;

LogWriter::~LogWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Not joinable when nothing was ever handed, so no thread was started.
    if (thread_.joinable())
        thread_.join();
}

void LogWriter::Hand(Job job, Done done)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(job), std::move(done)});
        ++unfinished_;
        // Started at the first save handed over: most states never need it.
        if (!thread_.joinable())
            thread_ = std::thread([this] { Loop(); });
    }
    wake_.notify_one();
}

bool LogWriter::Busy() const
{
    std::lock_guard lock(mutex_);
    return unfinished_ > 0;
}

void LogWriter::Wait()
{
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return unfinished_ == 0; });
    }
    Deliver();
}

void LogWriter::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Once stopping, the loop still empties the queue and returns only when it is empty.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Entry e = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released while the job runs, so Hand and Busy never wait on a long save.
        lock.unlock();
        const QString answer = e.job();
        lock.lock();
        answers_.emplace_back(std::move(e.done), answer);
        --unfinished_;
        idle_.notify_all();
        // While stopping nothing is posted, so answers finished during destruction are never told.
        if (!stopping_)
            QMetaObject::invokeMethod(&context_, [this] { Deliver(); }, Qt::QueuedConnection);
    }
}

void LogWriter::Deliver()
{
    std::vector<std::pair<Done, QString>> answers;
    {
        std::lock_guard lock(mutex_);
        // Swapping out under the lock lets the callbacks run unlocked, so a done that calls Hand
        // does not deadlock.
        answers.swap(answers_);
    }
    for (auto& [done, answer] : answers)
        if (done)
            done(answer);
}

}  // namespace kord4
