#pragma once
// The last general decoder before the outside decoder library: Qt's image readers
// (and their plugins) for the formats our own decoders do not handle.
#include "platform/imaging/memory_bitmap.h"

#include <QString>

namespace imaging {

// The first frame of `path` as a BGRA32 (straight alpha) memory bitmap, or nullptr when Qt cannot
// read it. A header that claims more pixels than we are willing to hold is refused before any
// pixel memory is allocated. A drawing (SVG) is drawn to fit the largest screen.
MemoryBitmapPtr DecodeWithQt(const QString& path);

}  // namespace imaging
