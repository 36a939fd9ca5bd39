#pragma once
// WebP through libwebp and its demuxer: still pictures and animations (every frame composed
// at the canvas size), alpha, and the ICCP chunk. A file cut short shows the rows libwebp
// decoded from it, the rest blank. CreateReduced gives the still picture (or an animation's
// first frame) at the asked size, scaled by libwebp while it decodes.
#include "platform/imaging/animated_frame_source.h"
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"

namespace imaging {

// Reads the RIFF chunk headers; nullptr when the range is not a usable WebP file.
BitmapDecoderPtr OpenWebpDecoder(const FileRange& range);
// The frames of an animated WebP with two frames or more, composed by libwebp's animation
// decoder (blending and disposal as the format defines them), for the animation player;
// nullptr otherwise.
AnimatedFrameSourcePtr OpenWebpAnimation(const FileRange& range);

}  // namespace imaging
