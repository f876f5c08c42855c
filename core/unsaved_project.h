// A project that the system ended the program over (SIGTERM, SIGINT, SIGHUP at a
// logout or shutdown) before the operator saved it: nobody is there to answer where
// it goes, so what it holds goes to a file of its own beside it and never over a file
// that stands there, its own included.
#pragma once

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace kord4 {

class IniFile;

// The project's text as far as it is the operator's: the file a save would write,
// without the page the window showed (showing a page is no edit).
std::string ProjectContent(IniFile project);

// True when the file, as it stands now, holds that content (ProjectContent), read as
// an opening reads it, whatever its encoding and line ends: then no work would be
// lost with the window. A file that is gone or cannot be read holds nothing.
bool FileHolds(const std::filesystem::path& file, std::string_view content);

// Writes content into a new file beside `project` (into `fallbackFolder` when the
// project's folder takes none), named "<name> - при завершении dd.mm.yyyy hh-mm-ss.prj"
// after the project and `when`, so that a lab finds it beside the project it comes
// from. The file is created whole or not at all and never in place of another: a
// name that is taken (two ends in one second) gets " (2)", " (3)", ... Returns the
// file written; throws IniWriteError for the last folder tried when none took it.
std::filesystem::path WriteUnsavedCopy(const QString& project, const QDateTime& when, std::string_view content,
                                       const QString& fallbackFolder);

}  // namespace kord4
