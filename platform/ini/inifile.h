// The ini file of the settings, project and ADC configuration files.
//
// Stands in for the Windows private-profile functions and Delphi's TIniFile: the
// files stay byte-compatible with the files that earlier versions wrote
// (Windows-1251 text, CRLF line ends), so they move freely between the two. The program side speaks UTF-8; the
// conversion happens at this class's boundary.
//
// One object per file: it reads the file once, keeps every line (comments and
// unknown lines included) in memory, applies reads and writes there, and writes the
// whole file once when UpdateFile is called — atomically, through a temporary file
// beside the target that is renamed over it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kord4 {

// A settings or project file (or another file saved whole through SaveWholeFile)
// that cannot be written. Store routines let it through to their caller, who tells
// the user.
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(const std::filesystem::path& fileName, const std::string& reason);
    const std::filesystem::path& FileName() const { return fileName_; }
    // Why the file could not be written, as the system said it.
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path fileName_;
    std::string reason_;
};

// Windows-1251 bytes to UTF-8. The one byte the code page leaves undefined (0x98)
// becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251 bytes. A character the code page lacks (or a broken UTF-8
// sequence) becomes "?", as the Windows ANSI conversion does.
std::string Utf8ToCp1251(std::string_view text);

// Case-insensitive equality as the profile functions compare section and key
// names: Latin and Cyrillic letters (Windows-1251 repertoire) fold to lower case.
bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b);

class IniFile {
public:
    // Reads the file; a file that is missing or cannot be read reads as empty. One
    // that exists but cannot be read is remembered: UpdateFile refuses to replace it.
    explicit IniFile(std::filesystem::path fileName);

    const std::filesystem::path& FileName() const { return fileName_; }

    // Reads: the first section of that name, the first key of that name in it. The
    // value comes trimmed of blanks and of one pair of surrounding quotes. Names are
    // looked up as they are written: trimmed, a line break inside read as a blank.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // A whole decimal number (optional sign); anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer other than 0 is true; a value that is no integer gives the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // "." is the decimal separator whatever the locale; anything else gives the default.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Key names of the section in file order, duplicates kept.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Keys and values of the section in file order, duplicates kept.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(
        std::string_view section) const;
    // Section names in file order (a name repeated in the file is listed once).
    std::vector<std::string> ReadSections() const;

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

    // Writes the whole file through SaveWholeFile: a temporary file beside the
    // target, flushed to disk and renamed over it, so an interrupted save leaves the
    // old file whole. A symbolic link is followed: the file it names is rewritten and
    // the link stays. Temporary files that killed saves of the same file left behind
    // are removed. Throws IniWriteError when the file cannot be written (a read-only
    // file included, for root as well), or when it existed but could not be read (the
    // save would replace contents it never saw).
    void UpdateFile() const;

    // The file as it would be written: Windows-1251 text, every line ended by CRLF.
    std::string FileBytes() const;

    // Lines a read cannot use: text that is neither a section header, a key with its
    // value, a comment nor blank, and keys standing before the first section.
    size_t UnreadableLines() const;

private:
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
    // Removes the header and the body of the section that starts there.
    void EraseSectionAt(size_t header);
    // Appends the section (its name in Windows-1251) at the end of the file, a blank
    // line before it.
    void AppendSection(const std::string& name, std::vector<Line> body);
    size_t FindKey(size_t header, const std::string& foldedKey) const;

    std::filesystem::path fileName_;
    std::vector<Line> lines_;
    bool unreadable_ = false;  // the file exists but could not be read
};

// Writes content as the whole of the file, as IniFile::UpdateFile writes an ini
// file: a temporary file beside the target, flushed to disk and renamed over it, so
// an interrupted save leaves the old file whole; a symbolic link followed; the
// temporary files that killed saves of the same file left behind removed. Throws
// IniWriteError when the file cannot be written (a read-only file included, for
// root as well).
void SaveWholeFile(const std::filesystem::path& fileName, std::string_view content);

// A name used as a key (a thermometer's or calibrator's) in a form that reads back
// as one key: a name that would start a section or a comment, hold "=" or a line
// break, or lose blanks at its ends has those characters written as "%" and two hex
// digits ("[" "%5B", "=" "%3D", ";" "%3B", "%" "%25", blank "%20", tab "%09", line
// breaks "%0D" "%0A"); any other name is written as it stands.
std::string EscapeKeyName(std::string_view utf8);
// The name a key written by EscapeKeyName stands for; a key with no "%" and two hex
// digits in it is the name itself.
std::string UnescapeKeyName(std::string_view key);

// Formats a real as the ini file stores it (general format, 15 significant digits,
// "." as separator); exposed for the record texts, which use the same form.
std::string FormatIniFloat(double value);

}  // namespace kord4
