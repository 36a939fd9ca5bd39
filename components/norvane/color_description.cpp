/*
 * Builds an ICC profile in memory with Little CMS from chromaticities and a transfer code.
 * Descriptions that need no profile are sorted out first, then those without a curve, so a profile
 * is only created once both are settled.
 */
#include "color_description.h"

#include <lcms2.h>

#include <cmath>

namespace norvane {

namespace {

// The tolerance absorbs rounding in stored coordinates: 0.3128 passes for 0.3127, while a red x of
// 0.680 is not 0.640.
bool Near(float a, float b) { return std::fabs(a - b) < 0.002f; }

bool IsSrgbPrimaries(const Primaries& p) {
    return Near(p.redX, 0.640f) && Near(p.redY, 0.330f) && Near(p.greenX, 0.300f) && Near(p.greenY, 0.600f) &&
           Near(p.blueX, 0.150f) && Near(p.blueY, 0.060f) && Near(p.whiteX, 0.3127f) && Near(p.whiteY, 0.3290f);
}

// The curve of an H.273 transfer code; null for codes without an ICC form.
cmsToneCurve* CurveOf(int code) {
    switch (code) {
        case 1: case 6: case 14: case 15: {  // BT.709 and its relatives
            // Order of type 4: g, a, b, c, d, for (aX + b)^g from d upwards and cX below. The
            // pieces meet near 0.081 / 4.5 = 0.018.
            const cmsFloat64Number p[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        case 2: case 13: {  // unspecified, sRGB
            const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        case 4: return cmsBuildGamma(nullptr, 2.2);
        case 5: return cmsBuildGamma(nullptr, 2.8);
        case 8: return cmsBuildGamma(nullptr, 1.0);
        default: return nullptr;
    }
}

}  // namespace

QByteArray ProfileOfColorDescription(const Primaries& p, int transferCode) {
    const bool srgbTransfer = transferCode == 2 || transferCode == 13;
    // Without primaries (all zero) the description says nothing about the colours.
    if (p.whiteX <= 0 || p.whiteY <= 0 || p.redY <= 0 || p.greenY <= 0 || p.blueY <= 0) return {};
    // sRGB primaries with another transfer, such as code 1, still get a profile.
    if (IsSrgbPrimaries(p) && srgbTransfer) return {};
    cmsToneCurve* curve = CurveOf(transferCode);
    if (!curve) return {};
    const cmsCIExyY white = {p.whiteX, p.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries = {{p.redX, p.redY, 1.0}, {p.greenX, p.greenY, 1.0}, {p.blueX, p.blueY, 1.0}};
    // One curve serves all three channels, so it is freed once.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return {};
    QByteArray icc;
    cmsUInt32Number size = 0;
    // The first call only reports the size, the second fills the buffer.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        icc.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, icc.data(), &size)) icc.clear();
    }
    cmsCloseProfile(profile);
    return icc;
}

}  // namespace norvane
