/*
 * Opens a HEIF file through libheif, picks the primary picture or its thumbnail, and takes the
 * width from the handle alone or from the decoded pixels.
 */
#include "RawDecoders.h"

#include <libheif/heif.h>

int RawLibheif(const std::string &path, bool thumbnail, bool headerOnly) {
    heif_context *context = heif_context_alloc();
    int width = 0;
    heif_image_handle *primary = nullptr;
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
        // Stays the primary when no thumbnail is asked for or the file lists none, so such a file
        // is measured at full size.
        heif_image_handle *item = primary;
        heif_item_id id = 0;
        if (thumbnail && heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) == 1)
            heif_image_handle_get_thumbnail(primary, id, &item);
        if (headerOnly) {
            width = heif_image_handle_get_width(item);
        } else {
            heif_image *image = nullptr;
            if (heif_decode_image(item, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
                heif_error_Ok)
                width = heif_image_get_primary_width(image);
            heif_image_release(image);
        }
        // Without a thumbnail both names hold one handle, which must be released once only.
        if (item != primary) heif_image_handle_release(item);
        heif_image_handle_release(primary);
    }
    heif_context_free(context);
    return width;
}
