#include "Ucolorconverter.h"

#include <charconv>
#include <map>
#include <memory>
#include <string>

#include "Usaferegistry.h"

namespace {

// Value names of the user's colour scheme by system colour index; null where the
// scheme has no entry.
const char *const SchemeNames[] = {
    "Scrollbar",     "Background",        "ActiveTitle",   "InactiveTitle",      "Menu",
    "Window",        "WindowFrame",       "MenuText",      "WindowText",         "TitleText",
    "ActiveBorder",  "InactiveBorder",    "AppWorkSpace",  "Hilight",            "HilightText",
    "ButtonFace",    "ButtonShadow",      "GrayText",      "ButtonText",         "InactiveTitleText",
    "ButtonHilight", "ButtonDkShadow",    "ButtonLight",   "InfoText",           "InfoWindow",
    nullptr,         nullptr,             "GradientActiveTitle", "GradientInactiveTitle",
};

// The colour scheme as read so far. Resolved colours stay for the process's life;
// an unresolved name is read again next time. Once the key cannot be opened it is
// never tried again.
struct TSchemeCache {
    std::map<std::string, TColor> colors;
    std::unique_ptr<TSafeRegistry> registry;
    bool tried = false;
    bool failed = false;
};

TSchemeCache &Cache() {
    static TSchemeCache cache;
    return cache;
}

// A decimal integer filling the whole text, or -1.
int ToIntOrMinusOne(const std::string &text) {
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return -1;
    return value;
}

// "R G B" with single spaces; false for anything else.
bool ParseScheme(const std::string &text, TColor &color) {
    const size_t first = text.find(' ');
    if (text.empty() || first == std::string::npos) return false;
    const size_t second = text.find(' ', first + 1);
    const std::string r = text.substr(0, first);
    const std::string g = second == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1);
    const std::string b = second == std::string::npos ? std::string() : text.substr(second + 1);
    const int red = ToIntOrMinusOne(r), green = ToIntOrMinusOne(g), blue = ToIntOrMinusOne(b);
    if (red < 0 || green < 0 || blue < 0) return false;
    color = TColorConverter::compileColor(red, green, blue);
    return true;
}

}  // namespace

void TColorConverter::unpackColor(TColor color, int &red, int &green, int &blue) {
    red = int(color & 0xFF);
    green = int((color >> 8) & 0xFF);
    blue = int((color >> 16) & 0xFF);
}

TColor TColorConverter::compileColor(int red, int green, int blue) {
    return TColor(uint8_t(red)) | TColor(uint8_t(green)) << 8 | TColor(uint8_t(blue)) << 16;
}

TColor TColorConverter::calculateColor(TColor from, TColor to, double position) {
    from = convertSysColor(from);
    to = convertSysColor(to);
    if (!(position >= 0)) position = 0;
    if (position > 1) position = 1;
    int r1, g1, b1, r2, g2, b2;
    unpackColor(from, r1, g1, b1);
    unpackColor(to, r2, g2, b2);
    // int() truncates toward zero: 127.9 gives 127.
    return compileColor(int(r1 + (r2 - r1) * position), int(g1 + (g2 - g1) * position),
                        int(b1 + (b2 - b1) * position));
}

TColor TColorConverter::convertSysColor(TColor color) {
    if ((color & 0xFF000000u) != 0x80000000u) return color;
    const size_t index = color & 0xFF;
    if (index >= std::size(SchemeNames) || !SchemeNames[index]) return color;
    const std::string name = SchemeNames[index];

    TSchemeCache &cache = Cache();
    if (const auto it = cache.colors.find(name); it != cache.colors.end()) return it->second;
    if (!cache.tried) {
        cache.tried = true;
        cache.registry = std::make_unique<TSafeRegistry>(HKEY_CURRENT_USER);
        cache.failed = !cache.registry->OpenKeyReadOnly("Control Panel\\Colors");
    }
    if (cache.failed) return color;
    TColor resolved;
    if (!ParseScheme(cache.registry->ReadString(name, ""), resolved)) return color;
    cache.colors.emplace(name, resolved);
    return resolved;
}

void TColorConverter::resetSysColorCache() { Cache() = TSchemeCache(); }
