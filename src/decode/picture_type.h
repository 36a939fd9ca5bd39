#pragma once
// The picture type of a file name, found from its extension alone.
#include <QString>

namespace decode {

enum PictureType : int {
    kNotPicture = 0,
    kBmp = 1,
    kJpeg = 2,
    kGif = 3,
    kTiff = 4,
    kPng = 5,
    kIco = 6,
    kPsd = 7,
    kTga = 8,
    kOxo = 9,
    kCameraRaw = 10,
    kOtherPicture = 11,
    kWmf = 12,
    kEmf = 13,
    kJng = 14,
    kJ2c = 15,
};

// 0 when the name has no extension, an empty one, or one no list names. Types 1-5 are the
// standard types the viewer writes, prints and thumbnails through the shell.
int GetPictureType(const QString& path);

inline bool IsStandardPictureType(int type) { return type >= kBmp && type <= kPng; }

}  // namespace decode

using decode::GetPictureType;
