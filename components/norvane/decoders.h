#pragma once
// One decoder per library. Each returns the finished picture (upright, sRGB, BGRA32) or null for
// a file it cannot decode; none of them throws. `head` is the file's first bytes, for the
// decoders that check a signature of their own.
#include "picture.h"

#include <string>
#include <string_view>

namespace norvane {

MemoryBitmapPtr DecodeCameraRaw(const std::string& path);
MemoryBitmapPtr DecodeHeif(const std::string& path);
MemoryBitmapPtr DecodeJpegXl(const std::string& path);
MemoryBitmapPtr DecodeJpeg2000(const std::string& path, std::string_view head);
MemoryBitmapPtr DecodeOpenExr(const std::string& path);
// `coder` is ImageMagick's name of the format the sniffing found ("PSD", "PCX", ...).
MemoryBitmapPtr DecodeWithMagick(const std::string& path, const char* coder);

}  // namespace norvane
