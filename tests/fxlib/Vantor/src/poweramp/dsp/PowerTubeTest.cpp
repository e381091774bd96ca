/*
 * Holds the tube curves to fixed numbers: single points, the slope around zero, the joints between
 * curve pieces, and the gains wrapped around a curve. A helper sends one sample through a new
 * tube, so a result depends on nothing but the type and the input. The tables give types as bare
 * integers that are cast to the enum, so renumbering the enum breaks them.
 */
#include "Vantor/src/poweramp/dsp/PowerTube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qv::vantor::dsp::BiasClass;
using qv::vantor::dsp::PowerTube;
using qv::vantor::dsp::PowerTubeType;

float curve(PowerTubeType type, float x)
{
    PowerTube tube;
    tube.setType(type);
    float y = 0.0f;
    tube.process(&x, &y, 1);
    return y;
}

TEST(VantorPowerTube, CurvesGiveTheirDocumentedValues)
{
    struct Row {
        int type;
        float x, y, tolerance;
    };
    // Both points of type 0 fit x / (1 + |x| / 4): 1 / 1.25 = 0.8 and -2 / 1.5 = -1.3333. Type 9
    // gives the same value as type 0. A tolerance of 0 marks points that must match exactly,
    // mostly where the curve has reached its limit. Type 1 does not pass through zero, and types 3
    // and 4 turn the sign around.
    const Row rows[] = {
        {0, 1.0f, 0.8f, 1e-6f},          {0, -2.0f, -1.3333333f, 1e-6f},   {1, 0.0f, -0.406101f, 1e-7f},
        {1, 2.0f, 1.0f, 0.0f},           {1, -2.0f, -1.0f, 0.0f},          {3, 0.5f, -0.98753f, 1e-5f},
        {3, -0.3f, 0.94573f, 1e-5f},     {3, 0.61f, -1.0f, 0.0f},          {3, 5.0f, -1.0f, 0.0f},
        {3, -0.5f, 1.0f, 0.0f},          {4, -0.2f, 0.83333f, 1e-5f},      {4, 0.2f, -0.70370f, 1e-5f},
        {4, 0.7f, -1.0f, 0.0f},          {5, 0.1f, 0.43481f, 1e-5f},       {5, 0.42914906f, 0.95074886f, 0.0f},
        {5, 3.0f, 0.95074886f, 0.0f},    {5, -0.5f, -0.95074886f, 0.0f},   {6, 0.3f, 0.98264f, 1e-5f},
        {6, 0.4f, 1.0f, 0.0f},           {6, -2.0f, -1.0f, 0.0f},          {9, 1.0f, 0.8f, 1e-6f},
        {2, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(curve(static_cast<PowerTubeType>(r.type), r.x), r.y, r.tolerance) << "type " << r.type << " at " << r.x;
}

TEST(VantorPowerTube, SmallSignalSlopesAndPolarity)
{
    struct Row {
        int type;
        float slope;
    };
    const Row rows[] = {{0, 1.0f}, {1, 1.128f}, {2, 1.2f}, {3, -4.436f}, {4, -5.0f}, {5, 4.613f}, {6, 5.079f}};
    const float h = 1e-3f;
    for (const Row& r : rows) {
        const auto type = static_cast<PowerTubeType>(r.type);
        // The central difference cancels a constant offset, such as the -0.406 of type 1, and
        // leaves the slope alone. A negative slope means that the curve inverts.
        const float slope = (curve(type, h) - curve(type, -h)) / (2.0f * h);
        EXPECT_NEAR(slope, r.slope, 0.01f * std::fabs(r.slope)) << r.type;
    }
}

TEST(VantorPowerTube, PentodePiecesJoin)
{
    for (int type : {3, 4})
        for (float joint : {-0.4f, -0.2f, 0.0f, 0.6f}) {
            const auto t = static_cast<PowerTubeType>(type);
            // nextafter gives the very next float above the joint, so the two points lie as close
            // together as floats allow and a step between pieces cannot hide as ordinary slope.
            EXPECT_NEAR(curve(t, joint), curve(t, std::nextafter(joint, 1.0f)), 1e-5f) << type << " at " << joint;
        }
    // The push-pull EL34 steps from about 0.961 to 1 at 0.4.
    EXPECT_NEAR(curve(PowerTubeType::PushPullEL34, std::nextafter(0.4f, 0.0f)), 0.961f, 1e-3f);
}

TEST(VantorPowerTube, GainsSurroundTheCurveAndStoredSettingsChangeNothing)
{
    PowerTube tube;
    tube.setType(PowerTubeType::PushPull6L6);
    tube.setPreGain(0.5f);
    tube.setPostGain(2.0f);
    std::vector<float> in = {0.05f, -0.2f, 1.5f}, out(3), expected(3), shaped(3);
    // The gain before the curve turns 0.05, -0.2 and 1.5 into 0.025, -0.1 and 0.75; the gain after
    // it doubles the shaped values.
    for (size_t i = 0; i < in.size(); ++i)
        shaped[i] = in[i] * 0.5f;
    PowerTube::process6L6pushpull(shaped.data(), expected.data(), 3);
    tube.process(in.data(), out.data(), 3);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], expected[i] * 2.0f);

    std::vector<float> again(3);
    tube.setGridBias(-3.0f);
    tube.setSagAmount(0.5f);
    tube.setBiasClass(BiasClass::ClassB);
    tube.setPlateVoltage(450.0f);
    tube.setScreenVoltage(400.0f);
    tube.setCathodeCapacitance(22.0f);
    tube.process(in.data(), again.data(), 3);
    EXPECT_EQ(again, out);
    EXPECT_EQ(tube.sagFactor(), 0.5f);
    // An amount of 2.0 stops at a factor of 0.2, so this large setting does not drive the factor
    // to zero or below.
    tube.setSagAmount(2.0f);
    EXPECT_EQ(tube.sagFactor(), 0.2f);

    float untouched = 9.0f;
    tube.process(&untouched, &untouched, 0);
    EXPECT_EQ(untouched, 9.0f);
}

} // namespace
