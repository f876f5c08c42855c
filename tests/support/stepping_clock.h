// A clock for measurement runs in tests: wall time that moves on by a step at every
// monotonic read, so drift, settle times and extrapolation have times to work with
// whatever the machine's speed. Safe to read from a run's thread and the main thread.
#pragma once

#include <QDateTime>
#include <mutex>

#include "clock.h"

namespace kord4::test {

// Wall time that advances by `step` at every monotonic read; safe to read from the
// run's thread and the main thread.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(QDateTime wall = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 0)),
                           qint64 stepMs = 1000)
        : wall_(std::move(wall)), stepMs_(stepMs)
    {
    }
    QDateTime Wall() const override
    {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    double Now() const override
    {
        std::lock_guard lock(mutex_);
        wall_ = wall_.addMSecs(stepMs_);
        return DaysSince1899(wall_);
    }

private:
    mutable std::mutex mutex_;
    mutable QDateTime wall_;
    qint64 stepMs_;
};

}  // namespace kord4::test
