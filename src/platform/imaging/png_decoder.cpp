#include "platform/imaging/png_decoder.h"

#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/png_stream_rows.h"
#include "platform/imaging/scaler_rows.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

namespace imaging {
namespace {

// An interlaced picture is deinterlaced in one whole-picture buffer. Above this size a fitted
// frame is made from the first Adam7 pass instead, and rectangles are refused.
constexpr std::uint64_t kDeinterlaceBudget = std::uint64_t(256) << 20;
// Largest ancillary chunk (a colour profile) libpng may inflate; profiles are a few hundred
// kilobytes at most.
constexpr png_alloc_size_t kChunkBytesMax = png_alloc_size_t(16) << 20;
// Ancillary chunks kept at most; a file of millions of tiny chunks is stopped there.
constexpr png_uint_32 kChunkCacheMax = 1000;
// Adam7: the first column and row, and the steps, of each pass. The first pass alone is every
// eighth pixel each way; with the next two every fourth, with the next four every second.
constexpr int kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int kFirstPassStep = 8;

int PassSpan(png_uint_32 size, int start, int step) {
    return size > png_uint_32(start) ? int((size - png_uint_32(start) + png_uint_32(step) - 1) / png_uint_32(step)) : 0;
}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool hasTransparency = false;
    PixelFormat format = PixelFormat::Unknown;
    QByteArray iccProfile;
    std::array<std::uint8_t, 256 * 4> palette{};  // a palette picture's colours as BGRA, by index
};

// Colours as libpng's expansion gives them: an index past the palette is black, past the
// transparency entries opaque.
void MakePaletteLookup(png_structp png, png_infop info, std::uint8_t* lookup) {
    png_colorp palette = nullptr;
    int colors = 0;
    png_get_PLTE(png, info, &palette, &colors);
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* e = lookup + 4 * i;
        const bool known = palette && i < colors;
        e[0] = known ? palette[i].blue : 0;
        e[1] = known ? palette[i].green : 0;
        e[2] = known ? palette[i].red : 0;
        e[3] = alpha && i < alphas ? alpha[i] : 255;
    }
}

// libpng reports errors through longjmp to the setjmp of the call that started the work;
// nothing is printed and nothing aborts.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

struct PngInput {
    StreamReader* reader = nullptr;
    png_uint_32 height = 0;  // set once the pixels are read: the rows of a picture not interlaced
};

// True once every row has been handed out. libpng then reads on to the end of the
// compressed data, however much more it inflates to.
bool PixelsDone(png_structp png, const PngInput& input) {
    return png_get_current_pass_number(png) >= 7 || (input.height > 0 && png_get_current_row_number(png) >= input.height);
}

void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (PixelsDone(png, *input)) png_error(png, "nothing more is needed");
    if (!input->reader->Read(data, length)) png_error(png, "read past the end of the file");
}

struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngInput input;
    bool Create(StreamReader* reader) {
        input.reader = reader;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info) return false;
        png_set_read_fn(png, &input, PngRead);
        // Our own size check decides; libpng's default limit of a million pixels a side is kept.
        png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_USE);
        png_set_chunk_malloc_max(png, kChunkBytesMax);
        png_set_chunk_cache_max(png, kChunkCacheMax);
        // Text is never shown: skipped unread rather than inflated. Nor are suggested palettes,
        // calibrations or EXIF (read elsewhere) used: skipped too, as libpng would allocate
        // the size such a chunk claims (gigabytes in a small file) before finding it short.
        static const png_byte kUnused[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                           's', 'P', 'L', 'T', 0, 'p', 'C', 'A', 'L', 0, 's', 'C', 'A', 'L', 0,
                                           'e', 'X', 'I', 'f', 0};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, 7);
        // zlib's check sum covers the whole stream, whose end is never read (reading stops after
        // the last row): computing it only costs time.
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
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
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) MakePaletteLookup(session.png, session.info, header.palette.data());
    return true;
}

// `indices`: a palette picture's rows as one index a byte, looked up by the caller.
void SetTransforms(png_structp png, const PngHeader& h, bool indices) {
    if (indices) {
        if (h.bitDepth < 8) png_set_packing(png);
        return;
    }
    if (h.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (h.hasTransparency) png_set_tRNS_to_alpha(png);
    if (h.bitDepth == 16) png_set_scale_16(png);
    if (h.format != PixelFormat::Gray8) {
        if ((h.colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
}

// Reads the chunks up to the pixels again and sets the transforms to our pixel format; false
// when the file no longer has the header it was opened with. With `deinterlace` libpng hands
// out whole rows of an interlaced picture pass after pass; without, the rows of each pass
// as stored. Returns the number of passes in `passes`.
bool StartPixels(PngSession* s, const PngHeader* h, bool deinterlace, bool indices, int* passes) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_info(s->png, s->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (width != h->width || height != h->height || bitDepth != h->bitDepth || colorType != h->colorType ||
        interlace != h->interlace || (png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0) != h->hasTransparency)
        return false;  // the file was replaced since it was opened
    SetTransforms(s->png, *h, indices);
    *passes = deinterlace ? png_set_interlace_handling(s->png) : 1;
    if (interlace == PNG_INTERLACE_NONE) s->input.height = height;
    png_read_update_info(s->png, s->info);
    const std::size_t bytesPerPixel = indices ? 1 : std::size_t(BitsPerPixel(h->format) / 8);
    return png_get_rowbytes(s->png, s->info) == std::size_t(width) * bytesPerPixel;
}

// The next row of the pass into `row` (and, deinterlacing, the rectangle it stands for into
// `display`); false on a damaged or truncated file, after which libpng is not called again.
bool ReadOneRow(PngSession* s, png_bytep row, png_bytep display) {
    // Stopped after the last row was handed out: the row is there.
    if (setjmp(png_jmpbuf(s->png))) return PixelsDone(s->png, s->input);
    png_read_row(s->png, row, display);
    return true;
}

// Rows handed out top to bottom from one libpng pass: the rows of a picture that is not
// interlaced, or the rows of the first Adam7 pass of one that is. A file cut short (or
// damaged) gives the rows that decoded and blank rows after them, as long as its first row
// decoded; rows before the first one asked for are decoded into a scratch row and dropped.
class PngRowReader final : public RowReader {
public:
    PngRowReader(const FileRange& range, int x, int width) : m_reader(range), m_x(x), m_width(width) {}

    bool Open(const PngHeader& header, Size rows, int firstRow) {
        m_rows = rows.height;
        // Palette indices are looked up here, in one pass from the index row to ours, rather
        // than expanded and reordered by libpng in two.
        m_indices = header.colorType == PNG_COLOR_TYPE_PALETTE;
        int passes = 0;
        if (!m_session.Create(&m_reader) || !StartPixels(&m_session, &header, false, m_indices, &passes)) return false;
        m_bytesPerPixel = std::size_t(BitsPerPixel(header.format) / 8);
        if (m_indices) MakePaletteLookup(m_session.png, m_session.info, m_lookup);
        // libpng writes a whole row of the picture even for a row of a pass, which is narrower.
        m_direct = !m_indices && m_x == 0 && m_width == int(header.width);
        try {
            m_scratch.resize(std::size_t(header.width) * m_bytesPerPixel);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return SkipRows(firstRow);
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        if (count < 0 || m_next + count > m_rows) return false;
        const std::size_t bytes = std::size_t(m_width) * m_bytesPerPixel;
        for (int k = 0; k < count; ++k) {
            std::uint8_t* out = buffer + std::size_t(k) * stride;
            if (!Next(m_direct ? out : m_scratch.data())) {
                if (m_decoded == 0) return false;
                std::memset(out, 0, bytes);
            } else if (m_indices) {
                LookUp(m_scratch.data() + m_x, out);
            } else if (!m_direct) {
                std::memcpy(out, m_scratch.data() + std::size_t(m_x) * m_bytesPerPixel, bytes);
            }
        }
        return true;
    }

    bool SkipRows(int count) override {
        if (count < 0 || m_next + count > m_rows) return false;
        for (int k = 0; k < count; ++k)
            if (!Next(m_scratch.data()) && m_decoded == 0) return false;
        return true;
    }

private:
    void LookUp(const std::uint8_t* index, std::uint8_t* out) const {
        if (m_bytesPerPixel == 4) {
            for (int i = 0; i < m_width; ++i) std::memcpy(out + 4 * i, m_lookup + 4 * index[i], 4);
        } else {
            for (int i = 0; i < m_width; ++i, out += 3) {
                const std::uint8_t* e = m_lookup + 4 * index[i];
                out[0] = e[0];
                out[1] = e[1];
                out[2] = e[2];
            }
        }
    }

    bool Next(std::uint8_t* row) {
        ++m_next;
        if (m_failed || !ReadOneRow(&m_session, row, nullptr)) {
            m_failed = true;
            return false;
        }
        ++m_decoded;
        return true;
    }

    StreamReader m_reader;
    PngSession m_session;  // after m_reader, which it reads from
    int m_x;
    int m_width;
    int m_rows = 0;
    int m_next = 0;
    int m_decoded = 0;
    bool m_failed = false;
    bool m_direct = false;
    bool m_indices = false;
    std::size_t m_bytesPerPixel = 0;
    std::vector<std::uint8_t> m_scratch;
    std::uint8_t m_lookup[256 * 4] = {};
};

// Deinterlaces a whole picture into `rows`. Each pass writes only its own pixels, the
// quickest way. A file cut short (or damaged) is decoded again the way of libpng's progressive
// display, where each pass fills the rectangles its pixels stand for: cut after the first pass
// it shows a coarser picture, cut during it the rows it reached and blank below. False when
// not even the first row decoded.
struct DeinterlaceJob {
    std::vector<png_bytep>* rows = nullptr;
    bool display = false;
    int pass = 0;
    int row = 0;
};

bool DeinterlaceRows(PngSession* s, const PngHeader* h, DeinterlaceJob* job) {
    int passes = 0;
    if (!StartPixels(s, h, true, false, &passes)) return false;
    const int height = int(job->rows->size());
    for (job->pass = 0; job->pass < passes; ++job->pass)
        for (job->row = 0; job->row < height; ++job->row) {
            const png_bytep row = (*job->rows)[std::size_t(job->row)];
            if (!ReadOneRow(s, job->display ? nullptr : row, job->display ? row : nullptr)) return false;
        }
    return true;
}

bool DeinterlacePass(const FileRange& range, const PngHeader& header, DeinterlaceJob& job) {
    StreamReader reader(range);
    PngSession session;
    return session.Create(&reader) && DeinterlaceRows(&session, &header, &job);
}

bool Deinterlace(const FileRange& range, const PngHeader& header, std::vector<png_bytep>& rows, std::size_t rowBytes) {
    DeinterlaceJob job;
    job.rows = &rows;
    if (DeinterlacePass(range, header, job)) return true;
    if (job.pass == 0 && job.row == 0) return false;
    job.display = true;
    if (DeinterlacePass(range, header, job)) return true;  // the file changed meanwhile
    // The first pass writes every row down to the one it stopped at; later passes only refine.
    if (job.pass > 0) return true;
    if (job.row == 0) return false;
    for (std::size_t y = std::size_t(job.row); y < rows.size(); ++y) std::memset(rows[y], 0, rowBytes);
    return true;
}

// The pixels of an interlaced picture at every `step`-th column and row (4 or 2) into `rows`:
// the first passes (three or five) as stored, each pixel put where the grid has it; the later
// passes are never read. A file cut short leaves what did not arrive blank; false when not
// even the first row decoded.
bool DecodeGrid(const FileRange& range, const PngHeader& header, int step, std::vector<png_bytep>& rows,
                std::size_t rowBytes) {
    for (png_bytep row : rows) std::memset(row, 0, rowBytes);
    StreamReader reader(range);
    PngSession session;
    int passes = 0;
    if (!session.Create(&reader) || !StartPixels(&session, &header, false, false, &passes)) return false;
    const std::size_t bytes = std::size_t(BitsPerPixel(header.format) / 8);
    std::vector<std::uint8_t> scratch;  // libpng writes a whole row of the picture for a row of a pass
    try {
        scratch.resize(std::size_t(header.width) * bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int lastPass = step == 4 ? 3 : 5;
    bool any = false;
    for (int p = 0; p < lastPass; ++p) {
        const int width = PassSpan(header.width, kPassX0[p], kPassDx[p]);
        const int height = PassSpan(header.height, kPassY0[p], kPassDy[p]);
        if (width == 0 || height == 0) continue;  // libpng skips an empty pass too
        const std::size_t x0 = std::size_t(kPassX0[p] / step) * bytes, dx = std::size_t(kPassDx[p] / step) * bytes;
        for (int i = 0; i < height; ++i) {
            if (!ReadOneRow(&session, scratch.data(), nullptr)) return any;
            any = true;
            std::uint8_t* out = rows[std::size_t((kPassY0[p] + i * kPassDy[p]) / step)] + x0;
            for (int j = 0; j < width; ++j) std::memcpy(out + std::size_t(j) * dx, scratch.data() + std::size_t(j) * bytes, bytes);
        }
    }
    return true;
}

class PngFrame final : public BitmapFrame, public RowSequence {
public:
    // `step` 1: the picture. For an interlaced picture, 8: its first pass, read in sequence; 4
    // or 2: the grid its first passes fill.
    PngFrame(FileRange range, std::shared_ptr<const PngHeader> header, int step = 1)
        : m_range(std::move(range)), m_header(std::move(header)), m_step(step) {}

    Size GetSize() const override { return SizeAt(m_step); }
    PixelFormat GetPixelFormat() const override { return m_header->format; }
    QByteArray GetColorProfile() const override { return m_header->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size size = GetSize();
        Rect r;
        if (!CheckCopyRequest(size, m_header->format, rect, stride, bufferSize, buffer, r)) return false;
        if (InSequence()) {
            std::unique_ptr<RowReader> reader = OpenRows(r.x, r.width, r.y);
            return reader && reader->ReadRows(r.height, stride, buffer);
        }
        return CopyDeinterlaced(r, stride, bufferSize, buffer);
    }

    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override {
        const Size size = GetSize();
        if (!InSequence() || x < 0 || width <= 0 || firstRow < 0 || std::int64_t(x) + width > size.width ||
            firstRow >= size.height)
            return nullptr;
        if (m_step == 1) {
            bool handled = false;
            std::unique_ptr<RowReader> stream = OpenPngStreamRows(m_range, StreamLayout(), x, width, firstRow, &handled);
            if (handled) return stream;
        }
        auto reader = std::make_unique<PngRowReader>(m_range, x, width);
        if (!reader->Open(*m_header, size, firstRow)) return nullptr;
        return reader;
    }

    BitmapSourcePtr CreateReduced(int minWidth, int minHeight) override {
        // Only an interlaced picture too big to deinterlace whole: the first passes are a point
        // sample, coarser than an average of the whole picture, so they stand in only where the
        // whole picture cannot be had. The coarsest grid still at least the asked size.
        if (m_step != 1 || m_header->interlace == PNG_INTERLACE_NONE || BytesAt(1) <= kDeinterlaceBudget) return nullptr;
        for (const int step : {kFirstPassStep, 4, 2}) {
            const Size s = SizeAt(step);
            if (s.width < minWidth || s.height < minHeight) continue;
            if (step != kFirstPassStep && BytesAt(step) > kDeinterlaceBudget) return nullptr;
            return std::make_shared<PngFrame>(m_range, m_header, step);
        }
        return nullptr;
    }

private:
    // What the faster reader needs to know; no channels for pictures it does not take.
    PngStreamLayout StreamLayout() const {
        const PngHeader& h = *m_header;
        PngStreamLayout layout{h.width, h.height, 0, h.bitDepth};
        if (h.interlace != PNG_INTERLACE_NONE) return layout;
        if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
            layout.channels = 1;
            layout.palette = h.palette.data();
            layout.paletteAlpha = h.hasTransparency;
            return layout;
        }
        if (h.bitDepth < 8 || h.hasTransparency) return layout;
        if (h.colorType == PNG_COLOR_TYPE_GRAY) layout.channels = 1;
        if (h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) layout.channels = 2;
        if (h.colorType == PNG_COLOR_TYPE_RGB) layout.channels = 3;
        if (h.colorType == PNG_COLOR_TYPE_RGB_ALPHA) layout.channels = 4;
        return layout;
    }

    bool InSequence() const { return m_step == kFirstPassStep || m_header->interlace == PNG_INTERLACE_NONE; }

    Size SizeAt(int step) const {
        return {int((std::int64_t(m_header->width) + step - 1) / step), int((std::int64_t(m_header->height) + step - 1) / step)};
    }

    std::uint64_t BytesAt(int step) const {
        const Size s = SizeAt(step);
        return ByteCount(AlignedStride(s.width, BitsPerPixel(m_header->format)), std::uint64_t(s.height));
    }

    bool CopyDeinterlaced(const Rect& r, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
        const Size size = GetSize();
        const int bpp = BitsPerPixel(m_header->format);
        const std::size_t rowBytes = std::size_t(size.width) * std::size_t(bpp / 8);
        if (!PixelsFit(size.width, size.height, bpp)) return false;
        const bool whole = r.x == 0 && r.y == 0 && r.width == size.width && r.height == size.height;
        // A rectangle needs the whole picture decoded next to it: bounded. The whole picture
        // goes into the caller's own buffer.
        if (!whole && BytesAt(m_step) > kDeinterlaceBudget) return false;
        DecodedRows decoded;
        std::vector<png_bytep> rows;
        try {
            rows.resize(std::size_t(size.height));
            if (whole) {
                for (int y = 0; y < size.height; ++y) rows[std::size_t(y)] = buffer + std::size_t(y) * stride;
            } else {
                if (!decoded.Allocate(size.width, size.height, m_header->format)) return false;
                for (int y = 0; y < size.height; ++y) rows[std::size_t(y)] = decoded.Row(y);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        const bool ok = m_step == 1 ? Deinterlace(m_range, *m_header, rows, rowBytes)
                                    : DecodeGrid(m_range, *m_header, m_step, rows, rowBytes);
        if (!ok) return false;
        if (whole) return true;
        return CopyRectFromRows(decoded.pixels.data(), decoded.stride, size, bpp, &r, stride, bufferSize, buffer);
    }

    FileRange m_range;
    std::shared_ptr<const PngHeader> m_header;
    int m_step;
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
    auto header = std::make_shared<PngHeader>();
    if (!ReadPngHeader(range, *header)) return nullptr;
    return std::make_shared<PngFrame>(range, std::move(header));
}

BitmapDecoderPtr OpenPngDecoder(const FileRange& range) {
    auto frame = OpenPngFrame(range);
    if (!frame) return nullptr;
    return std::make_shared<PngDecoder>(std::move(frame));
}

}  // namespace imaging
