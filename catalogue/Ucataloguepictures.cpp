#include "Ucataloguepictures.h"

#include "Ufactory.h"

std::unique_ptr<TGraphic> TCataloguePictures::DecodeListed(const std::string &path,
                                                           std::string &dimension) {
    TImageListItem *item = GetFactory()->GetImagesList()->Find(path);
    if (!item) return nullptr;
    // A failed decode is noted on the entry by CreateGraphic, so the list file
    // drops it at the next save.
    std::unique_ptr<TGraphic> picture = item->CreateGraphic();
    if (!picture) return nullptr;
    dimension = item->GetDimension();
    return picture;
}
