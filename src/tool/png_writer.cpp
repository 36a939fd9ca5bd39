#include "tool/png_writer.h"

#include "platform/imaging/thread_split.h"

#include <QSaveFile>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace tool {

namespace {

// Deflate is most of the time spent writing a photo, so the rows are compressed in bands on
// several cores (each band a run of the one zlib stream, ended on a byte boundary) with ISA-L's
// fastest level, each row with the Sub filter. The file is an ordinary 24-bit PNG.

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

bool WriteChunk(QSaveFile& file, const char type[4], const std::uint8_t* data, std::size_t length) {
    if (length > 0x7FFFFFFFu) return false;
    std::vector<std::uint8_t> head;
    PutBE32(head, std::uint32_t(length));
    head.insert(head.end(), type, type + 4);
    std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(type), 4);
    if (length) crc = crc32_gzip_refl(crc, data, length);
    std::vector<std::uint8_t> tail;
    PutBE32(tail, crc);
    return file.write(reinterpret_cast<const char*>(head.data()), 8) == 8 &&
           (length == 0 || file.write(reinterpret_cast<const char*>(data), qint64(length)) == qint64(length)) &&
           file.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

// One band of rows, filtered and deflated; `adler` is the Adler-32 of its filtered bytes.
struct PngBand {
    std::unique_ptr<std::uint8_t[]> deflated;  // not zeroed: only the bytes written are touched
    std::size_t length = 0;
    std::uint32_t adler = 1;
    std::uint64_t bytes = 0;
    bool ok = false;
};

// Filtered row: the filter byte, then each byte minus the byte of the pixel to its left.
void FilterRow(const std::uint8_t* bgrx, int width, std::uint8_t* out) {
    out[0] = 1;  // Sub
    std::uint8_t* rgb = out + 1;
    std::uint8_t left[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x, bgrx += 4, rgb += 3) {
        const std::uint8_t r = bgrx[2], g = bgrx[1], b = bgrx[0];
        rgb[0] = std::uint8_t(r - left[0]);
        rgb[1] = std::uint8_t(g - left[1]);
        rgb[2] = std::uint8_t(b - left[2]);
        left[0] = r;
        left[1] = g;
        left[2] = b;
    }
}

void DeflateBand(const QImage& image, int y0, int y1, bool last, PngBand& band) {
    const std::size_t rowBytes = std::size_t(image.width()) * 3 + 1;
    const std::size_t inBytes = rowBytes * std::size_t(y1 - y0);
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[inBytes]);
    // Never more than stored blocks: the input, a block header every 64 KiB and the flush.
    const std::size_t capacity = inBytes + (inBytes / 65535 + 2) * 5 + 64;
    band.deflated.reset(new (std::nothrow) std::uint8_t[capacity]);
    auto levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    if (!filtered || !band.deflated) return;
    for (int y = y0; y < y1; ++y) FilterRow(image.constScanLine(y), image.width(), filtered.get() + rowBytes * std::size_t(y - y0));
    band.adler = isal_adler32(1, filtered.get(), inBytes);
    band.bytes = inBytes;

    // Raw deflate: the zlib header and the checksum are written once for the whole stream. Each
    // band starts with an empty window, which costs little at its length.
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.get();
    z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    z.gzip_flag = IGZIP_DEFLATE;
    z.flush = FULL_FLUSH;
    z.end_of_stream = last ? 1 : 0;
    z.next_in = filtered.get();
    z.avail_in = std::uint32_t(inBytes);
    z.next_out = band.deflated.get();
    z.avail_out = std::uint32_t(capacity);
    band.ok = isal_deflate_stateless(&z) == COMP_OK && z.avail_in == 0;
    band.length = capacity - z.avail_out;
}

bool EncodePng(const QImage& image, QSaveFile& file) {
    const int w = image.width(), h = image.height();
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.write(reinterpret_cast<const char*>(kSignature), 8) != 8) return false;
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, std::uint32_t(w));
    PutBE32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    if (!WriteChunk(file, "IHDR", ihdr.data(), ihdr.size())) return false;

    // Bands of about half a million bytes: each starts with an empty window, which costs little
    // at that length.
    const std::int64_t rowBytes = std::int64_t(w) * 3 + 1;
    const int bandCount = int(std::clamp<std::int64_t>(rowBytes * h / (1 << 19), 1, std::min(h, 64)));
    std::vector<PngBand> bands(static_cast<std::size_t>(bandCount));
    imaging::SplitRows(bandCount, rowBytes * h / bandCount * 8, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            DeflateBand(image, int(std::int64_t(h) * i / bandCount), int(std::int64_t(h) * (i + 1) / bandCount),
                        i + 1 == bandCount, bands[std::size_t(i)]);
    });

    // The zlib stream split over IDAT chunks: its header, one chunk a band, its checksum.
    const std::uint8_t header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
    if (!WriteChunk(file, "IDAT", header, 2)) return false;
    uLong adler = 1;
    for (const PngBand& band : bands) {
        if (!band.ok || !WriteChunk(file, "IDAT", band.deflated.get(), band.length)) return false;
        adler = adler32_combine(adler, band.adler, z_off_t(band.bytes));
    }
    std::vector<std::uint8_t> trailer;
    PutBE32(trailer, std::uint32_t(adler));
    if (!WriteChunk(file, "IDAT", trailer.data(), trailer.size())) return false;
    return WriteChunk(file, "IEND", nullptr, 0);
}

}  // namespace

bool WritePng(const QImage& picture, const QString& path) {
    if (picture.isNull()) return false;
    // Rows of 32 bits, blue first, as the viewer's frames are; anything else is converted once.
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32 ||
                                 picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!EncodePng(image, file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tool
