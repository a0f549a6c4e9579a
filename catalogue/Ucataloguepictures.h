// The view windows' pictures, taken from the program's catalogue.
#pragma once

#include "Upicturesource.h"

class TCataloguePictures : public TPictureSource {
public:
    // The first catalogue entry of that path answers.
    bool IsListed(const std::string &path) override;
    bool PictureArrived(const std::string &path, bool decoded, std::string &dimension) override;
};
