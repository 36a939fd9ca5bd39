#pragma once
// Pixel format conversion between Gray8, BGR24, BGR32, BGRA32 and PBGRA32, as a lazy source.
#include "platform/imaging/bitmap_source.h"

namespace imaging {

// A source that yields `source` in `format`, pulling the same rectangle from it on each
// CopyPixels. Returns `source` itself when it already has that format, and also when either
// format is not one of the five above (a chain never breaks on a step it cannot do).
BitmapSourcePtr ConvertSource(const BitmapSourcePtr& source, PixelFormat format);

// True when ConvertRow handles the format.
bool IsConvertibleFormat(PixelFormat format);

// Converts one row of `width` pixels. `in` and `out` may be the same buffer when the output
// pixel is not smaller than the input pixel (the row is then worked from right to left).
// Colour from an alpha format into a format without alpha is the straight (unpremultiplied)
// colour; BGR32's fourth byte is written as 255. False for an unknown format.
bool ConvertRow(const std::uint8_t* in, PixelFormat inFormat, std::uint8_t* out, PixelFormat outFormat,
                int width);

// Exactly rounded c * a / 255.
std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a);
// Exactly rounded c * 255 / a, clamped to 255; 0 when a is 0.
std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a);
// Luma of BT.601 weights, rounded.
std::uint8_t GrayOf(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace imaging
