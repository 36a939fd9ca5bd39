#pragma once
// An ICC profile for a colour description given as primaries and a transfer code (the H.273
// codes that HEIF's nclx boxes and video streams carry), so it converts like an embedded profile.
#include <QByteArray>

namespace norvane {

struct Primaries {
    float redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

// Empty when the description is sRGB already (sRGB primaries and transfer, or unspecified
// ones), or when the transfer is one an ICC curve cannot stand for (PQ, HLG): the colours are
// then shown as they are.
QByteArray ProfileOfColorDescription(const Primaries& primaries, int transferCode);

}  // namespace norvane
