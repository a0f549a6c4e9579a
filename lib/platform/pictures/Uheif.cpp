#include "Uheif.h"

#include <QColorSpace>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <libheif/heif.h>

#include "Ucolourprofile.h"

// libheif 1.15 has no LIBHEIF_HAVE_VERSION.
#ifndef LIBHEIF_HAVE_VERSION
#define LIBHEIF_HAVE_VERSION(h, m, l) (LIBHEIF_NUMERIC_VERSION >= ((h) << 24 | (m) << 16 | (l) << 8))
#endif

namespace {

// libheif before 1.19 bounds each side only, not the area: its default side
// bound is kept, for panoramas within the area bound, and the area bound is
// checked here from the header before any decode.
constexpr int kMaxHeifSide = 32768;

// The meta box holds the item table and the properties (an ICC profile among
// them); a real one is some kilobytes. Larger ones are refused unread.
constexpr int64_t kMaxMetaBytes = 32 << 20;
// Boxes at the top of a file: a handful in a real one.
constexpr int kMaxTopBoxes = 10000;
// Thumbnails serve previews in boxes up to this size.
constexpr int kThumbnailBox = 256;

uint32_t BE16(const unsigned char *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BE32(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint64_t BE64(const unsigned char *p) { return uint64_t(BE32(p)) << 32 | BE32(p + 4); }
constexpr uint32_t Type(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

void InitLibheifOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// The open file as libheif reads it. libheif reads a few bytes at a time, so
// they come from a window of the file read in one call. For a header read the
// payloads of the media data boxes read as zeros without touching the disk:
// libheif before 1.19 reads every item's data when it opens a file, where the
// size needs only the boxes that describe the items.
class TFileSource {
public:
    TFileSource(const TFileHandle &file, int64_t size) : FFile(file), FSize(size) {}
    TFileSource(const TFileSource &) = delete;
    TFileSource &operator=(const TFileSource &) = delete;

    int64_t Size() const { return FSize; }
    void Blank(int64_t from, int64_t to) { FBlank.emplace_back(from, to); }

    // n bytes at offset; false when the file ends before them or cannot be read.
    bool ReadAt(int64_t offset, void *out, int64_t n) {
        if (offset < 0 || n < 0 || offset > FSize || n > FSize - offset) return false;
        auto *to = static_cast<unsigned char *>(out);
        while (n > 0) {
            int64_t part = n;
            bool blank = false;
            for (const auto &[from, end] : FBlank) {
                if (offset >= from && offset < end) {
                    part = std::min(part, end - offset);
                    blank = true;
                    break;
                }
                if (from > offset) part = std::min(part, from - offset);
            }
            if (blank)
                std::memset(to, 0, size_t(part));
            else if (!ReadFromFile(offset, to, part))
                return false;
            to += part;
            offset += part;
            n -= part;
        }
        return true;
    }

    static const heif_reader kReader;

private:
    bool ReadFromFile(int64_t offset, unsigned char *out, int64_t n) {
        if (n >= kWindow) return ReadFileAt(FFile, out, n, offset) == n;
        if (offset < FWindowAt || offset + n > FWindowAt + FWindowSize) {
            FWindow.resize(kWindow);
            const int64_t got = ReadFileAt(FFile, FWindow.data(), std::min(kWindow, FSize - offset), offset);
            if (got < n) return false;
            FWindowAt = offset;
            FWindowSize = got;
        }
        std::memcpy(out, FWindow.data() + (offset - FWindowAt), size_t(n));
        return true;
    }

    static constexpr int64_t kWindow = 64 * 1024;
    const TFileHandle &FFile;
    const int64_t FSize;
    int64_t FPosition = 0;  // where libheif reads next
    std::vector<std::pair<int64_t, int64_t>> FBlank;
    std::vector<unsigned char> FWindow;
    int64_t FWindowAt = 0, FWindowSize = 0;

    friend struct TReaderCalls;
};

// libheif's reader callbacks on a TFileSource; they throw nothing.
struct TReaderCalls {
    static TFileSource &Of(void *p) { return *static_cast<TFileSource *>(p); }
    static int64_t Position(void *p) { return Of(p).FPosition; }
    static int Read(void *data, size_t size, void *p) {
        TFileSource &s = Of(p);
        if (!s.ReadAt(s.FPosition, data, int64_t(size))) return 1;
        s.FPosition += int64_t(size);
        return 0;
    }
    static int Seek(int64_t position, void *p) {
        TFileSource &s = Of(p);
        if (position < 0 || position > s.FSize) return 1;
        s.FPosition = position;
        return 0;
    }
    static heif_reader_grow_status WaitForSize(int64_t target, void *p) {
        return target > Of(p).FSize ? heif_reader_grow_status_size_beyond_eof
                                    : heif_reader_grow_status_size_reached;
    }
};

// Version 1 of the reader: later libheif versions add members, left empty.
heif_reader ReaderCalls() {
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = TReaderCalls::Position;
    reader.read = TReaderCalls::Read;
    reader.seek = TReaderCalls::Seek;
    reader.wait_for_file_size = TReaderCalls::WaitForSize;
    return reader;
}

const heif_reader TFileSource::kReader = ReaderCalls();

// A box within bytes [at, limit): its type and where its payload and it end.
struct TBox {
    uint32_t type = 0;
    int64_t payload = 0, end = 0;
};

// The box whose header is at head (16 bytes, fewer when limit is nearer); false
// when its header does not fit or it claims to end past limit.
bool BoxAt(const unsigned char *head, int64_t at, int64_t limit, TBox &box) {
    if (limit - at < 8) return false;
    uint64_t size = BE32(head);
    int64_t header = 8;
    if (size == 1) {
        if (limit - at < 16) return false;
        size = BE64(head + 8);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(limit - at);  // up to the end
    }
    if (size < uint64_t(header) || size > uint64_t(limit - at)) return false;
    box = {BE32(head + 4), at + header, at + int64_t(size)};
    return true;
}

// A box at the top of a file of fileSize bytes, from the headBytes (up to 16)
// at its start: it may claim to end past the file. false when its header is
// not whole.
bool TopBoxAt(const unsigned char *head, int64_t headBytes, int64_t at, int64_t fileSize, TBox &box) {
    if (headBytes < 8) return false;
    uint64_t size = BE32(head);
    int64_t header = 8;
    if (size == 1) {
        if (headBytes < 16) return false;
        size = BE64(head + 8);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(fileSize - at);  // up to the end
    }
    if (size < uint64_t(header)) return false;
    const int64_t end = size > uint64_t(INT64_MAX - at) ? INT64_MAX : at + int64_t(size);
    box = {BE32(head + 4), at + header, end};
    return true;
}

// The items of the meta box that tell what the primary picture is coded with.
struct TItems {
    bool hasPrimary = false;
    uint32_t primary = 0;
    std::map<uint32_t, uint32_t> type;                     // item type by item
    std::map<uint32_t, std::vector<uint32_t>> inputs;      // a derived picture's inputs ('dimg')
};

// The boxes inside [from, to) of meta, in turn.
template <class TEach>
void EachBox(const std::vector<unsigned char> &meta, int64_t from, int64_t to, TEach each) {
    TBox box;
    for (int64_t at = from; at < to && BoxAt(meta.data() + at, at, to, box); at = box.end) each(box);
}

// pitm, iinf and iref of the meta box's payload; throws on a box cut short.
TItems ReadItems(const std::vector<unsigned char> &meta) {
    TItems items;
    const unsigned char *p = meta.data();
    auto need = [](const TBox &box, int64_t at, int64_t n) {
        if (n > box.end - at) throw EInvalidGraphic("HEIF box is cut short");
    };
    // The meta box is a full box: its version and flags come first.
    need(TBox{0, 0, int64_t(meta.size())}, 0, 4);
    EachBox(meta, 4, int64_t(meta.size()), [&](const TBox &box) {
        if (box.type == Type("pitm")) {
            need(box, box.payload, 4);
            const bool wide = p[box.payload] != 0;
            need(box, box.payload + 4, wide ? 4 : 2);
            items.primary = wide ? BE32(p + box.payload + 4) : BE16(p + box.payload + 4);
            items.hasPrimary = true;
        } else if (box.type == Type("iinf")) {
            need(box, box.payload, 4);
            const int64_t first = box.payload + 4 + (p[box.payload] == 0 ? 2 : 4);
            need(box, box.payload, first - box.payload);
            EachBox(meta, first, box.end, [&](const TBox &infe) {
                if (infe.type != Type("infe")) return;
                need(infe, infe.payload, 4);
                const unsigned version = p[infe.payload];
                if (version < 2) return;  // no item type in the old form
                const int64_t at = infe.payload + 4;
                const int64_t idBytes = version == 2 ? 2 : 4;
                need(infe, at, idBytes + 6);
                const uint32_t id = idBytes == 2 ? BE16(p + at) : BE32(p + at);
                items.type.emplace(id, BE32(p + at + idBytes + 2));
            });
        } else if (box.type == Type("iref")) {
            need(box, box.payload, 4);
            const int64_t idBytes = p[box.payload] == 0 ? 2 : 4;
            EachBox(meta, box.payload + 4, box.end, [&](const TBox &ref) {
                if (ref.type != Type("dimg")) return;
                need(ref, ref.payload, idBytes + 2);
                const uint32_t from = idBytes == 2 ? BE16(p + ref.payload) : BE32(p + ref.payload);
                const int64_t count = BE16(p + ref.payload + idBytes);
                need(ref, ref.payload + idBytes + 2, count * idBytes);
                std::vector<uint32_t> &to = items.inputs[from];
                for (int64_t i = 0, at = ref.payload + idBytes + 2; i < count; ++i, at += idBytes)
                    to.push_back(idBytes == 2 ? BE16(p + at) : BE32(p + at));
            });
        }
    });
    return items;
}

// Whether item is coded as coded: itself, or a picture derived from others
// (a grid of tiles, an overlay, a turned copy) each of whose inputs is.
bool CodedAs(const TItems &items, uint32_t item, uint32_t coded, int depth, int &visits) {
    const auto type = items.type.find(item);
    if (type == items.type.end() || ++visits > 100000) return false;
    if (type->second == coded) return true;
    const bool derived = type->second == Type("grid") || type->second == Type("iovl") || type->second == Type("iden");
    const auto inputs = items.inputs.find(item);
    if (!derived || depth >= 8 || inputs == items.inputs.end() || inputs->second.empty()) return false;
    for (uint32_t input : inputs->second)
        if (!CodedAs(items, input, coded, depth + 1, visits)) return false;
    return true;
}

struct TContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct THandleFree {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct TImageFree {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
using THandle = std::unique_ptr<heif_image_handle, THandleFree>;
using TImage = std::unique_ptr<heif_image, TImageFree>;

void Check(heif_error error) {
    if (error.code != heif_error_Ok)
        throw EInvalidGraphic(std::string("HEIF picture is not valid: ") + (error.message ? error.message : ""));
}

// An open file of the HEIF family, its primary picture of the codec asked for.
class THeifFile {
public:
    // headerOnly: only the size is wanted; no item's data is read.
    THeifFile(const TFileHandle &file, int64_t fileSize, uint32_t coded, bool headerOnly)
        : FSource(file, fileSize) {
        InitLibheifOnce();
        const std::vector<unsigned char> meta = ReadTopBoxes(headerOnly);
        int visits = 0;
        const TItems items = ReadItems(meta);
        if (!items.hasPrimary || !CodedAs(items, items.primary, coded, 0, visits))
            throw EInvalidGraphic("The primary picture is not coded as this file's kind is");

        FContext.reset(heif_context_alloc());
        if (!FContext) throw EInvalidGraphic("Not enough memory for the HEIF reader");
#if LIBHEIF_HAVE_VERSION(1, 19, 0)
        heif_security_limits limits = *heif_context_get_security_limits(FContext.get());
        if (limits.max_image_size_pixels == 0 || limits.max_image_size_pixels > uint64_t(kMaxPicturePixels))
            limits.max_image_size_pixels = uint64_t(kMaxPicturePixels);
        Check(heif_context_set_security_limits(FContext.get(), &limits));
#else
        heif_context_set_maximum_image_size_limit(FContext.get(), kMaxHeifSide);
#endif
        Check(heif_context_read_from_reader(FContext.get(), &TFileSource::kReader, &FSource, nullptr));
        heif_image_handle *primary = nullptr;
        Check(heif_context_get_primary_image_handle(FContext.get(), &primary));
        FPrimary.reset(primary);
        FSize = QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
        CheckPictureSize(FSize.width(), FSize.height());
        // The coded size, before a crop, is what the decoder makes.
        const int codedWidth = heif_image_handle_get_ispe_width(primary);
        const int codedHeight = heif_image_handle_get_ispe_height(primary);
        if (codedWidth > 0 || codedHeight > 0) CheckPictureSize(codedWidth, codedHeight);
    }

    heif_image_handle *Primary() const { return FPrimary.get(); }
    // The primary picture's size, upright.
    QSize Size() const { return FSize; }

    // A thumbnail of the primary picture with the proportions of the primary
    // picture that covers size, the smallest such; none when there is none.
    THandle ThumbnailCovering(QSize size) const {
        const int n = heif_image_handle_get_number_of_thumbnails(Primary());
        if (n <= 0 || n > 64) return nullptr;
        std::vector<heif_item_id> ids(static_cast<size_t>(n));
        heif_image_handle_get_list_of_thumbnail_IDs(Primary(), ids.data(), n);
        THandle best;
        for (heif_item_id id : ids) {
            heif_image_handle *t = nullptr;
            if (heif_image_handle_get_thumbnail(Primary(), id, &t).code != heif_error_Ok) continue;
            THandle thumb(t);
            const int64_t w = heif_image_handle_get_width(t), h = heif_image_handle_get_height(t);
            // A thumbnail rounds its sides to whole pixels; one of other
            // proportions shows another picture.
            const int64_t skew = std::abs(w * FSize.height() - h * FSize.width());
            if (w < size.width() || h < size.height() || skew > FSize.width() + FSize.height()) continue;
            if (w > int64_t(kMaxPicturePixels) / std::max<int64_t>(h, 1)) continue;
            if (!best || w < heif_image_handle_get_width(best.get())) best = std::move(thumb);
        }
        return best;
    }

private:
    // Walks the top boxes: the first must be the file type box; returns the
    // meta box's payload, the media data boxes noted for a header read.
    std::vector<unsigned char> ReadTopBoxes(bool headerOnly) {
        unsigned char head[16];
        TBox box, meta;
        bool haveMeta = false;
        for (int n = 0; box.end < FSource.Size(); ++n) {
            const int64_t at = box.end;
            const int64_t headBytes = std::min<int64_t>(16, FSource.Size() - at);
            if (n >= kMaxTopBoxes) throw EInvalidGraphic("HEIF file has too many boxes");
            if (!FSource.ReadAt(at, head, headBytes)) throw EInvalidGraphic("Cannot read the HEIF file");
            // A few bytes after the last box are left alone.
            if (!TopBoxAt(head, headBytes, at, FSource.Size(), box)) {
                if (n == 0) throw EInvalidGraphic("Not a HEIF file");
                break;
            }
            // A file cut short: its last box claims more than is there. (libheif
            // before 1.19 finds it from the item locations, later ones only
            // when they decode.)
            if (box.end > FSource.Size()) throw EInvalidGraphic("HEIF file is cut short");
            if (n == 0 && box.type != Type("ftyp")) throw EInvalidGraphic("Not a HEIF file");
            if (box.type == Type("meta") && !haveMeta) {
                meta = box;
                haveMeta = true;
            }
            // Before 1.19 libheif reads every item's data as it opens a file.
            if (!LIBHEIF_HAVE_VERSION(1, 19, 0) && headerOnly && box.type == Type("mdat"))
                FSource.Blank(box.payload, box.end);
        }
        if (!haveMeta) throw EInvalidGraphic("HEIF file has no meta box");
        if (meta.end - meta.payload > kMaxMetaBytes) throw EInvalidGraphic("HEIF meta box is too large");
        std::vector<unsigned char> bytes(size_t(meta.end - meta.payload));
        if (!FSource.ReadAt(meta.payload, bytes.data(), int64_t(bytes.size())))
            throw EInvalidGraphic("Cannot read the HEIF meta box");
        return bytes;
    }

    TFileSource FSource;  // read by the context for as long as it lives
    std::unique_ptr<heif_context, TContextFree> FContext;
    THandle FPrimary;
    QSize FSize;
};

uint32_t CodedType(bool av1) { return av1 ? Type("av01") : Type("hvc1"); }

// The colour space the code points (nclx) name, when it is one Qt can convert
// from and not sRGB's own primaries; an invalid one otherwise. HDR transfers
// (PQ, HLG) are left as decoded. The video transfers (BT.709, BT.601, BT.2020)
// are taken as sRGB's curve, as displays show them.
QColorSpace NclxSpace(const heif_color_profile_nclx &n) {
    if (n.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        n.color_primaries == heif_color_primaries_unspecified)
        return QColorSpace();
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0.0f;
    switch (n.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: break;
    case heif_transfer_characteristic_linear: transfer = QColorSpace::TransferFunction::Linear; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default: return QColorSpace();
    }
    return QColorSpace(QPointF(n.color_primary_white_x, n.color_primary_white_y),
                       QPointF(n.color_primary_red_x, n.color_primary_red_y),
                       QPointF(n.color_primary_green_x, n.color_primary_green_y),
                       QPointF(n.color_primary_blue_x, n.color_primary_blue_y), transfer, gamma);
}

// The picture of handle in sRGB: from its ICC profile, else its code points.
// false when handle names no colour space of its own.
bool ToSRGBOf(const heif_image_handle *handle, QImage &image) {
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            image = ToSRGB(std::move(image), icc);
            return true;
        }
    }
    heif_color_profile_nclx *nclx = nullptr;
    const bool found = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
    // libheif may hand over a profile with an error too.
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx *)> owned(
        nclx, heif_nclx_color_profile_free);
    if (!found || !nclx) return false;
    const QColorSpace space = NclxSpace(*nclx);
    if (space.isValid()) {
        image.setColorSpace(space);
        image = ToSRGB(std::move(image));
    }
    return true;
}

heif_decoding_options *DecodingOptions() {
    heif_decoding_options *options = heif_decoding_options_alloc();
    if (!options) throw EInvalidGraphic("Not enough memory for the HEIF decoder");
    // Transformations are applied (the default): the picture comes upright.
    if (options->version >= 2) options->convert_hdr_to_8bit = 1;
    return options;
}

// Decodes handle: as interleaved 8-bit RGBA, or in the codec's own planes.
TImage Decode(const heif_image_handle *handle, bool rgb) {
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(DecodingOptions(),
                                                                                       heif_decoding_options_free);
    heif_image *image = nullptr;
    const heif_error error =
        rgb ? heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            : heif_decode_image(handle, &image, heif_colorspace_undefined, heif_chroma_undefined, options.get());
    TImage owned(image);
    Check(error);
    if (!image) throw EInvalidGraphic("HEIF picture did not decode");
    // What the decoder made must be the size the header promised and was
    // checked against the bound.
    if (heif_image_get_primary_width(image) != heif_image_handle_get_width(handle) ||
        heif_image_get_primary_height(image) != heif_image_handle_get_height(handle))
        throw EInvalidGraphic("HEIF picture decoded at another size than its header's");
    return owned;
}

// The decoded RGBA pixels as a QImage over libheif's buffer (no copy): valid
// as long as image lives.
QImage View(const heif_image *image, bool alpha) {
    int stride = 0;
    const uint8_t *bits = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!bits || stride <= 0) throw EInvalidGraphic("HEIF picture has no pixels");
    const int w = heif_image_get_primary_width(image), h = heif_image_get_primary_height(image);
    QImage::Format format = QImage::Format_RGBX8888;
    if (alpha)
        format = heif_image_is_premultiplied_alpha(const_cast<heif_image *>(image))
                     ? QImage::Format_RGBA8888_Premultiplied
                     : QImage::Format_RGBA8888;
    return QImage(bits, w, h, stride, format);
}

// The view scaled down to size by averaging (Qt's smooth scaling, which
// spreads a large picture over several threads); RGB32 for an opaque picture,
// premultiplied ARGB32 for one with alpha.
QImage ScaledFrom(const QImage &view, QSize size) {
    QImage scaled = ScaleDownTo(view, size);
    if (!scaled.isNull())
        scaled = scaled.convertToFormat(view.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    if (scaled.isNull()) throw EInvalidGraphic("Not enough memory for the fitted picture");
    return scaled;
}

// The view in the formats pictures are handed over in, a copy of its own.
QImage Copied(const QImage &view) {
    QImage::Format format = QImage::Format_RGB32;
    if (view.format() == QImage::Format_RGBA8888) format = QImage::Format_ARGB32;
    if (view.format() == QImage::Format_RGBA8888_Premultiplied) format = QImage::Format_ARGB32_Premultiplied;
    QImage copy = view.convertToFormat(format);
    if (copy.isNull()) throw EInvalidGraphic("Not enough memory for the HEIF picture");
    return copy;
}

}  // namespace

void THeifFamilyGraphic::ReadPixels(const TFileHandle &file, int64_t fileSize, QSize box, TPixels pixels) {
    const THeifFile heif(file, fileSize, CodedType(FCodec == TCodec::Av1), false);
    const QSize natural = heif.Size();
    const QSize fitted = pixels == TPixels::Whole ? natural : FittedSize(natural, box);
    THandle thumbnail;
    if (pixels != TPixels::Whole && fitted != natural && std::max(box.width(), box.height()) <= kThumbnailBox)
        thumbnail = heif.ThumbnailCovering(fitted);
    const heif_image_handle *item = thumbnail ? thumbnail.get() : heif.Primary();
    if (thumbnail) {
        const QSize size(heif_image_handle_get_width(item), heif_image_handle_get_height(item));
        CheckPictureSize(size.width(), size.height());
    }

    QImage image;
    {
        const TImage decoded = Decode(item, true);
        const QImage view = View(decoded.get(), heif_image_handle_has_alpha_channel(item) != 0);
        SetDecodedSize(view.size());
        // A thumbnail for a preview is kept as decoded; the primary picture is
        // scaled down at once, its full size let go with libheif's buffer.
        const bool scale = fitted != view.size() && (pixels == TPixels::Fitted || !thumbnail);
        image = scale ? ScaledFrom(view, fitted) : Copied(view);
    }
    if (!ToSRGBOf(item, image) && thumbnail) ToSRGBOf(heif.Primary(), image);
    FImage = std::move(image);
    FSize = natural;
}

void THeifFamilyGraphic::LoadFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, QSize(), TPixels::Whole);
}

void THeifFamilyGraphic::LoadReducedFromFile(const std::string &fileName, QSize box) {
    if (!box.isValid()) return LoadFromFile(fileName);
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, box, TPixels::Reduced);
}

void THeifFamilyGraphic::LoadFittedFromFile(const std::string &fileName, QSize box) {
    if (!box.isValid()) {
        LoadFromFile(fileName);
        return;
    }
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    ReadPixels(file, fileSize, box, TPixels::Fitted);
}

void THeifFamilyGraphic::LoadSizeFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &) {
    const THeifFile heif(file, fileSize, CodedType(FCodec == TCodec::Av1), true);
    FImage = QImage();
    FSize = heif.Size();
}

void THeifFamilyGraphic::LoadCheckFromFile(const std::string &fileName) {
    int64_t fileSize = 0;
    const TFileHandle file = OpenPictureFile(fileName, &fileSize);
    LoadCheckFromOpenFile(file, fileSize, fileName);
}

void THeifFamilyGraphic::LoadCheckFromOpenFile(const TFileHandle &file, int64_t fileSize, const std::string &) {
    const THeifFile heif(file, fileSize, CodedType(FCodec == TCodec::Av1), false);
    Decode(heif.Primary(), false);
    FImage = QImage();
    FSize = heif.Size();
}
