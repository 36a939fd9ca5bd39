#pragma once
// JPEG through libjpeg-turbo: whole baseline frames with TurboJPEG; progressive files,
// rectangles and rows in sequence with the scanline interface, both with DCT-domain scaling
// (n/8) for reduced sources. Files needing more than a budget of coefficient memory, or with
// too many scans, are refused.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/memory_bitmap.h"

namespace imaging {

// Reads the markers up to the frame header; nullptr when the range is not a usable JPEG.
BitmapDecoderPtr OpenJpegDecoder(const FileRange& range);

// A progressive JPEG's picture as far as its first scans go (until every component has its DC
// coefficients: the first scan of the usual scripts), libjpeg's buffered-image mode, at the n/8
// scale the frame's CreateReduced(minWidth, minHeight) picks (full size when none), in the
// frame's pixel format: a quick stand-in for the finished picture. nullptr when `decoder` is not
// a JPEG decoder, the file has a single scan, or its scans cannot be read. Any thread; the
// caller owns the bitmap.
MemoryBitmapPtr DecodeProgressiveJpegFirstScans(const BitmapDecoderPtr& decoder, int minWidth, int minHeight);

}  // namespace imaging
