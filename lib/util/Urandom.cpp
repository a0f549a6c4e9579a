#include "Urandom.h"

#include <random>

namespace {
std::mt19937 &Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}
}  // namespace

int32_t Random(int32_t m) {
    if (m == 0) return 0;
    // The top 31 bits of a 32-bit draw: non-negative, uniform.
    const int32_t r = int32_t(Generator()() >> 1);
    // C++'s remainder has the sign of the dividend, which is never negative here.
    return r % m;
}

void SetRandomSeed(uint32_t seed) { Generator().seed(seed); }

TRandomState RandomState() { return Generator(); }

void SetRandomState(const TRandomState &state) { Generator() = state; }
