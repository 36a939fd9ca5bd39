/*
 * Turns and mirrors bitmaps by working out, for each output pixel, which input pixel it comes
 * from. A transform is first reduced to a start point and two steps, which hold for the whole
 * picture. If the steps keep rows intact, whole rows are copied; otherwise pixels are copied tile
 * by tile. The source-level entry point loads the input into memory first and falls back to the
 * untouched source when it cannot turn it.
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

Mapping MappingOf(int width, int height, int transform) {
    // The flips act on the stored picture, then the quarter turns act on the flipped one.
    auto source = [&](int x, int y, int& sx, int& sy) {
        // The lookup runs backwards: the turn is undone first, giving a position in the flipped
        // picture, and then the flip is undone.
        int fx = x, fy = y;
        switch (transform & 3) {
        case 1: fx = y; fy = height - 1 - x; break;
        case 2: fx = width - 1 - x; fy = height - 1 - y; break;
        case 3: fx = width - 1 - y; fy = x; break;
        default: break;
        }
        sx = (transform & kTransformFlipHorizontal) ? width - 1 - fx : fx;
        sy = (transform & kTransformFlipVertical) ? height - 1 - fy : fy;
    };
    Mapping m{};
    int ax, ay, bx, by, cx, cy;
    // Three samples fix the whole mapping, as it is linear. For a 4 x 3 picture and a single
    // quarter turn they give (0, 2), (0, 1) and (1, 2), so one step right in the output goes one
    // row up in the input. In a picture one pixel wide or high a sample may fall outside, which
    // does no harm because only differences are taken from it.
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

template <int Bytes>
void CopyTile(const MemoryBitmap& in, MemoryBitmap& out, const Mapping& m, int tx, int ty, int tw, int th) {
    // Byte distance in the input for one step right in the output; it can be negative, hence the
    // signed type. For the quarter turn above with 3-byte pixels and a stride of 12, stepX is -12
    // and stepY is 3.
    const std::ptrdiff_t stepX = std::ptrdiff_t(m.xx) * Bytes + std::ptrdiff_t(m.yx) * std::ptrdiff_t(in.Stride());
    const std::ptrdiff_t stepY = std::ptrdiff_t(m.xy) * Bytes + std::ptrdiff_t(m.yy) * std::ptrdiff_t(in.Stride());
    const std::uint8_t* base = in.Data() + std::ptrdiff_t(m.x0) * Bytes + std::ptrdiff_t(m.y0) * std::ptrdiff_t(in.Stride());
    for (int y = ty; y < ty + th; ++y) {
        const std::uint8_t* s = base + std::ptrdiff_t(tx) * stepX + std::ptrdiff_t(y) * stepY;
        std::uint8_t* d = out.Row(y) + std::size_t(tx) * Bytes;
        for (int x = 0; x < tw; ++x, s += stepX, d += Bytes) std::memcpy(d, s, Bytes);
    }
}

}  // namespace

int TransformOfOrientation(int orientation) {
    switch (orientation) {
    case 2: return kTransformFlipHorizontal;
    case 3: return kTransformRotate180;
    case 4: return kTransformFlipVertical;
    // Flipping and then turning gives a transpose: output (x, y) reads input (y, x).
    case 5: return kTransformFlipVertical | kTransformRotate90;
    case 6: return kTransformRotate90;
    case 7: return kTransformFlipHorizontal | kTransformRotate90;
    case 8: return kTransformRotate270;
    default: return kTransformNone;
    }
}

bool IsValidTransform(int transform) {
    // Bit value 4 lies between the turn bits and the flip bits and belongs to neither, so 4 is
    // refused.
    return transform >= 0 && (transform & ~(3 | kTransformFlipHorizontal | kTransformFlipVertical)) == 0;
}

Size TransformedSize(Size size, int transform) {
    return (transform & 1) ? Size{size.height, size.width} : size;
}

MemoryBitmapPtr FlipRotateBitmap(const MemoryBitmap& bitmap, int transform) {
    if (!IsValidTransform(transform)) return nullptr;
    const Size inSize = bitmap.GetSize();
    const Size outSize = TransformedSize(inSize, transform);
    auto out = MemoryBitmap::Create(outSize.width, outSize.height, bitmap.GetPixelFormat());
    if (!out) return nullptr;
    const Mapping m = MappingOf(inSize.width, inSize.height, transform);
    const int bytes = BitsPerPixel(bitmap.GetPixelFormat()) / 8;

    // This holds for a vertical flip, and also for a half turn with a horizontal flip, which comes
    // to the same thing. With height 3, y0 is 2 and yy is -1, so the rows are read as 2, 1, 0.
    if (m.xx == 1 && m.yx == 0) {
        // Rows stay rows in their own order: whole-row copies, only the row order changes.
        const std::size_t rowBytes = std::size_t(outSize.width) * bytes;
        SplitRows(outSize.height, outSize.width, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                std::memcpy(out->Row(y), bitmap.Row(m.y0 + y * m.yy), rowBytes);
        });
        return out;
    }
    // Square tiles keep the source rows of one tile in cache when columns become rows.
    constexpr int kTile = 64;
    // Rounded up so that a partial last tile row counts: a height of 130 gives 3 tile rows, the
    // last one 2 pixels high.
    const int tilesY = (outSize.height + kTile - 1) / kTile;
    // The unit of work is a row of tiles, so separate ranges write separate output rows.
    SplitRows(tilesY, std::int64_t(outSize.width) * kTile, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            const int ty = t * kTile;
            const int th = std::min(kTile, outSize.height - ty);
            for (int tx = 0; tx < outSize.width; tx += kTile) {
                const int tw = std::min(kTile, outSize.width - tx);
                switch (bytes) {
                case 1: CopyTile<1>(bitmap, *out, m, tx, ty, tw, th); break;
                case 3: CopyTile<3>(bitmap, *out, m, tx, ty, tw, th); break;
                default: CopyTile<4>(bitmap, *out, m, tx, ty, tw, th); break;
                }
            }
        }
    });
    return out;
}

BitmapSourcePtr FlipRotateSource(const BitmapSourcePtr& source, int transform) {
    if (!source || transform == 0 || !IsValidTransform(transform)) return source;
    if (BitsPerPixel(source->GetPixelFormat()) == 0) return source;
    // A quarter turn builds one output row from a full input column, so the input is needed whole,
    // not rectangle by rectangle.
    const MemoryBitmapPtr whole = MemoryBitmap::CreateFromSource(source);
    if (!whole) return source;
    MemoryBitmapPtr turned = FlipRotateBitmap(*whole, transform);
    if (!turned) return source;
    return turned;
}

}  // namespace imaging
