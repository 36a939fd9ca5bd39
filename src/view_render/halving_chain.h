#pragma once
// Strong reductions of a frame drawn without shimmer: bilinear filtering alone reads only the
// four nearest pixels of each target pixel, so below half size it skips most of the picture and
// fine detail flickers as the zoom changes. A frame drawn below half size is first halved (each
// pixel the mean of a 2 x 2 block) as often as needed to come within [0.5, 1) of the target,
// then drawn bilinearly from that level. The levels are made when a draw first needs them and
// kept with the frame.
#include <QImage>

#include <vector>

namespace view_render {

// Each pixel the mean of a 2 x 2 block of `image` (ARGB32 premultiplied, so colours mix as they
// should); an odd last column or row is averaged with itself. At least 1 x 1.
QImage HalveImage(const QImage& image);

class HalvingChain {
public:
    // The image to draw `base` from at `scale` (target width / base width): `base` itself at
    // half size or more, else the halved level whose own scale lies in [0.5, 1).
    const QImage& LevelFor(const QImage& base, double scale);

private:
    qint64 m_baseKey = 0;
    std::vector<QImage> m_levels;  // m_levels[k] is base halved k + 1 times
};

}  // namespace view_render
