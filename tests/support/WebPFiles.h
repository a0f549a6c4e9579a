// WebP files made by the tests: bitstreams from libwebp's encoder, and the
// extended container (VP8X, ICCP, EXIF, animation frames) built by hand
// around them, chunk by chunk.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

// The picture as a simple WebP file from libwebp's encoder: lossless (its
// pixels exactly) or lossy at quality. A lossy picture with alpha comes as an
// extended file (VP8X, ALPH, VP8).
std::string EncodeWebP(const QImage &image, bool lossless, float quality = 90);

// The chunks of a WebP file after its RIFF header, less any VP8X chunk: the
// image's own ("VP8 ", "VP8L", or "ALPH" then "VP8 ").
std::string WebPImageChunks(const std::string &webp);

// One RIFF chunk: tag, size, payload, a pad byte when the size is odd.
std::string RiffChunk(const char *tag, const std::string &payload);
// "RIFF", the size, "WEBP", then the chunks.
std::string WebPFile(const std::string &chunks);
// A VP8X chunk: the flags (EXIF_FLAG, ICCP_FLAG, ...) and the canvas size.
std::string Vp8xChunk(uint8_t flags, int width, int height);
// An ANMF chunk: the frame at x, y (even), its size, its image chunks.
std::string AnmfChunk(int x, int y, int width, int height, const std::string &imageChunks);
// An ANIM chunk: transparent background, looping forever.
std::string AnimChunk();

// An extended still of width x height: VP8X (with the flags for what is
// given, exifFlag deciding the EXIF one), ICCP when icc is not empty, the
// image chunks, EXIF when exif is not empty.
std::string WebPWithMetadata(const std::string &simple, int width, int height, bool alpha,
                             const std::string &icc, const std::string &exif, bool exifFlag = true);

// An animation whose VP8X canvas claims width x height, its one frame 1 x 1.
std::string WebPCanvasWithSize(int width, int height);
// A lossless simple file whose header claims width x height over the data of
// a 1 x 1 picture; a side over 16384, the most the header holds, is 16384.
std::string LosslessWebPWithSize(int width, int height);
