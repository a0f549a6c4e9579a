// Where the view windows get their pictures: the program's list of pictures.
// The list sits in a layer above the windows, so whoever makes the viewer hands
// it down through this interface.
#pragma once

#include <memory>
#include <string>

#include "Ugraphics.h"

class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    // A freshly decoded picture of the list's entry for exactly this path, owned
    // by the caller, with the entry's dimension text ("640x480"); none when the
    // path is not in the list or its picture cannot be decoded. With a valid
    // box the picture is fitted into it (LoadFittedGraphicFromFile): a picture
    // larger than the box is decoded at the size it is shown at.
    virtual std::unique_ptr<TGraphic> DecodeListed(const std::string &path, std::string &dimension,
                                                   QSize box = QSize()) = 0;
};
