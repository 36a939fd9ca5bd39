/*
 * Holds pictures as rows padded to four bytes in one heap block, and copies rectangles out of such
 * blocks. The creating functions all get their block from Allocate, which checks the size, applies
 * the limit and settles whether pixels and padding start as zeros. CreateFromMemory and
 * CreateFromSource then fill the pixels, while reading back goes through CopyRectFromRows, which
 * also serves buffers not owned by a MemoryBitmap. Failures come back as nullptr or false, so
 * callers must test the result.
 */
#include "platform/imaging/memory_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace imaging {

// Zero means the format has no pixel layout; Allocate refuses such a bitmap.
int BitsPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8: return 8;
    case PixelFormat::BGR24: return 24;
    case PixelFormat::BGR32:
    case PixelFormat::BGRA32:
    case PixelFormat::PBGRA32: return 32;
    case PixelFormat::Unknown: break;
    }
    return 0;
}

std::uint64_t ByteCount(std::uint64_t stride, std::uint64_t height) { return stride * height; }

// Rounds a row up to whole 32-bit words, in bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, so 16 bytes for 15 bytes of pixels.
std::uint64_t AlignedStride(std::int64_t width, int bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    return ((std::uint64_t(width) * std::uint64_t(bitsPerPixel) + 31) / 32) * 4;
}

std::uint64_t MaxPixelBytes() {
    // 4 GiB: a 32-bit picture of a billion pixels. Anything larger is refused before allocating.
    return std::uint64_t(4) << 30;
}

// Must stay the counterpart of the malloc and calloc in Allocate; the default delete[] would be
// undefined behaviour on that memory.
void MemoryBitmap::Free::operator()(std::uint8_t* p) const { std::free(p); }

MemoryBitmap::MemoryBitmap(int width, int height, PixelFormat format, std::size_t stride)
    : m_width(width), m_height(height), m_format(format), m_stride(stride) {}

std::shared_ptr<MemoryBitmap> MemoryBitmap::Allocate(int width, int height, PixelFormat format, bool zeroed) {
    const int bpp = BitsPerPixel(format);
    if (width <= 0 || height <= 0 || bpp == 0) return nullptr;
    const std::uint64_t stride = AlignedStride(width, bpp);
    // Cannot wrap: with int sizes and at most 32 bits a pixel, the stride stays below 2^33 and the
    // height below 2^31.
    const std::uint64_t bytes = ByteCount(stride, std::uint64_t(height));
    if (bytes > MaxPixelBytes()) return nullptr;
    std::shared_ptr<MemoryBitmap> bitmap;
    try {
        bitmap.reset(new MemoryBitmap(width, height, format, std::size_t(stride)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // calloc, not new[](): a large zeroed buffer is then fresh zero pages, with no pass to clear it.
    bitmap->m_pixels.reset(static_cast<std::uint8_t*>(zeroed ? std::calloc(std::size_t(bytes), 1)
                                                             : std::malloc(std::size_t(bytes))));
    // malloc and calloc report failure by null rather than by an exception, so the catch above
    // does not cover them.
    if (!bitmap->m_pixels) return nullptr;
    bitmap->m_bytes = std::size_t(bytes);
    const std::size_t rowBytes = std::size_t((std::uint64_t(width) * std::uint64_t(bpp) + 7) / 8);
    // Only the padding is cleared here, so that it never holds leftover heap contents; in the
    // 5-pixel, 24-bit case that is byte 15 of each 16-byte row.
    if (!zeroed && rowBytes < stride)
        for (int y = 0; y < height; ++y) std::memset(bitmap->Row(y) + rowBytes, 0, std::size_t(stride) - rowBytes);
    return bitmap;
}

std::shared_ptr<MemoryBitmap> MemoryBitmap::Create(int width, int height, PixelFormat format) {
    return Allocate(width, height, format, true);
}

std::shared_ptr<MemoryBitmap> MemoryBitmap::CreateForOverwrite(int width, int height, PixelFormat format) {
    return Allocate(width, height, format, false);
}

std::shared_ptr<MemoryBitmap> MemoryBitmap::CreateFromMemory(int width, int height, PixelFormat format,
                                                             std::size_t stride, const std::uint8_t* pixels) {
    if (!pixels) return nullptr;
    auto bitmap = CreateForOverwrite(width, height, format);
    if (!bitmap) return nullptr;
    const std::size_t rowBytes = std::size_t(AlignedStride(width, BitsPerPixel(format)));
    // Without the padding, so a caller's tightly packed rows (stride 15 in that case) are accepted
    // and never read past their end.
    const std::size_t copyBytes = std::min(rowBytes, std::size_t((std::uint64_t(width) * BitsPerPixel(format) + 7) / 8));
    if (stride < copyBytes) return nullptr;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->Row(y), pixels + std::size_t(y) * stride, copyBytes);
    return bitmap;
}

std::shared_ptr<MemoryBitmap> MemoryBitmap::CreateFromSource(const BitmapSourcePtr& source) {
    if (!source) return nullptr;
    // The result is then the very object passed in, so writes through either pointer show in both.
    if (auto same = std::dynamic_pointer_cast<MemoryBitmap>(source)) {
        // A memory bitmap is already materialised: copying it would only cost memory.
        return same;
    }
    const Size size = source->GetSize();
    // The source writes every pixel.
    auto bitmap = CreateForOverwrite(size.width, size.height, source->GetPixelFormat());
    if (!bitmap) return nullptr;
    try {
        // A null rectangle asks for the whole picture. On failure the partly filled bitmap is
        // dropped, not returned.
        if (!source->CopyPixels(nullptr, bitmap->m_stride, bitmap->m_bytes, bitmap->m_pixels.get())) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;  // a picture that cannot be made is not there
    }
    return bitmap;
}

bool MemoryBitmap::CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    return CopyRectFromRows(m_pixels.get(), m_stride, GetSize(), BitsPerPixel(m_format), rect, stride,
                            bufferSize, buffer);
}

bool CopyRectFromRows(const std::uint8_t* pixels, std::size_t srcStride, Size size, int bitsPerPixel,
                      const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    const Rect r = rect ? *rect : Rect{0, 0, size.width, size.height};
    if (!pixels || !buffer || bitsPerPixel % 8 != 0) return false;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return false;
    // Summed in 64 bits, since x + width could overflow an int and slip past the bound.
    if (std::int64_t(r.x) + r.width > size.width || std::int64_t(r.y) + r.height > size.height) return false;
    const std::size_t bytesPerPixel = std::size_t(bitsPerPixel / 8);
    const std::size_t rowBytes = std::size_t(r.width) * bytesPerPixel;
    // A shorter stride would make output rows overlap. The size check that follows counts the last
    // row without its padding: three 15-byte rows at stride 16 need 2 * 16 + 15 = 47 bytes, not
    // 48.
    if (stride < rowBytes) return false;
    // In division form: stride x rows could wrap around 64 bits.
    if (rowBytes > bufferSize || (r.height > 1 && stride > (bufferSize - rowBytes) / std::size_t(r.height - 1)))
        return false;
    // Bytes between the end of one output row and the start of the next are left as the caller had
    // them.
    for (int y = 0; y < r.height; ++y)
        std::memcpy(buffer + std::size_t(y) * stride,
                    pixels + std::size_t(r.y + y) * srcStride + std::size_t(r.x) * bytesPerPixel, rowBytes);
    return true;
}

}  // namespace imaging
