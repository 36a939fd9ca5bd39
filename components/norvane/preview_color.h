#pragma once
// The colour space of a camera's embedded JPEG preview, as an ICC profile for the conversion to
// sRGB: the profile the JPEG carries, else what its EXIF says (colour space 2, or "uncalibrated"
// with the interoperability index "R03": Adobe RGB), else what the raw file says of its preview.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace norvane {

// What the raw file itself says of the preview's colours.
enum class PreviewSpace { Unknown, Srgb, AdobeRgb, ProPhotoRgb };

// The ICC profile the whole of `jpeg` is to be read with; empty for sRGB (or nothing known).
QByteArray PreviewProfile(const std::uint8_t* jpeg, std::size_t length, PreviewSpace fromRawFile);

// Adobe RGB (1998) and ProPhoto RGB (ROMM) as ICC profiles; empty when lcms2 cannot make one.
QByteArray AdobeRgbProfile();
QByteArray ProPhotoRgbProfile();

}  // namespace norvane
