#pragma once
// Rows handed out top to bottom by a source that decodes in sequence (a JPEG scan). A scaler
// walking down such a source keeps only the rows its filter window covers instead of pulling
// the whole input region at once.
#include "platform/imaging/bitmap_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

// One decoding pass; never shared between threads.
class RowReader {
public:
    virtual ~RowReader() = default;
    // Copies the next `count` rows (the columns given when the reader was opened) into
    // `buffer`, rows `stride` bytes apart. False when the pixels cannot be produced; the
    // reader is then done.
    virtual bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) = 0;
    // Passes over the next `count` rows.
    virtual bool SkipRows(int count) = 0;
};

// Implemented by sources that can hand out their rows in order, next to BitmapSource.
class RowSequence {
public:
    virtual ~RowSequence() = default;
    // A reader of columns [x, x + width) whose first row is `firstRow`; nullptr when the
    // rectangle is outside the picture or the pass cannot start.
    virtual std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) = 0;
};

}  // namespace imaging
