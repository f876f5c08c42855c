#include "keep_rule.h"

#include <unordered_set>

#include "inifile.h"

namespace kord4 {

std::string KeptLineAsWritten(std::string_view line, bool keyWritten, bool read)
{
    if (IniFile::KeyOfLine(line).empty() || !(keyWritten || read))
        return std::string(line);
    // Blanks before a key are no part of it; the comment begins where the key did.
    return ";" + std::string(line.substr(line.find_first_not_of(" \t")));
}

void AppendKeptLines(IniFile& ini, std::string_view section, const std::vector<KeptLine>& lines)
{
    if (lines.empty())
        return;
    // Judged against what the write wrote, before any kept line joins the section.
    const std::unordered_set<std::string> keys = ini.HeldKeys(section);
    std::vector<std::string> written;
    written.reserve(lines.size());
    for (const KeptLine& kept : lines) {
        const std::string key = IniFile::KeyOfLine(kept.line);
        const bool keyWritten = !key.empty() && keys.count(IniFile::ComparedName(key)) > 0;
        written.push_back(KeptLineAsWritten(kept.line, keyWritten, kept.read));
    }
    ini.AppendLines(section, written);
}

void WriteSectionKeeping(IniFile& ini, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values,
                         const std::vector<KeptLine>& kept)
{
    if (!values.empty() || kept.empty()) {
        ini.WriteSectionValues(section, values);
        AppendKeptLines(ini, section, kept);
        return;
    }
    std::vector<std::string> written;
    for (const KeptLine& k : kept)
        written.push_back(KeptLineAsWritten(k.line, false, k.read));
    ini.WriteSectionLines(section, written);
}

void RewriteSection(IniFile& ini, std::string_view section, const std::function<void(IniFile&)>& write,
                    const std::function<bool(std::string_view key)>& owns)
{
    const std::vector<std::string> before = ini.SectionLines(section);
    ini.EraseSection(section);
    write(ini);
    // The first line of each key the write wrote is the value it replaced.
    std::unordered_set<std::string> written = ini.HeldKeys(section);
    std::vector<KeptLine> kept;
    for (const std::string& line : before) {
        const std::string key = IniFile::KeyOfLine(line);
        if (!key.empty() && written.erase(IniFile::ComparedName(key)) > 0)
            continue;
        if (!key.empty() && owns && owns(key))
            continue;
        kept.push_back({line, false});
    }
    AppendKeptLines(ini, section, kept);
}

}  // namespace kord4
