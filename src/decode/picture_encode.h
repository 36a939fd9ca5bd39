#pragma once
// Writing a decoded picture to a file of one of the standard picture types.
#include "decode/image_loader.h"
#include "platform/imaging/bitmap_encoder.h"

#include <QString>

namespace decode {

// The encoder of the picture type `path`'s extension names (types 1-5: BMP, JPEG, GIF, TIFF,
// PNG); nullptr for any other extension.
imaging::BitmapEncoderPtr CreateEncoderForPath(const QString& path);

// Writes `picture` to `path` as the type its extension names (picture types 1-5): colour profile
// embedded, metadata of the picture's decoder copied, JPEG with `quality` (0-100) keeping the
// pixels unturned and carrying the turn in the orientation tag. `path` does not exist or is an
// empty file the caller made. False on any failure; the caller removes what was written. Any
// thread; the picture is only read.
bool Encode(const CWICImageLoader& picture, const QString& path, int quality);

}  // namespace decode
