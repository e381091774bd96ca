/*
 * Checks the drive, tone, level and mid laws on settled instances, then takes the dynamic bias
 * apart on its own. The bias stage follows the envelope of the block, glides towards a target
 * derived from that envelope and adds the result to the samples in place. It is tested three ways:
 * its static target curve, its settling on a constant input, and a sample-by-sample match against
 * a scalar loop. A last run checks that the whole effect dies away after the input stops.
 */
#include "Distortion/FxTS9Mod.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using drivetest::db;

TEST(TS9, TheDriveLawSettlesAtItsDocumentedGains)
{
    struct Row {
        float drive, preDb, postDb;
    };
    // The post gain moves only in the top row, to -4.5 - 2.88 x 0.1575 = -4.95 dB; the other three
    // drives leave it at -4.5 dB.
    const Row rows[] = {{0.0f, 24.0f, -4.5f}, {0.35f, 24.8f, -4.5f}, {1.0f, 32.2f, -4.5f - 2.88f * 0.15750f},
                        {0.625f, 30.0f, -4.5f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drive);
        auto fx = drivetest::make<FxTS9Mod>();
        fx->setParameter(FxTS9Mod::kDrive, r.drive);
        drivetest::settle(*fx);
        EXPECT_NEAR(db(fx->preGain()), r.preDb, 0.05);
        EXPECT_NEAR(db(fx->postGain()), r.postDb, 0.01);
    }
}

TEST(TS9, ToneLevelAndMidFollowTheirLaws)
{
    auto fx = drivetest::make<FxTS9Mod>();
    fx->setParameter(FxTS9Mod::kTone, 0.5f);
    drivetest::settle(*fx);
    EXPECT_NEAR(drivetest::gainDb(fx->toneFilter(), 1710.0, 44100.0), 0.0, 1e-3);
    fx->setParameter(FxTS9Mod::kTone, 1.0f);
    drivetest::settle(*fx);
    // 22049 Hz sits just below the 22050 Hz limit, so the shelf is read at practically its full
    // gain.
    EXPECT_NEAR(drivetest::gainDb(fx->toneFilter(), 22049.0, 44100.0), 13.45, 0.02);
    fx->setParameter(FxTS9Mod::kTone, 0.0f);
    drivetest::settle(*fx);
    EXPECT_NEAR(drivetest::gainDb(fx->toneFilter(), 1710.0, 44100.0), -4.4, 0.01);
    fx->setParameter(FxTS9Mod::kLevel, 1.0f);
    EXPECT_NEAR(fx->levelTaper().targetGain, 0.8074f, 1e-4f);
    fx->setParameter(FxTS9Mod::kMid, 1.0f);
    EXPECT_NEAR(drivetest::gainDb(fx->midFilter(), 750.0, 44100.0), 15.0, 0.01);
}

TEST(TS9, TheDynamicBiasGrowsSteeplyAboveItsThreshold)
{
    auto fx = drivetest::make<FxTS9Mod>();
    // Both coefficients equal 1 - exp(-1 / (t x 44100)): t is 0.5 ms for the attack and 1 ms for
    // the release.
    EXPECT_NEAR(fx->dynamicBias().attack, 0.044338465f, 1e-7f);
    EXPECT_NEAR(fx->dynamicBias().release, 0.022420585f, 1e-7f);
    struct Row {
        float envelope, bias;
    };
    // An envelope of 0.2 is -13.98 dB, under the -13.44 dB threshold, so its target is zero. The
    // fixed 1e-6 keeps a usable tolerance on that row, where the relative part vanishes.
    for (const Row& r : {Row{1.0f, -0.00074f}, Row{10.0f, -0.0237f}, Row{100.0f, -0.950f}, Row{0.2f, 0.0f}})
        EXPECT_NEAR(FxTS9Mod::DynamicBias::target(r.envelope, -13.44f), r.bias, 0.01f * std::fabs(r.bias) + 1e-6f);
    // A constant input holds the envelope and the bias glides to its target.
    FxTS9Mod::DynamicBias bias;
    bias.prepare(44100.0f, 4096);
    std::vector<float> block(4096, 20.0f);
    for (int k = 0; k < 4; ++k) {
        // process() writes its result over the block, so without a refill the second pass would be
        // fed the already biased samples.
        std::fill(block.begin(), block.end(), 20.0f);
        bias.process(block.data(), 4096);
    }
    EXPECT_NEAR(bias.bias, FxTS9Mod::DynamicBias::target(bias.envelope, -13.44f), 1e-5f);
    EXPECT_LT(bias.bias, -0.001f);
}

TEST(TS9, TheBlockBiasTakesEachSamplesOwnTargetBitForBit)
{
    // attack 1 and release 0 make the envelope the running peak, so a rising
    // input gives every sample its own envelope from below the threshold to
    // far above it; an odd length leaves a tail after the last full register.
    FxTS9Mod::DynamicBias bias;
    bias.prepare(44100.0f, 1003);
    bias.attack = 1.0f;
    bias.release = 0.0f;
    std::vector<float> block(1003);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.05f * static_cast<float>(i);
    const std::vector<float> in = block;
    bias.process(block.data(), static_cast<int>(block.size()));
    float b = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The scalar reference closes 0.5% of the distance to the target per sample. It may use
        // the input as the envelope only because the ramp never falls.
        b += (FxTS9Mod::DynamicBias::target(in[i], bias.thresholdDb) - b) * 0.005f;
        // The match is exact, so a change in rounding or in the order of operations in process()
        // fails here even if it is inaudible.
        ASSERT_EQ(block[i], in[i] + b) << "sample " << i;
    }
}

TEST(TS9, SilenceInGivesSilenceOut)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<FxTS9Mod>();
    drivetest::run(*fx, testsig::guitar(44100, 44100.0f));
    const auto out = drivetest::run(*fx, std::vector<float>(88200, 0.0f));
    EXPECT_LT(std::fabs(out.back()), 1e-6f);
}

} // namespace
