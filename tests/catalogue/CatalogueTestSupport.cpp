/*
 * Turns catalogue entries into text and builds in-memory entries, so tests can compare whole lists
 * as strings. A seeded generator makes awkward entries through MakeItem, and a plain sort by text
 * keys gives the order that a list's own view is compared with.
 */
#include <algorithm>
#include "CatalogueTestSupport.h"

std::string Describe(TImageListItem &item) {
    std::string s = std::string(item.FileName()) + " | " + item.GetName() + " | " + item.GetType() + " | " +
                    item.GetDimension() + " | " + item.GetDimensionKey() + " | " +
                    item.GetSizeKb() + " | " + item.GetInfo() + " | " +
                    std::to_string(std::get<int32_t>(item.GetSortKey(soFileSize)));
    return s;
}

std::string DescribeAll(TImagesList &list) {
    std::string s;
    for (int i = 0; i < list.GetCount(); ++i) s += Describe(*list.GetItem(i)) + "\n";
    return s;
}

std::unique_ptr<TImageListItem> MakeItem(const std::string &path, int width, int height,
                                         int32_t fileSize) {
    return std::make_unique<TImageListItem>(path, width, height, fileSize);
}

std::vector<std::unique_ptr<TImageListItem>> KeyEdgeItems() {
    const char *types[] = {"jpg", "jpeg", "JPG", "png", "tif", "tiff", "t", "", "gif", "giff", "abcdefgh",
                           "abcdefghi", "abcdefgz", "abcd", "abce", "b\xe9"};
    const int sides[] = {0, 1, 9, 10, 99, 99999, 100000, 100001, 123456, 999999999, 1000000000, 2147483647};
    std::vector<std::unique_ptr<TImageListItem>> items;
    uint32_t seed = 7;
    // The low bits of this generator repeat quickly, so the shift drops them. The fixed seed makes
    // each run alike: the first draw is 13397077, and modulo 16 that picks index 5, "tiff".
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 600; ++i) {
        const std::string type = types[next() % std::size(types)];
        // With only 50 stems, many paths repeat; an empty type leaves out the dot too.
        const std::string path = "/p/" + std::to_string(next() % 50) + (type.empty() ? "" : "." + type);
        const int w = i % 3 == 0 ? int(next() % 3000) : sides[next() % std::size(sides)];
        const int h = i % 5 == 0 ? int(next() % 3000) : sides[next() % std::size(sides)];
        items.push_back(MakeItem(path, w, h, int32_t(next() % 1000)));
    }
    return items;
}

std::vector<TImageListItem *> SortedByKeyTexts(std::vector<TImageListItem *> items, int32_t code) {
    // Stability leaves equal keys in incoming order, so pass entries in path order to match the
    // view. Codes with a non-string key, such as soFileSize, make std::get throw.
    std::stable_sort(items.begin(), items.end(), [code](TImageListItem *a, TImageListItem *b) {
        return std::get<std::string>(a->GetSortKey(code)) < std::get<std::string>(b->GetSortKey(code));
    });
    return items;
}
