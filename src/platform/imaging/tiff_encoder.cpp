// TIFF through libtiff: one page of 8-bit grey, RGB or RGB with unassociated alpha, LZW with
// the horizontal predictor, in strips of about 64 KiB written as the bands come. The ICC
// profile goes into its tag (34675). EXIF lives in the TIFF's own directories; the metadata
// library adds it to the finished file.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace imaging {
namespace {

constexpr std::size_t kStripBytes = 64 * 1024;

struct Layout {
    PixelFormat format;  // as the band reader hands the rows out
    int samples;
};

Layout LayoutFor(PixelFormat source) {
    switch (source) {
    case PixelFormat::Gray8: return {PixelFormat::Gray8, 1};
    case PixelFormat::BGR24:
    case PixelFormat::BGR32: return {PixelFormat::BGR24, 3};
    default: return {PixelFormat::BGRA32, 4};
    }
}

// Blue-green-red(-alpha) to the red-green-blue order TIFF stores.
void SwapRedBlue(std::uint8_t* row, int width, int samples) {
    for (int x = 0; x < width; ++x, row += samples) std::swap(row[0], row[2]);
}

struct Tiff {
    TIFF* handle = nullptr;
    ~Tiff() {
        if (handle) TIFFClose(handle);
    }
};

// libtiff works on our descriptor through these; the file itself is closed (and that close
// checked) by OutputFile.
thandle_t HandleOf(int fd) { return reinterpret_cast<thandle_t>(static_cast<std::intptr_t>(fd)); }
int FdOf(thandle_t h) { return int(reinterpret_cast<std::intptr_t>(h)); }
tmsize_t TiffRead(thandle_t h, void* data, tmsize_t size) { return tmsize_t(::read(FdOf(h), data, std::size_t(size))); }
tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t size) {
    auto* p = static_cast<const std::uint8_t*>(data);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(FdOf(h), p + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += n;
    }
    return done;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) { return toff_t(::lseek(FdOf(h), off_t(offset), whence)); }
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) {
    struct stat st {};
    return ::fstat(FdOf(h), &st) == 0 ? toff_t(st.st_size) : 0;
}
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// Errors stay with this handle: the save's result reports them, nothing goes to stderr.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenForWriting(int fd) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // "w" writes a classic TIFF ("w8" would be BigTIFF), which every reader opens.
    TIFF* t = TIFFClientOpenExt("glimmora", "w", HandleOf(fd), TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return t;
}

class TiffEncoder final : public BitmapEncoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Tiff; }

    bool Encode(BitmapSource& source, const QString& path, const EncodeOptions& options) override {
        const Size size = source.GetSize();
        if (size.width <= 0 || size.height <= 0) return false;
        const Layout layout = LayoutFor(source.GetPixelFormat());
        BandReader reader(source, layout.format);
        const std::size_t stride = std::size_t(size.width) * std::size_t(layout.samples);
        const int bandRows = reader.SuggestedRows(stride);
        OutputFile file;
        if (!file.Open(path)) return false;
        Tiff tiff;
        tiff.handle = OpenForWriting(file.Descriptor());
        if (!tiff.handle) return false;
        TIFF* t = tiff.handle;
        const std::uint32_t rowsPerStrip = std::uint32_t(std::max<std::size_t>(1, kStripBytes / stride));
        bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(size.width)) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(size.height)) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples) &&
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
                  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
                  TIFFSetField(t, TIFFTAG_XRESOLUTION, 96.0) && TIFFSetField(t, TIFFTAG_YRESOLUTION, 96.0) &&
                  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (ok && layout.samples == 4) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (ok && !options.iccProfile.isEmpty())
            ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(options.iccProfile.size()),
                              options.iccProfile.constData());
        BandPrefetcher bands(reader, bandRows, stride);  // decoding overlaps compressing
        for (int y = 0; ok && y < size.height;) {
            int count = 0;
            std::uint8_t* band = bands.Next(&count);
            if (!band) return false;
            for (int i = 0; ok && i < count; ++i) {
                std::uint8_t* row = band + std::size_t(i) * stride;
                if (layout.samples >= 3) SwapRedBlue(row, size.width, layout.samples);
                ok = TIFFWriteScanline(t, row, std::uint32_t(y + i), 0) == 1;
            }
            y += count;
        }
        ok = ok && TIFFFlush(t) == 1;
        TIFFClose(t);
        tiff.handle = nullptr;
        return ok && file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreateTiffEncoder() { return std::make_unique<TiffEncoder>(); }

}  // namespace imaging
