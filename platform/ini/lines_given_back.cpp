/*
 * Finds the lines of this file that a save of `saved` would not give back, and sorts each by why.
 * A first pass indexes the saved file's non-blank lines per section, once as whole raw lines and
 * once as key with value. A second pass walks this file's lines. Each line uses up at most one
 * saved line, first by exact text, then by key and value. What is left is reported as a comment, a
 * stray line, a line of a section the save lacks, a second copy, a changed value or an unknown
 * key.
 */
#include "inifile.h"

#include <unordered_map>
#include <unordered_set>

#include "ini_text.h"

namespace kord4 {

using ini_text::Trim;
using ini_text::ValueOf;

std::vector<IniFile::UntakenLine> IniFile::LinesNotGivenBack(const IniFile& saved) const
{
    // The saved file's lines by the section they stand under ("\x01" before the
    // first): whole lines, and keys with their values. Each gives back one line of
    // this file; a cursor per name skips the lines already given, so the whole
    // comparison takes time in proportion to the two files.
    struct Pool {
        // Indices of the saved lines under one name, in file order. `next` only moves forward past
        // lines already given, so each pool is walked once in all.
        std::vector<size_t> at;
        size_t next = 0;
    };
    // The section name given to lines that stand before any header.
    const std::string before = "\x01";
    std::unordered_map<std::string, Pool> whole, keyValues;
    std::unordered_set<std::string> keys, sections;
    // One flag per saved line, shared by both pools, so a line taken by its whole text cannot be
    // taken again by its key and value.
    std::vector<bool> given(saved.lines_.size(), false);
    const auto keyOf = [](const std::string& section, const Line& line) { return section + '\n' + line.folded; };
    // Adds the value to the section and folded key, so a line whose raw text differs can still be
    // given back on key and value.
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
            // Known when the saved file has a header of the same folded name. Otherwise the header
            // and every line under it is reported as UnknownSection.
            known = sections.count(section) > 0;
            if (!known)
                result.push_back({UntakenLine::Form::UnknownSection, sectionName, {}, Cp1251ToUtf8(line.raw), true});
            continue;
        }
        // Computed before the skips below, so a first occurrence that is given back still counts
        // as met. With "a=1" twice here and once in `saved`, the first takes the saved line and
        // the second becomes a Copy.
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
            // Same key and value under other text: given back, nothing to report.
            if (take(keyValues, keyValue))
                continue;
            // A key-value pool that exists but is used up means `saved` holds this value fewer
            // times. The key present only with other values means the value changed.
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

}  // namespace kord4
