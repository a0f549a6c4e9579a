// Real picture files for the catalogue's tests and benchmarks.
#pragma once

#include <string>

// Writes a width x height picture to path in the format its extension names
// (bmp/dib, jpg/jpeg, png, gif/giff, tif/tiff); false when it could not.
bool WritePicture(const std::string &path, int width, int height);

// A GIF of the given size (Qt has no GIF writer): uncompressed LZW codes.
bool WriteGif(const std::string &path, int width, int height);
