// Provisional factory over Qt's readers, until the picture classes land.
#include "Uimagefactory.h"

#include <QFile>
#include <QImageReader>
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

class TQtGraphic : public TBitmap {
public:
    explicit TQtGraphic(const char *format) : FFormat(format) {}
    void LoadFromFile(const std::string &fileName) override {
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(fileName)), FFormat);
        reader.setDecideFormatFromContent(false);
        QImage image;
        if (!reader.read(&image)) throw EInvalidGraphic("image is not valid");
        FImage = std::move(image);
    }
    void LoadSizeFromFile(const std::string &fileName) override {
        QImageReader reader(QFile::decodeName(QByteArray::fromStdString(fileName)), FFormat);
        reader.setDecideFormatFromContent(false);
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty()) throw EInvalidGraphic("image is not valid");
        FSize = size;
    }

private:
    const char *FFormat;
};

bool IsFile(const std::string &fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
}  // namespace

std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string &extension) {
    if (extension.empty()) return nullptr;
    static const struct {
        const char *row;
        const char *format;
    } table[] = {{".bmp;.dib", "bmp"},
                 {".jpg;.jpeg", "jpeg"},
                 {".png", "png"},
                 {".gif;.giff", "gif"},
                 {".tif;.tiff", "tiff"}};
    for (const auto &r : table)
        if (std::string(r.row).find(extension) != std::string::npos)
            return std::make_unique<TQtGraphic>(r.format);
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
