// PNG through libpng: grey, RGB or RGBA at 8 bits as the source has them, rows handed over a
// band at a time. The ICC profile goes into iCCP, EXIF into eXIf, XMP into an iTXt chunk and
// IPTC into the text chunk other tools use for it.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

namespace imaging {
namespace {

struct Layout {
    PixelFormat format;
    int colorType;
    int bytes;
};

Layout LayoutFor(PixelFormat source) {
    switch (source) {
    case PixelFormat::Gray8: return {PixelFormat::Gray8, PNG_COLOR_TYPE_GRAY, 1};
    case PixelFormat::BGR24: return {PixelFormat::BGR24, PNG_COLOR_TYPE_RGB, 3};
    case PixelFormat::BGR32: return {PixelFormat::BGR32, PNG_COLOR_TYPE_RGB, 4};  // the filler byte is left out
    default: return {PixelFormat::BGRA32, PNG_COLOR_TYPE_RGB_ALPHA, 4};          // straight alpha, as PNG stores it
    }
}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!file->Write(data, length)) png_error(png, "write failed");
}
void FlushData(png_structp) {}
void Warning(png_structp, png_const_charp) {}
[[noreturn]] void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The form ImageMagick and exiv2 give IPTC in PNG: a line with the kind, one with the byte
// count, then the bytes in hexadecimal, 36 to a line.
QByteArray RawProfileText(const char* kind, const QByteArray& bytes) {
    QByteArray text = QByteArray("\n") + kind + "\n" + QByteArray::number(bytes.size()).rightJustified(8, ' ');
    const QByteArray hex = bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 72) text += "\n" + hex.mid(i, 72);
    return text + "\n";
}

struct Job {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Job() { png_destroy_write_struct(&png, &info); }
};

bool Compress(Job& job, BandReader& reader, const Layout& layout, std::vector<std::uint8_t>& band, int bandRows,
              std::vector<png_bytep>& rows, const EncodeOptions& options, const QByteArray& iptcText) {
    png_structp png = job.png;
    png_infop info = job.info;
    const Size size = reader.GetSize();
    const std::size_t stride = std::size_t(size.width) * std::size_t(layout.bytes);
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(size.width), png_uint_32(size.height), 8, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Photos compress about as well without the per-row filter search, at a fraction of the
    // time; level 6 is zlib's own balance.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    if (!options.iccProfile.isEmpty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(options.iccProfile.constData()),
                     png_uint_32(options.iccProfile.size()));
    if (!options.exif.isEmpty())
        png_set_eXIf_1(png, info, png_uint_32(options.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(options.exif.constData())));
    png_text texts[2] = {};
    int textCount = 0;
    if (!options.xmp.isEmpty()) {
        png_text& t = texts[textCount++];
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char*>("XML:com.adobe.xmp");
        t.text = const_cast<char*>(options.xmp.constData());
        t.itxt_length = std::size_t(options.xmp.size());
        t.lang = const_cast<char*>("");
        t.lang_key = const_cast<char*>("");
    }
    if (!iptcText.isEmpty()) {
        png_text& t = texts[textCount++];
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = const_cast<char*>("Raw profile type iptc");
        t.text = const_cast<char*>(iptcText.constData());
        t.text_length = std::size_t(iptcText.size());
    }
    if (textCount > 0) png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    if (layout.format != PixelFormat::Gray8) png_set_bgr(png);
    if (layout.format == PixelFormat::BGR32) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < size.height;) {
        const int count = std::min(bandRows, size.height - y);
        if (!reader.Read(count, band.data(), stride)) return false;
        for (int i = 0; i < count; ++i) rows[std::size_t(i)] = band.data() + std::size_t(i) * stride;
        png_write_rows(png, rows.data(), png_uint_32(count));
        y += count;
    }
    png_write_end(png, info);
    return true;
}

class PngEncoder final : public BitmapEncoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Png; }

    bool Encode(BitmapSource& source, const QString& path, const EncodeOptions& options) override {
        const Size size = source.GetSize();
        if (size.width <= 0 || size.height <= 0) return false;
        const Layout layout = LayoutFor(source.GetPixelFormat());
        BandReader reader(source, layout.format);
        const std::size_t stride = std::size_t(size.width) * std::size_t(layout.bytes);
        const int bandRows = reader.SuggestedRows(stride);
        const QByteArray iptcText = options.iptc.isEmpty() ? QByteArray() : RawProfileText("iptc", options.iptc);
        std::vector<std::uint8_t> band;
        std::vector<png_bytep> rows;
        try {
            band.resize(stride * std::size_t(bandRows));
            rows.resize(std::size_t(bandRows));
        } catch (const std::bad_alloc&) {
            return false;
        }
        OutputFile file;
        if (!file.Open(path)) return false;
        Job job;
        job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
        if (!job.png) return false;
        job.info = png_create_info_struct(job.png);
        if (!job.info) return false;
        png_set_write_fn(job.png, &file, WriteData, FlushData);
        if (!Compress(job, reader, layout, band, bandRows, rows, options, iptcText)) return false;
        return file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreatePngEncoder() { return std::make_unique<PngEncoder>(); }

}  // namespace imaging
