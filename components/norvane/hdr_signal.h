#pragma once
// High-dynamic-range video signals (H.273 transfer 16, PQ, and 18, HLG) as the linear light the
// tone mapping takes: 1.0 is the reference white of ITU-R BT.2408 (203 cd/m2), brighter parts
// lie above it. And the matrix from a colour description's primaries to linear sRGB.
#include "color_description.h"

#include <array>

namespace norvane {

constexpr int kTransferPq = 16;
constexpr int kTransferHlg = 18;

inline bool IsHdrTransfer(int transferCode) { return transferCode == kTransferPq || transferCode == kTransferHlg; }

// Linear RGB (source primaries, 1.0 = reference white) of one pixel's signal, each channel 0-1.
// HLG is shown as a 1000 cd/m2 display shows it (system gamma 1.2). Other codes leave it.
void HdrSignalToLinear(int transferCode, const float signal[3], float linear[3]);

// Row-major 3 x 3 matrix from linear RGB of `primaries` to linear sRGB (no white adaptation:
// HDR signals share sRGB's D65); the identity when the primaries are missing or degenerate.
using Matrix3 = std::array<float, 9>;
Matrix3 LinearToSrgbMatrix(const Primaries& primaries);

// HdrSignalToLinear, then `toSrgb`: linear sRGB of one pixel for the tone mapping.
void HdrSignalToLinearSrgb(int transferCode, const Matrix3& toSrgb, const float signal[3], float linear[3]);

}  // namespace norvane
