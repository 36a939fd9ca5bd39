#pragma once
// JPEG through TurboJPEG, with its DCT-domain scaling (1/2, 1/4, 1/8) for reduced sources.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Reads the markers up to the frame header; nullptr when the range is not a usable JPEG.
BitmapDecoderPtr OpenJpegDecoder(const FileRange& range);

}  // namespace imaging
