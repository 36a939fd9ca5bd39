// HDR signals to linear light and primaries to sRGB's, against the published figures: the PQ
// and HLG levels of the reference white (BT.2408), PQ's 10 000 cd/m2 top, and the BT.2020 to
// BT.709 matrix of BT.2087.
#include <gtest/gtest.h>

#include "hdr_signal.h"

namespace {

using namespace norvane;

float Linear(int transfer, float signal) {
    const float in[3] = {signal, signal, signal};
    float out[3];
    HdrSignalToLinear(transfer, in, out);
    EXPECT_FLOAT_EQ(out[0], out[2]) << "a grey stays grey";
    return out[0];
}

TEST(NorvaneHdrSignal, ReferenceWhiteAndTheEndsOfTheRange) {
    const struct {
        int transfer;
        float signal, linear, tolerance;
    } cases[] = {
        {kTransferPq, 0.58f, 1.0f, 0.02f},        // 203 cd/m2
        {kTransferPq, 1.0f, 10000.0f / 203, 0.01f},
        {kTransferPq, 0.0f, 0.0f, 0.0001f},
        {kTransferHlg, 0.75f, 1.0f, 0.01f},       // 75 % HLG is the reference white
        {kTransferHlg, 1.0f, 1000.0f / 203, 0.01f},
        {kTransferHlg, 0.0f, 0.0f, 0.0001f},
        {1, 0.4f, 0.4f, 0.0f},                    // not an HDR transfer: left as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transfer << " at " << c.signal);
        EXPECT_NEAR(Linear(c.transfer, c.signal), c.linear, c.tolerance * std::max(1.0f, c.linear));
    }
}

TEST(NorvaneHdrSignal, Bt2020PrimariesToSrgbAsBt2087Gives) {
    const Primaries bt2020 = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f};
    const Matrix3 expected = {1.6605f, -0.5876f, -0.0728f, -0.1246f, 1.1329f, -0.0083f, -0.0182f, -0.1006f, 1.1187f};
    const Matrix3 m = LinearToSrgbMatrix(bt2020);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 0.002f) << i;
    const Matrix3 identity = LinearToSrgbMatrix({0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f});
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(identity[i], i % 4 == 0 ? 1.0f : 0.0f, 0.0005f) << i;
    // Primaries missing (all zero): the colours are left as they are.
    const Matrix3 unknown = LinearToSrgbMatrix({});
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(unknown[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
}

}  // namespace
