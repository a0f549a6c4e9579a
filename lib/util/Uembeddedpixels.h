// Pictures compiled into the program as premultiplied ARGB pixels (tools/embed_pixels
// makes the tables from the PNGs in resources/), so showing them decodes nothing.
#pragma once

#include <QImage>
#include <cstdint>
#include <string_view>

struct TEmbeddedPixels {
    const char *name;  // the file's name without ".png"; none ends a table
    int width;
    int height;
    const uint32_t *pixels;  // rows top to bottom, no padding
};

// The picture of that name in the table, sharing the compiled pixels; a null
// image when the table has none of that name.
QImage EmbeddedImage(const TEmbeddedPixels *table, std::string_view name);
