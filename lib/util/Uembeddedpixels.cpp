/*
 * Searches the table front to back and wraps the entry's pixels without copying, so they must
 * outlive the image.
 */
#include "Uembeddedpixels.h"

QImage EmbeddedImage(const TEmbeddedPixels *table, std::string_view name) {
    for (const TEmbeddedPixels *entry = table; entry->name; ++entry)
        if (name == entry->name)
            return QImage(reinterpret_cast<const uchar *>(entry->pixels), entry->width,
                          entry->height, entry->width * 4, QImage::Format_ARGB32_Premultiplied);
    return QImage();
}
