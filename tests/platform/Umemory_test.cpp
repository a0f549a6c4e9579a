// Pages handed back ahead of a free: the whole pages inside the block read as
// zeros, and the bytes sharing a page with what lies around it stay as they were.
#include "Umemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>
#include <vector>

TEST(DiscardPages, ZeroesOnlyTheWholePagesInside) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Several steps' worth, so that the last, shorter step is taken too.
    const size_t bytes = (size_t(9) << 20) + 3 * page;
    std::vector<unsigned char> block(bytes + 2 * page, 0xab);
    unsigned char *data = block.data() + page / 2;  // starts and ends inside a page
    DiscardPages(data, bytes);

    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + page - 1) / page * page, last = (start + bytes) / page * page;
    size_t zeroes = 0, wrong = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block.data() + i);
        const bool inside = at >= first && at < last;
        zeroes += block[i] == 0;
        wrong += block[i] != (inside ? 0 : 0xab);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(zeroes, size_t(last - first));
    DiscardPages(nullptr, bytes);  // nothing to hand back
    DiscardPages(data, page / 4);  // no whole page inside
    EXPECT_EQ(data[0], 0xab);
}
