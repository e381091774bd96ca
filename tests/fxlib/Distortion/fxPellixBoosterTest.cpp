/*
 * Checks the voicing switch, the fresh drive and level targets and the clipping curve of
 * fxPellixBooster. The curve is first evaluated directly from its coefficients, then a whole
 * effect is settled and fed a step to confirm the sign of what comes out.
 */
#include "Distortion/fxPellixBooster.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using Pellix = fxPellixBooster;

TEST(PellixBooster, VoicingTextsAndValueList)
{
    auto fx = drivetest::make<Pellix>();
    struct Row {
        float value;
        const wchar_t* text;
    };
    // The values straddle both switching points, 0.32 with 0.33 and 0.65 with 0.66, so a threshold
    // that drifts past either pair fails here.
    for (const Row& r : {Row{0.32f, L"Mid"}, Row{0.33f, L"Clean"}, Row{0.65f, L"Clean"}, Row{0.66f, L"Fat"}})
        EXPECT_EQ(fx->getParameterText(Pellix::kVoicing, r.value), r.text);
    // The stored value's text is a number.
    EXPECT_EQ(fx->getParameterText(Pellix::kVoicing), L"0.0");
    EXPECT_EQ(fx->getParameterTypeAndValueList(Pellix::kVoicing).second, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_NEAR(fx->driveTaper().targetGain, 0.2998f, 1e-4f);
    EXPECT_NEAR(drivetest::db(fx->levelTarget()), 4.8, 1e-4);
}

TEST(PellixBooster, TheCurveInvertsAndClipsItsHalfWavesApart)
{
    platform::ScopedFlushToZero ftz;
    const auto shaped = drivetest::make<Pellix>(); // alive while c refers to its curve
    const AudioNonLinearCurve& c = shaped->curve();
    const auto curve = [&](float u) { return (c.c[0] + c.c[1] * u) / (1.0f + c.d[1] * u + c.d[2] * u * u); };
    // Input and output have opposite signs at both ends, and the limits differ: 0.9663 one way, -1
    // the other.
    EXPECT_NEAR(curve(-0.60028f), 0.9663f, 1e-4f);
    EXPECT_NEAR(curve(1.0f), -1.0f, 1e-4f);
    EXPECT_NEAR(curve(0.2f), 0.0549f, 1e-4f);
    // A positive step comes out negative once the blockers have settled on it.
    auto fx = drivetest::make<Pellix>();
    fx->setParameter(Pellix::kVoicing, 0.5f); // clean
    fx->setParameter(Pellix::kBass, 0.5f);
    fx->setParameter(Pellix::kTreble, 0.5f);
    // Settling comes after the knob changes, so their transient is not mistaken for the response
    // to the step.
    drivetest::settle(*fx);
    std::vector<float> step(256, 0.05f);
    const auto out = drivetest::run(*fx, step);
    EXPECT_LT(out[20], 0.0f);
}

} // namespace
