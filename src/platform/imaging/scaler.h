#pragma once
// Resampling of a bitmap source to another size, as a lazy source.
#include "platform/imaging/bitmap_source.h"

namespace imaging {

enum class InterpolationMode {
    NearestNeighbor,
    Linear,            // bilinear: the two nearest pixels each way, at any ratio
    Cubic,             // bicubic over the four nearest pixels each way, at any ratio
    Fant,              // area average: each output pixel is the mean of the input area it covers
    HighQualityCubic,  // cubic filter widened by the ratio when shrinking, so no input pixel is skipped
};

// A source of `width` x `height` that resamples `source` when its pixels are asked for, in
// the input's pixel format. Colour is filtered premultiplied by alpha, so fully transparent
// pixels give no colour to their neighbours. A reduction too large for one filter window is
// area-averaged to an intermediate size first. Returns `source` itself when it already has that
// size, when the size is not positive, or when the input's format cannot be scaled.
BitmapSourcePtr ScaleSource(const BitmapSourcePtr& source, int width, int height, InterpolationMode mode);

// The scaling work on pixels already in memory: writes `outRect` of the input (`inSize`,
// `format`, rows `inStride` apart) scaled to `outSize`, into `out` with rows `outStride` apart.
// `outRect` must lie inside `outSize`; false on bad arguments, when out of memory, or for a
// reduction whose filter window passes the tap limit (ScaleSource goes through an
// intermediate size for those).
bool ScalePixels(const std::uint8_t* in, std::size_t inStride, Size inSize, PixelFormat format, Size outSize,
                 const Rect& outRect, InterpolationMode mode, std::uint8_t* out, std::size_t outStride);

// Limits the instruction sets the scaling kernels use (0: plain C++, 1: up to SSE2, 2: up to
// SSSE3, 3: up to AVX2; negative: the best the processor has) and returns the level now in
// use. For tests and benchmarks: every level gives the same bytes.
int LimitScalerSimd(int level);

}  // namespace imaging
