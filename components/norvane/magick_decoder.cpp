// The long tail (PSD's merged picture, PCX, SGI, Sun raster, DDS, Radiance HDR, XPM, XBM, PFM,
// PAM, GIMP's XCF, TGA) through ImageMagick's Magick++. Only the coder our own sniffing chose is
// run, on the file's bytes handed over in memory: ImageMagick never sees the name (whose prefixes
// and brackets it would interpret) and never guesses a format. Its memory, map and area are
// capped and it may not spill to disk, so a bomb fails inside it instead of taking the machine;
// each reading has a deadline of its own.
#include "decoders.h"

#include "tone_map.h"

#include <Magick++.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace norvane {

namespace {

void SetUpMagick() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        constexpr MagickCore::MagickSizeType kMegabyte = 1 << 20;
        Magick::ResourceLimits::memory(512 * kMegabyte);
        Magick::ResourceLimits::map(512 * kMegabyte);
        Magick::ResourceLimits::area(512 * kMegabyte);
        Magick::ResourceLimits::disk(0);
        Magick::ResourceLimits::width(65535);
        Magick::ResourceLimits::height(65535);
        Magick::ResourceLimits::listLength(16);
        // No time limit of ImageMagick's own: it counts from the first reading in the process and,
        // once passed, ends the whole process (the viewer) at the next one. Deadline below instead.
    });
}

// How long one reading may take.
constexpr std::chrono::seconds kReadingTime{30};

struct Deadline {
    std::chrono::steady_clock::time_point end;
    std::atomic<bool> passed{false};
};

// Asked by the coders as they go (most once a row); false stops the reading.
MagickCore::MagickBooleanType WithinDeadline(const char*, const MagickCore::MagickOffsetType,
                                             const MagickCore::MagickSizeType, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    if (std::chrono::steady_clock::now() < deadline->end) return MagickCore::MagickTrue;
    deadline->passed = true;
    return MagickCore::MagickFalse;
}

bool IsLinear(MagickCore::ColorspaceType space) {
    return space == MagickCore::RGBColorspace || space == MagickCore::scRGBColorspace ||
           space == MagickCore::LinearGRAYColorspace;
}

}  // namespace

MemoryBitmapPtr DecodeWithMagick(const std::string& path, const char* coder) {
    std::string file;
    if (!ReadWholeFile(path, std::uint64_t(1) << 30, file)) return nullptr;
    try {
        SetUpMagick();
        const Magick::Blob blob(file.data(), file.size());
        file.clear();
        file.shrink_to_fit();
        Deadline deadline;
        deadline.end = std::chrono::steady_clock::now() + kReadingTime;
        Magick::Image image;
        MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), WithinDeadline, &deadline);
        image.quiet(true);
        image.subRange(1);  // the first picture (PSD: the merged one)
        image.magick(coder);
        image.ping(blob);
        if (!FitsPixelLimit(std::int64_t(image.columns()), std::int64_t(image.rows()), 16)) return nullptr;
        image.magick(coder);
        image.read(blob);
        // A coder stopped by the deadline hands back what it had read without an error.
        const int width = int(image.columns()), height = int(image.rows());
        if (deadline.passed || width <= 0 || height <= 0) return nullptr;
        if (IsLinear(image.colorSpace()) || image.magick() == "HDR" || image.magick() == "PFM") {
            std::vector<float> rgba(std::size_t(width) * std::size_t(height) * 4);
            image.write(0, 0, std::size_t(width), std::size_t(height), "RGBA", Magick::FloatPixel, rgba.data());
            return ToneMapped(width, height, [&](int x, int y, float* out) {
                const float* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                for (int i = 0; i < 4; ++i) out[i] = p[i];
            });
        }
        MemoryBitmapPtr picture = NewPicture(width, height);
        if (!picture || picture->Stride() != std::size_t(width) * 4) return nullptr;
        image.write(0, 0, std::size_t(width), std::size_t(height), "BGRA", Magick::CharPixel, picture->Data());
        const Magick::Blob icc = image.iccColorProfile();
        if (icc.length() > 0)
            ConvertToSrgb(*picture, QByteArray(static_cast<const char*>(icc.data()), qsizetype(icc.length())));
        // Not turned by image.orientation(): the coders that set it (TGA's origin) have already
        // laid the rows out top-down.
        return picture;
    } catch (...) {
        return nullptr;  // Magick++ reports damage, limits and warnings alike by throwing
    }
}

}  // namespace norvane
