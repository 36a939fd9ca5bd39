// PNG, TIFF, WebP and JPEG files of the hostile sets.
#include "hostile/hostile_files.h"

namespace hostile {

std::vector<Bomb> StreamedBombs() { return {}; }

std::vector<Truncated> StreamedTruncations() { return {}; }

}  // namespace hostile
