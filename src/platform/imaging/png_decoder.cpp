#include "platform/imaging/png_decoder.h"

#include "platform/imaging/memory_bitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace imaging {
namespace {

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool hasTransparency = false;
    PixelFormat format = PixelFormat::Unknown;
    QByteArray iccProfile;
};

// libpng reports errors through longjmp to the setjmp of the call that started the work;
// nothing is printed and nothing aborts.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* reader = static_cast<StreamReader*>(png_get_io_ptr(png));
    if (!reader->Read(data, length)) png_error(png, "read past the end of the file");
}

struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool Create(StreamReader* reader) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info) return false;
        png_set_read_fn(png, reader, PngRead);
        // Our own size check decides; libpng's default limit of a million pixels a side is kept.
        png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_USE);
        return true;
    }
    ~PngSession() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// No C++ object with a destructor may live in a function that calls setjmp: longjmp would skip it.
bool ReadHeaderChunks(PngSession* s, PngHeader* h) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &h->width, &h->height, &h->bitDepth, &h->colorType, &h->interlace, nullptr,
                 nullptr);
    h->hasTransparency = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
    return true;
}

bool ReadIcc(PngSession* s, png_charp* name, png_bytep* profile, png_uint_32* length) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    int compression = 0;
    return png_get_iCCP(s->png, s->info, name, &compression, profile, length) != 0;
}

PixelFormat OutputFormat(const PngHeader& h) {
    const bool alpha = (h.colorType & PNG_COLOR_MASK_ALPHA) != 0 || h.hasTransparency;
    if (alpha) return PixelFormat::BGRA32;
    if (h.colorType == PNG_COLOR_TYPE_GRAY) return PixelFormat::Gray8;
    return PixelFormat::BGR24;
}

bool ReadPngHeader(const FileRange& range, PngHeader& header) {
    std::uint8_t signature[8];
    if (!range.ReadAt(0, 8, signature) || png_sig_cmp(signature, 0, 8) != 0) return false;
    StreamReader reader(range);
    PngSession session;
    if (!session.Create(&reader) || !ReadHeaderChunks(&session, &header)) return false;
    if (header.width == 0 || header.height == 0 || header.width > INT32_MAX || header.height > INT32_MAX)
        return false;
    header.format = OutputFormat(header);
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (ReadIcc(&session, &name, &profile, &length) && profile && length > 0)
        header.iccProfile = QByteArray(reinterpret_cast<const char*>(profile), int(length));
    return true;
}

struct DecodeJob {
    const PngHeader* header = nullptr;
    Rect rect;
    std::size_t stride = 0;
    std::uint8_t* buffer = nullptr;
    std::uint8_t* scratchRow = nullptr;      // one decoded row, for rows outside the rectangle
    std::vector<png_bytep>* rowPointers = nullptr;  // interlaced pictures: every row of the picture
};

void SetTransforms(png_structp png, png_infop info, const PngHeader& h) {
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (h.hasTransparency) png_set_tRNS_to_alpha(png);
    if (h.bitDepth == 16) png_set_scale_16(png);
    if (h.format != PixelFormat::Gray8) {
        if ((h.colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
}

bool DecodeRows(PngSession* s, DecodeJob* job) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_info(s->png, s->info);
    const PngHeader& h = *job->header;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (width != h.width || height != h.height || bitDepth != h.bitDepth || colorType != h.colorType ||
        interlace != h.interlace || (png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0) != h.hasTransparency)
        return false;  // the file was replaced since it was opened
    SetTransforms(s->png, s->info, h);
    const int passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    const std::size_t bytesPerPixel = std::size_t(BitsPerPixel(h.format) / 8);
    if (png_get_rowbytes(s->png, s->info) != std::size_t(width) * bytesPerPixel) return false;
    const Rect& r = job->rect;
    if (passes > 1) {
        png_read_image(s->png, job->rowPointers->data());
        return true;
    }
    const bool fullRows = r.x == 0 && r.width == int(width);
    for (int y = 0; y < r.y + r.height; ++y) {
        std::uint8_t* out = job->scratchRow;
        if (fullRows && y >= r.y) out = job->buffer + std::size_t(y - r.y) * job->stride;
        png_read_row(s->png, out, nullptr);
        if (y >= r.y && !fullRows)
            std::memcpy(job->buffer + std::size_t(y - r.y) * job->stride, out + std::size_t(r.x) * bytesPerPixel,
                        std::size_t(r.width) * bytesPerPixel);
    }
    return true;  // rows after the rectangle are never decoded
}

class PngFrame final : public BitmapFrame {
public:
    PngFrame(FileRange range, PngHeader header) : m_range(std::move(range)), m_header(std::move(header)) {}
    Size GetSize() const override { return {int(m_header.width), int(m_header.height)}; }
    PixelFormat GetPixelFormat() const override { return m_header.format; }
    QByteArray GetColorProfile() const override { return m_header.iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size size = GetSize();
        Rect r;
        if (!CheckCopyRequest(size, m_header.format, rect, stride, bufferSize, buffer, r)) return false;
        const int bpp = BitsPerPixel(m_header.format);
        if (!PixelsFit(size.width, size.height, bpp)) return false;
        DecodeJob job;
        job.header = &m_header;
        job.rect = r;
        job.stride = stride;
        job.buffer = buffer;
        std::vector<std::uint8_t> scratch;
        DecodedRows whole;
        std::vector<png_bytep> rowPointers;
        const bool wholeRequest = r.x == 0 && r.y == 0 && r.width == size.width && r.height == size.height;
        try {
            if (m_header.interlace != PNG_INTERLACE_NONE) {
                rowPointers.resize(std::size_t(size.height));
                if (wholeRequest) {
                    for (int y = 0; y < size.height; ++y) rowPointers[std::size_t(y)] = buffer + std::size_t(y) * stride;
                } else {
                    if (!whole.Allocate(size.width, size.height, m_header.format)) return false;
                    for (int y = 0; y < size.height; ++y) rowPointers[std::size_t(y)] = whole.Row(y);
                }
                job.rowPointers = &rowPointers;
            } else {
                scratch.resize(std::size_t(AlignedStride(size.width, bpp)));
                job.scratchRow = scratch.data();
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        StreamReader reader(m_range);
        PngSession session;
        if (!session.Create(&reader) || !DecodeRows(&session, &job)) return false;
        if (m_header.interlace != PNG_INTERLACE_NONE && !wholeRequest)
            return CopyRectFromRows(whole.pixels.data(), whole.stride, size, bpp, &r, stride, bufferSize, buffer);
        return true;
    }

private:
    FileRange m_range;
    PngHeader m_header;
};

class PngDecoder final : public BitmapDecoder {
public:
    explicit PngDecoder(BitmapFramePtr frame) : m_frame(std::move(frame)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Png; }
    int GetFrameCount() const override { return 1; }
    BitmapFramePtr GetFrame(int index) override { return index == 0 ? m_frame : nullptr; }

private:
    BitmapFramePtr m_frame;
};

}  // namespace

BitmapFramePtr OpenPngFrame(const FileRange& range) {
    PngHeader header;
    if (!ReadPngHeader(range, header)) return nullptr;
    return std::make_shared<PngFrame>(range, std::move(header));
}

BitmapDecoderPtr OpenPngDecoder(const FileRange& range) {
    auto frame = OpenPngFrame(range);
    if (!frame) return nullptr;
    return std::make_shared<PngDecoder>(std::move(frame));
}

}  // namespace imaging
