#pragma once
// Small pictures and instrumented sources for the tests of the scalers and transforms.
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace imaging::testing {

// A bitmap whose byte c of pixel (x, y) is value(x, y, c).
inline MemoryBitmapPtr MakeBitmap(int width, int height, PixelFormat format,
                                  const std::function<int(int x, int y, int c)>& value) {
    auto bitmap = MemoryBitmap::Create(width, height, format);
    const int bytes = BitsPerPixel(format) / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bytes; ++c) bitmap->Row(y)[x * bytes + c] = std::uint8_t(value(x, y, c));
    return bitmap;
}

inline int PixelByte(const MemoryBitmap& bitmap, int x, int y, int c) {
    return bitmap.Row(y)[x * (BitsPerPixel(bitmap.GetPixelFormat()) / 8) + c];
}

// Pulls the whole source into memory (nullptr when it fails).
inline MemoryBitmapPtr Pull(const BitmapSourcePtr& source) { return MemoryBitmap::CreateFromSource(source); }

// Pulls a rectangle of the source into a tight buffer; empty when it fails.
inline std::vector<std::uint8_t> PullRect(const BitmapSourcePtr& source, Rect rect) {
    const std::size_t stride = std::size_t(rect.width) * (BitsPerPixel(source->GetPixelFormat()) / 8);
    std::vector<std::uint8_t> pixels(stride * std::size_t(rect.height));
    if (!source->CopyPixels(&rect, stride, pixels.size(), pixels.data())) return {};
    return pixels;
}

// The rectangle of a bitmap in memory, laid out as PullRect lays it out.
inline std::vector<std::uint8_t> RectOf(const MemoryBitmap& bitmap, Rect rect) {
    const std::size_t bytes = std::size_t(BitsPerPixel(bitmap.GetPixelFormat()) / 8);
    std::vector<std::uint8_t> pixels;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        pixels.insert(pixels.end(), bitmap.Row(y) + rect.x * bytes, bitmap.Row(y) + (rect.x + rect.width) * bytes);
    return pixels;
}

// A source that is not a memory bitmap, counts its pixel requests, can fail on demand and can
// offer a reduced stand-in, as a decoder would.
class ProbeSource final : public BitmapSource {
public:
    explicit ProbeSource(MemoryBitmapPtr pixels) : m_pixels(std::move(pixels)) {}
    Size GetSize() const override { return m_pixels->GetSize(); }
    PixelFormat GetPixelFormat() const override { return m_pixels->GetPixelFormat(); }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        ++copies;
        if (fail) return false;
        return m_pixels->CopyPixels(rect, stride, bufferSize, buffer);
    }
    std::shared_ptr<BitmapSource> CreateReduced(int minWidth, int minHeight) override {
        reducedMinWidth = minWidth;
        reducedMinHeight = minHeight;
        return reduced;
    }

    std::atomic<int> copies{0};
    bool fail = false;
    BitmapSourcePtr reduced;
    int reducedMinWidth = 0;
    int reducedMinHeight = 0;

private:
    MemoryBitmapPtr m_pixels;
};

// A picture that hands out its rows top to bottom, as a decoder of a sequential scan does, and
// records how it was read.
class RowProbe final : public BitmapSource, public RowSequence {
public:
    explicit RowProbe(MemoryBitmapPtr pixels) : m_pixels(std::move(pixels)) {}
    Size GetSize() const override { return m_pixels->GetSize(); }
    PixelFormat GetPixelFormat() const override { return m_pixels->GetPixelFormat(); }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t size, std::uint8_t* buffer) override {
        ++copies;
        return m_pixels->CopyPixels(rect, stride, size, buffer);
    }
    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override {
        ++opened;
        return std::make_unique<Reader>(*this, x, width, firstRow);
    }

    int copies = 0;
    int opened = 0;
    int largestRead = 0;
    int rowsRead = 0;
    int failAtRow = -1;  // reading this row fails

private:
    class Reader final : public RowReader {
    public:
        Reader(RowProbe& probe, int x, int width, int next) : m_probe(probe), m_x(x), m_width(width), m_next(next) {}
        bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
            const Size size = m_probe.GetSize();
            if (count <= 0 || m_next + count > size.height) return false;
            if (m_probe.failAtRow >= 0 && m_next + count > m_probe.failAtRow) return false;
            const Rect r{m_x, m_next, m_width, count};
            if (!m_probe.m_pixels->CopyPixels(&r, stride, stride * std::size_t(count), buffer)) return false;
            m_probe.largestRead = std::max(m_probe.largestRead, count);
            m_probe.rowsRead += count;
            m_next += count;
            return true;
        }
        bool SkipRows(int count) override {
            m_next += count;
            return m_next <= m_probe.GetSize().height;
        }

    private:
        RowProbe& m_probe;
        int m_x, m_width, m_next;
    };

    MemoryBitmapPtr m_pixels;
};


}  // namespace imaging::testing
