#include "platform/imaging/tiff_handle.h"

#include "platform/imaging/bitmap_source.h"

#include <algorithm>
#include <cstdarg>

namespace imaging {
namespace {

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

}  // namespace

TiffHandle::TiffHandle(const FileRange& range) {
    io.range = range;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    // Errors and warnings stay with this handle: nothing on stderr, nothing process-wide.
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // No single buffer of libtiff's (a directory array, a strip's compressed bytes) may grow
    // past this; the decoded rows never come from one buffer that large.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<std::uint64_t>(MaxPixelBytes(), 512ull << 20)));
    tif = TIFFClientOpenExt("glimmora", "rm", &io, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                            TiffUnmap, options);
    TIFFOpenOptionsFree(options);
}

TiffHandle::~TiffHandle() {
    if (tif) TIFFClose(tif);
}

}  // namespace imaging
