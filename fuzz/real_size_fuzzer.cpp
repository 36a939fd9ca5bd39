// libFuzzer target for what `glimmora-tool render IN OUT --fit 800 600` does with a picture, at
// the size the file claims (nothing is reduced or skipped for being large): the factory, the
// frame the loader shows, the scaler to the fitted size in the stored format, the conversion, the
// embedded profile, the turn, and the fitted pixels pulled into a frame. Run under a memory cap
// (fuzz/README.md) a small file that claims a huge picture is found as an out-of-memory report.
//
// The steps are those of decode::OpenDecodedPicture, CWICImageLoader::RenderToBitmap,
// decode::ScaleToBgra and FCObjImage::FromWicSource, written out here on the imaging layer so
// that the target needs neither the settings nor the view. Not covered: the Qt readers and the
// last-chance component the loader falls back on when no decoder of ours takes the file, and the
// EXIF reader; the orientation the turn uses comes from the input's last byte instead.
#include "platform/imaging/color_transform.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/scaler.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

using namespace imaging;

namespace {

constexpr int kFitW = 800;
constexpr int kFitH = 600;

// As tool::FitInside: the largest size inside fitW x fitH with the aspect ratio of w x h.
Size FitInside(Size s, int fitW, int fitH) {
    if (std::int64_t(fitW) * s.height <= std::int64_t(fitH) * s.width)
        return {fitW, int(std::clamp<std::int64_t>((std::int64_t(fitW) * s.height * 2 + s.width) / (2 * std::int64_t(s.width)), 1, fitH))};
    return {int(std::clamp<std::int64_t>((std::int64_t(fitH) * s.width * 2 + s.height) / (2 * std::int64_t(s.height)), 1, fitW)), fitH};
}

// The frame the loader shows: the widest of an icon (the first of equals), else the first.
int ShownFrame(BitmapDecoder& decoder) {
    if (decoder.GetContainerFormat() != ContainerFormat::Ico) return 0;
    int index = 0, widest = 0;
    const int count = decoder.GetFrameCount();
    for (int i = 0; i < count; ++i) {
        const BitmapFramePtr frame = decoder.GetFrame(i);
        const int w = frame ? frame->GetSize().width : 0;
        if (w > widest) {
            widest = w;
            index = i;
        }
    }
    return index;
}

// As decode::ScaleToBgra: scaled in the stored format when the scaler takes it, then converted.
BitmapSourcePtr ScaleToBgra(const BitmapSourcePtr& source, int width, int height) {
    BitmapSourcePtr scaled = ScaleSource(source, width, height, InterpolationMode::Fant);
    if (scaled == source && !(source->GetSize() == Size{width, height}))
        scaled = ScaleSource(ConvertSource(source, PixelFormat::BGRA32), width, height, InterpolationMode::Fant);
    return ConvertSource(scaled, PixelFormat::BGRA32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("glimmora-fuzz", 0);
    if (fd < 0 || size == 0) return 0;
    if (ftruncate(fd, 0) != 0) return 0;
    if (pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const BitmapDecoderPtr decoder = CreateDecoderFromFile(QString("/proc/self/fd/%1").arg(fd));
    if (!decoder) return 0;
    const BitmapFramePtr frame = decoder->GetFrame(ShownFrame(*decoder));
    if (!frame) return 0;
    const Size stored = frame->GetSize();
    if (stored.width <= 0 || stored.height <= 0) return 0;

    const int transform = TransformOfOrientation(1 + data[size - 1] % 8);
    const bool quarter = transform & kTransformRotate90;
    const Size shown = quarter ? Size{stored.height, stored.width} : stored;
    const Size fitted = FitInside(shown, kFitW, kFitH);

    BitmapSourcePtr s = ScaleToBgra(frame, quarter ? fitted.height : fitted.width,
                                    quarter ? fitted.width : fitted.height);
    const QByteArray profile = frame->GetColorProfile();
    if (!profile.isEmpty()) s = TransformColors(s, profile, 0);
    if (transform != 0) s = FlipRotateSource(s, transform);

    const BitmapSourcePtr out = ConvertSource(s, PixelFormat::PBGRA32);
    if (!out || out->GetPixelFormat() != PixelFormat::PBGRA32) return 0;
    const Size o = out->GetSize();
    if (o.width <= 0 || o.height <= 0) return 0;
    const std::size_t stride = std::size_t(o.width) * 4;
    std::vector<std::uint8_t> pixels(stride * std::size_t(o.height));
    out->CopyPixels(nullptr, stride, pixels.size(), pixels.data());
    return 0;
}
