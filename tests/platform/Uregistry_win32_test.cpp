// The Win32 registry as the program finds it: the user's colour scheme under
// Control Panel\Colors, read the way the gradient strip resolves system colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Usaferegistry.h"

namespace {

// The value names the system colours 0 to 28 are looked up by.
const char *const SystemColorNames[] = {
    "Scrollbar",   "Background",   "ActiveTitle",     "InactiveTitle", "Menu",
    "Window",      "WindowFrame",  "MenuText",        "WindowText",    "TitleText",
    "ActiveBorder", "InactiveBorder", "AppWorkSpace", "Hilight",       "HilightText",
    "ButtonFace",  "ButtonShadow", "GrayText",        "ButtonText",    "InactiveTitleText",
    "ButtonHilight", "ButtonDkShadow", "ButtonLight", "InfoText",      "InfoWindow",
    "GradientActiveTitle", "GradientInactiveTitle"};

// "R G B": three decimal numbers 0 to 255 separated by single blanks.
bool IsRgbText(const std::string &text) {
    int parts = 0;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t blank = text.find(' ', at);
        const std::string part = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || std::atoi(part.c_str()) > 255)
            return false;
        ++parts;
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    return parts == 3;
}

TEST(Win32Registry, TheColourSchemeHoldsEverySystemColourAsRgbText) {
    TSafeRegistry registry(HKEY_CURRENT_USER);
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Control Panel\\Colors"));
    for (const char *name : SystemColorNames) {
        const std::string text = registry.ReadString(name, "");
        EXPECT_TRUE(IsRgbText(text)) << name << " = '" << text << "'";
    }
    EXPECT_EQ(registry.ReadString("NoSuchColour", "-"), "-");
    std::vector<std::string> names;
    EXPECT_TRUE(registry.GetValueNames(names));
    EXPECT_GE(names.size(), std::size(SystemColorNames));
    // Read-only: the user's scheme is never changed.
    registry.WriteString("ButtonFace", "0 0 0");
    EXPECT_NE(registry.ReadString("ButtonFace", ""), "0 0 0");
}

}  // namespace
