// Waiting in tests for what another thread or a queued call brings about.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kord4::test {

// Keeps the event loop running until the condition holds; false after the time-out,
// which is generous: the tests wait on conditions, they never time anything.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

}  // namespace kord4::test
