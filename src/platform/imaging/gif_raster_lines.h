#pragma once
// The rows of a GIF image's raster in file order. A well-formed raster is decoded by our own
// LZW decoder, which writes each code's string in one walk (giflib's line decoder pushes and
// pops every pixel through a stack and walks each new code's chain again for its first pixel).
// At anything unusual (a damaged code, a cut, an early end) the rows are taken from giflib
// instead from the row reached on, so every row, and where the raster stops, are exactly what
// giflib's DGifGetLine gives.
#include "platform/imaging/gif_pass.h"

#include <cstdint>
#include <memory>

namespace imaging {

class GifLzwLines;

class GifRasterLines {
public:
    // `pass` has just read the image descriptor of the first image (GifPass::NextImage) and
    // outlives this object; `range` is the file it reads, for a fresh giflib pass.
    GifRasterLines(const FileRange& range, GifPass& pass);
    ~GifRasterLines();
    // Decodes the next row (the image's width of palette indices) into `line`. False when the
    // raster ends before it; every later call is false too.
    bool Next(GifByteType* line);
    // True once a read failed: the file shrank since it was opened.
    bool Failed() const;
    // True once giflib took over (the raster is damaged or cut, or its code size unusual).
    bool TakenOverByGiflib() const { return m_giflib != nullptr; }

private:
    bool FallBack();
    FileRange m_range;
    GifPass& m_pass;
    int m_width, m_height;
    int m_done = 0;  // rows handed out
    bool m_ended = false;
    std::unique_ptr<GifLzwLines> m_fast;  // null once giflib took over
    std::unique_ptr<GifPass> m_giflib;    // the pass giflib decodes from then
};

}  // namespace imaging
