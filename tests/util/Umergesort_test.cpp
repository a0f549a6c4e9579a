/*
 * Compares the merge sort with the standard library's result, then checks that no element is lost
 * or doubled when the comparison answers inconsistently. The generators have fixed seeds, so a
 * failure repeats with the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Umergesort.h"

namespace {
// seq is the insertion position and neither comparison looks at it, so its order among equal keys
// proves stability.
struct TKeyed {
    int key, seq;
};
}  // namespace

TEST(MergeSort, SortsStablyWithAThreeWayComparison) {
    std::mt19937 random(5);
    for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 100u, 1000u, 4099u}) {
        std::vector<TKeyed> items;
        // Only 20 different keys, so duplicates are certain from 21 items on.
        for (size_t i = 0; i < n; ++i) items.push_back({int(random() % 20), int(i)});
        std::vector<TKeyed> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.key < b.key; });
        // Keys lie in 0..19, so the subtraction cannot overflow.
        MergeSort(items, [](const TKeyed &a, const TKeyed &b) { return a.key - b.key; });
        ASSERT_EQ(items.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(items[i].key, expected[i].key) << n << " " << i;
            EXPECT_EQ(items[i].seq, expected[i].seq) << n << " " << i;
        }
    }
}

TEST(MergeSort, EndsWithEveryElementForComparisonsThatAreNoOrder) {
    // "Greater gives 1, anything else -1": equal keys are never equal.
    std::mt19937 random(9);
    std::vector<int> items(3000);
    for (int &v : items) v = int(random() % 7);
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    // Two 3s give -1 whichever comes first. Equal ints look alike, so the sorted copy is still the
    // one right result.
    MergeSort(items, [](int a, int b) { return a > b ? 1 : -1; });
    EXPECT_EQ(items, sorted);
    // A comparison answering at random still keeps every element, once.
    std::vector<int> all(2000);
    for (int i = 0; i < 2000; ++i) all[size_t(i)] = i;
    MergeSort(all, [&](int, int) { return int(random() % 3) - 1; });
    // Sorting back must give 0 to 1999; a lost or doubled element would break the sequence.
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(all[size_t(i)], i);
}
