#include "call_and_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace kord4 {

void WaitForWorker(QThread* worker)
{
    if (worker == nullptr)
        return;
    if (worker->isRunning()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        // Asked after the connection: a worker that finished before it was made is
        // seen here, and one that finishes after it quits the loop.
        if (!worker->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Past its finished signal the worker makes no call: this returns at once.
    worker->wait();
}

void JoinWorker(QThread* worker, QObject* notices)
{
    if (worker != nullptr)
        worker->wait();
    if (notices != nullptr)
        QCoreApplication::sendPostedEvents(notices, QEvent::MetaCall);
}

}  // namespace kord4
