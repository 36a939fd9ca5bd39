#pragma once
// The rows of a PNG that is not interlaced: gray, gray and alpha, RGB or RGB and alpha (8 or
// 16 bits a sample, no tRNS) or a palette picture (1 to 8 bits, tRNS or not), decoded in two
// halves side by side: a helper thread inflates the IDAT chunks (ISA-L, the larger half) while
// the caller's thread unfilters each row and orders its channels. The pixels are those libpng
// gives (Gray8, BGR24, BGRA32; 16 bits scaled to 8 as libpng does); a few hundred kilobytes of
// rows are held, never the picture. Small pictures, or a split limit of one thread, decode on
// the caller's thread alone.
#include "platform/imaging/file_stream.h"
#include "platform/imaging/scaler_rows.h"

#include <cstdint>
#include <memory>

namespace imaging {

struct PngStreamLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha
    int bitDepth = 8;  // 8 or 16; for a palette 1, 2, 4 or 8
    // A palette picture (one channel): its 256 colours as BGRA by index (copied by the reader);
    // with `paletteAlpha` the rows come out BGRA32, else BGR24.
    const std::uint8_t* palette = nullptr;
    bool paletteAlpha = false;
};

// A reader of columns [x, x + width) from row `firstRow` on, for the RowSequence of a PNG frame.
// nullptr with `handled` false when the file does not (or no longer) start with that header or
// anything before the pixels is outside what this reader handles (the caller then decodes
// through libpng); nullptr with `handled` true when the rows cannot be had (the first row does
// not decode before `firstRow`, no memory). Reading as libpng would: an IDAT
// chunk whose check sum is wrong, damaged compressed data or a file cut short end the rows
// there, and the rows after them come out blank as long as the first row decoded.
std::unique_ptr<RowReader> OpenPngStreamRows(const FileRange& range, const PngStreamLayout& layout, int x, int width,
                                             int firstRow, bool* handled);

// Whether PNG frames use this reader where they can (on by default); returns the previous
// setting. For tests and benchmarks comparing it with libpng's rows.
bool UsePngStreamRows(bool use);

}  // namespace imaging
