/*
 * Picks a decoder by comparing a file's first bytes with known signatures. CreateDecoderFromFile
 * reads up to 32 bytes, lets SniffContainerFormat name the format, then returns whatever that
 * format's opener makes of the whole stream. The first matching test decides.
 */
#include "platform/imaging/decoder_factory.h"

#include "platform/imaging/bmp_decoder.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/gif_decoder.h"
#include "platform/imaging/ico_decoder.h"
#include "platform/imaging/jpeg_decoder.h"
#include "platform/imaging/png_decoder.h"
#include "platform/imaging/tiff_decoder.h"
#include "platform/imaging/webp_decoder.h"

#include <cstring>

namespace imaging {

ContainerFormat SniffContainerFormat(const std::uint8_t* d, std::size_t n) {
    if (!d) return ContainerFormat::Unknown;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ContainerFormat::Jpeg;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return ContainerFormat::Png;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return ContainerFormat::Gif;
    // Byte order II (little-endian) or MM (big-endian), then 42 ('*') for classic TIFF or 43 ('+')
    // for BigTIFF.
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0 ||
                   std::memcmp(d, "II+\0", 4) == 0 || std::memcmp(d, "MM\0+", 4) == 0))
        return ContainerFormat::Tiff;
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) return ContainerFormat::Webp;
    // Little-endian words: reserved 0, type 1 for icons, then an image count that must not be 0; a
    // cursor file (type 2) does not match.
    if (n >= 6 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0 && (d[4] | d[5]) != 0) return ContainerFormat::Ico;
    if (n >= 18 && d[0] == 'B' && d[1] == 'M') return ContainerFormat::Bmp;
    // A bare DIB has no signature, so its header is tested only after the signatures have failed.
    if (LooksLikeDib(d, n)) return ContainerFormat::Bmp;
    return ContainerFormat::Unknown;
}

BitmapDecoderPtr CreateDecoderFromFile(const QString& path) {
    const FileStreamPtr stream = FileStream::Open(path);
    if (!stream) return nullptr;
    std::uint8_t head[32] = {};
    const std::int64_t got = stream->ReadSomeAt(0, sizeof head, head);
    if (got <= 0) return nullptr;
    const FileRange range = FileRange::Whole(stream);
    // Passing the count actually read keeps a short file from matching on the zeros left in head.
    switch (SniffContainerFormat(head, std::size_t(got))) {
    case ContainerFormat::Jpeg: return OpenJpegDecoder(range);
    case ContainerFormat::Png: return OpenPngDecoder(range);
    case ContainerFormat::Gif: return OpenGifDecoder(range);
    case ContainerFormat::Tiff: return OpenTiffDecoder(range);
    case ContainerFormat::Webp: return OpenWebpDecoder(range);
    case ContainerFormat::Ico: return OpenIcoDecoder(range);
    case ContainerFormat::Bmp: return OpenBmpDecoder(range);
    default: break;
    }
    return nullptr;
}

}  // namespace imaging
