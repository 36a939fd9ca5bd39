#pragma once
// The format of a file, from its first bytes alone.
#include <string_view>

namespace norvane {

enum class Format {
    Unknown,  // left to the camera-raw library, which knows its formats by content too
    Heif,     // HEIC, HEIF and AVIF: an ISO media file with an image brand
    JpegXl,   // a bare codestream or the container
    Jpeg2000, // a JP2 file or a bare codestream (j2k, j2c)
    OpenExr,
    Magick,   // one of the long tail, read by ImageMagick's coder of that name
};

struct Sniffed {
    Format format = Format::Unknown;
    const char* coder = nullptr;  // for Format::Magick
};

// `head` holds at least the first 32 bytes of the file when it is that long.
Sniffed SniffFormat(std::string_view head);

// TGA has no signature at its start: a header whose fields all have values TGA allows. Asked
// only after every other reader refused the file.
bool LooksLikeTga(std::string_view head);

}  // namespace norvane
