// System colours resolved on Windows: through the user's real colour scheme in
// HKEY_CURRENT_USER\Control Panel\Colors, as the gradient strip paints them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "Ucolorconverter.h"

namespace {

// The scheme's own text for a value, read with the Win32 calls themselves.
std::string SchemeText(const char *name) {
    char text[64] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Colors", name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return std::string();
    return text;
}

TEST(Win32SystemColors, ResolveThroughTheUsersColourScheme) {
    TColorConverter::resetSysColorCache();
    struct Case {
        TColor color;
        const char *name;  // null: not in the scheme, stays as it is
    } cases[] = {
        {0x80000000, "Scrollbar"},   {0x80000005, "Window"},     {0x8000000D, "Hilight"},
        {clBtnFace, "ButtonFace"},   {0x80000018, "InfoWindow"}, {clGradientActiveCaption, "GradientActiveTitle"},
        {0x8000001C, "GradientInactiveTitle"}, {0x80000019, nullptr}, {0x8000001D, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        if (!c.name) {
            EXPECT_EQ(TColorConverter::convertSysColor(c.color), c.color);
            continue;
        }
        const std::string text = SchemeText(c.name);
        int r = -1, g = -1, b = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b), 3) << text;
        EXPECT_EQ(TColorConverter::convertSysColor(c.color), TColorConverter::compileColor(r, g, b)) << text;
    }
    EXPECT_EQ(TColorConverter::convertSysColor(0x00123456), 0x00123456u);  // plain RGB
}

}  // namespace
