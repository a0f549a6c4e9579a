// Letter case in byte strings (file names, extensions, captions), by one rule
// everywhere: the ASCII letters A to Z and a to z change case, every other byte
// stays as it is. Names are mostly UTF-8, where a byte above 0x7F is only part
// of a character and must not be changed on its own; a UTF-8 locale's mapping
// leaves those bytes alone as well, so on such a desktop this is the locale's
// result, and it is the same under every locale (a Turkish one included, where
// "i" would otherwise not upper-case to "I").
#pragma once

#include <string>
#include <string_view>

inline unsigned char UpperCaseByte(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
inline unsigned char LowerCaseByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

std::string UpperCase(std::string text);
std::string LowerCase(std::string text);

// Negative, zero or positive as a sorts before, with or after b once both are
// upper-cased; a proper prefix sorts first.
int CompareIgnoringCase(std::string_view a, std::string_view b);
