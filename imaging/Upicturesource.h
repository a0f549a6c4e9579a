// Where the view windows get their pictures: the program's list of pictures.
// The list sits in a layer above the windows, so whoever makes the viewer hands
// it down through this interface. The pictures themselves are decoded by the
// decode service; the list says what may be shown and learns what failed.
#pragma once

#include <string>

class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    // Whether the list holds an entry for exactly this path.
    virtual bool IsListed(const std::string &path) = 0;
    // The picture of path was decoded (decoded false: its file gave none). True
    // with the entry's dimension text ("640x480") when it is to be shown; false
    // when the entry has gone meanwhile or the picture is none, which the entry
    // then notes.
    virtual bool PictureArrived(const std::string &path, bool decoded, std::string &dimension) = 0;
};
