// The one way this program opens a file it reads or adds to, and the one reader of a
// file's bytes.
//
// Every file of the program is read or replaced whole, so only a regular file (or a
// symbolic link to one) can be one of its files. A named pipe would hold the opening
// until some writer came, a device such as /dev/zero would give bytes until memory ran
// out: such a path is refused before any call that could block, by what was opened
// rather than by a look at the path beforehand, which another program could change in
// between.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kord4 {

// Why a file could not be opened or read, in the operator's words (reason.h).
struct FileFailure {
    std::string reason;
    int err = 0;  // the system's error number; 0 for a path that is no regular file
    // The path names something other than a regular file or a folder (a named pipe, a
    // device, a socket): no save may replace it either.
    bool notRegular = false;
};

// Opens a regular file with these flags (O_RDONLY, or O_WRONLY | O_APPEND: a reason
// then speaks of writing), never
// blocking in the open and never taking a terminal as the process's own; the
// descriptor is left blocking, as usual. -1 when it cannot be opened or is no regular
// file, with `failure` told why; a missing file (or a file in the path in place of a
// folder) sets `missing` as well.
int OpenRegularFile(const std::filesystem::path& fileName, int flags, FileFailure& failure, bool* missing = nullptr);

// What a reader found at a path: the whole file, nothing, or why it could not be read.
struct WholeFile {
    enum class Found { Bytes, Missing, Unreadable };
    Found found = Found::Missing;
    std::string bytes;    // Bytes: the whole file
    FileFailure failure;  // Unreadable
};
WholeFile ReadWholeFile(const std::filesystem::path& fileName);

// Why a save may not replace what stands at the path (a symbolic link followed): a
// named pipe, a device or a socket is no file of this program. nullopt for a regular
// file, a folder (the save's own rename refuses it) and nothing at all.
std::optional<std::string> NotAFileToReplace(const std::filesystem::path& fileName);

}  // namespace kord4
