// The one place where a picture file becomes a picture object: the file's
// extension alone picks the picture class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ugraphics.h"

// A new, empty picture of the class the extension table gives for extension
// (leading dot, lower case), found by substring search in the table's rows in
// order; none when no row contains it.
std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string &extension);

// Every extension of the table, in its order, each with its dot (".bmp"):
// what a file dialog offers.
std::vector<std::string> GraphicExtensions();

// The picture in the file, or none when no file exists there, its extension
// picks no class, or the class cannot read it. Nothing escapes.
std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string &fileName);

// Like LoadGraphicFromFile, for a picture only to be shown within box: decoded
// at a reduced size where its class can (TGraphic::LoadReducedFromFile). An
// invalid box decodes the whole picture.
std::unique_ptr<TGraphic> LoadReducedGraphicFromFile(const std::string &fileName, QSize box);

// Like LoadGraphicFromFile, for telling whether the file holds a picture and
// of what size (NaturalSize): the same refusals, with the pixels made only as
// far as its class needs to decode all of the file (TGraphic::LoadCheckFromFile).
std::unique_ptr<TGraphic> LoadGraphicForCheck(const std::string &fileName);
// LoadGraphicForCheck with the file opened once for its header and its decode:
// before any pixel is made, beforeDecode is told the pixel bytes the decode will
// hold (as EstimatedDecodeBytes gives them; not called when the file cannot be
// opened), and fileSize gets the file's size as it was opened.
std::unique_ptr<TGraphic> LoadGraphicForCheck(const std::string &fileName, int64_t unknownBytes,
                                              const std::function<void(int64_t bytes)> &beforeDecode,
                                              int64_t &fileSize);

// The pixel bytes a decode of the picture will hold, from its header (what the
// decode budgets reserve); unknown when the header cannot be read.
int64_t EstimatedDecodeBytes(const std::string &fileName, int64_t unknown);

// Like LoadGraphicFromFile, for a picture to be shown within box: its pixels
// are exactly its fitted size (TGraphic::LoadFittedFromFile). An invalid box
// decodes the whole picture.
std::unique_ptr<TGraphic> LoadFittedGraphicFromFile(const std::string &fileName, QSize box);

// Like LoadGraphicFromFile, but reads only the header through the same class:
// true with the picture's width and height, false whenever LoadGraphicFromFile
// would give none for a reason the header shows.
bool ReadGraphicSizeFromFile(const std::string &fileName, int &width, int &height);

// ReadGraphicSizeFromFile that also gives the file's size in bytes, from the
// one open the header read makes.
bool ReadGraphicHeaderFromFile(const std::string &fileName, int &width, int &height, int64_t &fileSize);
