/*
 * Turns a QImage into a HEIF or AVIF file held in a string, and can change the size such a file
 * claims. EncodeHeif picks an encoder, has ToHeifImage copy the pixels into libheif's layout,
 * encodes the picture and then, if asked, a thumbnail, and collects the written file through
 * Append. A failed step that is checked on the way gives an empty string. WithIspeSize works on
 * the finished bytes alone, without libheif.
 */
#include "HeifFixtures.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

namespace {

// libheif's write callback: out is the pointer handed to heif_context_write, here EncodeHeif's
// string. It appends, so the file may arrive in several pieces.
heif_error Append(heif_context *, const void *data, size_t size, void *out) {
    static_cast<std::string *>(out)->append(static_cast<const char *>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// One deleter for the libheif types held by unique_ptr; the pointer's type selects the matching
// release call.
struct TFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
    void operator()(heif_image *i) const { heif_image_release(i); }
    void operator()(heif_encoder *e) const { heif_encoder_release(e); }
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
    void operator()(heif_encoding_options *o) const { heif_encoding_options_free(o); }
};

// The picture as libheif's interleaved RGB(A), 8 bits a channel or more.
std::unique_ptr<heif_image, TFree> ToHeifImage(const QImage &picture, int bitDepth) {
    const bool alpha = picture.hasAlphaChannel();
    // RGBA8888 fixes the byte order in memory as R, G, B, A, so in[4 * x + c] is channel c on any
    // machine. An opaque picture just has its fourth byte skipped.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    // The _LE layouts must agree with the loop below, which stores the low byte of a wide sample
    // first.
    const heif_chroma chroma =
        bitDepth > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                     : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *raw = nullptr;
    if (heif_image_create(w, h, heif_colorspace_RGB, chroma, &raw).code != heif_error_Ok) return nullptr;
    // Owned from here on, so the early return below frees it.
    std::unique_ptr<heif_image, TFree> image(raw);
    if (heif_image_add_plane(raw, heif_channel_interleaved, w, h, bitDepth).code != heif_error_Ok) return nullptr;
    int stride = 0;
    // The stride may be larger than a row's pixels need, so rows are found by it and not by the
    // width.
    uint8_t *out = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3, top = (1 << bitDepth) - 1;
    for (int y = 0; y < h; ++y) {
        const uchar *in = rgba.constScanLine(y);
        uint8_t *row = out + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = in[4 * x + c];
                if (bitDepth > 8) {
                    // Scales 0..255 to 0..top, rounding to nearest. For 10 bits top is 1023: 128
                    // gives (130944 + 127) / 255 = 514, and 255 gives exactly 1023.
                    const int wide = (v * top + 127) / 255;
                    row[2 * (channels * x + c)] = uint8_t(wide & 0xFF);
                    row[2 * (channels * x + c) + 1] = uint8_t(wide >> 8);
                } else {
                    row[channels * x + c] = uint8_t(v);
                }
            }
    }
    return image;
}

}  // namespace

bool HaveHeifEncoder(bool av1) {
    return heif_have_encoder_for_format(av1 ? heif_compression_AV1 : heif_compression_HEVC) != 0;
}

std::string EncodeHeif(const QImage &picture, const THeifEncoding &e) {
    heif_init(nullptr);
    // Declared first and so destroyed last, after the encoder, image and handle that were made for
    // it.
    std::unique_ptr<heif_context, TFree> context(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), e.av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                            &rawEncoder)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, TFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(rawEncoder, e.quality);
    heif_encoder_set_parameter_string(rawEncoder, "chroma", e.chroma);
    // The two codecs' encoders name their speed settings differently, hence one line for each.
    if (e.fast && e.av1) heif_encoder_set_parameter_integer(rawEncoder, "speed", 9);
    if (e.fast && !e.av1) heif_encoder_set_parameter_string(rawEncoder, "preset", "veryfast");
    auto image = ToHeifImage(picture, e.bitDepth);
    if (!image) return {};
    if (!e.icc.isEmpty())
        heif_image_set_raw_color_profile(image.get(), "prof", e.icc.constData(), size_t(e.icc.size()));
    std::unique_ptr<heif_encoding_options, TFree> options(heif_encoding_options_alloc());
    options->image_orientation = heif_orientation(e.orientation);
    // A plain pointer: the options only borrow the profile, so it must live through both encodes
    // below. There is no return between its allocation and its release, and a new one would have
    // to free it.
    heif_color_profile_nclx *nclx = nullptr;
    if (e.nclxPrimaries) {
        nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(e.nclxPrimaries));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, heif_transfer_characteristic_IEC_61966_2_1);
        heif_nclx_color_profile_set_matrix_coefficients(nclx, heif_matrix_coefficients_ITU_R_BT_601_6);
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image.get(), nclx);
        options->output_nclx_profile = nclx;
        // libheif leaves nclx out by default, for macOS's reader.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_image_handle *rawHandle = nullptr;
    const heif_error encoded = heif_context_encode_image(context.get(), image.get(), rawEncoder, options.get(),
                                                         &rawHandle);
    // Wrapped before the result is looked at; after a failed encode the handle stays null and the
    // deleter is not run.
    std::unique_ptr<heif_image_handle, TFree> handle(rawHandle);
    bool ok = encoded.code == heif_error_Ok;
    if (ok && e.thumbnailBox > 0) {
        // Without a picture of its own the thumbnail is made from the main image. It shares the
        // encoder and the options, orientation included.
        auto thumbnail = e.thumbnail.isNull() ? nullptr : ToHeifImage(e.thumbnail, e.bitDepth);
        ok = heif_context_encode_thumbnail(context.get(), thumbnail ? thumbnail.get() : image.get(), rawHandle,
                                           rawEncoder, options.get(), e.thumbnailBox, nullptr)
                 .code == heif_error_Ok;
    }
    if (nclx) heif_nclx_color_profile_free(nclx);
    if (!ok) return {};
    std::string out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = Append;
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok) return {};
    return out;
}

// Finds the boxes by their four letters rather than by walking the box tree, and overwrites in
// place, so the file's length and the offsets stored in it stay right.
std::string WithIspeSize(std::string file, uint32_t width, uint32_t height) {
    // ispe: size, "ispe", version and flags, width, height (big-endian).
    for (size_t at = file.find("ispe"); at != std::string::npos; at = file.find("ispe", at + 4)) {
        // There must be room for the size field before the name and for the 12 bytes after it.
        if (at < 4 || at + 16 > file.size()) continue;
        for (int i = 0; i < 4; ++i) {
            // Highest byte first: a width of 70000 (0x00011170) is written as 00 01 11 70.
            file[at + 8 + i] = char(width >> (24 - 8 * i));
            file[at + 12 + i] = char(height >> (24 - 8 * i));
        }
    }
    return file;
}
