#pragma once
// TIFF through libtiff: one frame a page (directory); RGB, min-is-black/white, palette, CMYK,
// YCbCr, 16-bit and alpha through libtiff's RGBA interface. Nothing is printed to stderr.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Counts the pages; nullptr when the range is not a readable TIFF.
BitmapDecoderPtr OpenTiffDecoder(const FileRange& range);

}  // namespace imaging
