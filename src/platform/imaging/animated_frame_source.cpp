/*
 * Picks the GIF or WebP reader by the file's signature, and computes the memory an animation's
 * frames would take.
 */
#include "platform/imaging/animated_frame_source.h"

#include "platform/imaging/gif_decoder.h"
#include "platform/imaging/webp_decoder.h"

#include <algorithm>
#include <cstring>

namespace imaging {

std::uint64_t AnimationFramesBytes(int frameCount, Size canvas) {
    // Negative values count as 0. Ten frames of 3 x 2 pixels: the 9-byte row is padded to 12, so
    // 10 * 12 * 2 = 240 bytes.
    return std::uint64_t(std::max(frameCount, 0)) * AlignedStride(std::max(canvas.width, 0), 24) *
           std::uint64_t(std::max(canvas.height, 0));
}

AnimatedFrameSourcePtr OpenAnimatedFrames(const FileRange& range) {
    // The content decides, as for every decoder, not the file name.
    std::uint8_t head[12];
    if (!range.stream || range.length < sizeof head || !range.ReadAt(0, sizeof head, head)) return nullptr;
    if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return OpenGifAnimation(range);
    // Bytes 4 to 7 hold the RIFF size and are not compared.
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return OpenWebpAnimation(range);
    return nullptr;
}

}  // namespace imaging
