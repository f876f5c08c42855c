// The program's one source of time, so tests can step it by hand.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace kord4 {

class Clock {
public:
    virtual ~Clock() = default;
    // The local date and time, for texts (logs, status bar, parameter dates).
    virtual QDateTime Wall() const = 0;
    // A monotonic time in days for windows, drift and extrapolation. It never
    // reads 0.0 (a reference tracker's unused slots hold 0.0) and never steps back
    // when the wall clock is set.
    virtual double Now() const = 0;
};

// Wall time of the machine; Now() is the wall time at start plus the steady time
// since, in days.
class SystemClock : public Clock {
public:
    SystemClock();
    QDateTime Wall() const override;
    double Now() const override;

private:
    double start_;
    QElapsedTimer steady_;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime wall = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)));
    QDateTime Wall() const override { return wall_; }
    double Now() const override;
    void Advance(double seconds);
    void Set(const QDateTime& wall) { wall_ = wall; }

private:
    QDateTime wall_;
};

// Days since 30 December 1899 (the date and time format of the instrument's parameter
// records and of the times in files that earlier versions wrote).
double DaysSince1899(const QDateTime& wall);

}  // namespace kord4
