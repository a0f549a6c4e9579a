#include "Ucataloguepictures.h"

#include "Ufactory.h"

std::unique_ptr<TGraphic> TCataloguePictures::DecodeListed(const std::string &path,
                                                           std::string &dimension) {
    TImageListItem *item = GetFactory()->GetImagesList()->Find(path);
    if (!item) return nullptr;
    std::unique_ptr<TGraphic> picture = item->CreateGraphic();
    if (!picture) return nullptr;
    dimension = item->GetDimension();
    return picture;
}
