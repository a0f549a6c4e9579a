// Picture files made by the tests: small valid pictures of every kind, JPEG
// variants written with libjpeg, and "bombs" whose headers claim huge sizes.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// Four quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right; survives lossy compression well enough to check a pixel.
QImage QuadrantPicture(int width, int height);
// Noise that no encoder compresses: a PNG of it is slow to decode.
QImage NoisePicture(int width, int height);

// The picture written by Qt's writer for format ("bmp", "png", "jpeg", "tiff").
std::string EncodeWithQt(const QImage &image, const char *format, bool progressive = false);
// Whether Qt's PNG reader can scale a picture as it reads it (Qt 6.4's can, 6.8's cannot).
bool PngReaderScales();

// A 2 x 1 GIF: red pixel, then blue.
std::string TinyGif();
// The same GIF with its screen and image sizes set to width x height.
std::string GifWithSize(int width, int height);
// The 2 x 1 GIF with only its image (not its screen) set to width x height.
std::string GifFrameWithSize(int width, int height);
// The 2 x 1 GIF with only its logical screen set to width x height.
std::string GifScreenWithSize(int width, int height);

// A JPEG written with libjpeg from 4-component rows (CMYK or YCCK output), each
// pixel the given ink values; adobe decides whether the Adobe marker is written.
std::string CmykJpeg(int width, int height, const uint8_t ink[4], bool ycck, bool adobe);
// A grey progressive JPEG of 64 x bitPlanes scans: every coefficient is sent
// one bit plane per scan.
std::string ProgressiveGreyJpeg(int width, int height, int bitPlanes);

// A valid picture file of the format with its stored size changed to
// width x height (checksums fixed), the pixel data left as it was.
std::string PngWithSize(int width, int height);
std::string BmpWithSize(int width, int height);
std::string JpegWithSize(int width, int height);
// A grey uncompressed TIFF built by hand, width x height, holding dataBytes bytes
// of pixel data (a valid picture when dataBytes == width * height).
std::string GreyTiff(uint32_t width, uint32_t height, uint32_t dataBytes);

// Peak resident memory of this process in KiB since the last ResetPeakMemory
// (false when the system does not allow resetting it); -1 when unknown.
bool ResetPeakMemory();
long PeakMemoryKb();

// The folder of Debian's gdk-pixbuf test images (from dpkg -L at configure time).
std::string PixbufTestImages();
// Every regular file directly in folder.
std::vector<std::string> FilesIn(const std::string &folder);

// The picture that, stored, shows upright as upright once turned by the EXIF
// orientation (1 to 8): built pixel by pixel from where the orientation puts
// the stored rows and columns, not by the code under test.
QImage StoredForOrientation(const QImage &upright, int orientation);
// A TIFF structure as EXIF keeps it, its first directory holding only the
// orientation tag (big-endian "MM" as many cameras write, or "II").
std::string ExifTiffWithOrientation(int orientation, bool bigEndian);
// The JPEG with an EXIF segment (APP1) holding the orientation put after its
// start; the PNG with an eXIf chunk after its header.
std::string JpegWithOrientation(const std::string &jpeg, int orientation);
std::string PngWithOrientation(const std::string &png, int orientation);
// The JPEG with an ICC profile in one APP2 segment put after its start.
std::string JpegWithProfile(const std::string &jpeg, const std::string &profile);

// Success when the colours are within tolerance in every channel.
::testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance);
