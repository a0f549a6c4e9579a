#include "Ucataloguepictures.h"

#include "Ufactory.h"

bool TCataloguePictures::IsListed(const std::string &path) {
    return GetFactory()->GetImagesList()->Find(path) != nullptr;
}

bool TCataloguePictures::PictureArrived(const std::string &path, bool decoded, std::string &dimension) {
    // Found again by its path: the entry may have gone while its picture was decoded.
    TImageListItem *item = GetFactory()->GetImagesList()->Find(path);
    if (!item) return false;
    if (!decoded) {
        // Noted, so the list file drops it at the next save.
        item->NoteDecodeFailed();
        return false;
    }
    dimension = item->GetDimension();
    return true;
}
