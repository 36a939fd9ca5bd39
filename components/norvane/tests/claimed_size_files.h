#pragma once
// Tiny files that claim a large picture, written bit by bit: what a decoder learns from the
// header alone, with (almost) no data behind it.
#include <QByteArray>

namespace norvane_test {

// A JPEG XL codestream's headers (the size, default metadata) followed by zero bytes: a file that
// ends before its first frame could be read.
QByteArray JpegXlHeaderClaiming(int width, int height);

// A complete JPEG 2000 codestream of one tile whose every packet is empty: a valid picture of
// `width` x `height`, mid-grey, in about a hundred bytes. `components` 1 (grey) or 3 (RGB), eight
// bits each, `levels` wavelet decompositions (reversible 5-3).
QByteArray EmptyJpeg2000Codestream(int width, int height, int components, int levels = 5);

}  // namespace norvane_test
