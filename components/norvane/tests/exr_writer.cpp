#include "exr_writer.h"

#include <ImfRgbaFile.h>

#include <QFile>

#include <vector>

namespace norvane_test {

bool WriteExr(const QString& path, int width, int height, const std::function<void(int, int, float*)>& pixel) {
    try {
        std::vector<Imf::Rgba> pixels(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float c[4];
                pixel(x, y, c);
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = Imf::Rgba(c[0], c[1], c[2], c[3]);
            }
        Imf::RgbaOutputFile file(QFile::encodeName(path).constData(), width, height, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, std::size_t(width));
        file.writePixels(height);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace norvane_test
