#include "clock.h"

namespace kord4 {

namespace {
const QDateTime Epoch1899(QDate(1899, 12, 30), QTime(0, 0, 0));
}

double DaysSince1899(const QDateTime& wall)
{
    // Local time, as the files of earlier versions hold it: the days are counted on
    // the local calendar, not in UTC.
    const QDateTime local = wall.toLocalTime();
    const qint64 days = Epoch1899.date().daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return static_cast<double>(days) + fraction;
}

SystemClock::SystemClock() : start_(DaysSince1899(QDateTime::currentDateTime()))
{
    steady_.start();
}

QDateTime SystemClock::Wall() const { return QDateTime::currentDateTime(); }

double SystemClock::Now() const
{
    return start_ + static_cast<double>(steady_.nsecsElapsed()) / 86400e9;
}

ManualClock::ManualClock(QDateTime wall) : wall_(std::move(wall)) {}

double ManualClock::Now() const { return DaysSince1899(wall_); }

void ManualClock::Advance(double seconds)
{
    wall_ = wall_.addMSecs(static_cast<qint64>(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5)));
}

}  // namespace kord4
