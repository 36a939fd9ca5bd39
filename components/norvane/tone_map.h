#pragma once
// High-dynamic-range pictures (linear light, 1.0 the white of a normal exposure) to the sRGB
// BGRA the viewer shows. A picture whose brightest parts stay within 1.0 is only encoded as
// sRGB, so a normal photo stored this way looks as it would as a JPEG; brighter highlights are
// rolled off (Reinhard's curve on luminance, white at the picture's near-brightest pixel).
#include "picture.h"

#include <cstddef>
#include <functional>

namespace norvane {

// `pixel(x, y, rgba)` fills red, green, blue (linear) and alpha (0-1) of one pixel. Null when the
// picture passes the limit or memory runs out.
MemoryBitmapPtr ToneMapped(int width, int height, const std::function<void(int x, int y, float* rgba)>& pixel);

}  // namespace norvane
