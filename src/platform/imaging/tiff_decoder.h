#pragma once
// TIFF through libtiff: one frame a page (directory); RGB, min-is-black/white, palette, CMYK,
// YCbCr, 16-bit and alpha through libtiff's RGBA interface. Nothing is printed to stderr.
// A frame also hands out its rows in order (RowSequence), a strip or a row of tiles at a time,
// so a fit never holds the whole picture. Strips and tiles that are not in the file, or do not
// decode, come out blank (zero); a page with none in the file is no frame.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Counts the pages; nullptr when the range is not a readable TIFF.
// Camera raw files in TIFF form are refused: their first page is a preview or sensor data.
BitmapDecoderPtr OpenTiffDecoder(const FileRange& range);

// True for a readable TIFF that is a camera's raw file (DNG and the makers' TIFF-based kinds).
bool IsCameraRawTiff(const FileRange& range);

}  // namespace imaging
