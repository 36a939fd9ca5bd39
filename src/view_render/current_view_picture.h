#pragma once
// The current picture as the zoom model sees it.
#include "view_render/view_render.h"

// Size after the orientation turn, animated or not, long or not; an empty record without a picture.
ViewPicture CurrentViewPicture();
