#pragma once
// Saving a decoded picture safely: encoded into a working file beside the target, then put in
// the target's place in one rename (CSaveTarget).
#include "decode/image_loader.h"

#include <QString>

#include <functional>

namespace decode {

// Encodes `picture` (Encode: the type `path`'s extension names, JPEG `quality`) and replaces
// `path` with the result (with `mayReplace` false, only a `path` no file has); `beforeCommit`
// (may be empty) runs between the two. False on any failure, with `path` unchanged and no
// working file left. Any thread; the picture is only read.
bool SavePicture(const CWICImageLoader& picture, const QString& path, int quality, bool targetIsShown = false,
                 const std::function<void()>& beforeCommit = {}, bool mayReplace = true);

}  // namespace decode
