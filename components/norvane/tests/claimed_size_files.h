#pragma once
// Files that claim a larger picture than they hold: tiny ones written bit by bit, and real
// files whose header is edited. What a decoder learns from the header, with (almost) no data
// behind it.
#include <QByteArray>

namespace norvane_test {

// A JPEG XL codestream's headers (the size, default metadata) followed by zero bytes: a file that
// ends before its first frame could be read.
QByteArray JpegXlHeaderClaiming(int width, int height);

// A complete JPEG 2000 codestream of one tile whose every packet is empty: a valid picture of
// `width` x `height`, mid-grey, in about a hundred bytes. `components` 1 (grey) or 3 (RGB), eight
// bits each, `levels` wavelet decompositions (reversible 5-3).
QByteArray EmptyJpeg2000Codestream(int width, int height, int components, int levels = 5);

// An OpenEXR file's data window grown to `width` x `height` (from its corner at 0, 0), the lines
// themselves left as they are; empty when the file has no data window.
QByteArray WithExrDataWindow(const QByteArray& exr, int width, int height);

// A PSD file whose header claims `width` x `height`; empty when it is no PSD.
QByteArray WithPsdSize(const QByteArray& psd, int width, int height);

}  // namespace norvane_test
