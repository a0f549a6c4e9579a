// The program's one pseudo-random generator, shared by the random splash order
// and the random splash placement.
#pragma once

#include <cstdint>
#include <random>

// 0 when m is 0; otherwise r mod m, r being the generator's next non-negative
// 31-bit value and the remainder taking r's sign, so the result lies in
// 0 .. |m| - 1 (also for negative m).
int32_t Random(int32_t m);

// Restarts the generator from seed, so a test sees the same draws for the same
// calls. Without it the generator seeds itself once per run from the system's
// entropy: "Random Order" must not replay the same pictures after every start.
void SetRandomSeed(uint32_t seed);

// Where the generator stands, to draw again what was drawn since: a splash
// placed ahead of its moment and placed anew at it draws as if placed once.
using TRandomState = std::mt19937;
TRandomState RandomState();
void SetRandomState(const TRandomState &state);
