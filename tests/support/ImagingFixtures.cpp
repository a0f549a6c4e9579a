/*
 * Makes pictures and image files in memory for tests, with a few helpers to measure and compare.
 * Files come from Qt's writers, from libjpeg or from bytes laid out by hand; the functions that
 * claim another size or add an orientation or a profile then patch or splice those bytes at the
 * places the format prescribes. The pixel data is left as it was, so a header can claim far more
 * than the file holds. The remaining helpers read this process's peak memory from /proc, list a
 * folder and compare colours with a tolerance.
 */
#include "ImagingFixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <jpeglib.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The Put functions overwrite bytes that must already exist, while the Append ones below lengthen
// the string. BE puts the highest byte first, LE the lowest.
void PutBE32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
void PutBE16(std::string &s, size_t at, uint32_t v) {
    s[at] = char((v >> 8) & 0xFF);
    s[at + 1] = char(v & 0xFF);
}
void PutLE16(std::string &s, size_t at, uint32_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
void PutLE32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
void AppendLE16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void AppendLE32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// The CRC that PNG chunks carry, worked out bit by bit: it starts with all bits set and is
// inverted at the end.
uint32_t Crc32(const std::string &data, size_t from, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + count; ++i) {
        crc ^= uint8_t(data[i]);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Compresses rows with libjpeg; the set-up callback adjusts cinfo after defaults.
template <typename SetUp>
std::string CompressJpeg(int width, int height, int components, J_COLOR_SPACE in,
                         const std::vector<uint8_t> &pixels, SetUp setUp) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates and enlarges this buffer itself; it belongs to the caller, who frees it
    // below.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    // The defaults depend on the input colour space, so that has to be set before.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // After the defaults, which would overwrite the callback's changes, and before the start,
    // which fixes the parameters.
    setUp(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg counts next_scanline up as rows are written, so it also selects the row to pass.
        // The cast is there because the row type is not const; the rows are only read.
        JSAMPROW row = const_cast<uint8_t *>(pixels.data()) +
                       size_t(cinfo.next_scanline) * size_t(width) * size_t(components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // out and outSize are final only once jpeg_finish_compress has flushed the last bytes.
    std::string bytes(reinterpret_cast<char *>(out), outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

}  // namespace

// Red and green above, blue and white below, so a turned or mirrored picture shows by its corners.
// With an odd size the right and bottom parts get the extra pixel: width 5 splits into 2 and 3.
QImage QuadrantPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            QRgb c = !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                             : (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
            image.setPixel(x, y, c);
        }
    return image;
}

// The fixed seed gives the same noise on each run, and the lack of pattern makes it compress
// badly.
QImage NoisePicture(int width, int height) {
    QImage noise(width, height, QImage::Format_RGB32);
    uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The alpha bits are
        // set only in the stored pixel; seed carries on without them.
        for (int x = 0; x < noise.width(); ++x) line[x] = (seed = seed * 1664525u + 1013904223u) | 0xFF000000u;
    }
    return noise;
}

// Throws when Qt cannot write the format, so a test does not go on with an empty file.
std::string EncodeWithQt(const QImage &image, const char *format, bool progressive) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Compares the exact name: "jpg" would be written at Qt's default quality.
    if (QByteArray(format) == "jpeg") writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) throw std::runtime_error("cannot write test picture");
    return data.toStdString();
}

std::string TinyGif() {
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen 2 x 1, 2 colours
        0xFF, 0, 0, 0, 0, 0xFF,                                // red, blue
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                       // image 2 x 1 at 0,0
        2, 2, 0x44, 0x0A, 0,                                   // LZW: clear 0 1 end
        0x3B};
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// The screen's size stands at bytes 6 and 8, after the signature. The image descriptor starts at
// 19, after 13 bytes of header and 6 of palette, which puts the frame's size at 24 and 26. These
// are 16-bit fields: 65536 would be stored as 0.
std::string GifWithSize(int width, int height) {
    std::string s = TinyGif();
    PutLE16(s, 6, uint32_t(width));
    PutLE16(s, 8, uint32_t(height));
    PutLE16(s, 24, uint32_t(width));
    PutLE16(s, 26, uint32_t(height));
    return s;
}

// Changes the frame alone, so that it can reach beyond the 2 x 1 screen.
std::string GifFrameWithSize(int width, int height) {
    std::string s = TinyGif();
    PutLE16(s, 24, uint32_t(width));
    PutLE16(s, 26, uint32_t(height));
    return s;
}

// Changes the screen alone; the frame stays 2 x 1 in its corner.
std::string GifScreenWithSize(int width, int height) {
    std::string s = TinyGif();
    PutLE16(s, 6, uint32_t(width));
    PutLE16(s, 8, uint32_t(height));
    return s;
}

std::string CmykJpeg(int width, int height, const uint8_t ink[4], bool ycck, bool adobe) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ink[i % 4];
    return CompressJpeg(width, height, 4, JCS_CMYK, pixels, [&](jpeg_compress_struct &c) {
        // jpeg_set_colorspace turns the Adobe marker on for YCCK, so the caller's choice has to be
        // applied after it.
        if (ycck) jpeg_set_colorspace(&c, JCS_YCCK);
        c.write_Adobe_marker = adobe ? TRUE : FALSE;
    });
}

// Splits the picture into as many scans as it can: each of the 64 coefficients gets bitPlanes
// scans of its own, 192 of them for 3 planes. bitPlanes must be at least 1.
std::string ProgressiveGreyJpeg(int width, int height, int bitPlanes) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 37) & 0xFF);
    // Static, so calls share the list and must not run at the same time. It is emptied first, or
    // the last call's scans would be sent again.
    static std::vector<jpeg_scan_info> scans;
    scans.clear();
    auto add = [](int ss, int se, int ah, int al) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.component_index[0] = 0;
        s.Ss = ss;
        s.Se = se;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    for (int k = 0; k < 64; ++k) {
        const int se = k;
        add(k, se, 0, bitPlanes - 1);
        // Each later scan adds one bit. With 3 planes the pairs of Ah and Al run 0,2 then 2,1 then
        // 1,0; with 1 plane the first scan is already complete and this loop does nothing.
        for (int a = bitPlanes - 1; a >= 1; --a) add(k, se, a, a - 1);
    }
    // DC scans first, then the AC ones in coefficient order.
    std::stable_sort(scans.begin(), scans.end(), [](const jpeg_scan_info &a, const jpeg_scan_info &b) {
        // The sort has to be stable: a coefficient's first scan must stay ahead of the ones that
        // refine it.
        return (a.Ss == 0) > (b.Ss == 0);
    });
    return CompressJpeg(width, height, 1, JCS_GRAYSCALE, pixels, [&](jpeg_compress_struct &c) {
        // Setting a scan script is enough: libjpeg sees from its partial scans that the file is
        // progressive.
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    });
}

std::string PngWithSize(int width, int height) {
    std::string s = EncodeWithQt(QuadrantPicture(8, 8), "png");
    PutBE32(s, 16, uint32_t(width));
    PutBE32(s, 20, uint32_t(height));
    // IHDR's CRC covers its name and 13 bytes of data, 17 bytes from offset 12, and stands right
    // after them at 29. Without a new one, readers that check it would reject the header before
    // looking at the size.
    PutBE32(s, 29, Crc32(s, 12, 17));
    return s;
}

std::string BmpWithSize(int width, int height) {
    std::string s = EncodeWithQt(QuadrantPicture(8, 8), "bmp");
    // Width and height follow the 14 bytes of file header and the 4 bytes of the info header's own
    // size.
    PutLE32(s, 18, uint32_t(width));
    PutLE32(s, 22, uint32_t(height));
    return s;
}

// Walks the segments from the one after the two-byte start marker until it meets the frame header,
// whose place depends on what Qt wrote before it.
std::string JpegWithSize(int width, int height) {
    std::string s = EncodeWithQt(QuadrantPicture(16, 16), "jpeg");
    size_t i = 2;
    while (i + 4 < s.size() && uint8_t(s[i]) == 0xFF) {
        const uint8_t marker = uint8_t(s[i + 1]);
        const size_t length = (size_t(uint8_t(s[i + 2])) << 8) | uint8_t(s[i + 3]);
        // C0 to C2 are the baseline, extended and progressive frame headers. After marker and
        // length comes one byte of precision, then the height before the width, 16 bits each.
        if (marker >= 0xC0 && marker <= 0xC2) {
            PutBE16(s, i + 5, uint32_t(height));
            PutBE16(s, i + 7, uint32_t(width));
            return s;
        }
        // The length counts its own two bytes but not the marker's two.
        i += 2 + length;
    }
    throw std::runtime_error("no SOF marker in test JPEG");
}

// An uncompressed grey picture in one strip. dataBytes is independent of width and height, so the
// strip may be shorter or longer than the size calls for.
std::string GreyTiff(uint32_t width, uint32_t height, uint32_t dataBytes) {
    std::string s = "II*";
    s += '\0';
    AppendLE32(s, 8);
    const int entries = 9;
    // Header 8, entry count 2, nine entries of 12 and the next-directory offset 4: the data starts
    // at 122. The number of entry() calls below must match entries, and their tags must stay in
    // ascending order.
    const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    AppendLE16(s, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        AppendLE16(s, tag);
        AppendLE16(s, type);
        AppendLE32(s, 1);
        // A 16-bit value takes the first half of the four-byte field and the rest is padding.
        if (type == 3) {
            AppendLE16(s, value);
            AppendLE16(s, 0);
        } else {
            AppendLE32(s, value);
        }
    };
    entry(256, 4, width);       // ImageWidth
    entry(257, 4, height);      // ImageLength
    entry(258, 3, 8);           // BitsPerSample
    entry(259, 3, 1);           // Compression: none
    entry(262, 3, 1);           // Photometric: black is zero
    entry(273, 4, dataOffset);  // StripOffsets
    entry(277, 3, 1);           // SamplesPerPixel
    entry(278, 4, height);      // RowsPerStrip
    entry(279, 4, dataBytes);   // StripByteCounts
    AppendLE32(s, 0);
    for (uint32_t i = 0; i < dataBytes; ++i) s += char((i * 7) & 0xFF);
    return s;
}

// Writing 5 to clear_refs makes Linux reset the peak resident size to the present one, so
// PeakMemoryKb then tells what came after. False when the file cannot be opened or written.
bool ResetPeakMemory() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // Without the flush the write could still be waiting in the buffer, and its failure would go
    // unseen.
    out.flush();
    return bool(out);
}

long PeakMemoryKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string PixbufTestImages() { return HALVORIX_PIXBUF_TEST_IMAGES; }

// Gives full paths, and an empty list when the folder cannot be opened.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> files;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent *e = readdir(dir)) {
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        // stat follows links, so a link to a regular file counts; folders, with "." and "..", drop
        // out here.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    closedir(dir);
    // readdir promises no order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

// Asks the PNG plugin Qt really loads, over a valid file, so that a handler is found to answer.
bool PngReaderScales() {
    QBuffer buffer;
    buffer.setData(QByteArray::fromStdString(EncodeWithQt(QuadrantPicture(8, 8), "png")));
    QImageReader reader(&buffer, "png");
    return reader.supportsOption(QImageIOHandler::ScaledSize);
}

// Undoes what a viewer does for the tag: turning the result by orientation gives upright back.
// From 5 to 8 the sides trade places, so w and h are the stored picture's.
QImage StoredForOrientation(const QImage &upright, int orientation) {
    const bool swaps = orientation >= 5 && orientation <= 8;
    const int w = swaps ? upright.height() : upright.width(), h = swaps ? upright.width() : upright.height();
    QImage stored(w, h, upright.format());
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            // Where the stored pixel lands upright: the tag names the side the
            // stored first row and first column end up on.
            int ux = sx, uy = sy;
            switch (orientation) {
            case 2: ux = w - 1 - sx; break;                      // row 0 top, column 0 right
            case 3: ux = w - 1 - sx; uy = h - 1 - sy; break;     // row 0 bottom, column 0 right
            case 4: uy = h - 1 - sy; break;                      // row 0 bottom, column 0 left
            case 5: ux = sy; uy = sx; break;                     // row 0 left, column 0 top
            // For an upright picture 2 wide and 3 high the stored one is 3 x 2: its pixel 0,0
            // comes from 1,0 and its pixel 2,0 from 1,2, so the first row is the upright right
            // edge.
            case 6: ux = h - 1 - sy; uy = sx; break;             // row 0 right, column 0 top
            case 7: ux = h - 1 - sy; uy = w - 1 - sx; break;     // row 0 right, column 0 bottom
            case 8: ux = sy; uy = w - 1 - sx; break;             // row 0 left, column 0 bottom
            default: break;
            }
            stored.setPixel(sx, sy, upright.pixel(ux, uy));
        }
    return stored;
}

std::string ExifTiffWithOrientation(int orientation, bool bigEndian) {
    // Header 8, entry count 2, one entry of 12 and the next-directory offset 4 make 26.
    std::string t(26, '\0');
    auto put16 = [&](size_t at, uint32_t v) { bigEndian ? PutBE16(t, at, v) : PutLE16(t, at, v); };
    auto put32 = [&](size_t at, uint32_t v) {
        if (bigEndian) PutBE32(t, at, v); else PutLE32(t, at, v);
    };
    t[0] = t[1] = bigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, 8);
    put16(8, 1);          // one entry
    put16(10, 274);       // Orientation
    put16(12, 3);         // SHORT
    put32(14, 1);
    // A SHORT sits in the first two of the four value bytes in either byte order; the other two
    // stay zero.
    put16(18, uint32_t(orientation));
    put32(22, 0);         // no next directory
    return t;
}

std::string JpegWithOrientation(const std::string &jpeg, int orientation) {
    // The explicit length keeps the two zeros that end the Exif identifier.
    const std::string payload = std::string("Exif\0\0", 6) + ExifTiffWithOrientation(orientation, true);
    std::string segment = "\xFF\xE1  " + payload;
    // Overwrites the two blanks with the length, which counts itself: 6 + 26 + 2 = 34. The segment
    // then goes straight after the start marker.
    PutBE16(segment, 2, uint32_t(payload.size() + 2));
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string PngWithOrientation(const std::string &png, int orientation) {
    const std::string data = ExifTiffWithOrientation(orientation, false);
    std::string chunk = std::string(4, '\0') + "eXIf" + data + std::string(4, '\0');
    // The length counts the data alone, 26 bytes, while the CRC also covers the chunk's name: 30
    // bytes from offset 4, stored at 34.
    PutBE32(chunk, 0, uint32_t(data.size()));
    PutBE32(chunk, 8 + data.size(), Crc32(chunk, 4, 4 + data.size()));
    // IHDR must stay the first chunk; it takes 4 + 4 + 13 + 4 bytes.
    const size_t afterHeader = 8 + 25;  // the signature and IHDR
    return png.substr(0, afterHeader) + chunk + png.substr(afterHeader);
}

std::string JpegWithProfile(const std::string &jpeg, const std::string &profile) {
    // The identifier with its zero is 12 bytes, followed by chunk number 1 of 1. As the profile
    // goes into a single segment, it may have at most 65535 - 2 - 14 = 65519 bytes.
    const std::string payload = std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
    std::string segment = "\xFF\xE2  " + payload;
    PutBE16(segment, 2, uint32_t(payload.size() + 2));
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

::testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance) {
    // Each channel is judged by itself and the tolerance is inclusive: 250 for 255 passes with 5.
    // Alpha is not compared, though the failure message prints it.
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "got #" << actual << ", wanted #" << expected;
}
