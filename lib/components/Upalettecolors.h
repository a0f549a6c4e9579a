// The user's colour scheme outside Windows: the application's palette, served
// as HKEY_CURRENT_USER\Control Panel\Colors under the Windows names.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The Windows system colour names with the palette's colours as "R G B" texts.
std::vector<std::pair<std::string, std::string>> PaletteColorScheme();

// Makes the registry serve PaletteColorScheme(). Call once the application
// object exists; the palette is read anew on every request.
void InstallPaletteColorScheme();
