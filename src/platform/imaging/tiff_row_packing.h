#pragma once
// Rows of a TIFF page turned into the frame's pixel format (Gray8, BGR24, or straight BGRA32).
// Plain functions of their arguments; any thread.
#include "platform/imaging/bitmap_source.h"

#include <cstdint>

namespace imaging {

// `count` of libtiff's RGBA pixels (R G B A bytes, colour premultiplied where
// `associatedAlpha`) to `out` in `format`.
void PackRow(const std::uint32_t* src, int count, PixelFormat format, bool associatedAlpha, std::uint8_t* out);

// `count` pixels of 8-bit samples as a contiguous page stores them (gray; R G B; or R G B A,
// colour premultiplied) to `out` in the format of that many samples: Gray8, BGR24, BGRA32.
void PackStoredRow(const std::uint8_t* src, int count, int samples, std::uint8_t* out);

}  // namespace imaging
