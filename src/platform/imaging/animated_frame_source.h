#pragma once
// The frames of an animated picture, whatever its format: each one composed on the whole
// canvas (earlier frames, blending and disposal applied; transparency as straight alpha),
// handed out in order in one pass, with the time each one stays on screen. The animation
// player reads GIF and WebP through this alone.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace imaging {

// A composed frame: BGRA32 rows, straight alpha, valid only during the call that hands it out
// (it is the decoder's working canvas).
struct ComposedFrame {
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    Size size;
    const std::uint8_t* Row(int y) const { return pixels + std::size_t(y) * stride; }
};

class AnimatedFrameSource {
public:
    virtual ~AnimatedFrameSource() = default;
    virtual Size GetCanvasSize() const = 0;
    virtual int GetFrameCount() const = 0;
    // Each frame's time on screen in milliseconds as the file stores it (0 where it names
    // none); fewer entries than frames when some frame headers cannot be read.
    virtual std::vector<int> GetStoredDelays() const = 0;
    // Composes the frames in order, handing each to `sink`, which returns false to stop.
    // False when the file cannot be read.
    virtual bool DecodeComposedFrames(const std::function<bool(int, const ComposedFrame&)>& sink) = 0;
};

using AnimatedFrameSourcePtr = std::shared_ptr<AnimatedFrameSource>;

// The most memory the decoded frames of one animation may take together, as the player keeps
// them (24 bits a pixel, rows 4-byte aligned). An animation past it is shown still.
constexpr std::uint64_t kMaxAnimationFramesBytes = std::uint64_t(1) << 30;
std::uint64_t AnimationFramesBytes(int frameCount, Size canvas);
inline bool AnimationFramesFit(int frameCount, Size canvas) {
    return AnimationFramesBytes(frameCount, canvas) <= kMaxAnimationFramesBytes;
}

// The frames of a GIF or WebP file with two frames or more; nullptr for a still picture, a
// file of another kind, or one that cannot be read.
AnimatedFrameSourcePtr OpenAnimatedFrames(const FileRange& range);

}  // namespace imaging
