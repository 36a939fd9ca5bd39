#pragma once
// Our own ICO reader: every image of the directory is one frame; images may be DIBs or PNGs.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Reads the icon directory; nullptr when it is not an icon file or lists no image.
BitmapDecoderPtr OpenIcoDecoder(const FileRange& range);

}  // namespace imaging
