// The keep rule: how a line that a write keeps goes back into its file.
//
// An opening keeps the lines of a file that a save of what it read would not give
// back as they stood (a comment, a line that is no key, a key of no known form, a
// second copy of a key, a value the program writes otherwise), and every write of
// their section puts them back. Whether such a line goes back as it stood or behind
// ";" is decided here alone, for the project file and the settings file alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kord4 {

class IniFile;

// A line kept for the writes of its section: as it stood (UTF-8), and whether a
// reader asked for its key at the opening (IniFile::WasRead), so that the next
// opening would take it again.
struct KeptLine {
    std::string line;
    bool read = false;
};

// The one decision. A key line goes behind ";" when the section it goes into holds
// the same key (`keyWritten`: the write writes that key now) or when a reader would
// take it again at the next opening (`read`): the key a reader finds is then always
// the one the program wrote. Any other line goes as it stood; a comment is never
// commented again.
std::string KeptLineAsWritten(std::string_view line, bool keyWritten, bool read);

// Appends the kept lines at the end of the section's own lines (the section appended
// when the file lacks it), each as KeptLineAsWritten decides against the keys the
// write put into the section.
void AppendKeptLines(IniFile& ini, std::string_view section, const std::vector<KeptLine>& lines);

// A section written whole: its keys, then the kept lines after them. With no key to
// write, the kept lines alone hold the section in its place, so that a second write
// finds the file as the first left it.
void WriteSectionKeeping(IniFile& ini, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values,
                         const std::vector<KeptLine>& kept);

// For a write that erases a section and writes its keys anew: `write` writes them,
// and every line the section held that the write does not give back stays, under the
// rule (a comment, a line that is no key, a key the write does not write, a second
// copy of a key it writes). The first line of each key the write writes is the value
// it replaces. `owns`, when given, names the keys of the write's own forms (a table's
// numbered rows): one it no longer writes (a row deleted) goes with the write instead
// of staying.
void RewriteSection(IniFile& ini, std::string_view section, const std::function<void(IniFile&)>& write,
                    const std::function<bool(std::string_view key)>& owns = {});

}  // namespace kord4
