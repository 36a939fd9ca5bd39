// The converter: the viewer's own decoders, encoders and safe save behind a C face.
#include "pelorus.h"

#include "decode/image_loader.h"
#include "decode/picture_encode.h"
#include "decode/picture_save.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>

namespace {

QString FromUtf16(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

bool Convert(const QString& source, const QString& target, int quality, int orientation, int flags) {
    if (source.isEmpty() || target.isEmpty()) return false;
    const bool mayReplace = flags & PELORUS_REPLACE_EXISTING;
    // Refused before any decoding; the save checks again as it takes the name.
    const QFileInfo existing(target);
    if (!mayReplace && (existing.exists() || existing.isSymLink())) return false;
    if (!decode::CreateEncoderForPath(target)) return false;
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(source);
    if (!picture || !picture->source()) return false;
    if (orientation >= 1 && orientation <= 8) picture->metadata().orientation = orientation;
    return decode::SavePicture(*picture, target, std::clamp(quality, 0, 100), false, {}, mayReplace);
}

}  // namespace

extern "C" int ConvertImgEx(const char16_t* source, const char16_t* target, int quality, int orientation, int flags) {
    try {
        return Convert(FromUtf16(source), FromUtf16(target), quality, orientation, flags) ? 1 : 0;
    } catch (...) {
        // Nothing crosses the C boundary: out of memory is a failed conversion.
        return 0;
    }
}

extern "C" int ConvertImg(const char16_t* source, const char16_t* target, int quality, int orientation) {
    return ConvertImgEx(source, target, quality, orientation, 0);
}
