/*
 * Turns PQ and HLG signals into linear light where 1.0 is the reference white, and works out the
 * matrix that carries this light to sRGB's primaries. The matrix depends only on the primaries, so
 * a caller makes it once with LinearToSrgbMatrix and hands it to HdrSignalToLinearSrgb for each
 * pixel. The transfer is undone before the matrix is applied, because mixing primaries is only
 * right on linear light.
 */
#include "hdr_signal.h"

#include <algorithm>
#include <cmath>

namespace norvane {

namespace {

constexpr double kReferenceWhite = 203.0;  // cd/m2

// SMPTE ST 2084: signal to absolute luminance.
double PqToNits(double e) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
    // The clamp keeps a negative signal out of the fractional power, which would give NaN, and p
    // at most 1, so the divisor below stays above zero. Signal 1 gives exactly 10000, signal 0
    // gives 0.
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// ITU-R BT.2100 HLG: signal to scene light (0-1).
double HlgToScene(double e) {
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;  // c = 0.5 - a ln(4a)
    e = std::clamp(e, 0.0, 1.0);
    // Both branches give 1/12 at 0.5, and signal 1 gives 1.
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

using Matrix = std::array<double, 9>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    // Zeroed because the loop adds to it.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

bool Invert(const Matrix& m, Matrix& out) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Dependent columns have no inverse; out is then left as it was.
    if (std::fabs(det) < 1e-12) return false;
    out = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
           (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    return true;
}

// RGB to XYZ for the primaries and white point, white mapping to Y = 1.
bool RgbToXyz(const Primaries& p, Matrix& out) {
    const double xs[3] = {p.redX, p.greenX, p.blueX}, ys[3] = {p.redY, p.greenY, p.blueY};
    Matrix m{};
    for (int c = 0; c < 3; ++c) {
        if (ys[c] <= 0) return false;
        m[0 * 3 + c] = xs[c] / ys[c];
        m[1 * 3 + c] = 1.0;
        m[2 * 3 + c] = (1 - xs[c] - ys[c]) / ys[c];
    }
    if (p.whiteY <= 0) return false;
    const double white[3] = {p.whiteX / p.whiteY, 1.0, (1 - p.whiteX - p.whiteY) / p.whiteY};
    Matrix inverse;
    if (!Invert(m, inverse)) return false;
    for (int c = 0; c < 3; ++c) {
        // The scales that make R = G = B = 1 land on the white point. The middle row was all ones,
        // so after scaling it holds each primary's share of the luminance.
        const double s = inverse[c * 3 + 0] * white[0] + inverse[c * 3 + 1] * white[1] + inverse[c * 3 + 2] * white[2];
        for (int r = 0; r < 3; ++r) m[r * 3 + c] *= s;
    }
    out = m;
    return true;
}

}  // namespace

void HdrSignalToLinear(int transferCode, const float signal[3], float linear[3]) {
    if (transferCode == kTransferPq) {
        for (int i = 0; i < 3; ++i) linear[i] = float(PqToNits(signal[i]) / kReferenceWhite);
    } else if (transferCode == kTransferHlg) {
        double scene[3];
        for (int i = 0; i < 3; ++i) scene[i] = HlgToScene(signal[i]);
        // The display's light: its peak (1000 cd/m2) times the scene light, raised by the system
        // gamma on the luminance (BT.2020 weights).
        const double ys = 0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2];
        // The power is 1.2 - 1, since the scene light is multiplied in once more below. One gain
        // for all channels keeps their ratios. A grey signal of 0.75 is scene light 0.265, gain
        // about 767, so 203 cd/m2 and a result of 1.0.
        const double gain = ys > 0 ? 1000.0 * std::pow(ys, 0.2) : 0.0;
        for (int i = 0; i < 3; ++i) linear[i] = float(gain * scene[i] / kReferenceWhite);
    } else {
        for (int i = 0; i < 3; ++i) linear[i] = signal[i];
    }
}

Matrix3 LinearToSrgbMatrix(const Primaries& primaries) {
    constexpr Primaries kSrgb = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    Matrix source, srgb, toSrgb;
    if (!RgbToXyz(primaries, source) || !RgbToXyz(kSrgb, srgb) || !Invert(srgb, toSrgb))
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The right-hand matrix acts first: source RGB to XYZ, then XYZ to sRGB.
    const Matrix m = Multiply(toSrgb, source);
    Matrix3 out;
    for (int i = 0; i < 9; ++i) out[std::size_t(i)] = float(m[std::size_t(i)]);
    return out;
}

void HdrSignalToLinearSrgb(int transferCode, const Matrix3& m, const float signal[3], float linear[3]) {
    // Each output row reads all three channels, so they are kept apart from the result. Colours
    // outside sRGB's gamut come out negative and are not clamped here.
    float own[3];
    HdrSignalToLinear(transferCode, signal, own);
    for (std::size_t r = 0; r < 3; ++r) linear[r] = m[r * 3] * own[0] + m[r * 3 + 1] * own[1] + m[r * 3 + 2] * own[2];
}

}  // namespace norvane
