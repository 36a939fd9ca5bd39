// libFuzzer target for the whole content-sniffing factory: header walkers of every format
// (JPEG markers, GIF blocks, WebP chunks, TIFF directories) and the library decoders behind them.
#include "platform/imaging/decoder_factory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <vector>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("glimmora-fuzz", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const BitmapDecoderPtr decoder = CreateDecoderFromFile(QString("/proc/self/fd/%1").arg(fd));
    if (!decoder) return 0;
    const int count = decoder->GetFrameCount();
    for (int i = 0; i < count && i < 16; ++i) {
        BitmapSourcePtr frame = decoder->GetFrame(i);
        if (!frame) continue;
        const Size full = frame->GetSize();
        // Large claims are pulled through the smallest reduced source, or not at all.
        if (std::int64_t(full.width) * full.height > (1 << 18)) {
            frame = frame->CreateReduced(1, 1);
            if (!frame) continue;
        }
        const Size s = frame->GetSize();
        if (std::int64_t(s.width) * s.height > (1 << 18)) continue;
        const std::size_t stride = std::size_t(s.width) * std::size_t(BitsPerPixel(frame->GetPixelFormat()) / 8);
        std::vector<std::uint8_t> buffer(stride * std::size_t(s.height));
        frame->CopyPixels(nullptr, stride, buffer.size(), buffer.data());
    }
    return 0;
}
