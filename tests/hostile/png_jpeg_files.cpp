// PNG and JPEG files of the hostile sets.
#include "hostile/hostile_files.h"

namespace hostile {

std::vector<Bomb> PngJpegBombs() { return {}; }

std::vector<Truncated> PngJpegTruncations() { return {}; }

}  // namespace hostile
