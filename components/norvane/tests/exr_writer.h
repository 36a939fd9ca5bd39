#pragma once
// OpenEXR files written with the OpenEXR library (ImageMagick as Debian builds it has no EXR
// coder): half-float RGBA of linear light.
#include <QString>

#include <functional>

namespace norvane_test {

// `pixel(x, y, rgba)` gives each pixel's linear red, green, blue and alpha. True when written.
bool WriteExr(const QString& path, int width, int height, const std::function<void(int, int, float*)>& pixel);

}  // namespace norvane_test
