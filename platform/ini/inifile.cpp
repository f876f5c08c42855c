/*
 * Reads an ini file once into memory as a vector of parsed lines and serves reads and writes from
 * there. The constructor strips a byte-order mark, turns UTF-8 text into Windows-1251, splits the
 * text at any line end and parses each line into a kind with a trimmed name and a folded name.
 * Reads and writes encode and fold names alike, so each finds what the other wrote. A read finds
 * the first header through FindSection, walks later standings of that name through
 * NextSameSection, and notes what was asked for WasRead. Writes insert or erase lines, which
 * shifts indices, so the finders run again after each change; nothing reaches disk until
 * UpdateFile.
 */
#include "inifile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "ini_text.h"
#include "text.h"

namespace kord4 {

using ini_text::IsBlank;
using ini_text::Trim;
using ini_text::Unquote;
using ini_text::ValueOf;

namespace {

// The "not found" index of the finders; FindKey returns it at once when given it as a header, so a
// missing section needs no separate check by its callers.
constexpr size_t npos = static_cast<size_t>(-1);

// A line end inside a key or value would split it into lines of its own (and could
// forge keys), so it is written as a blank.
std::string OneLine(std::string s)
{
    // Each break becomes one blank, so the value "a\r\nb" is written as "a  b", two blanks long.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// The writes here pass their UTF-8 text through this, so every line added to lines_ is in
// Windows-1251 and holds no line end.
std::string Encode(std::string_view utf8) { return OneLine(Utf8ToCp1251(utf8)); }

// A section or key name as it is written and as it is looked up: the same form on
// both paths, or a name would be written one way and never found again.
std::string NameOf(std::string_view utf8) { return std::string(Trim(Encode(utf8))); }

// " Settings " and "SETTINGS" both give the same folded name, since NameOf trims before FoldCp1251
// folds the case.
std::string FoldedName(std::string_view utf8) { return FoldCp1251(NameOf(utf8)); }

// A real as the file stores it: general format, 15 significant digits, "." as
// separator.
std::string FormatIniFloat(double value) { return FormatGeneral(value, 15); }

}  // namespace

// ---- IniFile ---------------------------------------------------------------------

IniFile::Line IniFile::ParseLine(std::string raw)
{
    Line line;
    std::string_view t = Trim(raw);
    // Tested first, so ";a=1" is a comment and never a key.
    if (!t.empty() && t.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (!t.empty() && t.front() == '[' && t.find(']') == t.size() - 1) {
        // A header is "[name]" with nothing but blanks after its "]". Files that
        // earlier versions wrote hold keys that begin with "[" (a thermometer named
        // "[Old] 7" as the key "[Old] 7=…"): those are key lines.
        line.kind = LineKind::Section;
        // "[ Main ]" gives the name "Main"; "[a]b]" is no header, since its first "]" is not its
        // last character.
        line.name = std::string(Trim(t.substr(1, t.size() - 2)));
    } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = std::string(Trim(t.substr(0, eq)));
    }
    // Comments and other lines have an empty name and so an empty folded name.
    line.folded = FoldCp1251(line.name);
    // Kept untrimmed, so FileBytes writes an unchanged line exactly as it was read.
    line.raw = std::move(raw);
    return line;
}

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName))
{
    WholeFile file = ReadWholeFile(fileName_);
    // A missing file is not unreadable: it opens empty, and UpdateFile may create it.
    unreadable_ = file.found == WholeFile::Found::Unreadable;
    failure_ = std::move(file.failure);
    std::string content = std::move(file.bytes);
    // A text editor may have saved the file as UTF-8, with a byte-order mark or
    // (on Linux) without one. The lines are kept in Windows-1251, as they are
    // written; what that code page lacks, and a character a damaged byte broke,
    // becomes "?" and is counted. A mark before Windows-1251 is no text of the
    // first line.
    const size_t mark = content.size() - WithoutByteOrderMark(content).size();
    // mark is 0 when the file has no byte-order mark, so both branches then leave the text whole.
    if (IsUtf8File(content))
        content = Utf8ToCp1251(std::string_view(content).substr(mark), &unheld_);
    else
        content.erase(0, mark);
    // CRLF, LF and a lone CR (an old Mac editor's) each end a line: a file of lone
    // CRs would otherwise read as one line and open empty.
    size_t start = 0;
    // "a\rb\r\nc\n" gives the lines "a", "b" and "c"; a final line end adds no empty line, and an
    // empty file gives no lines.
    while (start < content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        else if (content[end] == '\r' && next < content.size() && content[next] == '\n')
            ++next;
        lines_.push_back(ParseLine(content.substr(start, end - start)));
        start = next;
    }
}

// unreadable_ stays false here, so UpdateFile always writes such an object.
IniFile IniFile::Blank(std::filesystem::path fileName)
{
    IniFile ini;
    ini.fileName_ = std::move(fileName);
    return ini;
}

size_t IniFile::FindSection(const std::string& foldedSection) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::Section && lines_[i].folded == foldedSection)
            return i;
    return npos;
}

// Gives lines_.size() when no header follows, so a loop that stops there ends at the end of the
// file.
size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section)
        ++i;
    return i;
}

// With a header at 3, a key at 4, a blank at 5 and the next header at 6, this gives 5, so a new
// key lands before the blank. It never goes below header + 1.
size_t IniFile::BodyEnd(size_t header) const
{
    size_t end = SectionEnd(header);
    while (end > header + 1 && Trim(lines_[end - 1].raw).empty())
        --end;
    return end;
}

// The blank lines before the next header belong to the body, so they are removed as well.
void IniFile::EraseSectionAt(size_t header)
{
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}

// The blank separator is added only after a non-blank last line; an empty file gets the header as
// its first line.
void IniFile::AppendSection(const std::string& name, std::vector<Line> body)
{
    if (!lines_.empty() && !Trim(lines_.back().raw).empty())
        lines_.push_back(ParseLine(""));
    lines_.push_back(ParseLine("[" + name + "]"));
    lines_.insert(lines_.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

// Hops from header to header, since SectionEnd of a header is the next header or the end.
size_t IniFile::NextSameSection(size_t header) const
{
    for (size_t i = SectionEnd(header); i < lines_.size(); i = SectionEnd(i))
        if (lines_[i].folded == lines_[header].folded)
            return i;
    return npos;
}

size_t IniFile::FindKey(size_t header, const std::string& foldedKey) const
{
    // A section that stands twice is read as one: the first key of a name holds.
    for (; header != npos; header = NextSameSection(header))
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == LineKind::Key && lines_[i].folded == foldedKey)
                return i;
    return npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const std::string foldedSection = FoldedName(section);
    const std::string foldedKey = FoldedName(key);
    // Noted even when the key is missing, so a key asked for and absent still counts as read.
    NoteRead(foldedSection, foldedKey);
    size_t i = FindKey(FindSection(foldedSection), foldedKey);
    if (i == npos)
        return std::string(defaultValue);
    // The line "Name = \"A B\" " gives "A B".
    return Cp1251ToUtf8(ValueOf(lines_[i].raw));
}

namespace {
// The whole text as an int, one optional sign; nothing else.
std::optional<int> IntegerOf(std::string_view t)
{
    // from_chars takes no "+", so one is dropped here; "+-5" keeps its "+" and is refused. A lone
    // "+" leaves an empty text, which is refused too.
    if (!t.empty() && t.front() == '+' && (t.size() == 1 || t[1] != '-'))
        t.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // "12abc" fails the end check; a number beyond int's range fails with an error code. Both give
    // nullopt.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}
}  // namespace

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    // A missing key reads as "", which IntegerOf refuses, so the default comes back.
    return IntegerOf(ReadString(section, key, "")).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // "2" reads true; "yes" is no integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    long double value = 0;
    return ParseRecordReal(ReadString(section, key, ""), value) ? static_cast<double>(value) : defaultValue;
}

bool IniFile::SectionExists(std::string_view section) const
{
    return FindSection(FoldedName(section)) != npos;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const std::string foldedSection = FoldedName(section);
    const std::string foldedKey = FoldedName(key);
    NoteRead(foldedSection, foldedKey);
    return FindKey(FindSection(foldedSection), foldedKey) != npos;
}

void IniFile::NoteRead(const std::string& foldedSection, const std::string& foldedKey) const
{
    // No encoded name holds a line break, since OneLine turns it into a blank, so "\n" cannot make
    // two section and key pairs collide.
    readKeys_.insert(foldedSection + '\n' + foldedKey);
}

void IniFile::NoteSectionRead(const std::string& foldedSection) const { readSections_.insert(foldedSection); }

bool IniFile::WasRead(std::string_view section, std::string_view key) const
{
    const std::string foldedSection = FoldedName(section);
    return readSections_.count(foldedSection) > 0 || readKeys_.count(foldedSection + '\n' + FoldedName(key)) > 0;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (auto& [key, value] : ReadSectionValues(section))
        keys.push_back(std::move(key));
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    NoteSectionRead(FoldedName(section));
    // Names come back as the file spells them, escapes untouched.
    for (size_t header = FindSection(FoldedName(section)); header != npos; header = NextSameSection(header))
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == LineKind::Key)
                result.emplace_back(Cp1251ToUtf8(lines_[i].name), Cp1251ToUtf8(ValueOf(lines_[i].raw)));
    return result;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValuesOnce(
    std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    NoteSectionRead(FoldedName(section));
    const size_t first = FindSection(FoldedName(section));
    for (size_t header = first; header != npos; header = NextSameSection(header))
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == LineKind::Key && (header == first || FindKey(first, lines_[i].folded) > header))
                result.emplace_back(Cp1251ToUtf8(lines_[i].name), Cp1251ToUtf8(ValueOf(lines_[i].raw)));
    return result;
}

std::vector<std::string> IniFile::SectionLines(std::string_view section) const
{
    std::vector<std::string> result;
    NoteSectionRead(FoldedName(section));
    for (size_t header = FindSection(FoldedName(section)); header != npos; header = NextSameSection(header))
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (!Trim(lines_[i].raw).empty())
                result.push_back(Cp1251ToUtf8(lines_[i].raw));
    return result;
}

void IniFile::AppendLines(std::string_view section, const std::vector<std::string>& lines)
{
    // Unlike AddSection, no lines adds no section at all.
    if (lines.empty())
        return;
    std::vector<Line> body;
    for (const std::string& line : lines)
        body.push_back(ParseLine(Encode(line)));
    const std::string sectionName = NameOf(section);
    const size_t header = FindSection(FoldCp1251(sectionName));
    if (header == npos) {
        AppendSection(sectionName, std::move(body));
        return;
    }
    // Added to the first standing only, before the blank lines that end it.
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(BodyEnd(header));
    lines_.insert(at, std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

void IniFile::AddSection(std::string_view section, const std::vector<std::string>& lines)
{
    std::vector<Line> body;
    for (const std::string& line : lines)
        body.push_back(ParseLine(Encode(line)));
    // No search for an existing section, so the name may then stand twice.
    AppendSection(NameOf(section), std::move(body));
}

void IniFile::AppendLinesOutsideSections(const std::vector<std::string>& lines)
{
    // No blank line is added before them.
    for (const std::string& line : lines)
        lines_.push_back(ParseLine(Encode(line)));
}

std::string IniFile::ValueOfLine(std::string_view line)
{
    const size_t eq = line.find('=');
    // Works on UTF-8 as given; a line without "=" gives an empty value.
    return eq == std::string_view::npos ? std::string() : std::string(Unquote(Trim(line.substr(eq + 1))));
}

std::string IniFile::KeyOfLine(std::string_view line)
{
    // Parsed as the file parses a line, so ";x=1" and "[s]" give no key.
    const Line parsed = ParseLine(Encode(line));
    return parsed.kind == LineKind::Key ? Cp1251ToUtf8(parsed.name) : std::string();
}

std::unordered_set<std::string> IniFile::HeldKeys(std::string_view section) const
{
    std::unordered_set<std::string> keys;
    for (size_t header = FindSection(FoldedName(section)); header != npos; header = NextSameSection(header))
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == LineKind::Key)
                keys.insert(lines_[i].folded);
    return keys;
}

std::string IniFile::ComparedName(std::string_view name) { return FoldedName(name); }

bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b)
{
    return FoldedName(utf8a) == FoldedName(utf8b);
}

std::vector<std::string> IniFile::RepeatedSections() const
{
    // Each named once, as its first header spells it.
    std::vector<std::string> result;
    // The pointers point into lines_, which this const method leaves unchanged. told makes a name
    // that stands three times appear once: "[A]", "[a]", "[A]" give "A".
    std::vector<const Line*> first;
    std::vector<bool> told;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Section)
            continue;
        const auto same = [&](const Line* l) { return l->folded == line.folded; };
        const auto at = std::find_if(first.begin(), first.end(), same);
        if (at == first.end()) {
            first.push_back(&line);
            told.push_back(false);
        } else if (const size_t i = static_cast<size_t>(at - first.begin()); !told[i]) {
            told[i] = true;
            result.push_back(Cp1251ToUtf8((*at)->name));
        }
    }
    return result;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> result;
    std::vector<std::string> seen;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Section)
            continue;
        if (std::find(seen.begin(), seen.end(), line.folded) != seen.end())
            continue;
        seen.push_back(line.folded);
        result.push_back(Cp1251ToUtf8(line.name));
    }
    return result;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string sectionName = NameOf(section);
    const std::string keyName = NameOf(key);
    std::string encodedValue = Encode(value);
    size_t header = FindSection(FoldCp1251(sectionName));
    size_t i = FindKey(header, FoldCp1251(keyName));
    if (i != npos) {
        // The key keeps the spelling it has in the file.
        lines_[i] = ParseLine(lines_[i].name + "=" + encodedValue);
        return;
    }
    Line line = ParseLine(keyName + "=" + encodedValue);
    if (header != npos)
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(BodyEnd(header)), std::move(line));
    else
        AppendSection(sectionName, {std::move(line)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FormatIniFloat(value));
}

void IniFile::EraseSection(std::string_view section)
{
    std::string folded = FoldedName(section);
    // Each erase shifts the indices after it, so the next standing is found again from the start.
    for (size_t header = FindSection(folded); header != npos; header = FindSection(folded))
        EraseSectionAt(header);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    size_t i = FindKey(FindSection(FoldedName(section)), FoldedName(key));
    // Only the first match goes; a repeated key below it becomes the one reads find.
    if (i != npos)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

void IniFile::WriteSectionValues(std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& values)
{
    std::vector<Line> body;
    body.reserve(values.size());
    for (const auto& [key, value] : values)
        body.push_back(ParseLine(NameOf(key) + "=" + Encode(value)));
    ReplaceSection(NameOf(section), std::move(body));
}

void IniFile::WriteSectionLines(std::string_view section, const std::vector<std::string>& lines)
{
    std::vector<Line> body;
    body.reserve(lines.size());
    for (const std::string& line : lines)
        body.push_back(ParseLine(Encode(line)));
    ReplaceSection(NameOf(section), std::move(body));
}

void IniFile::ReplaceSection(const std::string& sectionName, std::vector<Line> body)
{
    const std::string folded = FoldCp1251(sectionName);
    const size_t header = FindSection(folded);
    if (header == npos) {
        if (!body.empty())
            AppendSection(sectionName, std::move(body));
        return;
    }
    // The later standings go first: they all lie after the header, so its index stays valid for
    // the steps that follow.
    for (size_t i = SectionEnd(header); i < lines_.size();) {
        if (lines_[i].kind == LineKind::Section && lines_[i].folded == folded)
            EraseSectionAt(i);
        else
            ++i;
    }
    if (body.empty()) {
        EraseSectionAt(header);
        return;
    }
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(header + 1);
    // BodyEnd is taken after those erases, and the blank lines before the next header stay. The
    // new body goes where the old one began.
    const auto at = lines_.erase(first, lines_.begin() + static_cast<std::ptrdiff_t>(BodyEnd(header)));
    lines_.insert(at, body.begin(), body.end());
}

size_t IniFile::UnreadableLines() const
{
    size_t count = 0;
    bool inSection = false;
    // inSection never resets, so only keys before the first header count as stray; text of no kind
    // counts anywhere.
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section)
            inSection = true;
        else if ((line.kind == LineKind::Other && !Trim(line.raw).empty()) ||
                 (line.kind == LineKind::Key && !inSection))
            ++count;
    }
    return count;
}

std::string EscapeKeyName(std::string_view utf8)
{
    // Anywhere in a name these would end the key, split the line or read as an escape;
    // "[" and ";" only where a line starts, which a blank before them cannot be (it is
    // escaped itself).
    const auto special = [](char c) { return c == '=' || c == '%' || c == '\r' || c == '\n'; };
    const auto starts = [](char c) { return c == '[' || c == ';'; };
    // The plain case returns the name unchanged without building a copy.
    const bool plain = !utf8.empty() && !IsBlank(utf8.front()) && !IsBlank(utf8.back()) &&
                       !starts(utf8.front()) && std::none_of(utf8.begin(), utf8.end(), special);
    if (plain || utf8.empty())
        return std::string(utf8);
    std::string out;
    // A name of blanks only has no non-blank character, so each of its characters is escaped: "  "
    // gives "%20%20".
    const size_t first = utf8.find_first_not_of(" \t");
    const size_t last = utf8.find_last_not_of(" \t");
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool end = first == std::string_view::npos || i < first || i > last;
        // "a=b" gives "a%3Db". " [x" gives "%20[x": the "[" is not first once the blank before it
        // is escaped.
        if (special(c) || (IsBlank(c) && end) || (i == 0 && starts(c))) {
            char hex[4];
            // Writes "%" and two upper-case hex digits; the four bytes hold those three characters
            // and the terminator.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeKeyName(std::string_view key)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        // A "%" without two hex digits after it stays as it is. "%5BOld] 7" gives "[Old] 7".
        if (key[i] == '%' && i + 2 < key.size() && digit(key[i + 1]) >= 0 && digit(key[i + 2]) >= 0) {
            out += static_cast<char>(digit(key[i + 1]) * 16 + digit(key[i + 2]));
            i += 2;
        } else {
            out += key[i];
        }
    }
    return out;
}

std::string IniFile::FileBytes() const
{
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        // Every line gets CRLF, so a file read without a final line end gains one; no lines give
        // an empty file.
        out += "\r\n";
    }
    return out;
}

void IniFile::UpdateFile() const
{
    // What was read is not what the file holds, so writing it back would lose the file;
    // what is no file at all is never replaced.
    if (unreadable_)
        throw IniWriteError(fileName_, failure_.notRegular ? failure_.reason
                                                           : "файл не удалось прочитать, поэтому он не заменен");
    // A blank object, or a file that was missing, goes straight to the save.
    SaveWholeFile(fileName_, FileBytes());
}

}  // namespace kord4
