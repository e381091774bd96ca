#include "Reverb/ReverbCore/WetDucking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(WetDucking, FollowsTheLouderDryChannelAndNeverDucksBelowTheFloor)
{
    const int n = 400;
    std::vector<float> left(n, 0.0f), right(n, 0.0f), wetL(n, 1.0f), wetR(n, 1.0f);
    // A hot right channel (6 dB over full scale) from sample 100 to 299,
    // silence around it.
    for (int i = 100; i < 300; ++i)
        right[static_cast<size_t>(i)] = (i % 2 == 0) ? 2.0f : -2.0f;
    const float* dry[2] = {left.data(), right.data()};
    float* wet[2] = {wetL.data(), wetR.data()};
    float envelope = 0.0f;
    // Depth 1 would take the gain to about 1 - 0.8: the floor holds it at 0.6.
    duckWetUnderDry(dry, wet, true, n, 0.398107f, 0.5f, 0.01f, 1.0f, envelope);
    float lowest = 1.0f;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(wetL[static_cast<size_t>(i)], wetR[static_cast<size_t>(i)]) << i;
        lowest = std::min(lowest, wetL[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(wetL[99], 1.0f) << "no ducking before the dry signal";
    EXPECT_EQ(lowest, kWetDuckFloor);
    EXPECT_EQ(wetL[299], kWetDuckFloor);
    EXPECT_GT(wetL[399], kWetDuckFloor) << "released after the dry signal stops";
    EXPECT_LT(wetL[399], 1.0f);
    EXPECT_GT(envelope, 0.0f);

    // Mono reads the left channel only; full scale at depth 0.5 ducks by
    // about 0.5 x 0.398 and stays above the floor.
    for (float& x : right)
        x *= 0.5f;
    std::vector<float> mono(n, 1.0f);
    float* monoWet[1] = {mono.data()};
    const float* monoDry[1] = {right.data()};
    float monoEnvelope = 0.0f;
    duckWetUnderDry(monoDry, monoWet, false, n, 0.398107f, 0.5f, 0.01f, 0.5f, monoEnvelope);
    EXPECT_NEAR(mono[299], 1.0f - 0.398107f * 0.5f, 3e-3f);
}
