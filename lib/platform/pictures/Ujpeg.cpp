#include "Ujpeg.h"

#include <QSysInfo>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Uareascaler.h"
#include "Ucolourprofile.h"
#include "Uorientation.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

// libjpeg is C code built without unwind tables, so no exception may cross its
// frames. Its errors longjmp back to a setjmp in one of the small stage
// functions below; between each setjmp and the libjpeg calls there is nothing
// with a destructor, and the stage's caller turns a failed stage into an
// exception once libjpeg is no longer on the stack.

namespace {

// Working memory libjpeg may take: the coefficient buffers of a progressive
// picture at the pixel bound (2 bytes per coefficient, up to 4 full-size
// components), plus room for its tables and row buffers.
constexpr long kMaxJpegMemory = long(kMaxPicturePixels * 8 + (64 << 20));

// A real progressive picture has around ten scans; thousands of tiny scans only
// serve to make the decoder spin.
constexpr int kMaxJpegScans = 500;

constexpr size_t kFullReadBuffer = 64 * 1024;
constexpr size_t kHeaderReadBuffer = 4 * 1024;

// Everything one decode needs, in plain C layout: cinfo first, so libjpeg's
// callbacks get back to the whole context from the pointer they are given.
struct TJpegContext {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    intptr_t file;  // the native handle of the open file
    JOCTET *buffer;
    size_t bufferSize;
    bool startOfFile;
    bool saveProfile;  // keep the ICC profile's segments (only a decode of pixels needs them)
    bool tooManyScans;
    bool endedEarly;  // the data stopped before the picture did
};

TJpegContext *ContextOf(j_common_ptr cinfo) { return reinterpret_cast<TJpegContext *>(cinfo); }
TJpegContext *ContextOf(j_decompress_ptr cinfo) { return reinterpret_cast<TJpegContext *>(cinfo); }

extern "C" {

void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(ContextOf(cinfo)->jump, 1); }

// Warnings are counted, never fatal in themselves; a file that ends before its
// picture does is noted, so the decode can refuse it once libjpeg is done (what
// is missing would show as a grey area).
void JpegEmitMessage(j_common_ptr cinfo, int msgLevel) {
    if (msgLevel >= 0) return;
    cinfo->err->num_warnings++;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) ContextOf(cinfo)->endedEarly = true;
}

void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
    TJpegContext *c = ContextOf(cinfo);
    if (c->cinfo.input_scan_number > kMaxJpegScans) {
        c->tooManyScans = true;
        JpegErrorExit(cinfo);
    }
}

void FdInitSource(j_decompress_ptr) {}

boolean FdFillInputBuffer(j_decompress_ptr cinfo) {
    TJpegContext *c = ContextOf(cinfo);
    long n;
#ifdef _WIN32
    DWORD got = 0;
    n = ReadFile(reinterpret_cast<HANDLE>(c->file), c->buffer, DWORD(c->bufferSize), &got, nullptr)
            ? long(got)
            : -1;
#else
    do {
        n = long(::read(int(c->file), c->buffer, c->bufferSize));
    } while (n < 0 && errno == EINTR);
#endif
    if (n <= 0) {
        if (c->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // As libjpeg's own file source does: end the stream with a fake EOI, so
        // a picture cut short keeps what was decoded.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        c->buffer[0] = JOCTET(0xFF);
        c->buffer[1] = JOCTET(JPEG_EOI);
        n = 2;
    }
    c->src.next_input_byte = c->buffer;
    c->src.bytes_in_buffer = size_t(n);
    c->startOfFile = false;
    return TRUE;
}

void FdSkipInputData(j_decompress_ptr cinfo, long numBytes) {
    TJpegContext *c = ContextOf(cinfo);
    if (numBytes <= 0) return;
    while (numBytes > long(c->src.bytes_in_buffer)) {
        numBytes -= long(c->src.bytes_in_buffer);
        FdFillInputBuffer(cinfo);
    }
    c->src.next_input_byte += numBytes;
    c->src.bytes_in_buffer -= size_t(numBytes);
}

void FdTermSource(j_decompress_ptr) {}

}  // extern "C"

// Stage 1: set up libjpeg on the file and read the header.
bool JpegReadHeader(TJpegContext *c) {
    c->cinfo.err = jpeg_std_error(&c->err);
    c->err.error_exit = JpegErrorExit;
    c->err.emit_message = JpegEmitMessage;
    c->err.output_message = JpegOutputMessage;
    if (setjmp(c->jump)) return false;
    jpeg_create_decompress(&c->cinfo);
    c->cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    c->src.init_source = FdInitSource;
    c->src.fill_input_buffer = FdFillInputBuffer;
    c->src.skip_input_data = FdSkipInputData;
    c->src.resync_to_restart = jpeg_resync_to_restart;
    c->src.term_source = FdTermSource;
    c->src.bytes_in_buffer = 0;
    c->src.next_input_byte = nullptr;
    c->cinfo.src = &c->src;
    c->progress.progress_monitor = JpegProgress;
    c->cinfo.progress = &c->progress;
    // The orientation is in the EXIF segment (APP1), the colour profile in
    // APP2 segments; libjpeg reads past both either way, so keeping them costs
    // only their copy.
    jpeg_save_markers(&c->cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (c->saveProfile) jpeg_save_markers(&c->cinfo, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(&c->cinfo, TRUE) == JPEG_HEADER_OK;
}

// The profile libjpeg gathers from the saved APP2 segments; it allocates it
// with malloc.
bool JpegReadProfile(TJpegContext *c, JOCTET **data, unsigned int *length) {
    if (setjmp(c->jump)) return false;
    return jpeg_read_icc_profile(&c->cinfo, data, length) != 0;
}

// Stage 1b: the smallest DCT scale, n/8, whose output still covers
// width x height (the natural size when nothing smaller does).
bool JpegChooseScale(TJpegContext *c, JDIMENSION width, JDIMENSION height) {
    if (setjmp(c->jump)) return false;
    j_decompress_ptr cinfo = &c->cinfo;
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo->scale_num = n;
        cinfo->scale_denom = 8;
        jpeg_calc_output_dimensions(cinfo);
        if (cinfo->output_width >= width && cinfo->output_height >= height) break;
    }
    return true;
}

// Stage 2: start decompressing (a progressive picture is read in whole here).
bool JpegStart(TJpegContext *c) {
    if (setjmp(c->jump)) return false;
    return jpeg_start_decompress(&c->cinfo) != 0;
}

// Stage 3: decode every row into bits; CMYK rows go through cmykRow. With a
// scaler, bits holds four rows, which are handed to it as they are decoded.
bool JpegReadRows(TJpegContext *c, unsigned char *bits, size_t bytesPerLine, unsigned char *cmykRow,
                  bool adobeInverted, TAreaScaler *scaler) {
    if (setjmp(c->jump)) return false;
    j_decompress_ptr cinfo = &c->cinfo;
    const JDIMENSION width = cinfo->output_width;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        unsigned char *target = scaler ? bits : bits + size_t(first) * bytesPerLine;
        if (cmykRow) {
            JSAMPROW row = cmykRow;
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
            // RGB32 words; Adobe writes CMYK inverted (0 = full ink).
            auto *out = reinterpret_cast<uint32_t *>(target);
            for (JDIMENSION x = 0; x < width; ++x) {
                unsigned cc = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2],
                         k = cmykRow[4 * x + 3];
                if (!adobeInverted) {
                    cc = 255 - cc;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                out[x] = 0xFF000000u | ((cc * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
            }
        } else {
            JSAMPROW rows[4];
            const JDIMENSION left = cinfo->output_height - cinfo->output_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(left, 4);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = target + i * bytesPerLine;
            if (jpeg_read_scanlines(cinfo, rows, n) == 0) return false;
        }
        if (scaler)
            for (JDIMENSION y = first; y < cinfo->output_scanline; ++y)
                scaler->AddRow(target + (y - first) * bytesPerLine);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Owns one decode: the file, the context and libjpeg's state.
class TJpegReader {
public:
    // With profile, the colour profile is kept for Profile().
    TJpegReader(const std::string &fileName, size_t bufferSize, bool profile)
        : TJpegReader(OpenPictureFile(fileName), nullptr, bufferSize, profile) {}
    // Reads the file open as file from its start, whatever was read of it
    // before; it stays open after.
    TJpegReader(const TFileHandle &file, size_t bufferSize, bool profile)
        : TJpegReader(TFileHandle(), &file, bufferSize, profile) {}
    TJpegReader(const TJpegReader &) = delete;
    TJpegReader &operator=(const TJpegReader &) = delete;

    jpeg_decompress_struct &Info() { return FContext->cinfo; }
    // The size the decode gives, before any scaling of its rows.
    QSize OutputSize() const { return QSize(int(FOutputWidth), int(FOutputHeight)); }

private:
    TJpegReader(TFileHandle owned, const TFileHandle *borrowed, size_t bufferSize, bool profile)
        : FFile(std::move(owned)),
          FContext(new TJpegContext(), TContextDeleter()),
          FBuffer(new JOCTET[bufferSize]) {
        if (borrowed && !RewindFile(*borrowed)) throw EInvalidGraphic("Cannot read picture file");
        FContext->file = borrowed ? borrowed->Native() : FFile.Native();
        FContext->buffer = FBuffer.get();
        FContext->bufferSize = bufferSize;
        FContext->startOfFile = true;
        FContext->saveProfile = profile;
        if (!JpegReadHeader(FContext.get())) Fail();
        CheckComplete();
        CheckPictureSize(FContext->cinfo.image_width, FContext->cinfo.image_height);
        FOutputWidth = FContext->cinfo.image_width;
        FOutputHeight = FContext->cinfo.image_height;
    }

public:

    // The orientation of the first EXIF segment; 1 without one.
    int Orientation() const {
        for (jpeg_saved_marker_ptr m = FContext->cinfo.marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
                return ExifSegmentOrientation(m->data, m->data_length);
        return 1;
    }

    // The ICC profile its APP2 segments carry, whole; empty without one or
    // when its pieces do not fit together.
    QByteArray Profile() {
        JOCTET *data = nullptr;
        unsigned int length = 0;
        if (!JpegReadProfile(FContext.get(), &data, &length) || !data) return QByteArray();
        QByteArray profile(reinterpret_cast<const char *>(data), int(length));
        std::free(data);
        return profile;
    }

    // Decode at the smallest scale that still gives at least size.
    void ReduceTo(QSize size) {
        if (!JpegChooseScale(FContext.get(), JDIMENSION(size.width()), JDIMENSION(size.height()))) Fail();
        FOutputWidth = FContext->cinfo.output_width;
        FOutputHeight = FContext->cinfo.output_height;
    }

    // The pixels; with a valid size below the output's, scaled down to it by
    // averaging as the rows come.
    QImage Decode(QSize scaledTo = QSize()) {
        jpeg_decompress_struct &cinfo = FContext->cinfo;
        QImage::Format format;
        bool cmyk = false;
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            format = QImage::Format_Grayscale8;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            format = QImage::Format_RGB32;
            cmyk = true;
            break;
        default:
            // RGB32 is 0xffRRGGBB words; the alpha variants make libjpeg fill
            // the fourth byte with 0xFF.
            cinfo.out_color_space =
                QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
            format = QImage::Format_RGB32;
            break;
        }
        if (!JpegStart(FContext.get())) Fail();
        if (cinfo.output_width != FOutputWidth || cinfo.output_height != FOutputHeight)
            throw EInvalidGraphic("JPEG output size is not the size asked for");

        const QSize output(int(cinfo.output_width), int(cinfo.output_height));
        const bool scaled = scaledTo.isValid() && scaledTo != output;
        QImage image(scaled ? scaledTo : output, format);
        if (image.isNull()) throw EInvalidGraphic("Not enough memory for the JPEG picture");
        std::vector<unsigned char> cmykRow(cmyk ? size_t(cinfo.output_width) * 4 : 0);
        std::optional<TAreaScaler> scaler;
        std::vector<unsigned char> rows;  // four output rows on their way to the scaler
        size_t bytesPerLine = size_t(image.bytesPerLine());
        unsigned char *bits = image.bits();
        if (scaled) {
            scaler.emplace(output, image);
            bytesPerLine = size_t(output.width()) * size_t(image.depth() / 8);
            rows.resize(bytesPerLine * 4);
            bits = rows.data();
        }
        if (!JpegReadRows(FContext.get(), bits, bytesPerLine, cmyk ? cmykRow.data() : nullptr,
                          cinfo.saw_Adobe_marker != 0, scaler ? &*scaler : nullptr))
            Fail();
        CheckComplete();
        return image;
    }

private:
    // A file cut short is damaged, however much of it decoded.
    void CheckComplete() const {
        if (FContext->endedEarly) throw EInvalidGraphic("JPEG file ends before its picture does");
    }

    [[noreturn]] void Fail() {
        if (FContext->tooManyScans) throw EInvalidGraphic("JPEG picture has too many scans");
        char message[JMSG_LENGTH_MAX] = "JPEG picture is not valid";
        if (FContext->err.msg_code != 0 && FContext->err.format_message)
            FContext->err.format_message(reinterpret_cast<j_common_ptr>(&FContext->cinfo), message);
        throw EInvalidGraphic(message);
    }

    // Safe on a context whose creation never ran or failed half-way.
    struct TContextDeleter {
        void operator()(TJpegContext *c) const {
            jpeg_destroy_decompress(&c->cinfo);
            delete c;
        }
    };

    TFileHandle FFile;
    std::unique_ptr<TJpegContext, TContextDeleter> FContext;
    std::unique_ptr<JOCTET[]> FBuffer;
    JDIMENSION FOutputWidth = 0, FOutputHeight = 0;  // what the decode must give
};

}  // namespace

void TJPEGImage::ReadPixels(const std::string &fileName, QSize box, bool exact, const TFileHandle *file) {
    std::optional<TJpegReader> opened;
    if (file)
        opened.emplace(*file, kFullReadBuffer, true);
    else
        opened.emplace(fileName, kFullReadBuffer, true);
    TJpegReader &reader = *opened;
    const int orientation = reader.Orientation();
    // The box holds the upright picture; the decode makes the stored one, so
    // it is decoded (and scaled) at the stored size of the upright fitted
    // size, and only what is left is turned.
    const QSize stored(int(reader.Info().image_width), int(reader.Info().image_height));
    const QSize natural = TurnedSize(stored, orientation);
    const QSize fitted = TurnedSize(box.isValid() ? FittedSize(natural, box) : natural, orientation);
    if (fitted != stored) reader.ReduceTo(fitted);
    SetDecodedSize(TurnedSize(reader.OutputSize(), orientation));
    const QByteArray profile = reader.Profile();
    QImage image = reader.Decode(exact ? fitted : QSize());
    FImage = ToSRGB(TurnedUpright(std::move(image), orientation), profile);
    FSize = natural;
}

void TJPEGImage::LoadFromFile(const std::string &fileName) { ReadPixels(fileName, QSize(), false); }

void TJPEGImage::LoadReducedFromFile(const std::string &fileName, QSize box) {
    ReadPixels(fileName, box, false);
}

void TJPEGImage::LoadFittedFromFile(const std::string &fileName, QSize box) {
    ReadPixels(fileName, box, true);
}

void TJPEGImage::LoadCheckFromOpenFile(const TFileHandle &file, int64_t, const std::string &fileName) {
    ReadPixels(fileName, QSize(1, 1), false, &file);
}

void TJPEGImage::LoadSizeFromOpenFile(const TFileHandle &file, int64_t, const std::string &) {
    TJpegReader reader(file, kHeaderReadBuffer, false);
    FImage = QImage();
    FSize = TurnedSize(QSize(int(reader.Info().image_width), int(reader.Info().image_height)), reader.Orientation());
}
