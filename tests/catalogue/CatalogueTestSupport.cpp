#include "CatalogueTestSupport.h"

std::string Describe(TImageListItem &item) {
    std::string s = item.FileName + " | " + item.GetName() + " | " + item.GetType() + " | " +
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
