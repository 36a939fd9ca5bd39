#pragma once
// What every decoder of the component shares: the picture it hands back, the viewer's pixel
// limit, and the finishing steps (colour profile to sRGB, the file's orientation).
#include "platform/imaging/memory_bitmap.h"

#include <QByteArray>

#include <cstdint>
#include <string>

namespace norvane {

using imaging::MemoryBitmapPtr;

// A unique_ptr deleter calling a library's own free function: std::unique_ptr<T, FreedBy<f>>.
template <auto Free>
struct FreedBy {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};

// True when a picture of width x height at `bytesPerPixel` stays within the pixel limit of the
// viewer's own decoders. Checked on the size a file claims, before any buffer of that size.
bool FitsPixelLimit(std::int64_t width, std::int64_t height, int bytesPerPixel = 4);

// An uncleared BGRA32 picture; null when it passes the limit or memory runs out.
MemoryBitmapPtr NewPicture(std::int64_t width, std::int64_t height);

// Converts `picture`'s colours from the ICC profile to sRGB, in place. A profile that cannot be
// read or does not describe RGB leaves the colours as they are.
void ConvertToSrgb(imaging::MemoryBitmap& picture, const QByteArray& iccProfile);

// The picture shown upright for an EXIF orientation value (1-8; others leave it unchanged).
// Null only when memory runs out.
MemoryBitmapPtr Upright(MemoryBitmapPtr picture, int exifOrientation);

// Divides colour by alpha (premultiplied to straight alpha), in place.
void Unpremultiply(imaging::MemoryBitmap& picture);

// Turns RGBA rows into BGRA in place.
void SwapRedBlue(imaging::MemoryBitmap& picture);

// The whole file, when it is no larger than `maxBytes`; empty when missing or unreadable.
bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& out);

}  // namespace norvane
