#pragma once
// The imaging layer: decoders, lazy bitmap sources and the transforms chained over them.
// A source produces pixels only when CopyPixels is called, one rectangle at a time,
// so a chain "decoder frame -> converter -> scaler" never holds a full-size copy
// unless a consumer asks for full size.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

enum class PixelFormat {
    Unknown,
    Gray8,    // one byte a pixel
    BGR24,    // blue, green, red
    BGR32,    // blue, green, red, unused byte (opaque)
    BGRA32,   // blue, green, red, alpha; colour channels not premultiplied
    PBGRA32,  // blue, green, red, alpha; colour channels premultiplied by alpha
};

int BitsPerPixel(PixelFormat format);

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Bytes needed for `height` rows of `stride` bytes, computed in 64 bits.
std::uint64_t ByteCount(std::uint64_t stride, std::uint64_t height);
// 4-byte aligned stride of a row of `width` pixels, in 64 bits.
std::uint64_t AlignedStride(std::int64_t width, int bitsPerPixel);
// Largest pixel buffer we are willing to allocate for one picture.
std::uint64_t MaxPixelBytes();

class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    virtual Size GetSize() const = 0;
    virtual PixelFormat GetPixelFormat() const = 0;
    // Copies the pixels of `rect` (nullptr: the whole picture) into `buffer`, rows `stride` bytes
    // apart. False when the rectangle is outside the picture, the buffer is too small, or the
    // pixels cannot be produced (a damaged file); the buffer content is then unspecified.
    // Safe to call from any thread; each call keeps its own decoding state.
    virtual bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize,
                            std::uint8_t* buffer) = 0;
    // A cheaper stand-in of this source at a size of at least minWidth x minHeight
    // (for a JPEG: a DCT-domain scaled decode at n/8), or nullptr when there is none.
    // Scalers ask for it so that fitting a large photo never decodes it at full size.
    virtual std::shared_ptr<BitmapSource> CreateReduced(int minWidth, int minHeight) {
        return nullptr;
    }
};

using BitmapSourcePtr = std::shared_ptr<BitmapSource>;

// Container formats a decoder can report.
enum class ContainerFormat { Unknown, Bmp, Png, Ico, Jpeg, Tiff, Gif, Webp, Other };

// One frame (page, image) of a decoded file.
class BitmapFrame : public BitmapSource {
public:
    // The frame's first embedded ICC profile, empty when it has none.
    virtual QByteArray GetColorProfile() const { return {}; }
};

using BitmapFramePtr = std::shared_ptr<BitmapFrame>;

// A decoder keeps its file open for reading (other programs may still read and write it)
// and reads it with ordinary reads, never through a memory map.
class BitmapDecoder {
public:
    virtual ~BitmapDecoder() = default;
    virtual ContainerFormat GetContainerFormat() const = 0;
    virtual int GetFrameCount() const = 0;
    // nullptr when the index is out of range or the frame's header is damaged.
    virtual BitmapFramePtr GetFrame(int index) = 0;
};

using BitmapDecoderPtr = std::shared_ptr<BitmapDecoder>;

}  // namespace imaging
