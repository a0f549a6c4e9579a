#include "BenchSupport.h"

#include <sys/resource.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

QImage PhotoLikePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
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

double Ms() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.nsecsElapsed() / 1e6;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(q * v.size())) - 1)];
}
