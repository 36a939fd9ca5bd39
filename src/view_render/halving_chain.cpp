#include "view_render/halving_chain.h"

#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <cstdint>

namespace view_render {

QImage HalveImage(const QImage& source) {
    const QImage in = source.format() == QImage::Format_ARGB32_Premultiplied
                          ? source
                          : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, (in.width() + 1) / 2), h = std::max(1, (in.height() + 1) / 2);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (in.isNull() || out.isNull()) return {};
    const int lastX = in.width() - 1, lastY = in.height() - 1;
    // Rows are taken before the bands start: scanLine of a shared image would detach it.
    const std::uint8_t* inBits = in.constBits();
    std::uint8_t* outBits = out.bits();
    const qsizetype inStride = in.bytesPerLine(), outStride = out.bytesPerLine();
    // A large frame halves on several cores: this runs on the window thread.
    imaging::SplitRows(h, std::int64_t(w) * 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* r0 = inBits + std::min(2 * y, lastY) * inStride;
            const std::uint8_t* r1 = inBits + std::min(2 * y + 1, lastY) * inStride;
            std::uint8_t* o = outBits + y * outStride;
            for (int x = 0; x < w; ++x) {
                const int x0 = std::min(2 * x, lastX) * 4, x1 = std::min(2 * x + 1, lastX) * 4;
                for (int c = 0; c < 4; ++c)
                    o[4 * x + c] = std::uint8_t((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
            }
        }
    });
    return out;
}

const QImage& HalvingChain::LevelFor(const QImage& base, double scale) {
    if (base.isNull() || scale >= 0.5) return base;
    if (base.cacheKey() != m_baseKey) {
        m_levels.clear();
        m_baseKey = base.cacheKey();
    }
    // Levels by index: adding one may move the others.
    const auto levelAt = [&](int index) -> const QImage& { return index < 0 ? base : m_levels[std::size_t(index)]; };
    int chosen = -1;
    while (scale < 0.5 && levelAt(chosen).width() > 1 && levelAt(chosen).height() > 1) {
        const int next = chosen + 1;
        if (std::size_t(next) == m_levels.size()) {
            QImage halved = HalveImage(levelAt(chosen));
            if (halved.isNull()) break;  // out of memory: bilinear from what there is
            m_levels.push_back(std::move(halved));
        }
        scale *= double(levelAt(chosen).width()) / double(levelAt(next).width());
        chosen = next;
    }
    return levelAt(chosen);
}

}  // namespace view_render
