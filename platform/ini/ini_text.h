// The pieces of an ini line (Windows-1251 bytes) that the model and the compare of
// what a save gives back (lines_given_back) read alike.
#pragma once

#include <string_view>

namespace kord4::ini_text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// The value of a key line as a read gives it: trimmed, one pair of quotes off.
inline std::string_view ValueOf(std::string_view raw)
{
    raw.remove_prefix(raw.find('=') + 1);
    return Unquote(Trim(raw));
}

}  // namespace kord4::ini_text
