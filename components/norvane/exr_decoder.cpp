// OpenEXR through the OpenEXR library's RGBA interface (RGB, luminance and YC files alike), the
// data window as the picture, turned to straight alpha and tone mapped to sRGB.
#include "decoders.h"

#include "tone_map.h"

#include <ImfRgbaFile.h>

#include <vector>

namespace norvane {

MemoryBitmapPtr DecodeOpenExr(const std::string& path) {
    try {
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i window = file.dataWindow();
        const std::int64_t width = std::int64_t(window.max.x) - window.min.x + 1;
        const std::int64_t height = std::int64_t(window.max.y) - window.min.y + 1;
        // Half-float RGBA (eight bytes a pixel) besides our copy, refused on the claimed size; and
        // a file whose table of line or tile offsets is not whole (cut short, or a data window
        // grown beyond what it holds) before a buffer of that size is made.
        if (!FitsPixelLimit(width, height, 12) || !file.isComplete()) return nullptr;
        std::vector<Imf::Rgba> pixels(std::size_t(width) * std::size_t(height));
        // The frame buffer is addressed by the file's own coordinates, which may be negative.
        file.setFrameBuffer(pixels.data() - window.min.x - std::ptrdiff_t(window.min.y) * width, 1, std::size_t(width));
        file.readPixels(window.min.y, window.max.y);
        return ToneMapped(int(width), int(height), [&](int x, int y, float* rgba) {
            const Imf::Rgba& p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // OpenEXR's colours are premultiplied by alpha; the viewer's are straight.
            const float a = p.a;
            const float divide = a > 0 && a < 1 ? 1.0f / a : 1.0f;
            rgba[0] = p.r * divide;
            rgba[1] = p.g * divide;
            rgba[2] = p.b * divide;
            rgba[3] = a;
        });
    } catch (...) {
        return nullptr;  // a damaged or cut-short file
    }
}

}  // namespace norvane
