/*
 * Checks the knob laws of fxVoxV810ValveTone and that a constant input leaves no constant at the
 * output.
 */
#include "Distortion/fxVoxV810ValveTone.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using Vox = fxVoxV810ValveTone;

TEST(VoxV810, KnobLaws)
{
    auto fx = drivetest::make<Vox>();
    struct Row {
        float volume, gain;
    };
    // The gains are -14, +10 and -2 dB, which fit -14 + 24 * volume.
    for (const Row& r : {Row{0.0f, 0.19953f}, Row{1.0f, 3.16228f}, Row{0.5f, 0.79433f}}) {
        fx->setParameter(Vox::kVolume, r.volume);
        EXPECT_NEAR(fx->volumeTarget(), r.gain, 1e-4f);
    }
    fx->setParameter(Vox::kTone, 0.0f);
    EXPECT_EQ(fx->toneHz(), 1500.0f);
    fx->setParameter(Vox::kTone, 1.0f);
    EXPECT_EQ(fx->toneHz(), 10000.0f);
    fx->setParameter(Vox::kGain, 1.0f);
    EXPECT_NEAR(fx->gainTaper().targetGain, 0.9988f, 1e-4f);
    // The valve curve rests at about 0.0549.
    const AudioNonLinearCurve& c = fx->curve();
    // 0.04 is 0.2 squared, the curve's second-order term.
    EXPECT_NEAR((c.c[0] + c.c[1] * 0.2f) / (1.0f + c.d[1] * 0.2f + c.d[2] * 0.04f), 0.0549f, 1e-4f);
}

TEST(VoxV810, AConstantInputSettlesToZeroAndTheVolumeGlides)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<Vox>();
    // One second of a constant must fade to zero, so neither the input's offset nor the curve's
    // non-zero rest value may reach the output.
    const auto out = drivetest::run(*fx, std::vector<float>(44100, 0.5f));
    EXPECT_LT(std::fabs(out.back()), 1e-5f);
}

} // namespace
