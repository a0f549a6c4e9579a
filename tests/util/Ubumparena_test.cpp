/*
 * Checks that the arena gives out aligned blocks that do not overlap, first from one thread until
 * it is full, then from several at once. Both tests record each block's address and size, sort
 * them, and require every block to start at or after the end of the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "Ubumparena.h"

TEST(BumpArena, HandsOutAlignedRoomUntilFull) {
    TBumpArena arena(64);
    struct Case {
        size_t bytes;
        bool fits;
    };
    // The results fit steps of 8 bytes: 1, 13, 8 and 0 bring the use to 8, 24, 32 and 32. Then 40
    // is refused and takes nothing, so 24 still fits (56), 9 does not, and 8 fills the arena to
    // 64.
    const Case cases[] = {{1, true}, {13, true}, {8, true}, {0, true}, {40, false}, {24, true}, {9, false}, {8, true}, {1, false}};
    std::vector<std::pair<uintptr_t, size_t>> given;
    for (const Case &c : cases) {
        void *p = arena.Allocate(c.bytes);
        EXPECT_EQ(p != nullptr, c.fits) << c.bytes;
        if (!p) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % TBumpArena::kAlignment, 0u) << c.bytes;
        given.push_back({reinterpret_cast<uintptr_t>(p), c.bytes});
    }
    EXPECT_EQ(arena.Used(), 64u);
    // Pairs sort by address, then size, so an empty block comes before a block at the same address
    // and passes the check.
    std::sort(given.begin(), given.end());
    for (size_t i = 1; i < given.size(); ++i) EXPECT_GE(given[i].first, given[i - 1].first + given[i - 1].second);
    EXPECT_EQ(TBumpArena(16).Allocate(SIZE_MAX), nullptr);  // no wrap-around
}

TEST(BumpArena, ThreadsGetRoomOfTheirOwn) {
    constexpr size_t kThreads = 8, kEach = 2000;
    TBumpArena arena(kThreads * kEach * 24);
    std::vector<std::vector<std::pair<uintptr_t, size_t>>> given(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < kEach; ++i) {
                // Sizes run from 1 to 16 and differ between threads: thread 0 asks for 1, 8, 15, 6
                // and so on.
                const size_t bytes = 1 + (i * 7 + t) % 16;
                // Each thread appends only to its own list, and the outer vector keeps its size,
                // so no lock is needed. A refused request is not recorded and shows up in the
                // count below.
                if (void *p = arena.Allocate(bytes)) given[t].push_back({reinterpret_cast<uintptr_t>(p), bytes});
            }
        });
    for (std::thread &t : threads) t.join();
    std::vector<std::pair<uintptr_t, size_t>> all;
    for (auto &g : given) all.insert(all.end(), g.begin(), g.end());
    EXPECT_EQ(all.size(), kThreads * kEach);  // 16 bytes at most each, 24 of room
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) ASSERT_GE(all[i].first, all[i - 1].first + all[i - 1].second) << i;
}
