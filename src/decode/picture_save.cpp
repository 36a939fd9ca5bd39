/*
 * Encodes a picture into the working file that SaveThroughTarget creates; that file keeps the
 * target's extension, from which Encode picks the format.
 */
#include "decode/picture_save.h"

#include "decode/picture_encode.h"
#include "decode/save_target.h"

namespace decode {

bool SavePicture(const CWICImageLoader& picture, const QString& path, int quality, bool targetIsShown,
                 const std::function<void()>& beforeCommit, bool mayReplace) {
    return SaveThroughTarget(
        path, [&](const QString& working) { return Encode(picture, working, quality); }, targetIsShown,
        beforeCommit, mayReplace);
}

}  // namespace decode
