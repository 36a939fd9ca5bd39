/*
 * Builds test input for multi-page decoding, a file whose page sizes and colours the caller knows
 * in advance. For each entry the writer sets the tags, writes the rows and then closes the
 * directory, all on one open handle. A single flag carries the first failure through to the return
 * value.
 */
#pragma once
// Writes a TIFF of several pages with libtiff: page i is a solid RGB picture, its size given.
#include <tiffio.h>

#include <QString>

#include <cstdint>
#include <vector>

struct TestTiffPage {
    int width = 1, height = 1;
    std::uint8_t r = 0, g = 0, b = 0;
};

inline bool WriteTestTiffPages(const QString& path, const std::vector<TestTiffPage>& pages) {
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const TestTiffPage& p : pages) {
        // TIFFSetField is variadic, so the casts give it the 32-bit type it reads for these tags.
        // Rows per strip equals the height, so a page is one strip.
        ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(p.width)) &&
             TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(p.height)) &&
             TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
             TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
             TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(p.height)) &&
             TIFFSetField(tif, TIFFTAG_SUBFILETYPE, pages.size() > 1 ? FILETYPE_PAGE : 0);
        // Width 2 with colour 1, 2, 3 gives the six bytes 1 2 3 1 2 3.
        std::vector<std::uint8_t> row;
        for (int x = 0; x < p.width; ++x) row.insert(row.end(), {p.r, p.g, p.b});
        for (int y = 0; ok && y < p.height; ++y) ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
        // Ends this page; the next one starts without tags, so they are set again.
        ok = ok && TIFFWriteDirectory(tif);
    }
    // Also reached after a failure, so the handle is released either way.
    TIFFClose(tif);
    return ok;
}
