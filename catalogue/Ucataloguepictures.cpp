#include "Ucataloguepictures.h"

#include "Ufactory.h"

std::unique_ptr<TGraphic> TCataloguePictures::DecodeListed(const std::string &path,
                                                           std::string &dimension, QSize box) {
    TImageListItem *item = GetFactory()->GetImagesList()->Find(path);
    if (!item) return nullptr;
    // A failed decode is noted on the entry by CreateFittedGraphic, so the
    // list file drops it at the next save.
    std::unique_ptr<TGraphic> picture = item->CreateFittedGraphic(box);
    if (!picture) return nullptr;
    dimension = item->GetDimension();
    return picture;
}
