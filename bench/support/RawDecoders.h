// Each picture library's own plain decode of a file: the baselines the
// benchmarks measure the program's classes against. Declared for the
// libraries this build reads; each is built where its library is found.
#pragma once

#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#ifdef HALVORIX_HAVE_WEBP
// libwebp on its own: the file read whole and decoded straight into a BGRA
// picture of size, scaled while decoding when size is not the picture's own;
// on a second thread of libwebp's when threads. Whether it decoded.
bool RawWebPDecode(const std::string &path, QSize size, bool threads);
#endif

#ifdef HALVORIX_HAVE_JXL
// libjxl on its own, on the calling thread (no parallel runner): the file read
// whole and decoded into one 8-bit RGBA buffer. Whether it decoded.
bool RawJxlDecode(const std::string &path, std::vector<uint8_t> &pixels);
#endif

#ifdef HALVORIX_HAVE_HEIF
// libheif on its own: the file opened, the primary picture (or its first
// thumbnail) decoded to interleaved 8-bit RGB unless headerOnly; its width,
// 0 when it failed.
int RawLibheif(const std::string &path, bool thumbnail, bool headerOnly);
#endif
