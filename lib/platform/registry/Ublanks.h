// Blanks in the text files of the registry stand-in (the hive, desktop entries):
// spaces and tabs, as both formats count them.
#pragma once

#include <string>
#include <string_view>

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks at either end.
inline std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

inline std::string Trim(const std::string &s) { return std::string(TrimView(s)); }
