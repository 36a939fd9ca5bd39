#pragma once
// Colour management between an embedded ICC profile and sRGB, as a lazy source.
#include "platform/imaging/bitmap_source.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace imaging {

enum ColorDirection : int {
    kProfileToSrgb = 0,
    kSrgbToProfile = 1,
};

// A BGRA32 source whose colours are `source`'s converted from the profile to sRGB
// (kProfileToSrgb) or from sRGB to the profile (kSrgbToProfile); alpha is kept. Returns `source`
// itself when the profile cannot be read, is not an RGB profile (a CMYK or grey profile does
// not describe BGRA pixels), cannot be used in that direction, or the input's format cannot be
// converted to BGRA32. Transforms are built once per profile and direction and then shared.
BitmapSourcePtr TransformColors(const BitmapSourcePtr& source, const QByteArray& iccProfile, int direction);

// The same conversion for a writer that walks the rows itself: turns `pixels` BGRA32 pixels
// from `in` into `out` (different buffers). Empty where TransformColors would return its input.
std::function<void(const std::uint8_t* in, std::uint8_t* out, int pixels)> ColorRowTransform(
    const QByteArray& iccProfile, int direction);

}  // namespace imaging
