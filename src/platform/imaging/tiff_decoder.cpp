#include "platform/imaging/tiff_decoder.h"

#include "platform/imaging/memory_bitmap.h"

#include <tiffio.h>

#include <cstring>
#include <mutex>

namespace imaging {
namespace {

// libtiff's client I/O over our stream, with this handle's own position.
struct TiffIo {
    FileRange range;
    std::uint64_t pos = 0;
    bool shrank = false;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* io = static_cast<TiffIo*>(h);
    if (size <= 0 || io->pos >= io->range.length) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), io->range.length - io->pos);
    const std::int64_t got =
        io->range.stream->ReadSomeAt(io->range.offset + io->pos, std::size_t(n), buffer);
    if (got < std::int64_t(n)) io->shrank = true;
    if (got <= 0) return 0;
    io->pos += std::uint64_t(got);
    return tmsize_t(got);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* io = static_cast<TiffIo*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = io->pos;
    else if (whence == SEEK_END) base = io->range.length;
    io->pos = base + offset;
    return io->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffIo*>(h)->range.length; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }  // never memory-mapped
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
    TiffIo io;
    TIFF* tif = nullptr;
    explicit TiffHandle(const FileRange& range) {
        io.range = range;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) return;
        // Errors and warnings stay with this handle: nothing on stderr, nothing process-wide.
        TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(MaxPixelBytes()));
        tif = TIFFClientOpenExt("glimmora", "rm", &io, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

struct TiffPage {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Unknown;
    bool associatedAlpha = false;
    QByteArray iccProfile;
};

bool ReadPage(TIFF* tif, TiffPage& page) {
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return false;
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
    page.width = int(w);
    page.height = int(h);
    std::uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    bool alpha = false;
    if (extraCount > 0 && extra) {
        alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA ||
                (extra[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3);
        // libtiff's RGBA interface premultiplies unassociated alpha too, so every alpha page
        // needs undoing.
        page.associatedAlpha = alpha;
    }
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 1;
    page.format = alpha ? PixelFormat::BGRA32 : (gray ? PixelFormat::Gray8 : PixelFormat::BGR24);
    std::uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0 && iccLength < (1u << 30))
        page.iccProfile = QByteArray(static_cast<const char*>(icc), int(iccLength));
    return true;
}

class TiffFrame final : public BitmapFrame {
public:
    TiffFrame(FileRange range, int index, TiffPage page)
        : m_range(std::move(range)), m_index(index), m_page(std::move(page)) {}
    Size GetSize() const override { return {m_page.width, m_page.height}; }
    PixelFormat GetPixelFormat() const override { return m_page.format; }
    QByteArray GetColorProfile() const override { return m_page.iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        Rect r;
        if (!CheckCopyRequest(GetSize(), m_page.format, rect, stride, bufferSize, buffer, r)) return false;
        if (!PixelsFit(m_page.width, m_page.height, 32)) return false;
        TiffHandle handle(m_range);
        if (!handle.tif || !TIFFSetDirectory(handle.tif, tdir_t(m_index))) return false;
        std::uint32_t w = 0, h = 0;
        TIFFGetField(handle.tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(handle.tif, TIFFTAG_IMAGELENGTH, &h);
        if (int(w) != m_page.width || int(h) != m_page.height) return false;  // replaced meanwhile
        char message[1024] = {};
        if (!TIFFRGBAImageOK(handle.tif, message)) return false;
        std::vector<std::uint32_t> raster;
        try {
            raster.resize(std::size_t(w) * h);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Top-left orientation: raster rows come out top-down. A damaged strip fails the page.
        if (!TIFFReadRGBAImageOriented(handle.tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) return false;
        if (handle.io.shrank) return false;
        const int outBytes = BitsPerPixel(m_page.format) / 8;
        for (int y = 0; y < r.height; ++y) {
            const std::uint32_t* src = &raster[std::size_t(r.y + y) * w + std::size_t(r.x)];
            std::uint8_t* out = buffer + std::size_t(y) * stride;
            for (int x = 0; x < r.width; ++x, out += outBytes) {
                const std::uint32_t p = src[x];
                std::uint8_t red = std::uint8_t(TIFFGetR(p)), green = std::uint8_t(TIFFGetG(p)),
                             blue = std::uint8_t(TIFFGetB(p)), a = std::uint8_t(TIFFGetA(p));
                if (outBytes == 1) {
                    out[0] = red;
                    continue;
                }
                if (outBytes == 4 && m_page.associatedAlpha && a != 0 && a != 255) {
                    // Premultiplied by libtiff: our BGRA is straight.
                    red = std::uint8_t(std::min(255, (red * 255 + a / 2) / a));
                    green = std::uint8_t(std::min(255, (green * 255 + a / 2) / a));
                    blue = std::uint8_t(std::min(255, (blue * 255 + a / 2) / a));
                }
                out[0] = blue, out[1] = green, out[2] = red;
                if (outBytes == 4) out[3] = a;
            }
        }
        return true;
    }

private:
    FileRange m_range;
    int m_index;
    TiffPage m_page;
};

class TiffDecoder final : public BitmapDecoder {
public:
    TiffDecoder(FileRange range, int pages) : m_range(std::move(range)), m_frames(std::size_t(pages)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Tiff; }
    int GetFrameCount() const override { return int(m_frames.size()); }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= GetFrameCount()) return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_frames[std::size_t(index)];
        if (!slot.opened) {
            slot.opened = true;
            TiffHandle handle(m_range);
            TiffPage page;
            if (handle.tif && TIFFSetDirectory(handle.tif, tdir_t(index)) && ReadPage(handle.tif, page))
                slot.frame = std::make_shared<TiffFrame>(m_range, index, std::move(page));
        }
        return slot.frame;
    }

private:
    struct Slot {
        bool opened = false;
        BitmapFramePtr frame;
    };
    FileRange m_range;
    std::vector<Slot> m_frames;
    std::mutex m_mutex;
};

}  // namespace

BitmapDecoderPtr OpenTiffDecoder(const FileRange& range) {
    TiffHandle handle(range);
    if (!handle.tif) return nullptr;
    TiffPage first;
    if (!ReadPage(handle.tif, first)) return nullptr;
    const tdir_t pages = TIFFNumberOfDirectories(handle.tif);
    if (pages == 0) return nullptr;
    return std::make_shared<TiffDecoder>(range, int(pages));
}

}  // namespace imaging
