#include "keep_rule.h"

#include <algorithm>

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
    // Judged against what the write wrote, before any kept line joins the section.
    std::vector<std::string> written;
    for (const KeptLine& kept : lines)
        written.push_back(KeptLineAsWritten(kept.line, ini.HoldsKey(section, IniFile::KeyOfLine(kept.line)), kept.read));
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

void RewriteSection(IniFile& ini, std::string_view section, const std::function<void(IniFile&)>& write)
{
    const std::vector<std::string> before = ini.SectionLines(section);
    ini.EraseSection(section);
    write(ini);
    std::vector<std::string> replaced;
    std::vector<KeptLine> kept;
    for (const std::string& line : before) {
        const std::string key = IniFile::KeyOfLine(line);
        const auto same = [&](const std::string& k) { return SameNameIgnoringCase(k, key); };
        if (!key.empty() && ini.HoldsKey(section, key) && std::none_of(replaced.begin(), replaced.end(), same)) {
            replaced.push_back(key);
            continue;
        }
        kept.push_back({line, false});
    }
    AppendKeptLines(ini, section, kept);
}

}  // namespace kord4
