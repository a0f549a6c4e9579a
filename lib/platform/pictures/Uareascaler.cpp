#include "Uareascaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Below this a weight is rounding noise of the span arithmetic.
constexpr double kNoWeight = 1e-7;

// A pixel's four bytes as four floats, in one vector register.
typedef float TFloat4 __attribute__((vector_size(16)));

// One source row, already as floats, scaled across into out, for a pixel of
// Bytes bytes: each target column sums taps source pixels (unused taps weigh
// 0). Taps known at compile time (0: taken from taps) unrolls the sum.
template <int Bytes, int Taps>
void ScaleAcross(const float *row, float *out, const int *index, const float *weight, int width,
                 int taps) noexcept {
    if constexpr (Taps > 0) taps = Taps;
    for (int x = 0; x < width; ++x, out += Bytes, index += taps, weight += taps) {
        if constexpr (Bytes == 4) {
            TFloat4 sum = {0, 0, 0, 0};
            for (int k = 0; k < taps; ++k) {
                TFloat4 in;
                std::memcpy(&in, row + index[k], sizeof in);
                sum += weight[k] * in;
            }
            std::memcpy(out, &sum, sizeof sum);
        } else {
            float sum = 0;
            for (int k = 0; k < taps; ++k) sum += weight[k] * row[index[k]];
            *out = sum;
        }
    }
}

template <int Bytes>
void ScaleAcrossTaps(const float *row, float *out, const int *index, const float *weight, int width,
                     int taps) noexcept {
    switch (taps) {
    case 2: ScaleAcross<Bytes, 2>(row, out, index, weight, width, taps); break;
    case 3: ScaleAcross<Bytes, 3>(row, out, index, weight, width, taps); break;
    default: ScaleAcross<Bytes, 0>(row, out, index, weight, width, taps); break;
    }
}

}  // namespace

TAreaScaler::TAreaScaler(QSize source, QImage &target)
    : FTarget(target),
      FBytes(target.depth() / 8),
      FSourceWidth(source.width()),
      FSourceHeight(source.height()),
      FRowStep(double(source.height()) / target.height()) {
    const int width = target.width();
    const double step = double(FSourceWidth) / width;
    // A target column covers at most this many source pixels, in part or whole.
    FTaps = int(std::ceil(step)) + 1;
    FIndex.assign(size_t(width) * FTaps, 0);
    FWeight.assign(FIndex.size(), 0.0f);
    for (int x = 0; x < width; ++x) {
        const double from = x * step, to = std::min((x + 1) * step, double(FSourceWidth));
        int k = 0;
        for (int i = int(from); i < to && k < FTaps; ++i) {
            const double w = std::min(to, i + 1.0) - std::max(from, double(i));
            if (w <= kNoWeight) continue;
            FIndex[size_t(x) * FTaps + k] = i * FBytes;
            FWeight[size_t(x) * FTaps + k] = float(w);
            ++k;
        }
        // The unused taps weigh nothing, at a pixel that is there.
        for (; k < FTaps; ++k) FIndex[size_t(x) * FTaps + k] = FIndex[size_t(x) * FTaps];
    }
    FSourceRow.assign(size_t(FSourceWidth) * FBytes, 0.0f);
    FRow.assign(size_t(width) * FBytes, 0.0f);
    FSum.assign(FRow.size(), 0.0f);
    FNorm = float(1.0 / (step * FRowStep));
}

void TAreaScaler::AddRow(const unsigned char *row) noexcept {
    if (FIn >= FSourceHeight || FOut >= FTarget.height()) return;
    // Turned into floats in one pass the compiler vectorises, not byte by byte
    // where each is summed.
    float *__restrict in = FSourceRow.data();
    for (size_t i = 0, n = FSourceRow.size(); i < n; ++i) in[i] = float(row[i]);
    const int width = FTarget.width();
    if (FBytes == 4)
        ScaleAcrossTaps<4>(in, FRow.data(), FIndex.data(), FWeight.data(), width, FTaps);
    else
        ScaleAcrossTaps<1>(in, FRow.data(), FIndex.data(), FWeight.data(), width, FTaps);
    // The source row [FIn, FIn + 1) goes to the target row it lies in, or is
    // split between two where a target row's edge runs through it.
    const double top = FIn++;
    const double edge = std::min((FOut + 1) * FRowStep, double(FSourceHeight));
    const size_t n = FRow.size();
    float *__restrict sum = FSum.data();
    const float *__restrict across = FRow.data();
    if (top + 1 < edge - kNoWeight) {
        for (size_t i = 0; i < n; ++i) sum[i] += across[i];
        return;
    }
    const float upper = float(std::min(1.0, edge - top));
    for (size_t i = 0; i < n; ++i) sum[i] += upper * across[i];
    EmitRow();
    const float lower = 1.0f - upper;
    if (lower > kNoWeight)
        for (size_t i = 0; i < n; ++i) sum[i] = lower * across[i];
}

void TAreaScaler::EmitRow() noexcept {
    unsigned char *__restrict out = FTarget.scanLine(FOut++);
    float *__restrict sum = FSum.data();
    const size_t n = FSum.size();
    const float norm = FNorm;
    // Sums are never negative and at most 255 a pixel's area, so the mean
    // rounds into 0..255 with a cut at the top only.
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(int(std::min(sum[i] * norm + 0.5f, 255.0f)));
        sum[i] = 0.0f;
    }
}
