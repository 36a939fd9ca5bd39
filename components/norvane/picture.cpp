/*
 * Makes the BGRA32 pictures that decoders fill, and finishes them afterwards. The colour steps
 * rewrite pixels in place, moving between rows by the stride; Upright may return a different
 * bitmap instead. DecodeJpegXl runs SwapRedBlue before ConvertToSrgb, so that the conversion meets
 * BGRA rows.
 */
#include "picture.h"

#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/color_transform.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/flip_rotator.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace norvane {

bool FitsPixelLimit(std::int64_t width, std::int64_t height, int bytesPerPixel) {
    // PixelsFit takes bits per pixel, so 4 bytes become 32 and 16 become 128.
    return imaging::PixelsFit(width, height, bytesPerPixel * 8);
}

MemoryBitmapPtr NewPicture(std::int64_t width, std::int64_t height) {
    if (!FitsPixelLimit(width, height)) return nullptr;
    return imaging::MemoryBitmap::CreateForOverwrite(int(width), int(height), imaging::PixelFormat::BGRA32);
}

void ConvertToSrgb(imaging::MemoryBitmap& picture, const QByteArray& iccProfile) {
    if (iccProfile.isEmpty()) return;
    const auto transform = imaging::ColorRowTransform(iccProfile, imaging::kProfileToSrgb);
    if (!transform) return;
    const int width = picture.GetSize().width;
    // Each row is converted into this buffer and copied back, so bytes beyond width * 4 in a row
    // stay untouched.
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    for (int y = 0; y < picture.GetSize().height; ++y) {
        std::uint8_t* line = picture.Data() + std::size_t(y) * picture.Stride();
        transform(line, row.data(), width);
        std::memcpy(line, row.data(), row.size());
    }
}

MemoryBitmapPtr Upright(MemoryBitmapPtr picture, int exifOrientation) {
    const int transform = imaging::TransformOfOrientation(exifOrientation);
    if (!picture || transform == imaging::kTransformNone) return picture;
    return imaging::FlipRotateBitmap(*picture, transform);
}

void Unpremultiply(imaging::MemoryBitmap& picture) {
    const imaging::Size size = picture.GetSize();
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* p = picture.Data() + std::size_t(y) * picture.Stride();
        for (int x = 0; x < size.width; ++x, p += 4) {
            const int a = p[3];
            if (a == 255) continue;
            // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. Colour above alpha would pass 255 and is clamped; alpha 0 gives black instead
            // of dividing by zero.
            for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : std::uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
        }
    }
}

void SwapRedBlue(imaging::MemoryBitmap& picture) {
    const imaging::Size size = picture.GetSize();
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* p = picture.Data() + std::size_t(y) * picture.Stride();
        for (int x = 0; x < size.width; ++x, p += 4) std::swap(p[0], p[2]);
    }
}

bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Opening at the end made tellg the file size. A failed tellg (-1) and an empty file both stop
    // here, before anything is allocated.
    if (size <= 0 || std::uint64_t(size) > maxBytes) return false;
    try {
        out.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.seekg(0);
    return bool(in.read(out.data(), size));
}

}  // namespace norvane
