#pragma once
// Convolution with a square kernel over a copy of the picture taken before the run, so every
// output pixel is computed from the picture as it was.
#include "image/image_effect.h"
#include "image/obj_image.h"

#include <cstdint>
#include <vector>

class FCEffectConvolute : public FCImageEffect {
public:
    FCEffectConvolute() = default;
    // k x k weights, row-major; divisor must not be 0.
    void SetKernel(const std::vector<std::int32_t>& weights, int size, std::int32_t divisor, std::int32_t offset);

    // Copies the whole picture into the backup the pixels are read from.
    void Prepare(FCObjImage& image) override;
    // (sum of weight x channel over the kernel, borders repeated) / divisor + offset, clamped
    // to 0..255, for blue, green and red; alpha stays.
    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
    // The same bytes as DoPixel along the row; vectorised for 3 x 3 kernels on 32-bit pictures.
    void DoRow(FCObjImage& image, int y, std::uint8_t* row) override;

private:
    // Columns [first, last) of a 32-bit row with a 3 x 3 kernel, every tap inside the picture.
    void DoInnerRow3x3(int y, int first, int last, std::uint8_t* row) const;
    // Whether the kernel and the backup suit DoInnerRow3x3 (decided once per run).
    bool CanUseFastRow() const;

    std::vector<std::int32_t> m_kernel;
    const std::int32_t* m_weights = nullptr;
    int m_size = 0;
    std::int32_t m_divisor = 1;
    std::int32_t m_offset = 0;
    FCObjImage m_backup;
    bool m_fastRow = false;
};

// Sharpening: 3 x 3, -1 around 18, divided by 10.
class FCEffectSharp : public FCEffectConvolute {
public:
    FCEffectSharp();
};
