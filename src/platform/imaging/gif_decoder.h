#pragma once
// GIF through giflib. Every frame comes out fully composed on one canvas (earlier frames and
// their disposal applied, transparency as alpha), so a player only needs the frames and their
// delays. The canvas is the logical screen, or, for a screen past the pixel limit, the part of
// it the frames cover. The first frame, all a still picture or a fit shows, also hands out its
// rows in order (RowSequence) without a canvas of the whole picture; later frames are composed.
#include "platform/imaging/animated_frame_source.h"
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/memory_bitmap.h"

#include <functional>

namespace imaging {

struct GifFrameInfo {
    Rect rect;                  // where the frame's own image lies on the screen
    int delayCentiseconds = 0;  // as stored; 0 when the frame names none
    int disposal = 0;           // 0/1 keep, 2 restore to background, 3 restore previous
    int transparentIndex = -1;
    bool interlaced = false;
};

class GifDecoder : public BitmapDecoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Gif; }
    // The canvas size: the logical screen's unless that passes the pixel limit.
    virtual Size GetScreenSize() const = 0;
    // nullptr when the index is out of range.
    virtual const GifFrameInfo* GetFrameInfo(int index) const = 0;
    // Composes the frames in order in one pass over the file, handing each one to `sink`
    // (a BGRA32 bitmap of the canvas size); `sink` returns false to stop. False when the
    // file cannot be read.
    virtual bool DecodeComposedFrames(const std::function<bool(int, const MemoryBitmapPtr&)>& sink) = 0;
};

// Scans the blocks of the file (no pixel is decoded); nullptr when it is not a usable GIF.
std::shared_ptr<GifDecoder> OpenGifDecoder(const FileRange& range);
// The frames of a GIF with two frames or more, for the animation player; nullptr otherwise.
AnimatedFrameSourcePtr OpenGifAnimation(const FileRange& range);

}  // namespace imaging
