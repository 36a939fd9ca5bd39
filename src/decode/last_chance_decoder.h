#pragma once
// The last fall-back of opening a picture: the decoder component in the program folder.
#include "platform/imaging/memory_bitmap.h"

#include <QString>

namespace decode {

// The picture as decoded by the component, copied into our own bitmap (BGRA32); null when the
// component is missing, lacks its entry point or cannot decode the file.
imaging::MemoryBitmapPtr DecodeWithLastChanceComponent(const QString& path);

}  // namespace decode
