#pragma once
// Quarter turns and mirror images of a picture.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/memory_bitmap.h"

namespace imaging {

// Transform bits: the low two bits turn clockwise by that many quarter turns, the flip bits
// mirror the picture before it is turned.
enum TransformBits : int {
    kTransformNone = 0,
    kTransformRotate90 = 1,
    kTransformRotate180 = 2,
    kTransformRotate270 = 3,
    kTransformFlipHorizontal = 8,
    kTransformFlipVertical = 16,
};

// The transform that shows a picture with an EXIF orientation value upright:
// 2->8, 3->2, 4->16, 5->17, 6->1, 7->9, 8->3, anything else 0.
int TransformOfOrientation(int orientation);

// True for 0..3 with any mix of the two flip bits.
bool IsValidTransform(int transform);
// Width and height of `size` after the transform (exchanged for an odd number of quarter turns).
Size TransformedSize(Size size, int transform);

// The turned picture, materialised in memory, in the input's pixel format. Returns `source`
// itself for transform 0, an invalid transform, or when the input's pixels cannot be produced.
BitmapSourcePtr FlipRotateSource(const BitmapSourcePtr& source, int transform);

// The turned picture as a view over one copy of `source` in memory (the source itself when it is
// a memory bitmap, else pulled once in its own format): rectangles of the turned picture are read
// out of it on request, so turning costs one full-size copy, not two. `source` itself for
// transform 0 or an invalid transform; nullptr when the input's pixels cannot be produced.
// The view only reads the bitmap: it must not change while the view is in use.
BitmapSourcePtr TurnedView(const BitmapSourcePtr& source, int transform);

// Turns a bitmap already in memory; nullptr on an invalid transform or when out of memory.
MemoryBitmapPtr FlipRotateBitmap(const MemoryBitmap& bitmap, int transform);

}  // namespace imaging
