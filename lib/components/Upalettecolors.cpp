/*
 * Turns the application's palette into a list of named colour texts for the registry code to
 * serve. A fixed table pairs each name with a palette group and role, and each call walks it from
 * top to bottom. Installing hands over the function itself, so no colour is read at that moment.
 */
#include "Upalettecolors.h"

#include <QApplication>
#include <QPalette>

#include "Uregistry.h"

namespace {

struct TSchemeEntry {
    // Must be spelled as in the converter's SchemeNames, "Hilight" included, because colours are
    // looked up by that text.
    const char *name;
    // The group matters as much as the role: GrayText and WindowText both use the Text role, but
    // GrayText takes it from the Disabled group.
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The nearest palette role for each system colour a Windows colour scheme names.
const TSchemeEntry SchemeEntries[] = {
    {"Scrollbar", QPalette::Active, QPalette::Midlight},
    {"Background", QPalette::Active, QPalette::Dark},
    {"ActiveTitle", QPalette::Active, QPalette::Highlight},
    {"InactiveTitle", QPalette::Inactive, QPalette::Mid},
    {"Menu", QPalette::Active, QPalette::Window},
    {"Window", QPalette::Active, QPalette::Base},
    {"WindowFrame", QPalette::Active, QPalette::Shadow},
    {"MenuText", QPalette::Active, QPalette::WindowText},
    {"WindowText", QPalette::Active, QPalette::Text},
    {"TitleText", QPalette::Active, QPalette::HighlightedText},
    {"ActiveBorder", QPalette::Active, QPalette::Button},
    {"InactiveBorder", QPalette::Inactive, QPalette::Button},
    {"AppWorkSpace", QPalette::Active, QPalette::Mid},
    {"Hilight", QPalette::Active, QPalette::Highlight},
    {"HilightText", QPalette::Active, QPalette::HighlightedText},
    {"ButtonFace", QPalette::Active, QPalette::Button},
    {"ButtonShadow", QPalette::Active, QPalette::Dark},
    {"GrayText", QPalette::Disabled, QPalette::Text},
    {"ButtonText", QPalette::Active, QPalette::ButtonText},
    {"InactiveTitleText", QPalette::Inactive, QPalette::Text},
    {"ButtonHilight", QPalette::Active, QPalette::Light},
    {"ButtonDkShadow", QPalette::Active, QPalette::Shadow},
    {"ButtonLight", QPalette::Active, QPalette::Midlight},
    {"InfoText", QPalette::Active, QPalette::ToolTipText},
    {"InfoWindow", QPalette::Active, QPalette::ToolTipBase},
    {"GradientActiveTitle", QPalette::Active, QPalette::Highlight},
    {"GradientInactiveTitle", QPalette::Inactive, QPalette::Mid},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> PaletteColorScheme() {
    const QPalette palette = QApplication::palette();
    std::vector<std::pair<std::string, std::string>> scheme;
    for (const auto &e : SchemeEntries) {
        const QColor c = palette.color(e.group, e.role);
        // Orange 255, 128, 0 becomes "255 128 0". The converter's ParseScheme accepts only decimal
        // numbers parted by single spaces, so the format must stay exactly this; alpha is left
        // out.
        scheme.emplace_back(e.name, std::to_string(c.red()) + " " + std::to_string(c.green()) + " " +
                                        std::to_string(c.blue()));
    }
    return scheme;
}

// TColorConverter keeps what it has resolved, so a later palette change does not alter those
// colours until resetSysColorCache is called.
void InstallPaletteColorScheme() { SetColorSchemeProvider(PaletteColorScheme); }
