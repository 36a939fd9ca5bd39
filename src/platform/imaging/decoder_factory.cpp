#include "platform/imaging/decoder_factory.h"

#include "platform/imaging/file_stream.h"
#include "platform/imaging/jpeg_decoder.h"
#include "platform/imaging/png_decoder.h"

#include <cstring>

namespace imaging {

ContainerFormat SniffContainerFormat(const std::uint8_t* d, std::size_t n) {
    if (!d) return ContainerFormat::Unknown;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ContainerFormat::Jpeg;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return ContainerFormat::Png;
    return ContainerFormat::Unknown;
}

BitmapDecoderPtr CreateDecoderFromFile(const QString& path) {
    const FileStreamPtr stream = FileStream::Open(path);
    if (!stream) return nullptr;
    std::uint8_t head[32] = {};
    const std::int64_t got = stream->ReadSomeAt(0, sizeof head, head);
    if (got <= 0) return nullptr;
    const FileRange range = FileRange::Whole(stream);
    switch (SniffContainerFormat(head, std::size_t(got))) {
    case ContainerFormat::Jpeg: return OpenJpegDecoder(range);
    case ContainerFormat::Png: return OpenPngDecoder(range);
    default: break;
    }
    return nullptr;
}

}  // namespace imaging
