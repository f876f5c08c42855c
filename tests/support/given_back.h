// Whether a save gave back every line of a file that it opened: each line as it
// stood, behind ";", or, for a key, with the same key and value in the same
// section. Each line of the saved file gives back one line. Read here with rules of
// its own (those of the ini files the program reads), not with the program's.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kord4::test {

struct GivenBack {
    size_t lines = 0;  // lines of the file, blank lines left out
    size_t asTheyStood = 0;
    size_t asComments = 0;  // only behind ";"
    size_t takenWhole = 0;  // the same key and value, another spelling of the line
    std::vector<std::string> lost;       // given back in no form
    std::vector<std::string> commented;  // given back only behind ";"

    // "n of n": the lines given back, those kept only as comments counted only when
    // the opening told damage.
    size_t Back(bool told) const { return asTheyStood + takenWhole + (told ? asComments : 0); }
};

namespace given_back_detail {

// Lines as the ini files end them: CRLF, LF or a lone CR.
inline std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        else if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n')
            ++next;
        lines.emplace_back(bytes.substr(start, end - start));
        start = next;
    }
    return lines;
}

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Latin and Windows-1251 Cyrillic capitals to lower case, as key names compare.
inline std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF))
            c = static_cast<char>(b + 32);
        else if (b == 0xA8)
            c = static_cast<char>(0xB8);
    }
    return out;
}

inline bool IsHeader(std::string_view t) { return !t.empty() && t.front() == '[' && t.find(']') == t.size() - 1; }

struct Line {
    std::string section;  // folded; "\x01" before the first header
    std::string raw;
    bool header = false;
    bool key = false;
    std::string name, value;  // a key's folded name and its value as a read gives it
};

inline std::vector<Line> Parse(std::string_view bytes, bool withHeaders = false)
{
    std::vector<Line> out;
    std::string section = "\x01";
    for (std::string& raw : SplitLines(bytes)) {
        const std::string_view t = Trim(raw);
        if (IsHeader(t)) {
            section = Fold(Trim(t.substr(1, t.size() - 2)));
            if (withHeaders)
                out.push_back({section, raw, true, false, {}, {}});
            continue;
        }
        if (t.empty())
            continue;
        Line line{section, raw, false, false, {}, {}};
        const size_t eq = t.find('=');
        if (t.front() != ';' && eq != std::string_view::npos) {
            line.key = true;
            line.name = Fold(Trim(t.substr(0, eq)));
            std::string_view v = Trim(t.substr(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            line.value = v;
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace given_back_detail

// `file` as the opening read it, `saved` as the save wrote it (bytes on disk, in the
// same encoding; a byte-order mark dropped). A comment of `file` whose value the saved file holds under a key
// of the same section was taken by a reader and counts as taken whole.
inline GivenBack CompareGivenBack(std::string_view file, std::string_view saved)
{
    using namespace given_back_detail;
    // A byte-order mark is the encoding's, no text of the first line.
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        file.remove_prefix(3);
    std::unordered_map<std::string, bool> headers;
    for (const Line& line : Parse(saved, true))
        if (line.header)
            headers[line.section] = true;
    const std::vector<Line> out = Parse(saved);
    std::vector<bool> used(out.size(), false);
    std::unordered_map<std::string, std::vector<size_t>> byRaw, byKey, byValue;
    for (size_t i = 0; i < out.size(); ++i) {
        byRaw[out[i].section + '\n' + std::string(Trim(out[i].raw))].push_back(i);
        if (out[i].key) {
            byKey[out[i].section + '\n' + out[i].name + '\n' + out[i].value].push_back(i);
            byValue[out[i].section + '\n' + out[i].value].push_back(i);
        }
    }
    const auto take = [&](std::unordered_map<std::string, std::vector<size_t>>& pool, const std::string& name,
                          bool consume = true) {
        const auto it = pool.find(name);
        if (it == pool.end())
            return false;
        for (const size_t i : it->second)
            if (!used[i]) {
                used[i] = consume;
                return true;
            }
        return false;
    };

    GivenBack result;
    for (const Line& line : Parse(file, true)) {
        ++result.lines;
        const std::string_view t = Trim(line.raw);
        if (line.header) {
            // A section comes back under its name, once however often it stood.
            if (headers.count(line.section) > 0)
                ++result.asTheyStood;
            else
                result.lost.push_back(line.raw);
        } else if (take(byRaw, line.section + '\n' + std::string(t))) {
            ++result.asTheyStood;
        } else if (line.key && take(byKey, line.section + '\n' + line.name + '\n' + line.value)) {
            ++result.takenWhole;
        } else if (take(byRaw, line.section + "\n;" + std::string(t))) {
            ++result.asComments;
            result.commented.push_back(line.raw);
        } else if (t.front() == ';' && t.find('=') != std::string_view::npos &&
                   take(byValue, line.section + '\n' + std::string(Trim(t.substr(t.find('=') + 1))), false)) {
            ++result.takenWhole;
        } else {
            result.lost.push_back(line.raw);
        }
    }
    return result;
}

// Keys ("[section] key") that stand more often in `saved` than in `file`, once more
// than once: a save that writes a kept key line beside the key it writes itself
// makes damage of its own, which the next opening tells. A key is taken as it is
// spelled: two names that differ only in letter case are two entries the program
// writes apart.
inline std::vector<std::string> KeysMadeTwice(std::string_view file, std::string_view saved)
{
    using namespace given_back_detail;
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        file.remove_prefix(3);
    const auto nameOf = [](const Line& line) {
        const std::string_view t = Trim(line.raw);
        return line.section + "] " + std::string(Trim(t.substr(0, t.find('='))));
    };
    std::unordered_map<std::string, int> before, after;
    for (const Line& line : Parse(file))
        before[nameOf(line)] += line.key ? 1 : 0;
    std::vector<std::string> twice;
    for (const Line& line : Parse(saved)) {
        const std::string name = nameOf(line);
        if (line.key && ++after[name] == std::max(2, before[name] + 1))
            twice.push_back("[" + name);
    }
    return twice;
}

}  // namespace kord4::test
