// Why a file could not be read or written, as the operator is told it.
//
// The operator reads Russian whatever LANG or LC_ALL says, so a reason is never the
// C library's message (strerror speaks the locale's language, and the C locale's is
// English) but a phrase of this table. The system's own words, which a maintainer
// needs, go to standard error beside it.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kord4 {

// What was being done with the file: a missing name or a refused permission means
// something else for a read than for a save.
enum class FileAccess { Read, Write };

// The reason for a system error number, in Russian (UTF-8), e.g. "это папка, а не
// файл" for EISDIR; a number the table lacks gives "системная ошибка № N".
std::string SystemReason(int err, FileAccess access);

// A file that exists but is marked read-only: refused before the system is asked,
// since root may write it all the same.
inline constexpr std::string_view ReadOnlyFileReason = "файл только для чтения";
// A path that names a named pipe, a device or a socket: none of them can be a file of
// the program, which reads and replaces its files whole.
inline constexpr std::string_view NotRegularFileReason = "это не обычный файл";

// An exception that reached a command, told as a save's failure: a system error
// (std::system_error, std::filesystem::filesystem_error) by its number, no memory
// as such, the program's own Russian words (no Latin letter in them) as they stand,
// and anything else as "внутренняя ошибка программы"; the text itself goes to
// standard error.
std::string ExceptionReason(const std::exception& e);

// True when the text holds a Latin letter: words the operator should not read.
bool HasLatinLetter(std::string_view text);

// The detail of a failed call on standard error, in words that do not depend on the
// locale: "kord4: <file>: <call>: Is a directory (EISDIR)".
void TellSystemDetail(std::string_view file, std::string_view call, int err);
// Any other technical detail on standard error: "kord4: <text>".
void TellDetail(std::string_view text);

}  // namespace kord4
