#include "Uimagefactory.h"

#include <algorithm>
#include <span>

#include "Ucasefold.h"
#include "Udecodebudget.h"
#include "Ufileio.h"
#include "Ujpeg.h"
#ifdef HALVORIX_HAVE_WEBP
#include "Uwebp.h"
#endif
#ifdef HALVORIX_HAVE_JXL
#include "Ujxl.h"
#endif
#ifdef HALVORIX_HAVE_HEIF
#include "Uheif.h"
#endif

namespace {

// The extension table: each row lists its extensions, lower case with the dot,
// separated by ";". Rows are tried in this order and the first one whose text
// contains the extension wins, so fragments such as ".jpe" or ".t" match too.
// Rows for decoders built only where their library is found come last.
enum class TGraphicKind {
    Bitmap, Jpeg, Png, Gif, Tiff,
#ifdef HALVORIX_HAVE_WEBP
    WebP,
#endif
#ifdef HALVORIX_HAVE_JXL
    Jxl,
#endif
#ifdef HALVORIX_HAVE_HEIF
    Heif, Avif,
#endif
};

struct TExtensionRow {
    const std::string text;
    TGraphicKind kind;
};

std::span<const TExtensionRow> Rows() {
    static const TExtensionRow rows[] = {
        {".bmp;.dib", TGraphicKind::Bitmap}, {".jpg;.jpeg", TGraphicKind::Jpeg},
        {".png", TGraphicKind::Png},         {".gif;.giff", TGraphicKind::Gif},
        {".tif;.tiff", TGraphicKind::Tiff},
#ifdef HALVORIX_HAVE_WEBP
        {".webp", TGraphicKind::WebP},
#endif
#ifdef HALVORIX_HAVE_JXL
        {".jxl", TGraphicKind::Jxl},
#endif
#ifdef HALVORIX_HAVE_HEIF
        {".heic;.heif;.hif", TGraphicKind::Heif}, {".avif", TGraphicKind::Avif},
#endif
    };
    return rows;
}

std::unique_ptr<TGraphic> Create(TGraphicKind kind) {
    switch (kind) {
    case TGraphicKind::Bitmap: return std::make_unique<TBitmap>();
    case TGraphicKind::Jpeg: return std::make_unique<TJPEGImage>();
    case TGraphicKind::Png: return std::make_unique<TPNGGraphic>();
    case TGraphicKind::Gif: return std::make_unique<TGIFGraphic>();
    case TGraphicKind::Tiff: return std::make_unique<TTIFFGraphic>();
#ifdef HALVORIX_HAVE_WEBP
    case TGraphicKind::WebP: return std::make_unique<TWebPGraphic>();
#endif
#ifdef HALVORIX_HAVE_JXL
    case TGraphicKind::Jxl: return std::make_unique<TJXLGraphic>();
#endif
#ifdef HALVORIX_HAVE_HEIF
    case TGraphicKind::Heif: return std::make_unique<THEIFGraphic>();
    case TGraphicKind::Avif: return std::make_unique<TAVIFGraphic>();
#endif
    }
    return nullptr;
}

// From the last "." of the file name to the end, or empty when the name has no
// dot; the file name is what follows the last path delimiter.
std::string ExtensionOf(const std::string &fileName) {
    const std::string name = ExtractFileName(fileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::unique_ptr<TGraphic> GraphicForFile(const std::string &fileName) {
    // A directory does not count as a file.
    const TFileKind kind = FileKindOf(fileName);
    if (kind != TFileKind::Regular && kind != TFileKind::Other) return nullptr;
    return CreateGraphicForExtension(LowerCase(ExtensionOf(fileName)));
}

// The picture of the file's class, filled by load; none when there is no class
// for it or load throws.
template <class TLoad>
std::unique_ptr<TGraphic> LoadGraphicWith(const std::string &fileName, TLoad load) {
    try {
        std::unique_ptr<TGraphic> graphic = GraphicForFile(fileName);
        if (!graphic) return nullptr;
        load(*graphic);
        return graphic;
    } catch (...) {
        // The half-made picture is gone with the unique_ptr; the error goes no further.
        return nullptr;
    }
}

// The estimate from the header of the file open as file, read by graphic.
int64_t HeaderDecodeBytes(TGraphic &graphic, const TFileHandle &file, int64_t fileSize, const std::string &fileName,
                          int64_t unknown) {
    try {
        graphic.LoadSizeFromOpenFile(file, fileSize, fileName);
        return int64_t(graphic.Width()) * int64_t(graphic.Height()) * kDecodedBytesPerPixel;
    } catch (...) {
        return unknown;
    }
}

}  // namespace

std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string &extension) {
    // An empty text is found nowhere.
    if (extension.empty()) return nullptr;
    for (const TExtensionRow &row : Rows())
        if (row.text.find(extension) != std::string::npos) return Create(row.kind);
    return nullptr;
}

std::vector<std::string> GraphicExtensions() {
    std::vector<std::string> extensions;
    for (const TExtensionRow &row : Rows()) {
        for (size_t start = 0; start < row.text.size();) {
            const size_t end = std::min(row.text.find(';', start), row.text.size());
            extensions.push_back(row.text.substr(start, end - start));
            start = end + 1;
        }
    }
    return extensions;
}

std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string &fileName) {
    return LoadReducedGraphicFromFile(fileName, QSize());
}

std::unique_ptr<TGraphic> LoadReducedGraphicFromFile(const std::string &fileName, QSize box) {
    return LoadGraphicWith(fileName, [box, &fileName](TGraphic &graphic) {
        if (box.isValid())
            graphic.LoadReducedFromFile(fileName, box);
        else
            graphic.LoadFromFile(fileName);
    });
}

std::unique_ptr<TGraphic> LoadFittedGraphicFromFile(const std::string &fileName, QSize box) {
    return LoadGraphicWith(fileName, [box, &fileName](TGraphic &graphic) { graphic.LoadFittedFromFile(fileName, box); });
}

std::unique_ptr<TGraphic> LoadGraphicForCheck(const std::string &fileName) {
    return LoadGraphicWith(fileName, [&fileName](TGraphic &graphic) { graphic.LoadCheckFromFile(fileName); });
}

std::unique_ptr<TGraphic> LoadGraphicForCheck(const std::string &fileName, int64_t unknownBytes,
                                              const std::function<void(int64_t bytes)> &beforeDecode,
                                              int64_t &fileSize) {
    fileSize = 0;
    try {
        std::unique_ptr<TGraphic> graphic = GraphicForFile(fileName);
        if (!graphic) return nullptr;
        const TFileHandle file = OpenPictureFile(fileName, &fileSize);
        if (beforeDecode) beforeDecode(HeaderDecodeBytes(*graphic, file, fileSize, fileName, unknownBytes));
        graphic->LoadCheckFromOpenFile(file, fileSize, fileName);
        return graphic;
    } catch (...) {
        return nullptr;
    }
}

int64_t EstimatedDecodeBytes(const std::string &fileName, int64_t unknown) {
    try {
        std::unique_ptr<TGraphic> graphic = CreateGraphicForExtension(LowerCase(ExtensionOf(fileName)));
        if (!graphic) return unknown;
        int64_t fileSize = 0;
        const TFileHandle file = OpenPictureFile(fileName, &fileSize);
        return HeaderDecodeBytes(*graphic, file, fileSize, fileName, unknown);
    } catch (...) {
        return unknown;
    }
}

bool ReadGraphicSizeFromFile(const std::string &fileName, int &width, int &height) {
    int64_t fileSize = 0;
    return ReadGraphicHeaderFromFile(fileName, width, height, fileSize);
}

bool ReadGraphicHeaderFromFile(const std::string &fileName, int &width, int &height, int64_t &fileSize) {
    try {
        std::unique_ptr<TGraphic> graphic = CreateGraphicForExtension(LowerCase(ExtensionOf(fileName)));
        if (!graphic) return false;
        // The one open tells a regular file from anything else, and its size.
        const TFileHandle file = OpenPictureFile(fileName, &fileSize);
        graphic->LoadSizeFromOpenFile(file, fileSize, fileName);
        width = graphic->Width();
        height = graphic->Height();
        return true;
    } catch (...) {
        return false;
    }
}
