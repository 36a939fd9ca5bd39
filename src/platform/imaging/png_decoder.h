#pragma once
// PNG through libpng: every colour type and bit depth, interlaced, tRNS; 16-bit scaled to 8.
// Pictures that are not interlaced hand their rows to the scaler in sequence, so fitting one
// holds a few rows, never the picture; a file cut short shows the rows that decoded. Those
// without a palette or tRNS are decoded by png_stream_rows.h (ISA-L inflating on a helper thread).
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Reads the chunks before the first IDAT; nullptr when the range is not a usable PNG.
BitmapDecoderPtr OpenPngDecoder(const FileRange& range);
// The single picture of a PNG (also used for PNG images inside icon files).
BitmapFramePtr OpenPngFrame(const FileRange& range);

}  // namespace imaging
