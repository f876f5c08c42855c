#include "whole_file.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_read.h"
#include "file_watch.h"
#include "reason.h"

namespace kord4 {

namespace {
SystemFailure SystemError(const char* what, int err) { return {what, err}; }

}  // namespace

std::string WriteFailureReason(int err) { return SystemReason(err, FileAccess::Write); }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

IniWriteError::IniWriteError(const std::filesystem::path& fileName, const std::string& reason)
    : std::runtime_error("Файл " + fileName.string() + " не записан: " + reason),
      fileName_(fileName),
      reason_(reason)
{
}

namespace {
// Anyone but root is refused a file marked read-only with "no permission"; the
// operator is told what to change.
std::string ReasonFor(const std::filesystem::path& fileName, SystemFailure failure)
{
    struct stat st {};
    if ((failure.err == EACCES || failure.err == EPERM) && ::stat(fileName.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return std::string(ReadOnlyFileReason);
    return WriteFailureReason(failure.err);
}
}  // namespace

IniWriteError::IniWriteError(const std::filesystem::path& fileName, SystemFailure failure)
    : IniWriteError(fileName, ReasonFor(fileName, failure))
{
    TellSystemDetail(fileName.string(), failure.call, failure.err);
}

namespace {

// The file a save replaces: a symbolic link is followed (a chain of them to its
// end), so the link stays a link and the file it names is the one rewritten.
std::filesystem::path SaveTarget(const std::filesystem::path& fileName)
{
    std::filesystem::path at = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return at;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec)
            throw IniWriteError(fileName, SystemError("readlink", ec.value()));
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw IniWriteError(fileName, SystemError("readlink", ELOOP));
}

// The temporary files of a save are "<name>.<8 hex digits>~" beside the file, held
// under a lock while the save runs.
constexpr size_t TempSuffixDigits = 8;

bool IsTempOf(const std::string& entry, const std::string& fileName)
{
    if (entry.size() != fileName.size() + TempSuffixDigits + 2 || entry.compare(0, fileName.size(), fileName) != 0 ||
        entry[fileName.size()] != '.' || entry.back() != '~')
        return false;
    for (size_t i = fileName.size() + 1; i < entry.size() - 1; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(entry[i])) || std::isupper(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// A save killed between writing and renaming leaves its temporary file; the next
// save of the file removes every such file that no running save holds.
void RemoveLeftovers(const std::filesystem::path& dir, const std::string& fileName)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsTempOf(name, fileName))
            continue;
        // Never waits: a named pipe under such a name is no leftover.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        // Still the same file under that name once the lock is ours: its save is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(entry.path().c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && S_ISREG(named.st_mode))
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

}  // namespace

WholeFileWriter::WholeFileWriter(const std::filesystem::path& fileName)
    : target_(SaveTarget(fileName))
{
    dir_ = target_.parent_path();
    if (dir_.empty())
        dir_ = ".";
    // The rename would put the file in place of a named pipe or a device node, which
    // is none of the program's files.
    if (const std::optional<std::string> why = NotAFileToReplace(target_))
        throw IniWriteError(target_, *why);
    // The rename below would replace a file whatever its own permissions; one that may
    // not be written (marked read-only) stays, as with the Windows functions. Its mode
    // says so even where the access test does not: root may write anything.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        throw IniWriteError(target_, SystemError("access", errno));
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw IniWriteError(target_, std::string(ReadOnlyFileReason));

    RemoveLeftovers(dir_, target_.filename().string());

    // The temporary file is created with the usual permissions (0666 less the umask)
    // and then given the mode of the file it replaces.
    CreateTemp();
    if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0)
        Fail("chmod", errno);
    watched_ = detail::FileWatched(target_);
}

WholeFileWriter::WholeFileWriter(const std::filesystem::path& name, NewFile) : target_(name)
{
    dir_ = target_.parent_path();
    if (dir_.empty())
        dir_ = ".";
    CreateTemp();
}

void WholeFileWriter::CreateTemp()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x~", static_cast<unsigned>(rd()));
        temp_ = dir_ / (target_.filename().string() + suffix);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            throw IniWriteError(target_, SystemError("create", errno));
    }
    if (fd_ < 0)
        throw IniWriteError(target_, SystemError("create", EEXIST));

    // Held until the rename: another save's clean-up leaves a locked file alone.
    if (::flock(fd_, LOCK_EX) != 0)
        Fail("lock", errno);
}

WholeFileWriter::~WholeFileWriter() { Drop(); }

void WholeFileWriter::Drop()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
}

void WholeFileWriter::Fail(const char* what, int err)
{
    Drop();
    throw IniWriteError(target_, SystemError(what, err));
}

void WholeFileWriter::Write(std::string_view bytes)
{
    if (fd_ < 0)
        throw IniWriteError(target_, SystemError("write", EBADF));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (watched_)
        written_.append(bytes);
}

void WholeFileWriter::Sync()
{
    if (fd_ < 0)
        throw IniWriteError(target_, SystemError("write", EBADF));
    if (!synced_ && ::fsync(fd_) != 0)
        Fail("sync", errno);
    synced_ = true;
}

void WholeFileWriter::Finish()
{
    ::close(fd_);
    fd_ = -1;
    // A failure here no longer endangers the file.
    const int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void WholeFileWriter::Commit()
{
    Sync();
    // Once more at the last moment: one that took the file's place while it was
    // written is not replaced either.
    if (const std::optional<std::string> why = NotAFileToReplace(target_)) {
        Drop();
        throw IniWriteError(target_, *why);
    }
    if (watched_)
        detail::BeforeReplacing(target_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail("rename", errno);
    if (watched_)
        detail::AfterReplacing(target_, written_);
    Finish();
}

bool WholeFileWriter::CommitAsNew(const std::filesystem::path& name)
{
    Sync();
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        // A file system without an exclusive rename takes a hard link, which is as
        // exclusive.
        if (err == EINVAL || err == ENOSYS) {
            err = ::link(temp_.c_str(), name.c_str()) == 0 ? 0 : errno;
            if (err == 0)
                ::unlink(temp_.c_str());
        }
        if (err == EEXIST)
            return false;
        if (err != 0)
            Fail("rename", err);
    }
    Finish();
    return true;
}

void SaveWholeFile(const std::filesystem::path& fileName, std::string_view content)
{
    WholeFileWriter writer(fileName);
    writer.Write(content);
    writer.Commit();
}

}  // namespace kord4
