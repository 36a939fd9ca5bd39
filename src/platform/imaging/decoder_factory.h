#pragma once
// Finds the decoder for a picture file from its content (never its extension).
#include "platform/imaging/bitmap_source.h"

#include <QString>

namespace imaging {

// Opens `path` read-only and returns the decoder of the first format whose signature matches.
// Only headers are read here; pixels are decoded when a frame's CopyPixels is called.
// nullptr for a missing file, a folder, an unknown format or a damaged header.
BitmapDecoderPtr CreateDecoderFromFile(const QString& path);

// The container format recognised from the first bytes of a file (Unknown when none matches).
ContainerFormat SniffContainerFormat(const std::uint8_t* data, std::size_t size);

}  // namespace imaging
