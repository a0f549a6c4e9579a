/*
 * Gives the benchmarks a repeatable test picture, readings of the process's time, switches and
 * memory, a quantile, and a JPEG decode through libjpeg alone. The functions do not call each
 * other, and the clock behind Ms is the one state kept between calls. SmallestCoveringScale yields
 * an n that RawJpegDecode can take as its scaleNum, since both count in eighths.
 */
#include "BenchSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

QImage PhotoLikePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The fixed start value and the wrapping 32-bit arithmetic give the same noise on
            // every run; its top five bits become a value from -16 to 15.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            const int wave = int(40 * std::sin(x / 90.0) * std::cos(y / 70.0));
            line[x] = qRgb(std::clamp(x * 255 / width + noise + wave, 0, 255),
                           std::clamp(y * 255 / height + noise - wave, 0, 255),
                           std::clamp((x + y) * 255 / (width + height) + noise, 0, 255));
        }
    }
    return image;
}

TProcessUsage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_nvcsw, (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3};
}

unsigned SmallestCoveringScale(QSize natural, QSize fitted) {
    unsigned n = 1;
    // Sizes round up, as libjpeg's do: 4000x3000 for a fitted 1000x700 gives 500x375 at n = 1, too
    // small, and 1000x750 at n = 2, which covers it. At 8 the loop stops even if the picture is
    // smaller than fitted.
    while (n < 8 && ((natural.width() * n + 7) / 8 < unsigned(fitted.width()) ||
                     (natural.height() * n + 7) / 8 < unsigned(fitted.height())))
        ++n;
    return n;
}

double ResidentMb() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0 : -1;
}

double Ms() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.nsecsElapsed() / 1e6;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank, no interpolation: the median of four samples is at index ceil(2) - 1 = 1, the
    // lower middle one.
    return v[std::min(v.size() - 1, size_t(std::ceil(q * v.size())) - 1)];
}

namespace {
struct TRawJpegError {
    // Must stay the first member: RawJpegErrorExit casts libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
extern "C" void RawJpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TRawJpegError *>(cinfo->err)->jump, 1);
}
}  // namespace

QImage RawJpegDecode(const std::string &path, bool headerOnly, int &w, int &h, unsigned scaleNum) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return QImage();
    jpeg_decompress_struct cinfo{};
    TRawJpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = RawJpegErrorExit;
    QImage image;
    // libjpeg's error_exit must not return, so a fatal error jumps back here; set before
    // jpeg_create_decompress, which can already fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    w = int(cinfo.image_width);
    h = int(cinfo.image_height);
    if (!headerOnly) {
        cinfo.out_color_space = JCS_EXT_BGRA;
        cinfo.scale_num = scaleNum;
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[4];
            const JDIMENSION n = std::min<JDIMENSION>(4, cinfo.output_height - cinfo.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = image.scanLine(int(cinfo.output_scanline + i));
            jpeg_read_scanlines(&cinfo, rows, n);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return image;
}
