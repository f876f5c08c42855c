#include "inifile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reason.h"
#include "text.h"

namespace kord4 {

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

// ---- Windows-1251 <-> UTF-8 ------------------------------------------------------

// Windows-1251 (code page 1251 as Windows defines it) above ASCII: the character of
// each byte 0x80..0xFF. The one byte the code page leaves undefined, 0x98, is U+0098,
// as Windows itself converts it, so that it comes back as the same byte.
constexpr std::array<char16_t, 128> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..я
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of each character of the code page up to U+2122 ("™", the highest), 0 for
// a character it lacks.
constexpr char32_t Cp1251Highest = 0x2122;
constexpr std::array<unsigned char, Cp1251Highest + 1> MakeCp1251Bytes()
{
    std::array<unsigned char, Cp1251Highest + 1> t{};
    for (size_t i = 0; i < Cp1251High.size(); ++i)
        t[Cp1251High[i]] = static_cast<unsigned char>(0x80 + i);
    return t;
}
constexpr std::array<unsigned char, Cp1251Highest + 1> Cp1251Bytes = MakeCp1251Bytes();

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Lower-case of every Windows-1251 byte: Latin A-Z, Cyrillic А-Я and Ё, and the
// other Cyrillic capitals of the code page (Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ).
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i)
        t[i] = static_cast<unsigned char>(i + 32);
    for (int i = 0xC0; i <= 0xDF; ++i)
        t[i] = static_cast<unsigned char>(i + 32);
    constexpr std::array<std::pair<int, int>, 14> pairs{{{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
        {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
        {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}}};
    for (auto [upper, lower] : pairs)
        t[upper] = static_cast<unsigned char>(lower);
    t[0xBD] = 0xBE;  // Ѕ
    return t;
}
constexpr std::array<unsigned char, 256> foldTable = MakeFoldTable();

std::string Fold(std::string_view cp1251)
{
    std::string out(cp1251);
    for (char& c : out)
        c = static_cast<char>(foldTable[static_cast<unsigned char>(c)]);
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// A line end inside a key or value would split it into lines of its own (and could
// forge keys), so it is written as a blank.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string Encode(std::string_view utf8) { return OneLine(Utf8ToCp1251(utf8)); }

// A section or key name as it is written and as it is looked up: the same form on
// both paths, or a name would be written one way and never found again.
std::string NameOf(std::string_view utf8) { return std::string(Trim(Encode(utf8))); }

std::string FoldedName(std::string_view utf8) { return Fold(NameOf(utf8)); }

SystemFailure SystemError(const char* what, int err) { return {what, err}; }

}  // namespace

// ---- public helpers --------------------------------------------------------------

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

std::string Cp1251ToUtf8(std::string_view bytes)
{
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(out, Cp1251High[b - 0x80]);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text, size_t* unheld)
{
    if (IsAscii(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    const auto lost = [&] {
        out += '?';
        if (unheld != nullptr)
            ++*unheld;
    };
    while (i < n) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        uint32_t code = 0;
        if (const size_t length = Utf8SequenceAt(text, i, &code); length > 0) {
            const unsigned char b = code <= Cp1251Highest ? Cp1251Bytes[code] : 0;
            if (b != 0)
                out += static_cast<char>(b);
            else
                lost();
            i += length;
            continue;
        }
        // A broken spot: one damaged character, however many bytes it spans.
        i += BrokenUtf8At(text, i);
        lost();
    }
    return out;
}

namespace {
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
}  // namespace

std::string_view WithoutByteOrderMark(std::string_view bytes)
{
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
        bytes.remove_prefix(Utf8Bom.size());
    return bytes;
}

bool IsUtf8File(std::string_view bytes)
{
    const std::string_view body = WithoutByteOrderMark(bytes);
    const Utf8Census census = CountUtf8(body);
    // A tool may have put the mark before a file in Windows-1251: what follows it
    // decides. After the mark, plain ASCII is UTF-8 as well.
    if (body.size() != bytes.size() && census.sequences == 0 && census.broken == 0)
        return true;
    // A byte lost or flipped in UTF-8 breaks one letter and leaves the rest whole;
    // Windows-1251 text forms well-formed sequences rarely and breaks nearly every
    // word, so that its sequences never reach twice its broken spots.
    return census.sequences > 0 && census.sequences >= 2 * census.broken;
}

std::string DecodeFileText(std::string_view bytes)
{
    const std::string_view body = WithoutByteOrderMark(bytes);
    return IsUtf8File(bytes) ? MarkBrokenUtf8(body) : Cp1251ToUtf8(body);
}

bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b)
{
    return Fold(Utf8ToCp1251(utf8a)) == Fold(Utf8ToCp1251(utf8b));
}

std::string FormatIniFloat(double value)
{
    return FormatGeneral(value, 15);
}

// ---- IniFile ---------------------------------------------------------------------

IniFile::Line IniFile::ParseLine(std::string raw)
{
    Line line;
    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (!t.empty() && t.front() == '[' && t.find(']') == t.size() - 1) {
        // A header is "[name]" with nothing but blanks after its "]". Files that
        // earlier versions wrote hold keys that begin with "[" (a thermometer named
        // "[Old] 7" as the key "[Old] 7=…"): those are key lines.
        line.kind = LineKind::Section;
        line.name = std::string(Trim(t.substr(1, t.size() - 2)));
    } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = std::string(Trim(t.substr(0, eq)));
    }
    line.folded = Fold(line.name);
    line.raw = std::move(raw);
    return line;
}

namespace {
// The whole file into content. False when something is there that cannot be read
// (no permission, a folder, a read error); a missing file is no failure.
bool ReadWholeFile(const std::filesystem::path& fileName, std::string& content)
{
    content.clear();
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR;
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                content.clear();
            return n == 0;
        }
        content.append(buffer.data(), static_cast<size_t>(n));
    }
}
}  // namespace

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName))
{
    std::string content;
    unreadable_ = !ReadWholeFile(fileName_, content);
    // A text editor may have saved the file as UTF-8, with a byte-order mark or
    // (on Linux) without one. The lines are kept in Windows-1251, as they are
    // written; what that code page lacks, and a character a damaged byte broke,
    // becomes "?" and is counted. A mark before Windows-1251 is no text of the
    // first line.
    const size_t mark = content.size() - WithoutByteOrderMark(content).size();
    if (IsUtf8File(content))
        content = Utf8ToCp1251(std::string_view(content).substr(mark), &unheld_);
    else
        content.erase(0, mark);
    // CRLF, LF and a lone CR (an old Mac editor's) each end a line: a file of lone
    // CRs would otherwise read as one line and open empty.
    size_t start = 0;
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

size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section)
        ++i;
    return i;
}

size_t IniFile::BodyEnd(size_t header) const
{
    size_t end = SectionEnd(header);
    while (end > header + 1 && Trim(lines_[end - 1].raw).empty())
        --end;
    return end;
}

void IniFile::EraseSectionAt(size_t header)
{
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}

void IniFile::AppendSection(const std::string& name, std::vector<Line> body)
{
    if (!lines_.empty() && !Trim(lines_.back().raw).empty())
        lines_.push_back(ParseLine(""));
    lines_.push_back(ParseLine("[" + name + "]"));
    lines_.insert(lines_.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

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

namespace {
std::string_view ValueOf(const std::string& raw)
{
    std::string_view v(raw);
    v.remove_prefix(v.find('=') + 1);
    return Unquote(Trim(v));
}
}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const std::string foldedSection = FoldedName(section);
    const std::string foldedKey = FoldedName(key);
    NoteRead(foldedSection, foldedKey);
    size_t i = FindKey(FindSection(foldedSection), foldedKey);
    if (i == npos)
        return std::string(defaultValue);
    return Cp1251ToUtf8(ValueOf(lines_[i].raw));
}

namespace {
// The whole text as a number of type T, one optional sign; nothing else.
template <typename T>
std::optional<T> NumberOf(std::string_view t)
{
    if (!t.empty() && t.front() == '+' && (t.size() == 1 || t[1] != '-'))
        t.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}
}  // namespace

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    return NumberOf<int>(ReadString(section, key, "")).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    return NumberOf<double>(DecimalCommaAsPoint(ReadString(section, key, ""))).value_or(defaultValue);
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
    if (lines.empty())
        return;
    std::vector<Line> body;
    for (const std::string& line : lines)
        body.push_back(ParseLine(Encode(line)));
    const std::string sectionName = NameOf(section);
    const size_t header = FindSection(Fold(sectionName));
    if (header == npos) {
        AppendSection(sectionName, std::move(body));
        return;
    }
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(BodyEnd(header));
    lines_.insert(at, std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

void IniFile::AddSection(std::string_view section, const std::vector<std::string>& lines)
{
    std::vector<Line> body;
    for (const std::string& line : lines)
        body.push_back(ParseLine(Encode(line)));
    AppendSection(NameOf(section), std::move(body));
}

void IniFile::AppendLinesOutsideSections(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        lines_.push_back(ParseLine(Encode(line)));
}

std::string IniFile::ValueOfLine(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(Unquote(Trim(line.substr(eq + 1))));
}

std::string IniFile::KeyOfLine(std::string_view line)
{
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

std::vector<std::string> IniFile::RepeatedSections() const
{
    // Each named once, as its first header spells it.
    std::vector<std::string> result;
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
    size_t header = FindSection(Fold(sectionName));
    size_t i = FindKey(header, Fold(keyName));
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
    for (size_t header = FindSection(folded); header != npos; header = FindSection(folded))
        EraseSectionAt(header);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    size_t i = FindKey(FindSection(FoldedName(section)), FoldedName(key));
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
    const std::string folded = Fold(sectionName);
    const size_t header = FindSection(folded);
    if (header == npos) {
        if (!body.empty())
            AppendSection(sectionName, std::move(body));
        return;
    }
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
    const auto at = lines_.erase(first, lines_.begin() + static_cast<std::ptrdiff_t>(BodyEnd(header)));
    lines_.insert(at, body.begin(), body.end());
}

std::vector<IniFile::UntakenLine> IniFile::LinesNotGivenBack(const IniFile& saved) const
{
    // The saved file's lines by the section they stand under ("\x01" before the
    // first): whole lines, and keys with their values. Each gives back one line of
    // this file; a cursor per name skips the lines already given, so the whole
    // comparison takes time in proportion to the two files.
    struct Pool {
        std::vector<size_t> at;
        size_t next = 0;
    };
    const std::string before = "\x01";
    std::unordered_map<std::string, Pool> whole, keyValues;
    std::unordered_set<std::string> keys, sections;
    std::vector<bool> given(saved.lines_.size(), false);
    const auto keyOf = [](const std::string& section, const Line& line) { return section + '\n' + line.folded; };
    const auto keyValueOf = [&](const std::string& section, const Line& line) {
        return keyOf(section, line) + '\n' + std::string(ValueOf(line.raw));
    };
    std::string section = before;
    for (size_t i = 0; i < saved.lines_.size(); ++i) {
        const Line& line = saved.lines_[i];
        if (line.kind == LineKind::Section) {
            section = line.folded;
            sections.insert(section);
            continue;
        }
        if (Trim(line.raw).empty())
            continue;
        whole[section + '\n' + line.raw].at.push_back(i);
        if (line.kind == LineKind::Key) {
            keyValues[keyValueOf(section, line)].at.push_back(i);
            keys.insert(keyOf(section, line));
        }
    }
    const auto take = [&](std::unordered_map<std::string, Pool>& pools, const std::string& name) {
        const auto it = pools.find(name);
        if (it == pools.end())
            return false;
        Pool& pool = it->second;
        while (pool.next < pool.at.size() && given[pool.at[pool.next]])
            ++pool.next;
        if (pool.next == pool.at.size())
            return false;
        given[pool.at[pool.next++]] = true;
        return true;
    };

    std::vector<UntakenLine> result;
    section = before;
    std::string sectionName;  // as this file's header spells it
    bool known = true;
    std::unordered_set<std::string> met;  // keys met so far: a read takes the first
    const auto meet = [&](const Line& line) { return line.kind == LineKind::Key && !met.insert(keyOf(section, line)).second; };
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section) {
            section = line.folded;
            sectionName = Cp1251ToUtf8(line.name);
            known = sections.count(section) > 0;
            if (!known)
                result.push_back({UntakenLine::Form::UnknownSection, sectionName, {}, Cp1251ToUtf8(line.raw), true});
            continue;
        }
        const bool again = section != before && meet(line);
        if (Trim(line.raw).empty() || take(whole, section + '\n' + line.raw))
            continue;
        UntakenLine u;
        u.section = sectionName;
        u.line = Cp1251ToUtf8(line.raw);
        if (section == before) {
            u.form = line.kind == LineKind::Comment ? UntakenLine::Form::Comment : UntakenLine::Form::Stray;
        } else if (!known) {
            u.form = UntakenLine::Form::UnknownSection;
        } else if (line.kind == LineKind::Comment) {
            u.form = UntakenLine::Form::Comment;
        } else if (line.kind != LineKind::Key) {
            u.form = UntakenLine::Form::Stray;
        } else {
            const std::string keyValue = keyValueOf(section, line);
            if (take(keyValues, keyValue))
                continue;
            u.form = again || keyValues.count(keyValue) > 0 ? UntakenLine::Form::Copy
                     : keys.count(keyOf(section, line))      ? UntakenLine::Form::Value
                                                             : UntakenLine::Form::Key;
            u.key = Cp1251ToUtf8(line.name);
            u.read = WasRead(sectionName, u.key);
        }
        result.push_back(std::move(u));
    }
    return result;
}

size_t IniFile::UnreadableLines() const
{
    size_t count = 0;
    bool inSection = false;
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
    const auto special = [](char c) {
        return c == '[' || c == '=' || c == ';' || c == '%' || c == '\r' || c == '\n';
    };
    const bool plain = !utf8.empty() && !IsBlank(utf8.front()) && !IsBlank(utf8.back()) &&
                       std::none_of(utf8.begin(), utf8.end(), special);
    if (plain || utf8.empty())
        return std::string(utf8);
    std::string out;
    const size_t first = utf8.find_first_not_of(" \t");
    const size_t last = utf8.find_last_not_of(" \t");
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool end = first == std::string_view::npos || i < first || i > last;
        if (special(c) || (IsBlank(c) && end)) {
            char hex[4];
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
        out += "\r\n";
    }
    return out;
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
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
    if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0)
        Fail("chmod", errno);
    watched_ = detail::FileWatched(target_);
}

WholeFileWriter::~WholeFileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void WholeFileWriter::Fail(const char* what, int err)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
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

void WholeFileWriter::Commit()
{
    if (fd_ < 0)
        throw IniWriteError(target_, SystemError("write", EBADF));
    if (::fsync(fd_) != 0)
        Fail("sync", errno);
    if (watched_)
        detail::BeforeReplacing(target_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail("rename", errno);
    if (watched_)
        detail::AfterReplacing(target_, written_);
    // The contents are on disk since the sync; closing only gives the lock up.
    ::close(fd_);
    fd_ = -1;
    // Make the rename itself durable; a failure here no longer endangers the file.
    const int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void SaveWholeFile(const std::filesystem::path& fileName, std::string_view content)
{
    WholeFileWriter writer(fileName);
    writer.Write(content);
    writer.Commit();
}

void IniFile::UpdateFile() const
{
    // What was read is not what the file holds, so writing it back would lose the file.
    if (unreadable_)
        throw IniWriteError(fileName_, "файл не удалось прочитать, поэтому он не заменен");
    SaveWholeFile(fileName_, FileBytes());
}

}  // namespace kord4
