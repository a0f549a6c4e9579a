// The view windows' pictures, taken from the program's catalogue.
#pragma once

#include "Upicturesource.h"

class TCataloguePictures : public TPictureSource {
public:
    // The first catalogue entry of that path decodes its picture afresh.
    std::unique_ptr<TGraphic> DecodeListed(const std::string &path, std::string &dimension,
                                           QSize box = QSize()) override;
};
