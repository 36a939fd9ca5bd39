#pragma once
// Several strips or tiles of one TIFF page decoded at once, each on a libtiff handle of its own
// (a handle is not shared between threads), spread over the split helpers. Rows come out in
// libtiff's RGBA form, top-down, each unit mirrored the way the page's orientation asks, as
// TIFFRGBAImageGet gives them; or, for a page whose strips already are rows of 8-bit samples
// (`storedSamples` set), a strip's bytes as the file stores them. Used by one reader at a time.
#include "platform/imaging/file_stream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <tiffio.h>

namespace imaging {

// Decodes the strip holding file rows [fileTop, fileTop + rows) of an 8-bit contiguous page
// into `into` (width * rows * samples bytes), samples as stored. False when it does not decode.
bool ReadStoredStrip(TIFF* tif, int fileTop, int rows, int width, int samples, void* into);

class TiffStripDecoders {
public:
    // `storedSamples`: 0 for libtiff's RGBA rows, else the samples a pixel of a page read as stored.
    TiffStripDecoders(FileRange range, int page, int width, int height, int storedSamples = 0);
    ~TiffStripDecoders();

    struct Job {
        int fileTop = 0;                  // the unit's first row in the file
        int rows = 0;
        std::uint32_t* pixels = nullptr;  // columns * rows pixels
        int fileLeft = 0;                 // a tile's first column in the file; 0 for a strip
        int columns = 0;                  // the unit's width: the page's for a strip
        bool ok = false;                  // set when the strip decoded
    };
    // Decodes every job, at most `atOnce` of them at the same time (each handle holds a unit's
    // buffers of its own); false only when the file shrank or changed (the pass must fail). A
    // unit that does not decode leaves its job's ok false.
    bool Run(std::vector<Job>& jobs, int atOnce);

private:
    struct Context;
    std::unique_ptr<Context> Take();
    void Give(std::unique_ptr<Context> context);

    FileRange m_range;
    int m_page;
    int m_width;
    int m_height;
    int m_storedSamples;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Context>> m_idle;
};

}  // namespace imaging
