#pragma once
// A bitmap held in memory: the materialised form of a source (decoded once, then read many times).
#include "platform/imaging/bitmap_source.h"

#include <memory>

namespace imaging {

class MemoryBitmap final : public BitmapSource {
public:
    // Allocates a zeroed bitmap; nullptr when the size is empty or too large to hold. Large
    // bitmaps come as fresh zero pages: the rows never written cost no memory.
    static std::shared_ptr<MemoryBitmap> Create(int width, int height, PixelFormat format);
    // The same without zeroing the pixels, for a caller about to write every pixel: zeroing a
    // large picture costs about as much as filling it. The bytes past each row's last pixel
    // (stride alignment) are zeroed.
    static std::shared_ptr<MemoryBitmap> CreateForOverwrite(int width, int height, PixelFormat format);
    // Copies the given pixels (rows `stride` bytes apart); nullptr on bad arguments.
    static std::shared_ptr<MemoryBitmap> CreateFromMemory(int width, int height, PixelFormat format,
                                                          std::size_t stride, const std::uint8_t* pixels);
    // Pulls every pixel of the source once; nullptr when the source fails.
    static std::shared_ptr<MemoryBitmap> CreateFromSource(const BitmapSourcePtr& source);

    Size GetSize() const override { return {m_width, m_height}; }
    PixelFormat GetPixelFormat() const override { return m_format; }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize,
                    std::uint8_t* buffer) override;

    std::size_t Stride() const { return m_stride; }
    // Size of the pixel memory in bytes.
    std::size_t ByteSize() const { return m_bytes; }
    std::uint8_t* Data() { return m_pixels.get(); }
    const std::uint8_t* Data() const { return m_pixels.get(); }
    std::uint8_t* Row(int y) { return m_pixels.get() + std::size_t(y) * m_stride; }
    const std::uint8_t* Row(int y) const { return m_pixels.get() + std::size_t(y) * m_stride; }

private:
    MemoryBitmap(int width, int height, PixelFormat format, std::size_t stride);
    static std::shared_ptr<MemoryBitmap> Allocate(int width, int height, PixelFormat format, bool zeroed);

    int m_width;
    int m_height;
    PixelFormat m_format;
    std::size_t m_stride;
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], Free> m_pixels;
    std::size_t m_bytes = 0;
};

using MemoryBitmapPtr = std::shared_ptr<MemoryBitmap>;

// Copies `rect` out of a whole-picture buffer into the caller's buffer with the usual checks.
// Shared by every source that keeps its pixels in memory.
bool CopyRectFromRows(const std::uint8_t* pixels, std::size_t srcStride, Size size, int bitsPerPixel,
                      const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer);

}  // namespace imaging
