// libFuzzer target for our own BMP/DIB and ICO readers: every input is opened as a BMP file,
// a bare icon image and an icon file, and every frame's pixels are pulled.
#include "platform/imaging/bmp_decoder.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/ico_decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

using namespace imaging;

namespace {

void Pull(BitmapSource& source) {
    const Size size = source.GetSize();
    if (size.width <= 0 || size.height <= 0) return;
    const int bpp = BitsPerPixel(source.GetPixelFormat()) / 8;
    if (bpp <= 0) return;
    // Whole pictures up to 64K pixels; otherwise the last corner (the deepest offsets).
    Rect r{0, 0, size.width, size.height};
    if (std::int64_t(size.width) * size.height > (1 << 16)) {
        r.width = std::min(size.width, 8);
        r.height = std::min(size.height, 8);
        r.x = size.width - r.width;
        r.y = size.height - r.height;
    }
    const std::size_t stride = std::size_t(r.width) * std::size_t(bpp);
    std::vector<std::uint8_t> buffer(stride * std::size_t(r.height));
    source.CopyPixels(&r, stride, buffer.size(), buffer.data());
}

void Frames(const BitmapDecoderPtr& decoder) {
    if (!decoder) return;
    const int count = decoder->GetFrameCount();
    for (int i = 0; i < count && i < 64; ++i)
        if (auto frame = decoder->GetFrame(i)) Pull(*frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("glimmora-fuzz", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const FileStreamPtr stream = FileStream::Open(QString("/proc/self/fd/%1").arg(fd));
    if (!stream) return 0;
    const FileRange range = FileRange::Whole(stream);
    Frames(OpenBmpDecoder(range));
    Frames(OpenIcoDecoder(range));
    if (auto icon = OpenDibFrame(range, true)) Pull(*icon);
    return 0;
}
