/*
 * Checks the drive, volume and blend laws of this overdrive, its two-way voicing switch and the
 * sign and cleanness of its blend path. The law and text tests set a knob and read the result at
 * once. The last test mutes the processed path to isolate the clean one, then brings it back to
 * check that it falls silent.
 */
#include "Distortion/FxJHSMoonShineV2.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using MS = FxJHSMoonShineV2;

TEST(MoonShine, KnobLaws)
{
    auto fx = drivetest::make<MS>();
    // Below 0.08 the drive knob has no further effect. From there the gain is proportional, 0.13 /
    // 0.09 = 1.444 per unit, so 0.08 gives 0.11556.
    for (float v : {0.0f, 0.05f, 0.08f}) {
        fx->setParameter(MS::kDrive, v);
        EXPECT_NEAR(fx->driveTarget(), 0.11556f, 1e-5f) << v;
    }
    fx->setParameter(MS::kDrive, 0.09f);
    EXPECT_NEAR(fx->driveTarget(), 0.13f, 1e-6f);
    fx->setParameter(MS::kVolume, 0.45f);
    EXPECT_NEAR(fx->levelTarget(), 1.0f, 1e-6f);
    fx->setParameter(MS::kVolume, 1.0f);
    // 2.5119 is 8 dB; unity sits at 0.45, below the middle.
    EXPECT_NEAR(fx->levelTarget(), 2.5119f, 1e-4f);
    struct Row {
        float blend, processed, clean;
    };
    // The two gains do not add up to 1: at 0.35 they make 1.3855. At full blend the processed path
    // still leaks 0.00119 and the clean one ends at 1.0009.
    for (const Row& r : {Row{0.35f, 0.7996f, 0.5859f}, Row{0.0f, 1.0f, 0.0f}, Row{1.0f, 0.00119f, 1.0009f}}) {
        fx->setParameter(MS::kBlend, r.blend);
        EXPECT_NEAR(fx->processedTarget(), r.processed, 1e-4f) << r.blend;
        EXPECT_NEAR(fx->cleanTarget(), r.clean, 1e-4f) << r.blend;
    }
}

TEST(MoonShine, TheVoicingSwitchReadsPlusOrMinus)
{
    auto fx = drivetest::make<MS>();
    EXPECT_EQ(fx->getParameterText(MS::kVoicing), L"-");
    EXPECT_TRUE(fx->minusPosition());
    // The lower part of the switch is plus, so 0.49 leaves the default minus position.
    fx->setParameter(MS::kVoicing, 0.49f);
    EXPECT_EQ(fx->getParameterText(MS::kVoicing), L"+");
    EXPECT_EQ(fx->getParameterText(MS::kDrive), L"3.5");
}

TEST(MoonShine, FullBlendIsTheCleanInputInvertedAndPlusIsSilentOnSilence)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<MS>();
    fx->setParameter(MS::kBlend, 1.0f);
    fx->setParameter(MS::kVoicing, 0.0f);
    fx->setParameter(MS::kVolume, 0.0f); // the processed path silent
    drivetest::settle(*fx);
    const auto in = testsig::guitar(8192, 44100.0f);
    const auto out = drivetest::run(*fx, in);
    // The first half is skipped as settling time. Output and input are compared at the same index,
    // so the clean path may add no delay.
    for (size_t i = 4096; i < in.size(); ++i)
        EXPECT_NEAR(out[i], -1.0009f * in[i], 1e-4f);
    fx->setParameter(MS::kVolume, 0.5f);
    fx->setParameter(MS::kBlend, 0.35f);
    // The processed path has just been brought back, so two seconds pass before the silence is
    // measured, still in the plus position.
    drivetest::settle(*fx, 88200);
    const auto silence = drivetest::run(*fx, std::vector<float>(4096, 0.0f));
    EXPECT_LT(std::fabs(silence.back()), 1e-6f);
}

} // namespace
