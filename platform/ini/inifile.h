// The ini file of the settings, project and ADC configuration files.
//
// Stands in for the Windows private-profile functions and Delphi's TIniFile: the
// files stay byte-compatible with the files that earlier versions wrote (Windows-1251
// text, CRLF line ends), so they move freely between the two. The program side speaks
// UTF-8; the conversion happens at this class's boundary.
//
// One object per file: it reads the file once, keeps every line (comments and
// unknown lines included) in memory, applies reads and writes there, and writes the
// whole file once when UpdateFile is called — atomically, through a temporary file
// beside the target that is renamed over it.
//
// The layer, a file for each job: inifile (this model of lines, its reads and
// writes), ini_text (the pieces of a line that the model and lines_given_back read
// alike), encoding (Windows-1251 and UTF-8), lines_given_back (which lines of a file
// a save of what was read would not give back), keep_rule (how such a kept line is
// written back), file_read (the one opening and reader of a file's bytes, which takes
// a regular file only), file_watch (what a reader knows of its file on disk) and
// whole_file (the atomic save and what is told when it fails). This header brings
// them all but the keep rule and ini_text.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "encoding.h"
#include "file_read.h"
#include "file_watch.h"
#include "whole_file.h"

namespace kord4 {

class IniFile {
public:
    // Reads the file (ReadWholeFile: a path that is no regular file is refused, never
    // waited on); a file that is missing or cannot be read reads as empty. One that
    // exists but cannot be read is remembered: UpdateFile refuses to replace it.
    explicit IniFile(std::filesystem::path fileName);
    // A file object that reads nothing and holds nothing: UpdateFile writes only what
    // was written into it, whatever the file held before (a save that rewrites the
    // whole file from what it has).
    static IniFile Blank(std::filesystem::path fileName);

    const std::filesystem::path& FileName() const { return fileName_; }

    // Reads: the first key of that name in the section (a section that stands more
    // than once is read as one, in file order). The value comes trimmed of blanks and
    // of one pair of surrounding quotes. Names are looked up as they are written:
    // trimmed, a line break inside read as a blank.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // A whole decimal number (optional sign); anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer other than 0 is true; a value that is no integer gives the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // A number as ParseRecordReal reads every number of the files: "." is the decimal
    // separator whatever the locale, and a decimal comma reads as it ("0,01", as a
    // Russian hand writes it). Anything else gives the default, "nan", "inf" and a
    // number beyond a double's range ("1e400") included; one too small ("1e-400")
    // reads as 0.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Key names of the section in file order, duplicates kept.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Keys and values of the section (all of its sections) in file order, duplicates kept.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(
        std::string_view section) const;
    // The same for a list that a section that stands more than once must give once:
    // a key that an earlier standing of it already holds (letter case ignored, as
    // ReadString finds a key) is left out, the first holding. Within one standing
    // every key counts, equal names included.
    std::vector<std::pair<std::string, std::string>> ReadSectionValuesOnce(
        std::string_view section) const;
    // Section names in file order (a name repeated in the file is listed once).
    std::vector<std::string> ReadSections() const;
    // Names of the sections that stand more than once in the file, in file order;
    // their keys are read as those of one section, which a save writes once.
    std::vector<std::string> RepeatedSections() const;
    // Every line of the section (all of its sections) as it stands, blank lines left
    // out: keys, comments and lines that are neither. Like ReadSectionValues, it counts
    // as reading every key of the section (WasRead).
    std::vector<std::string> SectionLines(std::string_view section) const;
    // Appends the lines as they stand at the end of the section's own lines (the
    // section appended when missing). Lines a write keeps beside the keys it writes
    // go through the keep rule (keep_rule.h), which decides which go behind ";".
    void AppendLines(std::string_view section, const std::vector<std::string>& lines);
    // Appends a section with these lines as they stand at the end of the file, even
    // with no lines: a section kept for its name alone stays.
    void AddSection(std::string_view section, const std::vector<std::string>& lines);
    // Appends lines as they stand at the end of the file: into a blank file, the lines
    // that stood before the first section.
    void AppendLinesOutsideSections(const std::vector<std::string>& lines);
    // The value of a key line as a read gives it (trimmed, one pair of quotes off).
    static std::string ValueOfLine(std::string_view line);
    // The key of a line as a read finds it (trimmed); empty for a comment, a header
    // and a line that is no key.
    static std::string KeyOfLine(std::string_view line);
    // The keys the section holds (any standing of it) in the form names compare in
    // (ComparedName); unlike a read, no read is noted.
    std::unordered_set<std::string> HeldKeys(std::string_view section) const;
    // A section or key name as the file compares it: trimmed, letter case folded.
    static std::string ComparedName(std::string_view name);

    // True when a reader asked for the key by its name, or listed the whole section:
    // a line kept under that key would be read again by the next opening.
    bool WasRead(std::string_view section, std::string_view key) const;

    // A line of this file that `saved` (the same file as a save of what was read
    // from it writes it) does not give back: what an opening keeps for the save,
    // and tells, so that no line of a file goes without a word.
    struct UntakenLine {
        enum class Form {
            Comment,         // a comment the save does not write, before the first section as well
            Stray,           // neither a header, a key nor a comment; or a key before the first section
            UnknownSection,  // a header or line of a section the save does not write at all
            Key,             // a key the save does not write in its section
            Value,           // a key the save writes, with another value
            Copy,            // a key given again in its section (a read takes the first)
        };
        Form form = Form::Stray;
        std::string section;  // the section it stands under, as its header spells it; empty before the first
        std::string key;      // Key, Value, Copy: the key as the line spells it
        std::string line;     // the line as it stood (UTF-8)
        bool header = false;  // UnknownSection: the header line itself
        bool read = false;    // Key, Value, Copy: a reader asked for the key (WasRead)
    };
    // Every line (blank lines aside) that `saved` does not hold as it stood, nor, for a
    // key, with the same key and value in the same section; each line of `saved` gives
    // back one line. In file order. Headers are reported only of sections `saved` does
    // not hold at all (UnknownSection), each standing of them: a section it holds comes
    // back under its name, so a second header of it is not reported here
    // (RepeatedSections names such sections).
    std::vector<UntakenLine> LinesNotGivenBack(const IniFile& saved) const;

    // Replaces the value of the first key of that name in place; else appends the key
    // at the end of the section; else appends the section at the end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // Written "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // General format with 15 significant digits and "." as separator ("0.5", "1E-7").
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);
    // Removes the first key of that name from the section.
    void DeleteKey(std::string_view section, std::string_view key);
    // Replaces the keys of the section by these, in this order, repeated keys kept (a
    // key name equal to another but for letter case gets a line of its own, which
    // WriteString would overwrite). The section keeps its place in the file, its
    // comments and old keys go, and so do further sections of the same name; a
    // missing section is appended at the end. No values removes the section, as an
    // erase followed by no write does.
    void WriteSectionValues(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values);
    // The same with lines written as they stand (a section that holds only lines a
    // write keeps).
    void WriteSectionLines(std::string_view section, const std::vector<std::string>& lines);

    // Writes the whole file through SaveWholeFile: a temporary file beside the
    // target, flushed to disk and renamed over it, so an interrupted save leaves the
    // old file whole. A symbolic link is followed: the file it names is rewritten and
    // the link stays. Temporary files that killed saves of the same file left behind
    // are removed. Throws IniWriteError when the file cannot be written (a read-only
    // file included, for root as well), when it existed but could not be read (the
    // save would replace contents it never saw), and when the path is no regular file
    // (told as such, NotRegularFileReason).
    void UpdateFile() const;

    // The file as it would be written: Windows-1251 text, every line ended by CRLF.
    std::string FileBytes() const;

    // Lines a read cannot use: text that is neither a section header, a key with its
    // value, a comment nor blank, and keys standing before the first section.
    size_t UnreadableLines() const;

    // A file saved in UTF-8 (with or without a byte-order mark) is read as UTF-8 and
    // written back in Windows-1251. The characters of such a file that Windows-1251
    // lacks ("Ω"), and those a damaged byte broke, read as "?" and are counted here,
    // so that the opening can tell that a save will not keep them.
    size_t UnheldCharacters() const { return unheld_; }

    // The file exists but could not be read (no permission, a folder, a read error, a
    // path that is no regular file).
    bool Unreadable() const { return unreadable_; }
    // Why it could not be read, in the operator's words; empty otherwise.
    const FileFailure& ReadFailure() const { return failure_; }

private:
    IniFile() = default;

    enum class LineKind { Other, Comment, Section, Key };
    struct Line {
        std::string raw;     // Windows-1251, without line end
        LineKind kind = LineKind::Other;
        std::string name;    // section or key name, trimmed
        std::string folded;  // name folded to lower case, for comparisons
    };
    static Line ParseLine(std::string raw);

    // Index of the first header of the section, or npos.
    size_t FindSection(const std::string& foldedSection) const;
    // End of the section's body (the next header, or the end of the file).
    size_t SectionEnd(size_t header) const;
    // Where the section's own lines end: before the blank lines that separate it
    // from the next section, which stay where they are.
    size_t BodyEnd(size_t header) const;
    // WriteSectionValues and WriteSectionLines: the body in place of the section's.
    void ReplaceSection(const std::string& sectionName, std::vector<Line> body);
    // Removes the header and the body of the section that starts there.
    void EraseSectionAt(size_t header);
    // Appends the section (its name in Windows-1251) at the end of the file, a blank
    // line before it.
    void AppendSection(const std::string& name, std::vector<Line> body);
    // The first key of that name in the section starting there or a later section
    // of the same name.
    size_t FindKey(size_t header, const std::string& foldedKey) const;
    // The header of the next section of the same name, or npos.
    size_t NextSameSection(size_t header) const;

    // What readers asked for (WasRead): keys by section, and sections read whole.
    void NoteRead(const std::string& foldedSection, const std::string& foldedKey) const;
    void NoteSectionRead(const std::string& foldedSection) const;

    std::filesystem::path fileName_;
    std::vector<Line> lines_;
    mutable std::unordered_set<std::string> readKeys_;      // folded section, '\n', folded key
    mutable std::unordered_set<std::string> readSections_;  // folded
    bool unreadable_ = false;  // the file exists but could not be read
    FileFailure failure_;      // why
    size_t unheld_ = 0;        // characters of a UTF-8 file that Windows-1251 lacks
};

// A name used as a key (a thermometer's or calibrator's) in a form that reads back
// as one key: a "[" or ";" that would start a section or a comment (the name's first
// character), an "=", a line break, a "%" (which a reader would take for an escape)
// and blanks at its ends are written as "%" and two hex digits ("[" "%5B", "=" "%3D",
// ";" "%3B", "%" "%25", blank "%20", tab "%09", line breaks "%0D" "%0A"); every
// other character, a "[" or ";" further on included, as it stands.
std::string EscapeKeyName(std::string_view utf8);
// The name a key written by EscapeKeyName stands for; a key with no "%" and two hex
// digits in it is the name itself.
std::string UnescapeKeyName(std::string_view key);

// True when the file takes the two names (of sections or keys) for one, as
// IniFile::ComparedName compares them: trimmed, letter case folded.
bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b);

}  // namespace kord4
