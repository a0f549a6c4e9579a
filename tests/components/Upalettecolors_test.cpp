// The application's palette served as the user's colour scheme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "RegistryTestSupport.h"
#include "Upalettecolors.h"
#include "Usaferegistry.h"

namespace {

using PaletteColors = XdgConfigTest;

// Reads the application's palette back through registry calls. The colour key must fail to open
// before the scheme is installed; afterwards its values come back as decimal red, green and blue
// separated by spaces. The key stays open while the palette changes, so the last read shows that
// values are not fixed at install or open time.
TEST_F(PaletteColors, TheSystemColourNamesResolveThroughThePalette) {
    TSafeRegistry before(HKEY_CURRENT_USER);
    EXPECT_FALSE(before.OpenKeyReadOnly("Control Panel\\Colors"));

    // The palette is shared by the whole process, so it is kept here and put back on the last
    // line.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Button, QColor(236, 233, 216));
    palette.setColor(QPalette::Highlight, QColor(0, 84, 227));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    // Set for the disabled group alone: GrayText must yield 172 168 153 from there, not the active
    // text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(172, 168, 153));
    QApplication::setPalette(palette);
    InstallPaletteColorScheme();

    TSafeRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Control Panel\\Colors"));
    EXPECT_EQ(registry.ReadString("ButtonFace", ""), "236 233 216");
    EXPECT_EQ(registry.ReadString("Hilight", ""), "0 84 227");
    EXPECT_EQ(registry.ReadString("InfoWindow", ""), "255 255 225");
    EXPECT_EQ(registry.ReadString("GrayText", ""), "172 168 153");
    std::vector<std::string> names;
    ASSERT_TRUE(registry.GetValueNames(names));
    for (const char *name : {"ButtonFace", "ButtonText", "Hilight", "HilightText", "Window", "WindowText",
                             "ButtonShadow", "ButtonHilight", "GrayText", "InfoWindow", "InfoText",
                             "Background", "ActiveTitle", "InactiveTitle", "GradientActiveTitle"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        // A missing value would give the empty default, which has no space.
        EXPECT_NE(registry.ReadString(name, "").find(' '), std::string::npos) << name;
    }
    // The palette is read anew.
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    QApplication::setPalette(palette);
    EXPECT_EQ(registry.ReadString("ButtonFace", ""), "1 2 3");
    QApplication::setPalette(saved);
}

}  // namespace
