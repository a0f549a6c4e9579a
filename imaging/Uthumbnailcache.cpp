#include "Uthumbnailcache.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>

#include "Ufilesystem.h"
#include "Ugraphics.h"

namespace {

// What GLib leaves unescaped in a file URI's path: RFC 2396's unreserved
// characters and those a path may hold; every other byte becomes %XX.
bool KeptInPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        case '/': case '&': case '=': case ':': case '@': case '+': case '$': case ',':
            return true;
        default:
            return false;
    }
}

// A tEXt chunk. Qt's writer compresses long texts into zTXt, which the readers of
// other programs (GLib's among them) do not look at.
std::string TextChunk(const std::string &key, const std::string &value) {
    const std::string body = "tEXt" + key + '\0' + value;
    const uint32_t length = uint32_t(body.size() - 4), crc = Crc32(reinterpret_cast<const unsigned char *>(body.data()), body.size());
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(length >> shift);
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(crc >> shift);
    return chunk;
}

// Every size's folder lies below it.
std::string CacheRoot() {
    const std::string home = UserCacheHome();
    return home.empty() ? std::string() : home + "/thumbnails";
}

std::string LargeFolder() {
    const std::string root = CacheRoot();
    return root.empty() ? root : root + "/large";
}

// The first use of a cache folder rids it of what our writers, killed in the
// middle of a write, left there.
void RemoveLeftoversOnce() {
    const std::string folder = LargeFolder();
    if (!folder.empty()) RemoveLeftoverTemporariesOnce(folder);
}

}  // namespace

std::string ThumbnailUri(const std::string &path) {
    if (path.empty() || path[0] != '/') return std::string();
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptInPath(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string LargeThumbnailPath(const std::string &path) {
    const std::string uri = ThumbnailUri(path), folder = LargeFolder();
    if (uri.empty() || folder.empty()) return std::string();
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5);
    return folder + "/" + md5.toHex().toStdString() + ".png";
}

QImage ReadLargeThumbnail(const std::string &path) {
    RemoveLeftoversOnce();
    const std::string thumbnail = LargeThumbnailPath(path);
    if (thumbnail.empty()) return QImage();
    const TFileVersion version = FileVersionOf(path);
    if (version.modifiedSeconds < 0) return QImage();
    std::string bytes;
    // A thumbnail is a few tens of kilobytes; anything far larger is not one.
    // The cache is every program's: a link there, or a file of another user's,
    // is none of ours and never read.
    if (ReadOwnedFile(thumbnail, bytes, 4 << 20) != TReadResult::Read) return QImage();
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargeThumbnailSize || size.height() > kLargeThumbnailSize) return QImage();
    // The reader splits its texts at ": ", which the keys hold: they are read
    // from the image.
    QImage image = reader.read();
    // Valid only for this file and this version of it. The size is optional:
    // other programs' thumbnails may not record it.
    const QString recordedSize = image.text(QStringLiteral("Thumb::Size"));
    if (image.text(QStringLiteral("Thumb::URI")).toStdString() != ThumbnailUri(path) ||
        image.text(QStringLiteral("Thumb::MTime")) != QString::number(version.modifiedSeconds) ||
        (!recordedSize.isEmpty() && recordedSize != QString::number(version.size)))
        return QImage();
    // Our own thumbnails of an older make were not turned by the picture's
    // orientation: they are made again, upright.
    if (image.text(QStringLiteral("Software")) == QLatin1String("Halvorix") &&
        image.text(QStringLiteral("X-Halvorix-Orientation")) != QLatin1String("upright"))
        return QImage();
    return image;
}

bool WriteLargeThumbnail(const std::string &path, const QImage &picture, QSize naturalSize) {
    return WriteLargeThumbnail(path, picture, naturalSize, FileVersionOf(path));
}

bool WriteLargeThumbnail(const std::string &path, const QImage &picture, QSize naturalSize,
                         const TFileVersion &version) {
    RemoveLeftoversOnce();
    const std::string thumbnail = LargeThumbnailPath(path), root = CacheRoot() + "/";
    if (thumbnail.empty() || picture.isNull() || !naturalSize.isValid()) return false;
    // A picture that fits is its own thumbnail; one in the cache is a thumbnail.
    if (naturalSize.width() <= kLargeThumbnailSize && naturalSize.height() <= kLargeThumbnailSize) return false;
    if (path.compare(0, root.size(), root) == 0) return false;
    const QSize wanted = naturalSize.scaled(kLargeThumbnailSize, kLargeThumbnailSize, Qt::KeepAspectRatio);
    if (picture.width() < wanted.width() || picture.height() < wanted.height()) return false;
    if (version.modifiedSeconds < 0 || version.size < 0 || !MakeDirectories(root + "large")) return false;

    const QImage image = picture.size() == wanted
                             ? picture
                             : picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return false;
    // The texts go right after the header chunk (8 bytes of signature, then
    // IHDR: 4 length, 4 type, 13 data, 4 checksum), before the pixels.
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    std::string png = data.toStdString();
    if (png.size() < kAfterHeader || png.compare(12, 4, "IHDR") != 0) return false;
    png.insert(kAfterHeader, TextChunk("Thumb::URI", ThumbnailUri(path)) +
                                 TextChunk("Thumb::MTime", std::to_string(version.modifiedSeconds)) +
                                 TextChunk("Thumb::Size", std::to_string(version.size)) +
                                 TextChunk("Thumb::Image::Width", std::to_string(naturalSize.width())) +
                                 TextChunk("Thumb::Image::Height", std::to_string(naturalSize.height())) +
                                 TextChunk("Software", "Halvorix") +
                                 TextChunk("X-Halvorix-Orientation", "upright"));
    // Never through a link: one in the thumbnail's place is replaced itself.
    return ReplaceSharedFile(thumbnail, png);
}
