#pragma once
// The benchmarks' test photo: smooth colour fields plus fine grain, the same bytes on every
// machine (integer noise generator, libjpeg-turbo baseline at quality 90, 4:2:0).
#include <turbojpeg.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench_sample {

// The JPEG file's bytes; empty when the encoder fails.
inline QByteArray PhotoJpeg(int w, int h) {
    std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state % 25) - 12;
            const double fx = double(x) / w, fy = double(y) / h;
            const double base[3] = {128 + 90 * std::sin(6.1 * fx + 2.3 * fy), 128 + 80 * std::sin(4.7 * fy - 3.1 * fx * fy),
                                    128 + 70 * std::cos(9.3 * fx * fy + 1.7 * fx)};
            unsigned char* p = &rgb[(std::size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c) p[c] = (unsigned char)std::clamp(int(base[c]) + grain, 0, 255);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    QByteArray out;
    if (tj && tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0)
        out = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    if (jpeg) tjFree(jpeg);
    if (tj) tjDestroy(tj);
    return out;
}

}  // namespace bench_sample
