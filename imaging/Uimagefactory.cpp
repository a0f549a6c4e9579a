// Provisional factory: bitmaps only, until the picture classes land.
#include "Uimagefactory.h"

#include <sys/stat.h>

namespace {
std::string ExtensionOf(const std::string &fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return {};
    std::string ext = fileName.substr(dot);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return ext;
}

bool IsFile(const std::string &fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
}  // namespace

std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string &extension) {
    if (!extension.empty() && std::string(".bmp;.dib").find(extension) != std::string::npos)
        return std::make_unique<TBitmap>();
    return nullptr;
}

std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string &fileName) {
    if (!IsFile(fileName)) return nullptr;
    auto graphic = CreateGraphicForExtension(ExtensionOf(fileName));
    if (!graphic) return nullptr;
    try {
        graphic->LoadFromFile(fileName);
    } catch (...) {
        return nullptr;
    }
    return graphic;
}

bool ReadGraphicSizeFromFile(const std::string &fileName, int &width, int &height) {
    if (!IsFile(fileName)) return false;
    auto graphic = CreateGraphicForExtension(ExtensionOf(fileName));
    if (!graphic) return false;
    try {
        graphic->LoadSizeFromFile(fileName);
    } catch (...) {
        return false;
    }
    width = graphic->Width();
    height = graphic->Height();
    return true;
}
