#pragma once
// Several strips or tiles of one TIFF page decoded at once, each on a libtiff handle of its own
// (a handle is not shared between threads), spread over the split helpers. Rows come out in
// libtiff's RGBA form, top-down, each unit mirrored the way the page's orientation asks, as
// TIFFRGBAImageGet gives them. Used by one reader at a time.
#include "platform/imaging/file_stream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imaging {

class TiffStripDecoders {
public:
    TiffStripDecoders(FileRange range, int page, int width, int height);
    ~TiffStripDecoders();

    struct Job {
        int fileTop = 0;                  // the unit's first row in the file
        int rows = 0;
        std::uint32_t* pixels = nullptr;  // columns * rows pixels
        int fileLeft = 0;                 // a tile's first column in the file; 0 for a strip
        int columns = 0;                  // the unit's width: the page's for a strip
        bool ok = false;                  // set when the strip decoded
    };
    // Decodes every job; false only when the file shrank or changed (the pass must fail). A unit
    // that does not decode leaves its job's ok false.
    bool Run(std::vector<Job>& jobs);

private:
    struct Context;
    std::unique_ptr<Context> Take();
    void Give(std::unique_ptr<Context> context);

    FileRange m_range;
    int m_page;
    int m_width;
    int m_height;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Context>> m_idle;
};

}  // namespace imaging
