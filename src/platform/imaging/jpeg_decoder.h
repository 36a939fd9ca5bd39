#pragma once
// JPEG through libjpeg-turbo: whole baseline frames with TurboJPEG; progressive files,
// rectangles and rows in sequence with the scanline interface, both with DCT-domain scaling
// (n/8) for reduced sources. Files needing more than a budget of coefficient memory, or with
// too many scans, are refused.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Reads the markers up to the frame header; nullptr when the range is not a usable JPEG.
BitmapDecoderPtr OpenJpegDecoder(const FileRange& range);

}  // namespace imaging
