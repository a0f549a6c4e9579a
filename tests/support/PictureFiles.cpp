/*
 * Writes test pictures whose content follows from their size alone, choosing the encoder by the
 * extension in the path. GIF is put together byte by byte, from header and colour table to LZW
 * codes and data blocks, and written with a stream. The other formats share one computed pattern,
 * which QImage's writer encodes.
 */
#include "PictureFiles.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace {
// The dot is looked for in the whole path, so "a.d/pic" gives "d/pic", which matches no format.
// The cast is needed because tolower is undefined for negative char values.
std::string Extension(const std::string &path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
}  // namespace

bool WriteGif(const std::string &path, int width, int height) {
    std::string out = "GIF89a";
    // GIF stores 16-bit numbers low byte first: 300 becomes 0x2c, 0x01. Higher bits are dropped,
    // so sizes must stay within 65535.
    auto word = [&](int v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    word(width);
    word(height);
    out += char(0x80);  // global colour table of 2 entries
    out += char(0);
    out += char(0);
    out += std::string("\x00\x00\x00\xff\xff\xff", 6);
    out += ',';
    word(0);
    word(0);
    word(width);
    word(height);
    out += char(0);
    // Minimum code size 2: clear 4, end 5, codes 3 bits wide. A clear code every
    // two pixels keeps the code width from growing.
    out += char(2);
    std::vector<unsigned char> data;
    unsigned bits = 0, nbits = 0;
    // Codes are packed from the lowest bit up: 4, 0, 0 fill nine bits, giving the byte 0x04 with
    // one bit left over for the next.
    auto putCode = [&](unsigned code) {
        bits |= code << nbits;
        nbits += 3;
        while (nbits >= 8) {
            data.push_back(static_cast<unsigned char>(bits & 0xff));
            bits >>= 8;
            nbits -= 8;
        }
    };
    const long pixels = long(width) * height;
    for (long i = 0; i < pixels; ++i) {
        if (i % 2 == 0) putCode(4);
        // The colour index changes every 7 pixels: 0 to 6 are black, 7 to 13 white, running on
        // across row ends.
        putCode(unsigned((i / 7) & 1));
    }
    putCode(5);
    if (nbits > 0) data.push_back(static_cast<unsigned char>(bits & 0xff));
    // Image data goes in blocks of at most 255 bytes, each after its length: 600 bytes make 255,
    // 255 and 90. The zero length written after the loop ends the data.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out += char(n);
        out.append(reinterpret_cast<const char *>(data.data() + i), n);
    }
    out += char(0);
    out += ';';
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    return bool(file);
}

bool WritePicture(const std::string &path, int width, int height) {
    const std::string ext = Extension(path);
    if (ext == "gif" || ext == "giff") return WriteGif(path, width, height);
    const char *format = nullptr;
    if (ext == "bmp" || ext == "dib") format = "bmp";
    else if (ext == "jpg" || ext == "jpeg") format = "jpeg";
    else if (ext == "png") format = "png";
    else if (ext == "tif" || ext == "tiff") format = "tiff";
    if (!format) return false;
    QImage image(width, height, QImage::Format_RGB32);
    // A gradient with some structure, so compressed formats do real work.
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The mask makes each channel wrap: x = 40 gives red 280 & 0xff = 24.
        for (int x = 0; x < width; ++x) line[x] = qRgb(x * 7 & 0xff, y * 5 & 0xff, (x ^ y) & 0xff);
    }
    return image.save(QFile::decodeName(QByteArray::fromStdString(path)), format);
}
