#pragma once
// Undoes a PNG row filter (None, Sub, Up, Average, Paeth) for rows of whole bytes per pixel.
// Pure functions on caller buffers; any thread.
#include <cstddef>
#include <cstdint>

namespace imaging {

// Writes the row `filtered` stood for into `out`, given the previous row as it was before
// filtering (`previous`, zeros above the first row); `out` is neither. `bytesPerPixel` 1 to 8.
// False for a filter type PNG does not define, `out` then undefined.
bool UnfilterPngRow(int filter, const std::uint8_t* filtered, const std::uint8_t* previous, std::uint8_t* out,
                    std::size_t bytes, int bytesPerPixel);

}  // namespace imaging
