// PNG: grey, RGB or RGBA at 8 bits as the source has them. libpng writes the header chunks (the
// ICC profile into iCCP, EXIF into eXIf, XMP into an iTXt chunk and IPTC into the text chunk
// other tools use for it). The picture data is made here: each row filtered with the filter that
// suits it best, then deflated. Deflate is nearly all the time spent on a photo, so it runs on
// several cores: the rows are read in bands, a few at a time, and each
// band is deflated on its own (primed with the end of the band before it, so it compresses as
// well as one stream) and flushed to a byte boundary; the pieces in order, with the zlib header
// and the combined checksum, are the one zlib stream of the IDAT chunks.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"
#include "platform/imaging/thread_split.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {
namespace {

constexpr int kLevel = 3;  // on filtered rows nearly as small as level 6, in half the time
constexpr std::size_t kBandBytes = std::size_t(1) << 20;  // rows deflated as one piece
constexpr std::size_t kWindow = 32768;               // what deflate can refer back to
constexpr int kMaxBandsAtOnce = 16;

struct Layout {
    PixelFormat format;  // as the band reader hands the rows out
    int colorType;
    int bytes;           // of a pixel in the band
    int pngBytes;        // of a pixel in the file
};

Layout LayoutFor(PixelFormat source) {
    switch (source) {
    case PixelFormat::Gray8: return {PixelFormat::Gray8, PNG_COLOR_TYPE_GRAY, 1, 1};
    case PixelFormat::BGR24: return {PixelFormat::BGR24, PNG_COLOR_TYPE_RGB, 3, 3};
    case PixelFormat::BGR32: return {PixelFormat::BGR32, PNG_COLOR_TYPE_RGB, 4, 3};  // the filler byte is left out
    default: return {PixelFormat::BGRA32, PNG_COLOR_TYPE_RGB_ALPHA, 4, 4};          // straight alpha, as PNG stores it
    }
}

// One row's samples as the file stores them: red-green-blue(-alpha) order, no filler byte.
void SamplesOf(const std::uint8_t* in, const Layout& layout, int width, std::uint8_t* out) {
    if (layout.bytes == 1) {
        std::memcpy(out, in, std::size_t(width));
        return;
    }
    for (int x = 0; x < width; ++x, in += layout.bytes, out += layout.pngBytes) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (layout.pngBytes == 4) out[3] = in[3];
    }
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row as the file stores it: the filter byte, then the filtered samples. Of the five
// filters the one whose output is smallest as signed bytes is taken, the choice that lets a
// photo deflate to about half of its size unfiltered. `prior` is the row above (zeros above
// the first row); `scratch` holds four rows of `length` bytes.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp, std::uint8_t* scratch,
               std::uint8_t* out) {
    std::uint8_t* candidates[5] = {const_cast<std::uint8_t*>(row), scratch, scratch + length, scratch + 2 * length,
                                   scratch + 3 * length};
    for (std::size_t i = 0; i < length; ++i) {
        const int x = row[i], a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = prior[i];
        const int c = i >= std::size_t(bpp) ? prior[i - bpp] : 0;
        candidates[1][i] = std::uint8_t(x - a);
        candidates[2][i] = std::uint8_t(x - b);
        candidates[3][i] = std::uint8_t(x - ((a + b) >> 1));
        candidates[4][i] = std::uint8_t(x - Paeth(a, b, c));
    }
    int best = 0;
    std::uint64_t bestSum = ~std::uint64_t(0);
    for (int f = 0; f < 5; ++f) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < length; ++i) sum += std::uint64_t(std::abs(int(std::int8_t(candidates[f][i]))));
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    out[0] = std::uint8_t(best);
    std::memcpy(out + 1, candidates[best], length);
}

void PutBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

bool WriteChunk(OutputFile& file, const char* type, const std::uint8_t* data, std::size_t length) {
    if (length > 0x7FFFFFFFu) return false;
    std::uint8_t head[8];
    PutBE32(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (length > 0) crc = crc32_z(crc, data, length);
    std::uint8_t tail[4];
    PutBE32(tail, std::uint32_t(crc));
    return file.Write(head, 8) && (length == 0 || file.Write(data, length)) && file.Write(tail, 4);
}

// A band of rows on its way into the file: the rows as read, then deflated.
struct Band {
    int rows = 0;
    std::vector<std::uint8_t> pixels;      // as the band reader gave them, `rows` x band stride
    std::vector<std::uint8_t> compressed;  // a piece of the zlib stream
    std::size_t filteredBytes = 0;         // the bytes the piece holds before compression
    uLong adler = 1;                       // their checksum
    bool ok = false;
};

// Deflates one band into its piece of the stream; `previous` (null for the picture's first band)
// is the band above, which primes the window and gives the row above the first.
// Rows are put in file form a few at a time, so only a small buffer is added to the band.
void Deflate(Band& band, const Band* previous, const Layout& layout, int width, bool last) {
    band.ok = false;
    const std::size_t inStride = std::size_t(width) * std::size_t(layout.bytes);
    const std::size_t rowBytes = 1 + std::size_t(width) * std::size_t(layout.pngBytes);
    const std::size_t sampleBytes = rowBytes - 1;
    const int chunkRows = int(std::max<std::size_t>(1, kWindow / rowBytes + 1));
    std::vector<std::uint8_t> chunk, work;
    z_stream z{};
    try {
        chunk.resize(rowBytes * std::size_t(chunkRows));
        work.resize(sampleBytes * 6);  // the row, the row above, four filtered candidates
    } catch (const std::bad_alloc&) {
        return;
    }
    std::uint8_t* current = work.data();
    std::uint8_t* prior = current + sampleBytes;
    std::uint8_t* scratch = prior + sampleBytes;
    // Readies `prior` as the row above row `y` of `from`: the band's own row, the last row of
    // the band before for its first row, zeros above the picture.
    auto priorOf = [&](const Band& from, const Band* before, int y) {
        if (y > 0) SamplesOf(from.pixels.data() + std::size_t(y - 1) * inStride, layout, width, prior);
        else if (before) SamplesOf(before->pixels.data() + std::size_t(before->rows - 1) * inStride, layout, width, prior);
        else std::memset(prior, 0, sampleBytes);
    };
    // Puts `rows` rows of `from` starting at row `y` in file form into the chunk; `prior` must
    // hold the row above row `y`, and holds the last of them afterwards.
    auto fill = [&](const Band& from, int y, int rows) {
        for (int i = 0; i < rows; ++i) {
            SamplesOf(from.pixels.data() + std::size_t(y + i) * inStride, layout, width, current);
            FilterRow(current, prior, sampleBytes, layout.pngBytes, scratch, chunk.data() + std::size_t(i) * rowBytes);
            std::swap(current, prior);
        }
        return std::size_t(rows) * rowBytes;
    };
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // The last rows of the band before in file form: the same bytes deflate saw there. Its first
    // row is left out: the row above that one belongs to a band this one does not see.
    const int tailRows = previous ? std::min(previous->rows - 1, chunkRows) : 0;
    if (tailRows > 0) {
        priorOf(*previous, nullptr, previous->rows - tailRows);
        const std::size_t bytes = fill(*previous, previous->rows - tailRows, tailRows);
        const std::size_t use = std::min(bytes, kWindow);
        deflateSetDictionary(&z, chunk.data() + bytes - use, uInt(use));
    }
    priorOf(band, previous, 0);
    band.filteredBytes = rowBytes * std::size_t(band.rows);
    try {
        band.compressed.resize(deflateBound(&z, uLong(band.filteredBytes)) + 16);
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        return;
    }
    band.adler = 1;
    z.next_out = band.compressed.data();
    z.avail_out = uInt(band.compressed.size());
    bool ok = true;
    for (int y = 0; ok && y < band.rows; y += chunkRows) {
        const int rows = std::min(chunkRows, band.rows - y);
        const std::size_t bytes = fill(band, y, rows);
        band.adler = adler32_z(band.adler, chunk.data(), bytes);
        z.next_in = chunk.data();
        z.avail_in = uInt(bytes);
        const bool end = y + rows >= band.rows;
        const int result = deflate(&z, !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = (end && last ? result == Z_STREAM_END : result == Z_OK) && z.avail_in == 0;
    }
    band.ok = ok;
    band.compressed.resize(band.compressed.size() - z.avail_out);
    deflateEnd(&z);
}

// Reads, compresses and writes the picture data, a few bands at a time.
bool WritePictureData(BandReader& reader, const Layout& layout, OutputFile& file) {
    const Size size = reader.GetSize();
    const std::size_t inStride = std::size_t(size.width) * std::size_t(layout.bytes);
    const std::size_t rowBytes = 1 + std::size_t(size.width) * std::size_t(layout.pngBytes);
    const int bandRows = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(size.height)));
    const int atOnce = std::clamp(SplitThreadLimit(), 1, kMaxBandsAtOnce);
    // One band more than run at once: the last band of a round primes the first of the next.
    std::vector<Band> bands(std::size_t(atOnce) + 1);
    const std::uint8_t header[2] = {0x78, 0x5E};  // deflate, 32 KiB window, a fast level
    bool first = true;
    uLong adler = 1;
    int y = 0;
    bool havePrevious = false;
    while (y < size.height) {
        // Band 0 holds the band before this round (when there is one).
        int count = 0;
        for (int i = 1; i <= atOnce && y < size.height; ++i, ++count) {
            Band& band = bands[std::size_t(i)];
            band.rows = std::min(bandRows, size.height - y);
            try {
                band.pixels.resize(inStride * std::size_t(band.rows));
            } catch (const std::bad_alloc&) {
                return false;
            }
            if (!reader.Read(band.rows, band.pixels.data(), inStride)) return false;
            y += band.rows;
        }
        const bool lastRound = y >= size.height;
        SplitRows(count, std::int64_t(kBandBytes) * 64, [&](int begin, int end) {
            for (int i = begin + 1; i <= end; ++i) {
                const Band* previous = (i > 1 || havePrevious) ? &bands[std::size_t(i - 1)] : nullptr;
                Deflate(bands[std::size_t(i)], previous, layout, size.width, lastRound && i == count);
            }
        });
        for (int i = 1; i <= count; ++i) {
            Band& band = bands[std::size_t(i)];
            if (!band.ok) return false;
            adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
            std::vector<std::uint8_t>& data = band.compressed;
            if (first) data.insert(data.begin(), header, header + 2);
            first = false;
            if (lastRound && i == count) {
                std::uint8_t sum[4];
                PutBE32(sum, std::uint32_t(adler));
                data.insert(data.end(), sum, sum + 4);
            }
            if (!WriteChunk(file, "IDAT", data.data(), data.size())) return false;
        }
        std::swap(bands[0], bands[std::size_t(count)]);
        havePrevious = true;
    }
    return WriteChunk(file, "IEND", nullptr, 0);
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

// The signature and every chunk before the picture data.
bool WriteHeader(Job& job, Size size, const Layout& layout, const EncodeOptions& options, const QByteArray& iptcText) {
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(size.width), png_uint_32(size.height), 8, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
        const QByteArray iptcText = options.iptc.isEmpty() ? QByteArray() : RawProfileText("iptc", options.iptc);
        OutputFile file;
        if (!file.Open(path)) return false;
        Job job;
        job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
        if (!job.png) return false;
        job.info = png_create_info_struct(job.png);
        if (!job.info) return false;
        png_set_write_fn(job.png, &file, WriteData, FlushData);
        if (!WriteHeader(job, size, layout, options, iptcText)) return false;
        return WritePictureData(reader, layout, file) && file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreatePngEncoder() { return std::make_unique<PngEncoder>(); }

}  // namespace imaging
