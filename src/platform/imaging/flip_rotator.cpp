/*
 * Turns and mirrors pictures by walking the output and fetching each pixel from its place in the
 * stored picture. A transform is first reduced to a Mapping, an origin plus a step per output
 * column and row, and CopyTurned then copies an output rectangle through it, split across threads.
 * FlipRotateBitmap and FlipRotateSource use this to fill a whole new bitmap, while TurnedView
 * keeps the stored picture and runs the same copy for each rectangle requested.
 */
#include "platform/imaging/flip_rotator.h"

#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Output pixel (x, y) comes from input pixel (x0 + x*xx + y*xy, y0 + x*yx + y*yy).
struct Mapping {
    int x0, y0, xx, xy, yx, yy;
};

// Samples the transform at output pixels (0,0), (1,0) and (0,1); the differences are the steps,
// because every case is linear in x and y. The samples are only arithmetic, so a picture one pixel
// wide works too. For width 4, height 3 and one quarter turn they give (0,2), (0,1) and (1,2),
// hence x0=0, y0=2, yx=-1, xy=1 and the rest 0; output (2,3) then reads input (3,0).
Mapping MappingOf(int width, int height, int transform) {
    // The flips act on the stored picture, then the quarter turns act on the flipped one.
    auto source = [&](int x, int y, int& sx, int& sy) {
        int fx = x, fy = y;
        switch (transform & 3) {
        case 1: fx = y; fy = height - 1 - x; break;
        case 2: fx = width - 1 - x; fy = height - 1 - y; break;
        case 3: fx = width - 1 - y; fy = x; break;
        default: break;
        }
        // The mapping runs from output back to input, so the turn is undone first and the flip
        // last, the reverse of the order in which they act on the picture.
        sx = (transform & kTransformFlipHorizontal) ? width - 1 - fx : fx;
        sy = (transform & kTransformFlipVertical) ? height - 1 - fy : fy;
    };
    Mapping m{};
    int ax, ay, bx, by, cx, cy;
    source(0, 0, ax, ay);
    source(1, 0, bx, by);
    source(0, 1, cx, cy);
    m.x0 = ax;
    m.y0 = ay;
    m.xx = bx - ax;
    m.yx = by - ay;
    m.xy = cx - ax;
    m.yy = cy - ay;
    return m;
}

// Copies output pixels [tx, tx + tw) x [ty, ty + th) of the mapping into `out`, whose first
// byte is output pixel (tx, ty) and whose rows are `outStride` bytes apart.
template <int Bytes>
void CopyTileTo(const MemoryBitmap& in, const Mapping& m, int tx, int ty, int tw, int th, std::uint8_t* out,
                std::size_t outStride) {
    // Byte distance in the input for one step right in the output. It must be signed: a quarter
    // turn clockwise has yx = -1 and so walks up the input by one stride per pixel.
    const std::ptrdiff_t stepX = std::ptrdiff_t(m.xx) * Bytes + std::ptrdiff_t(m.yx) * std::ptrdiff_t(in.Stride());
    const std::ptrdiff_t stepY = std::ptrdiff_t(m.xy) * Bytes + std::ptrdiff_t(m.yy) * std::ptrdiff_t(in.Stride());
    const std::uint8_t* base = in.Data() + std::ptrdiff_t(m.x0) * Bytes + std::ptrdiff_t(m.y0) * std::ptrdiff_t(in.Stride());
    for (int y = ty; y < ty + th; ++y) {
        const std::uint8_t* s = base + std::ptrdiff_t(tx) * stepX + std::ptrdiff_t(y) * stepY;
        std::uint8_t* d = out + std::size_t(y - ty) * outStride;
        for (int x = 0; x < tw; ++x, s += stepX, d += Bytes) std::memcpy(d, s, Bytes);
    }
}

// Square tiles keep the source rows of one tile in cache when columns become rows.
constexpr int kTile = 64;

// Fills output rectangle `r` of the mapping into `out` (rows `outStride` bytes apart).
void CopyTurned(const MemoryBitmap& in, const Mapping& m, const Rect& r, std::uint8_t* out, std::size_t outStride) {
    const int bytes = BitsPerPixel(in.GetPixelFormat()) / 8;
    // True for no transform, for a vertical flip, and for a half turn combined with a horizontal
    // flip, which amounts to the same thing. The xy step is then 0, and yy is 1 or -1.
    if (m.xx == 1 && m.yx == 0) {
        // Rows stay rows in their own order: whole-row copies, only the row order changes.
        const std::size_t rowBytes = std::size_t(r.width) * std::size_t(bytes);
        SplitRows(r.height, r.width, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                std::memcpy(out + std::size_t(y) * outStride,
                            in.Row(m.y0 + (r.y + y) * m.yy) + std::size_t(m.x0 + r.x) * std::size_t(bytes), rowBytes);
        });
        return;
    }
    // Rounded up so a partial last row of tiles counts: height 130 gives 3 tile rows, the last 2
    // pixels high. Threads receive whole tile rows and so write separate output rows.
    const int tilesY = (r.height + kTile - 1) / kTile;
    SplitRows(tilesY, std::int64_t(r.width) * kTile, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            const int ty = r.y + t * kTile;
            const int th = std::min(kTile, r.y + r.height - ty);
            for (int tx = r.x; tx < r.x + r.width; tx += kTile) {
                const int tw = std::min(kTile, r.x + r.width - tx);
                std::uint8_t* d = out + std::size_t(ty - r.y) * outStride + std::size_t(tx - r.x) * std::size_t(bytes);
                // The pixel size becomes a template argument so that the memcpy per pixel has a
                // constant length.
                switch (bytes) {
                case 1: CopyTileTo<1>(in, m, tx, ty, tw, th, d, outStride); break;
                case 3: CopyTileTo<3>(in, m, tx, ty, tw, th, d, outStride); break;
                default: CopyTileTo<4>(in, m, tx, ty, tw, th, d, outStride); break;
                }
            }
        }
    });
}

// The turned picture read out of one copy of the stored picture, a rectangle at a time.
class TurnedBitmap final : public BitmapSource {
public:
    TurnedBitmap(MemoryBitmapPtr bitmap, int transform)
        : m_bitmap(std::move(bitmap)),
          m_size(TransformedSize(m_bitmap->GetSize(), transform)),
          m_mapping(MappingOf(m_bitmap->GetSize().width, m_bitmap->GetSize().height, transform)) {}

    Size GetSize() const override { return m_size; }
    PixelFormat GetPixelFormat() const override { return m_bitmap->GetPixelFormat(); }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Rect r = rect ? *rect : Rect{0, 0, m_size.width, m_size.height};
        const std::size_t rowBytes = std::size_t(r.width) * std::size_t(BitsPerPixel(GetPixelFormat()) / 8);
        // The sums are widened to 64 bits so that a huge x or width cannot wrap past the bounds
        // test. The last row needs only its pixels, not a full stride: 10 BGRA pixels by 3 rows at
        // stride 64 need 2 * 64 + 40 = 168 bytes.
        if (!buffer || r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 ||
            std::int64_t(r.x) + r.width > m_size.width || std::int64_t(r.y) + r.height > m_size.height ||
            stride < rowBytes || ByteCount(stride, std::uint64_t(r.height - 1)) + rowBytes > bufferSize)
            return false;
        CopyTurned(*m_bitmap, m_mapping, r, buffer, stride);
        return true;
    }

private:
    // Must stay declared first: the constructor computes the two members below from it, as its
    // parameter has already been moved from.
    MemoryBitmapPtr m_bitmap;
    Size m_size;
    Mapping m_mapping;
};

}  // namespace

int TransformOfOrientation(int orientation) {
    switch (orientation) {
    case 2: return kTransformFlipHorizontal;
    case 3: return kTransformRotate180;
    case 4: return kTransformFlipVertical;
    // With the flip applied first this swaps x and y: output (x, y) reads input (y, x).
    case 5: return kTransformFlipVertical | kTransformRotate90;
    case 6: return kTransformRotate90;
    case 7: return kTransformFlipHorizontal | kTransformRotate90;
    case 8: return kTransformRotate270;
    default: return kTransformNone;
    }
}

bool IsValidTransform(int transform) {
    return transform >= 0 && (transform & ~(3 | kTransformFlipHorizontal | kTransformFlipVertical)) == 0;
}

// Only bit 0 matters, since a half turn and the flips keep the width and height.
Size TransformedSize(Size size, int transform) {
    return (transform & 1) ? Size{size.height, size.width} : size;
}

MemoryBitmapPtr FlipRotateBitmap(const MemoryBitmap& bitmap, int transform) {
    if (!IsValidTransform(transform)) return nullptr;
    const Size inSize = bitmap.GetSize();
    const Size outSize = TransformedSize(inSize, transform);
    auto out = MemoryBitmap::Create(outSize.width, outSize.height, bitmap.GetPixelFormat());
    if (!out) return nullptr;
    CopyTurned(bitmap, MappingOf(inSize.width, inSize.height, transform), Rect{0, 0, outSize.width, outSize.height},
               out->Data(), out->Stride());
    return out;
}

// Every failure hands back the unturned source, so a caller cannot tell it from success by testing
// for null. The stored copy and the turned one are both in memory while the turn runs.
BitmapSourcePtr FlipRotateSource(const BitmapSourcePtr& source, int transform) {
    if (!source || transform == 0 || !IsValidTransform(transform)) return source;
    if (BitsPerPixel(source->GetPixelFormat()) == 0) return source;
    const MemoryBitmapPtr whole = MemoryBitmap::CreateFromSource(source);
    if (!whole) return source;
    MemoryBitmapPtr turned = FlipRotateBitmap(*whole, transform);
    if (!turned) return source;
    return turned;
}

BitmapSourcePtr TurnedView(const BitmapSourcePtr& source, int transform) {
    if (!source || transform == 0 || !IsValidTransform(transform)) return source;
    if (BitsPerPixel(source->GetPixelFormat()) == 0) return nullptr;
    // A bitmap already in memory is shared rather than copied, and the view keeps it alive.
    MemoryBitmapPtr whole = std::dynamic_pointer_cast<MemoryBitmap>(source);
    if (!whole) whole = MemoryBitmap::CreateFromSource(source);
    if (!whole) return nullptr;
    return std::make_shared<TurnedBitmap>(std::move(whole), transform);
}

}  // namespace imaging
