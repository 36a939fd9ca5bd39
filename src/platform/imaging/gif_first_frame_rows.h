#pragma once
// The first frame of a GIF as it lies on the canvas, handed out row by row in one pass over the file,
// without a canvas of the whole picture: nothing is drawn before the first frame, so each row
// is the frame's raster row looked up in its palette, with transparent pixels (a transparent
// index, an index past the palette, the margin the frame does not cover) as zero BGRA.
#include "platform/imaging/gif_decoder.h"
#include "platform/imaging/scaler_rows.h"

#include <memory>

namespace imaging {

// A reader of BGRA32 columns [x, x + width) of the canvas from row `firstRow` on. `frame` is
// the first frame's scanned description, `canvas` the part of the screen the canvas shows.
// A non-interlaced raster is decoded as its rows are asked for; an interlaced one is decoded
// whole at opening into palette indices (one byte a pixel, only the columns asked for). A
// raster cut short leaves the rows after the cut transparent. nullptr when the file cannot be
// read up to the first frame's raster. The reader belongs to one thread.
std::unique_ptr<RowReader> OpenGifFirstFrameRows(const FileRange& range, const GifFrameInfo& frame, const Rect& canvas,
                                                 int x, int width, int firstRow);

}  // namespace imaging
