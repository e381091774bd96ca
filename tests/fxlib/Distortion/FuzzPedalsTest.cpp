// The fuzzes outside the sag family: the gated fuzz, the high-gain fuzz and
// the treble booster.
#include "Distortion/FxTrebleBoosterMod.h"
#include "Distortion/fxHarmonixBigMuffMod.h"
#include "Distortion/fxZvexFuzzFactory.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The fixture restores the static sample rate after each test and keeps denormals flushed while
// one runs, since the pedals here are activated at 48 kHz.
class FuzzPedals : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

// Expects a gain above zero; the volume checks can use it at knob 0 because the law ends at -102
// dB there and not at a true zero.
float db(float gain)
{
    return 20.0f * std::log10(gain);
}

TEST_F(FuzzPedals, FuzzFactoryVolumeAndGainLaws)
{
    fxZvexFuzzFactory fx;
    EXPECT_NEAR(db(fx.volumeTarget()), -9.38f, 0.01f);
    const std::pair<float, float> volumes[] = {{0.0f, -102.0f}, {1.0f, -0.8f}};
    for (auto [v, level] : volumes) {
        fx.setParameter(fxZvexFuzzFactory::kVolume, v);
        EXPECT_NEAR(db(fx.volumeTarget()), level, 1e-3f) << v;
    }
    // Inner points of the volume law are read from the static function, directly in decibels and
    // without moving a knob.
    EXPECT_NEAR(fxZvexFuzzFactory::volumeDb(0.13f), -45.0f, 1e-4f);
    EXPECT_NEAR(fxZvexFuzzFactory::volumeDb(0.9f), 1.2f, 1e-4f);
    EXPECT_NEAR(db(fx.drive()), 33.6f, 1e-3f);
    fx.setParameter(fxZvexFuzzFactory::kGain, 0.75f);
    EXPECT_NEAR(db(fx.drive()), 30.0f, 1e-3f);
}

TEST_F(FuzzPedals, FuzzFactoryBlendZeroPassesTheDryInputUnchanged)
{
    auto fx = testsig::makeActive<fxZvexFuzzFactory>(48000.0f);
    fx->setParameter(fxZvexFuzzFactory::kBlend, 0.0f);
    const auto in = testsig::guitar(4800, 48000.0f);
    // The vectors are compared exactly, from the first sample on. The dry path therefore may not
    // scale, filter or delay, and a blend set after activation must act at once, not glide in.
    EXPECT_EQ(testsig::runMono(*fx, in), in);
}

TEST_F(FuzzPedals, BigMuffLaws)
{
    fxHarmonixBigMuffMod fx;
    EXPECT_NEAR(fx.volumeTarget(), 0.35474459f, 1e-6f);
    // 121.47 dB is a gain of over a million, where neighbouring floats lie 0.125 apart. The large
    // gains are therefore compared in decibels and only the low end, 512.86 or 54.2 dB, as a plain
    // factor.
    EXPECT_NEAR(db(fx.drive()), 121.47f, 0.01f);
    fx.setParameter(fxHarmonixBigMuffMod::kVolume, 1.0f);
    EXPECT_NEAR(fx.volumeTarget(), 0.57383435f, 1e-6f);
    fx.setParameter(fxHarmonixBigMuffMod::kDrive, 0.0f);
    EXPECT_NEAR(fx.drive(), 512.86f, 0.01f);
    fx.setParameter(fxHarmonixBigMuffMod::kDrive, 1.0f);
    EXPECT_NEAR(db(fx.drive()), 133.27f, 0.01f);
}

TEST_F(FuzzPedals, BigMuffToneHalvesMeetAndEndsAreAsVoiced)
{
    using M = fxHarmonixBigMuffMod;
    // Each row holds a knob position and its four filters as gain in dB, frequency and Q. The two
    // ends and the middle fix both halves of the law.
    const struct {
        float t;
        M::ToneDesign expected[4];
    } rows[] = {
        {0.0f, {{8.0f, 1000.0f, 4.0f}, {-16.3f, 1000.0f, 2.0f}, {15.3f, 2000.0f, 0.4f}, {-8.6f, 365.0f, 0.4f}}},
        {0.5f, {{0.0f, 1050.0f, 4.0f}, {2.7f, 1150.0f, 2.0f}, {-5.7f, 825.0f, 0.7f}, {-1.5f, 236.0f, 1.0f}}},
        {1.0f, {{-4.8f, 1100.0f, 4.0f}, {11.6f, 1300.0f, 2.0f}, {0.0f, 500.0f, 1.0f}, {-6.0f, 260.0f, 0.7f}}},
    };
    for (const auto& row : rows) {
        const auto high = M::toneDesign(row.t);
        for (size_t i = 0; i < 4; ++i) {
            // Tolerances follow the unit: 1e-4 dB, 0.01 Hz and 1e-5 in Q. The streamed position
            // and index tell which filter failed.
            EXPECT_NEAR(high[i].gainDb, row.expected[i].gainDb, 1e-4f) << row.t << " filter " << i;
            EXPECT_NEAR(high[i].hz, row.expected[i].hz, 1e-2f) << row.t << " filter " << i;
            EXPECT_NEAR(high[i].q, row.expected[i].q, 1e-5f) << row.t << " filter " << i;
        }
    }
    // Just below the middle the low half gives the same.
    const auto low = M::toneDesign(0.4999999f);
    // Two values are enough to catch a jump at the seam, the gain of one filter and the frequency
    // of another; both must match the 0.5 row above.
    EXPECT_NEAR(low[2].gainDb, -5.7f, 1e-4f);
    EXPECT_NEAR(low[3].hz, 236.0f, 1e-2f);
}

TEST_F(FuzzPedals, BigMuffSilenceInGivesSilenceOut)
{
    auto fx = testsig::makeActive<fxHarmonixBigMuffMod>(48000.0f);
    // Playing 0.2 s of guitar first fills the filters, so the test covers the decay after a note
    // and not just a pedal that never sounded.
    testsig::runMono(*fx, testsig::guitar(9600, 48000.0f));
    const auto out = testsig::runMono(*fx, std::vector<float>(96000, 0.0f));
    // With a default drive above 120 dB, the slightest residue ahead of the gain would come out
    // loud; the limit is -120 dB.
    EXPECT_LT(testsig::rms(out, 90000), 1e-6);
}

TEST_F(FuzzPedals, TrebleBoosterShelfTaperAndCurve)
{
    // The shelf stays flat up to 0.4 and then rises 7.5 dB per unit of knob: 0.7 gives 0.3 * 7.5 =
    // 2.25 dB and 1.0 gives 4.5 dB.
    const std::pair<float, float> shelves[] = {{0.3f, 0.0f}, {0.4f, 0.0f}, {0.7f, 2.25f}, {1.0f, 4.5f}};
    for (auto [d, gain] : shelves)
        EXPECT_NEAR(FxTrebleBoosterMod::shelfDb(d), gain, 1e-5f) << d;
    FxTrebleBoosterMod fx;
    EXPECT_NEAR(fx.taperTarget(), 0.29624217f, 1e-6f);
    fx.setParameter(FxTrebleBoosterMod::kDrive, 1.0f);
    // The taper ends just short of 1, so full drive is not exactly unity.
    EXPECT_NEAR(fx.taperTarget(), 0.99881105f, 1e-6f);
    // At rest the curve gives 0.054937.
    float rest = 0.0f, out = 0.0f;
    // curve() returns a const reference but the process call needs a mutable object, hence the
    // cast. One zero sample is enough to read the resting value.
    const_cast<AudioNonLinearCurve&>(fx.curve()).rationalBiasProcess(&rest, &out, 1);
    EXPECT_NEAR(out, 0.054937f, 1e-5f);
}

TEST_F(FuzzPedals, TrebleBoosterInvertsAndDriveGlidesPerBlock)
{
    auto fx = testsig::makeActive<FxTrebleBoosterMod>(48000.0f, 48000);
    const auto step = testsig::runMono(*fx, std::vector<float>(64, 0.001f));
    // A small positive step must come out negative; sample 32 is read so that the step has had
    // time to pass through.
    EXPECT_LT(step[32], 0.0f);
    const float before = fx->driveInUse();
    fx->setParameter(FxTrebleBoosterMod::kDrive, 1.0f);
    testsig::runMono(*fx, std::vector<float>(128, 0.0f));
    // One block of 128 samples moves the drive a tenth of the remaining way: from 0.5 it would
    // reach 0.55, and after a second block 0.595.
    EXPECT_NEAR(fx->driveInUse(), before + (1.0f - before) * 0.1f, 1e-6f);
}

} // namespace
