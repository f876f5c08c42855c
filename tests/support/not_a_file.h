// Paths that are no regular file, for the tests that hand them to the program where
// it expects one of its files: a named pipe, a zero device, a socket, links to them.
// A program that waited on such a path must fail its test, not hold it forever: a
// PipeWatchdog opens the pipe's other end once a generous deadline has passed, and a
// MemoryCeiling turns a read without end into a failed allocation.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace kord4::test {

inline bool MakePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

// A device that reads zeros without end, as /dev/zero does, made in the test's own
// folder: a save that wrongly replaced it harms nothing outside the test.
inline bool MakeZeroDevice(const std::string& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

// A socket bound at the path; closed at once, the name stays.
inline bool MakeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

inline bool IsPipe(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

inline bool IsCharacterDevice(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Releases whoever waits on the named pipes: once the deadline has passed, it opens
// each for reading and writing and closes it again, over and over, which ends a wait
// in open() on either side and then gives a reader the end of the file. Released()
// tells that something waited that long.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::vector<std::string> pipes, std::chrono::seconds deadline = std::chrono::seconds(20))
        : pipes_(std::move(pipes))
    {
        thread_ = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_ || wake_.wait_for(lock, deadline, [this] { return done_; }))
                return;
            while (!done_) {
                lock.unlock();
                for (const std::string& p : pipes_) {
                    const int fd = ::open(p.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        released_ = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        ::close(fd);
                    }
                }
                lock.lock();
                wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
            }
        });
    }
    ~PipeWatchdog() { Stop(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // The operation is over: nothing more to release.
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool Released() const { return released_; }

private:
    std::vector<std::string> pipes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// While it lives, the process may map at most `room` bytes beyond what it maps now: a
// read of a zero device without end fails its allocation (and so its test) within a
// second instead of taking the machine's memory.
class MemoryCeiling {
public:
    explicit MemoryCeiling(rlim_t room = rlim_t(1) << 30)
    {
        if (::getrlimit(RLIMIT_AS, &saved_) != 0)
            return;
        rlimit lowered = saved_;
        lowered.rlim_cur = MappedNow() + room;
        if (saved_.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved_.rlim_max)
            lowered.rlim_cur = saved_.rlim_max;
        active_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~MemoryCeiling()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &saved_);
    }
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

private:
    static rlim_t MappedNow()
    {
        rlim_t pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            unsigned long size = 0;
            if (std::fscanf(f, "%lu", &size) == 1)
                pages = size;
            std::fclose(f);
        }
        return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    }
    rlimit saved_{};
    bool active_ = false;
};

}  // namespace kord4::test
