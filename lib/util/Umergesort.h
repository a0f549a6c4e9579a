// A stable merge sort driven by a three-way comparison (negative, zero or
// positive) that need not be a strict weak ordering: an element is moved ahead
// of another only when compare(other, element) is positive. So a comparison that
// never reports two elements equal, or is not even consistent, still ends with
// every element kept, after n log n comparisons at most.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T, class Compare>
void MergeSort(std::vector<T> &items, Compare compare) {
    const size_t n = items.size();
    if (n < 2) return;
    // Short runs by insertion, then runs merged pairwise into a second buffer.
    constexpr size_t kRun = 16;
    for (size_t start = 0; start < n; start += kRun) {
        const size_t end = std::min(n, start + kRun);
        for (size_t i = start + 1; i < end; ++i) {
            T value = std::move(items[i]);
            size_t j = i;
            for (; j > start && compare(items[j - 1], value) > 0; --j) items[j] = std::move(items[j - 1]);
            items[j] = std::move(value);
        }
    }
    if (n <= kRun) return;
    std::vector<T> buffer(n);
    std::vector<T> *from = &items, *to = &buffer;
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
            size_t a = left, b = mid, out = left;
            while (a < mid && b < right)
                (*to)[out++] = std::move(compare((*from)[a], (*from)[b]) > 0 ? (*from)[b++] : (*from)[a++]);
            while (a < mid) (*to)[out++] = std::move((*from)[a++]);
            while (b < right) (*to)[out++] = std::move((*from)[b++]);
        }
        std::swap(from, to);
    }
    if (from != &items) items = std::move(*from);
}
