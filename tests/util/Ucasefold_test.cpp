// One case rule for file names, extensions and captions: ASCII letters only,
// whatever the locale, and no byte of a UTF-8 character touched.
#include <gtest/gtest.h>

#include <string>

#include "Ucasefold.h"

namespace {

TEST(CaseFold, AsciiLettersOnly) {
    struct Case {
        std::string text, upper, lower;
    } cases[] = {
        {"Sun.JPG", "SUN.JPG", "sun.jpg"},
        {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges stay
        {"caf\xc3\xa9.Png", "CAF\xc3\xa9.PNG", "caf\xc3\xa9.png"},
        {std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
        {"\xe9\xc9\xff", "\xe9\xc9\xff", "\xe9\xc9\xff"},  // Latin-1 bytes are not letters here
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(LowerCase(c.text), c.lower) << c.text;
    }
}

TEST(CaseFold, ComparesFoldedBytesAndPrefixesFirst) {
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"a.png", "A.PNG", 0}, {"a.png", "B.png", -1}, {"c", "B", 1},
        {"ab", "AB c", -1},    {"_", "a", 1},          // "_" lies between "Z" and "a"
        {"\xc3\xa9", "\xc3\x89", 1},                   // é and É differ: bytes by value
        {"", "", 0},
    };
    for (const Case &c : cases) {
        const int r = CompareIgnoringCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(-CompareIgnoringCase(c.b, c.a) > 0, c.sign > 0) << c.a << " / " << c.b;
    }
}

}  // namespace
