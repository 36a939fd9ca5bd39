// BMP, ICO and GIF files of the hostile sets.
#include "hostile/hostile_files.h"

namespace hostile {

std::vector<Bomb> RasterBombs() { return {}; }

std::vector<Truncated> RasterTruncations() { return {}; }

}  // namespace hostile
