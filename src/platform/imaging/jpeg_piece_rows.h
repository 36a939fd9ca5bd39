#pragma once
// Large baseline JPEGs, decoded on several threads. The scan is cut at the start of rows of
// MCUs: where a restart marker falls there (the decoder's state starts afresh at each), or, in
// a file without restart markers, anywhere, once a pass over the Huffman codes has found where
// each row starts and what its DC predictors are (jpeg_entropy_index.h). Each piece, given the
// file's own headers with its own height, is a JPEG of its own whose rows are exactly the whole
// picture's rows there. Pieces are decoded on helper threads as soon as they can be, while the
// caller takes their rows in order; only a few pieces' rows are held at a time.
#include "platform/imaging/file_stream.h"
#include "platform/imaging/jpeg_entropy_index.h"
#include "platform/imaging/jpeg_scan.h"
#include "platform/imaging/scaler_rows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

// Where the scan of a single-scan Huffman JPEG may be cut.
struct JpegPieceLayout {
    std::vector<std::uint8_t> bytes;  // the whole file
    std::size_t heightAt = 0;         // the frame header's two height bytes
    std::size_t scanData = 0;         // the first byte of the scan's entropy-coded data
    std::size_t scanEnd = 0;          // the EOI marker after it
    std::vector<std::size_t> markers;  // markers[k]: the restart marker in front of interval k + 1
    int interval = 0;                  // MCUs of a restart interval
    int mcusPerRow = 0;
    int mcuRows = 0;
    int mcuHeight = 0;  // pixel rows of a row of MCUs
    int rowsPerCut = 0;  // rows of MCUs between two places the scan may be cut
    FileRange range;  // the file, for one pass over what pieces could not give
    // Without restart markers: where every row of MCUs starts (refers to `bytes`), found by a
    // pass the reader runs; one reader's.
    std::shared_ptr<JpegEntropyIndex> index;
};

// Reads the file and finds where its scan may be cut: at its restart markers, or (when
// `withoutMarkers`) for a file without them, at every row of MCUs through a pass over the
// Huffman codes that the reader runs. nullptr when it is not one interleaved 8-bit Huffman
// scan (or a gray one), cannot be cut at least twice, or its restart markers are not exactly
// the ones its size and interval call for, each in sequence and the scan ended by EOI (a
// damaged or cut file is left to the ordinary pass, which handles it). Any thread.
std::shared_ptr<const JpegPieceLayout> ReadJpegPieceLayout(const FileRange& range, const JpegHeader& header,
                                                           bool withoutMarkers = true);

// A reader of columns [x, x + width) from `firstRow` of the picture at num/8 (BGR, gray, or BGR
// made from CMYK, like the ordinary pass), decoded in pieces on up to `threads` threads (the
// caller's among them); nullptr when there is one thread or the pass cannot start. Where a
// component is upsampled vertically at this scale, each piece is decoded from one cut above its
// own rows, so its first rows still see the blocks above them. The reader may be used from one
// thread at a time; it ends its helpers when destroyed.
std::unique_ptr<RowReader> OpenJpegPieceRows(std::shared_ptr<const JpegPieceLayout> layout,
                                               const JpegHeader& header, int num, int x, int width, int firstRow,
                                               int threads);

}  // namespace imaging
