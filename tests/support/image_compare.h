#pragma once
// Comparing pictures in tests.
#include <QImage>

#include <cstdlib>

// Pixels of two same-sized pictures whose red, green or blue differ by more than `tolerance`
// (alpha is not compared); -1 when the sizes differ.
inline int PixelsDifferingBeyond(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}
