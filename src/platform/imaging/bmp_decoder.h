#pragma once
// Our own BMP/DIB reader: 1/2/4/8/16/24/32 bits a pixel, BI_RGB, BI_BITFIELDS, RLE4/RLE8,
// bottom-up and top-down. Every offset and size read from the file is checked before use: a
// picture whose file holds not one row of uncompressed data, that claims a side past 2^20 or
// more pixels than may be held has none. Rows the file does not hold come out blank. Frames
// hand out their rows in sequence (RowSequence), so a scaler never holds a whole picture.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// A BMP file ("BM" file header) or a bare DIB (starting with its info header).
BitmapDecoderPtr OpenBmpDecoder(const FileRange& range);
// One DIB image; `iconImage`: the image of an icon file, whose height counts the colour rows and
// the AND-mask rows, and whose mask gives the transparency.
BitmapFramePtr OpenDibFrame(const FileRange& range, bool iconImage);
// True when the bytes look like the start of a bare DIB info header.
bool LooksLikeDib(const std::uint8_t* data, std::size_t size);

}  // namespace imaging
