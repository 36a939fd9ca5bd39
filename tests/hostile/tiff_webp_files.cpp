// TIFF and WebP files of the hostile sets.
#include "hostile/hostile_files.h"

namespace hostile {

std::vector<Bomb> TiffWebpBombs() { return {}; }

std::vector<Truncated> TiffWebpTruncations() { return {}; }

}  // namespace hostile
