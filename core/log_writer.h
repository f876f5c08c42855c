// The log's own writer thread: a save that must write a large log whole runs there,
// so the window stays answering while the file streams, and every later save of
// any log waits its turn behind it, so blocks keep their order. The saves handed
// over work on copies of their texts and touch nothing of the program; what each
// ended with is told on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kord4 {

class LogWriter {
public:
    // Runs on the writer's thread: what the save has to tell (why it failed, or what
    // it changed in the file); empty for nothing.
    using Job = std::function<QString()>;
    // Runs on the main thread with the job's answer.
    using Done = std::function<void(const QString& answer)>;

    LogWriter();
    // Finishes every save handed over (a lab keeps its last block), then ends the
    // thread; their answers are no longer told. This is how the program's close
    // waits for a save under way: the main window's state, which owns the writer,
    // goes with the window after the message loop has ended. The close frees the
    // pages and lists before that, which no save uses (each works on its copies).
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Main thread: the job runs after every one handed over before it.
    void Hand(Job job, Done done);
    // A save handed over has not ended yet.
    bool Busy() const;
    // Main thread: waits until every save handed over has ended and tells their
    // answers (tests; a run never waits here, nor does the close, see above).
    void Wait();

private:
    struct Entry {
        Job job;
        Done done;
    };
    void Loop();
    void Deliver();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    std::vector<std::pair<Done, QString>> answers_;
    int unfinished_ = 0;
    bool stopping_ = false;
    std::thread thread_;
    // Lives on the main thread: the answers reach it as queued calls, which go with it.
    QObject context_;
};

}  // namespace kord4
