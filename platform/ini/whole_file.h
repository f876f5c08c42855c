// Saving a file whole: a temporary file beside the target, flushed to disk and renamed
// over it, so that an interrupted save leaves the old file whole; and what the
// operator is told when a save fails.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kord4 {

// A system call of a save that failed, with its error number.
struct SystemFailure {
    const char* call;
    int err;
};

// A settings or project file (or another file saved whole through SaveWholeFile)
// that cannot be written. Store routines let it through to their caller, who tells
// the user. what() is the whole sentence in Russian: "Файл <name> не записан:
// <reason>".
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(const std::filesystem::path& fileName, const std::string& reason);
    // The reason told from the error number (WriteFailureReason); the call and the
    // system's own words go to standard error.
    IniWriteError(const std::filesystem::path& fileName, SystemFailure failure);
    const std::filesystem::path& FileName() const { return fileName_; }
    // Why the file could not be written, in the operator's words (Russian, whatever
    // the locale).
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path fileName_;
    std::string reason_;
};

// Writes content as the whole of the file, as IniFile::UpdateFile writes an ini
// file: a temporary file beside the target, flushed to disk and renamed over it, so
// an interrupted save leaves the old file whole; a symbolic link followed; the
// temporary files that killed saves of the same file left behind removed. Throws
// IniWriteError when the file cannot be written (a read-only file included, for
// root as well); a path that is no regular file (a named pipe, a device) is refused
// before anything is written and stays as it is.
void SaveWholeFile(const std::filesystem::path& fileName, std::string_view content);

// The same save for a file too large to hold in memory: written piece by piece into
// the temporary file, which Commit puts in place of the file. A writer destroyed
// without Commit, or whose write failed, removes its temporary file. Every failure
// throws IniWriteError.
class WholeFileWriter {
public:
    explicit WholeFileWriter(const std::filesystem::path& fileName);
    // A writer of a new file, put in place only by CommitAsNew under `name` or another
    // name in its folder: the temporary file is made in that folder, and whatever
    // stands at `name` (a read-only file, a symbolic link, a dangling one) is neither
    // followed nor refused, since nothing is ever replaced. The file gets the usual
    // permissions (0666 less the umask).
    struct NewFile {};
    WholeFileWriter(const std::filesystem::path& name, NewFile);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    void Write(std::string_view bytes);
    void Commit();
    // Puts the file in place under `name` only when no file has that name, also one
    // that appears while the save runs: false then, the temporary file kept for
    // another name. Never replaces a file.
    bool CommitAsNew(const std::filesystem::path& name);

private:
    // The temporary file "<target's name>.<8 hex digits>~" in dir_, locked.
    void CreateTemp();
    [[noreturn]] void Fail(const char* what, int err);
    // Closes and removes the temporary file.
    void Drop();
    void Sync();
    // The contents are on disk since the sync: gives the lock up and makes the
    // rename itself durable.
    void Finish();

    std::filesystem::path target_;
    std::filesystem::path dir_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool synced_ = false;
    // What was written, kept only for a file a watch holds (FileWatch).
    bool watched_ = false;
    std::string written_;
};

// Why a write failed, as the operator is told it (SystemReason of a save): a full
// disk, no permission, a disk protected from writing, the file-size limit, a folder
// in the file's place, ...; in Russian whatever the locale.
std::string WriteFailureReason(int err);

// From here on a write beyond the process's file-size limit (ulimit -f) fails with
// its error, which every save reports and cleans up after, instead of the signal
// killing the program part-way through a file. Called once at start.
void IgnoreFileSizeSignal();

}  // namespace kord4
