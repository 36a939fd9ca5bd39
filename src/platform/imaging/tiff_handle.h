#pragma once
// One libtiff handle over a file range: reads with its own position through our stream (never
// memory-mapped), errors and warnings kept to itself, allocations bounded. A handle is used by
// one thread at a time; several handles over the same range may run at once.
#include "platform/imaging/file_stream.h"

#include <tiffio.h>

namespace imaging {

struct TiffIo {
    FileRange range;
    std::uint64_t pos = 0;
    bool shrank = false;  // a read came back short: the file changed under us
};

struct TiffHandle {
    TiffIo io;
    TIFF* tif = nullptr;  // nullptr when the range is no TIFF libtiff accepts
    explicit TiffHandle(const FileRange& range);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
};

}  // namespace imaging
