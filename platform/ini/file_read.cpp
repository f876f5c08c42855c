#include "file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reason.h"

namespace kord4 {

namespace {

// Only a regular file or a folder may stand where a file of the program is named; a
// folder keeps the reason the system gives it.
bool Special(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

FileFailure NotRegular() { return {std::string(NotRegularFileReason), 0, true}; }

FileFailure Failure(int err, int flags)
{
    const FileAccess access = (flags & O_ACCMODE) == O_RDONLY ? FileAccess::Read : FileAccess::Write;
    return {SystemReason(err, access), err, false};
}

}  // namespace

int OpenRegularFile(const std::filesystem::path& fileName, int flags, FileFailure& failure, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // A device is not even opened: opening a serial port raises its lines, a tape
    // rewinds. The check of the opened descriptor below is what holds against a
    // path swapped in between.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && Special(st.st_mode)) {
        failure = NotRegular();
        return -1;
    }
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A named pipe without a reader refuses a writer with ENXIO.
        if (err == ENXIO && ::stat(fileName.c_str(), &st) == 0 && Special(st.st_mode)) {
            failure = NotRegular();
            return -1;
        }
        if (missing != nullptr)
            *missing = err == ENOENT || err == ENOTDIR;
        failure = Failure(err, flags);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        failure = Failure(err, flags);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        failure = S_ISDIR(st.st_mode) ? Failure(EISDIR, flags) : NotRegular();
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        const int err = errno;
        ::close(fd);
        failure = Failure(err, flags);
        return -1;
    }
    return fd;
}

WholeFile ReadWholeFile(const std::filesystem::path& fileName)
{
    WholeFile file;
    bool missing = false;
    const int fd = OpenRegularFile(fileName, O_RDONLY, file.failure, &missing);
    if (fd < 0) {
        file.found = missing ? WholeFile::Found::Missing : WholeFile::Found::Unreadable;
        if (missing)
            file.failure = {};
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        file.bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            file.bytes.clear();
            file.found = WholeFile::Found::Unreadable;
            file.failure = Failure(err, O_RDONLY);
            return file;
        }
        file.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    file.found = WholeFile::Found::Bytes;
    return file;
}

std::optional<std::string> NotAFileToReplace(const std::filesystem::path& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && Special(st.st_mode))
        return std::string(NotRegularFileReason);
    return std::nullopt;
}

}  // namespace kord4
