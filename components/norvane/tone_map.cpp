/*
 * Turns linear-light pixels into 8-bit sRGB in two passes over one pixel callback. The first pass
 * samples luminance on a grid to find the white, and the second converts each pixel, compressing
 * luminance only if that white lies above 1.0. Sampled pixels are therefore fetched twice, so the
 * callback must give the same values both times.
 */
#include "tone_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvane {

namespace {

float Luminance(const float* c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

// NaN, infinity and negatives become 0. A NaN luminance would also break the ordering nth_element
// relies on.
float Sane(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

std::uint8_t SrgbByte(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float e = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return std::uint8_t(std::lround(e * 255.0f));
}

// The luminance below which 99.9 % of a sample of the pixels lie: a few specular points do not
// set the white.
float NearBrightest(int width, int height, const std::function<void(int, int, float*)>& pixel) {
    std::vector<float> sample;
    // Aims at about 65536 samples: 4000 x 3000 gives a step of 13 and 308 x 231 samples, while
    // small pictures use each pixel.
    const int step = std::max(1, int(std::sqrt(double(width) * height / 65536.0)));
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            float c[4];
            pixel(x, y, c);
            for (int i = 0; i < 3; ++i) c[i] = Sane(c[i]);
            sample.push_back(Luminance(c));
        }
    if (sample.empty()) return 1.0f;
    const std::size_t at = std::min(sample.size() - 1, std::size_t(double(sample.size()) * 0.999));
    std::nth_element(sample.begin(), sample.begin() + std::ptrdiff_t(at), sample.end());
    return sample[at];
}

}  // namespace

MemoryBitmapPtr ToneMapped(int width, int height, const std::function<void(int, int, float*)>& pixel) {
    MemoryBitmapPtr picture = NewPicture(width, height);
    if (!picture) return nullptr;
    const float white = NearBrightest(width, height, pixel);
    const bool rollOff = white > 1.0f;
    const float white2 = white * white;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = picture->Data() + std::size_t(y) * picture->Stride();
        for (int x = 0; x < width; ++x, out += 4) {
            float c[4];
            pixel(x, y, c);
            for (int i = 0; i < 3; ++i) c[i] = Sane(c[i]);
            if (rollOff) {
                const float l = Luminance(c);
                if (l > 0) {
                    // Luminance equal to the white lands on exactly 1.0: with white 4, l = 4 gives
                    // (1 + 4/16) / 5 = 0.25. One factor for all three channels keeps their ratios.
                    const float scale = (1.0f + l / white2) / (1.0f + l);
                    for (int i = 0; i < 3; ++i) c[i] *= scale;
                }
            }
            out[0] = SrgbByte(c[2]);
            out[1] = SrgbByte(c[1]);
            out[2] = SrgbByte(c[0]);
            // Alpha that is not finite counts as opaque.
            out[3] = std::uint8_t(std::lround(std::clamp(std::isfinite(c[3]) ? c[3] : 1.0f, 0.0f, 1.0f) * 255.0f));
        }
    }
    return picture;
}

}  // namespace norvane
