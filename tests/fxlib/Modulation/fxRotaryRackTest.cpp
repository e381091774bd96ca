#include "Modulation/fxRotaryRack.h"

#include "Common/filters/FiltBiquad.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = fxRotaryRack::Param;
constexpr float kRate = 48000.0f;

class RotaryRackTest : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static std::unique_ptr<fxRotaryRack> make()
    {
        auto fx = std::make_unique<fxRotaryRack>();
        fx->prepare(kRate, fx->maxBlockSize());
        fx->powerOn(true);
        return fx;
    }

    // Runs mono or stereo blocks of the given inputs; returns the outputs.
    static std::vector<std::vector<float>> run(fxRotaryRack& fx, std::vector<std::vector<float>> in, int block = 256)
    {
        const size_t total = in[0].size();
        std::vector<std::vector<float>> out(in.size(), std::vector<float>(total, 0.0f));
        for (size_t t = 0; t < total; t += static_cast<size_t>(block)) {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), total - t));
            float* ins[2] = {};
            float* outs[2] = {};
            for (size_t c = 0; c < in.size(); ++c) {
                ins[c] = in[c].data() + t;
                outs[c] = out[c].data() + t;
            }
            fx.process(DravikLib::IFxCommon::ProcessParam{static_cast<int>(in.size()), n, ins, outs, ins});
        }
        return out;
    }

    static std::vector<float> mono(fxRotaryRack& fx, const std::vector<float>& in) { return run(fx, {in})[0]; }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(RotaryRackTest, TextsOfTheStoredValues)
{
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    };
    const Row rows[] = {
        {P::kSpeeds, 0.5f, L"0.85 : 6.70 (Hz)"},       {P::kSpeeds, 1.0f, L"2.00 : 10.00 (Hz)"},
        {P::kSpeeds, 0.0f, L"0.50 : 2.01 (Hz)"},       {P::kSpeedSwitch, 1.0f, L"Fast"},
        {P::kSpeedSwitch, 0.2f, L"Slow"},              {P::kBalance, 0.25f, L"Drum 75%  Horn 25%"},
        {P::kCrossover, 0.0f, L"400 Hz"},              {P::kCrossover, 1.0f, L"1200 Hz"},
        {P::kMicAngle, 0.5f, L"45"},                   {P::kMix, 0.3f, L"Dry 70%  Wet 30%"},
        {P::kTone, 0.0f, L"-10.0"},                    {P::kTone, 0.75f, L"5.0"},
        {P::kAcceleration, 0.4f, L"4.0"},              {P::kDrive, 0.3f, L"3.0"},
    };
    for (const Row& row : rows) {
        auto fx = make();
        fx->setParameter(row.index, row.value);
        EXPECT_EQ(fx->getParameterText(row.index), row.text) << "parameter " << row.index << " at " << row.value;
    }
    fxRotaryRack fx;
    EXPECT_EQ(fx.getParameterText(P::kSpeedSwitch, 0.5f), L"Fast");
    EXPECT_EQ(fx.getParameterText(P::kSpeeds, 0.5f), L"5.0");
    EXPECT_EQ(fx.getParameterTypeAndValueList(P::kSpeedSwitch).first, 1);
    EXPECT_EQ(fx.getParameterTypeAndValueList(P::kSpeeds).first, 0);
}

TEST_F(RotaryRackTest, SlowingDownTakesOneAndAHalfTimeConstants)
{
    auto fx = make(); // fast, 6.7 Hz, time constant 1400 ms
    const auto& horn = fx->rotor(fxRotaryRack::kLeftHornSine);
    const auto& drum = fx->rotor(fxRotaryRack::kDrum);
    const std::vector<float> silence(static_cast<size_t>(12 * kRate), 0.0f);
    mono(*fx, silence);
    // The float glide of the shared oscillator stalls a few hundredths short.
    EXPECT_NEAR(horn.currentRate, 6.7f, 0.02f);
    EXPECT_NEAR(drum.currentRate, 0.8f * 6.7f, 0.02f);

    // One time constant of slowing down is 2100 ms: the speed has covered
    // 1 - 1/e of the way to 0.85 Hz.
    fx->setParameter(P::kSpeedSwitch, 0.0f);
    mono(*fx, std::vector<float>(static_cast<size_t>(2.1f * kRate), 0.0f));
    EXPECT_NEAR(horn.currentRate, 0.85f + 5.85f * std::exp(-1.0f), 0.02f);

    // A new acceleration acts at once (slowing: half as long again).
    fx->setParameter(P::kAcceleration, 1.0f);
    EXPECT_NEAR(horn.rotaryAcceleration, 750.0f, 1e-3f);
    mono(*fx, silence);
    // Speeding up takes the plain time constant, now 500 ms.
    fx->setParameter(P::kSpeedSwitch, 1.0f);
    EXPECT_NEAR(horn.rotaryAcceleration, 500.0f, 1e-3f);
    mono(*fx, std::vector<float>(static_cast<size_t>(0.5f * kRate), 0.0f));
    EXPECT_NEAR(horn.currentRate, 6.7f - 5.85f * std::exp(-1.0f), 0.02f);
}

TEST_F(RotaryRackTest, ToneZeroBoostsTheBassAndCutsThePresence)
{
    // Tone 1 leaves both peaks flat; tone 0 sets +18 dB at 200 Hz (Q 0.7) and
    // -9 dB at 2 kHz (Q 1). Everything before them is the same, so the ratio
    // of the two renders is the two sections' response at the tone.
    for (float hz : {200.0f, 2000.0f}) {
        const auto in = testsig::sine(hz, 0.05f, static_cast<int>(kRate), kRate);
        double level[2];
        for (int k = 0; k < 2; ++k) {
            auto fx = make();
            fx->setParameter(P::kMix, 1.0f);
            fx->setParameter(P::kTone, k == 0 ? 1.0f : 0.0f);
            level[k] = testsig::rmsDb(mono(*fx, in), in.size() / 2);
        }
        FiltBiquad bass, presence;
        bass.setPK(18.0f, 200.0f, 0.7f, kRate);
        presence.setPK(-9.0f, 2000.0f, 1.0f, kRate);
        auto shaped = in;
        bass.process(shaped.data(), shaped.data(), static_cast<unsigned>(shaped.size()));
        presence.process(shaped.data(), shaped.data(), static_cast<unsigned>(shaped.size()));
        const double expected = testsig::rmsDb(shaped, in.size() / 2) - testsig::rmsDb(in, in.size() / 2);
        EXPECT_NEAR(expected, hz == 200.0f ? 17.89 : -8.35, 0.05); // each section's own gain, plus the other's skirt
        EXPECT_NEAR(level[1] - level[0], expected, 0.2) << hz << " Hz";
    }
}

TEST_F(RotaryRackTest, MixZeroPassesTheInputUnchanged)
{
    auto fx = make();
    fx->setParameter(P::kMix, 0.0f);
    const auto guitar = testsig::guitar(static_cast<int>(kRate), kRate);
    const auto out = mono(*fx, guitar);
    for (size_t t = 4096; t < guitar.size(); ++t)
        ASSERT_NEAR(out[t], guitar[t], 1e-6f) << "sample " << t;
}

TEST_F(RotaryRackTest, MonoWritesOneOutputAndStereoMicrophonesFollowTheAngle)
{
    const auto guitar = testsig::guitar(16384, kRate);
    {
        auto fx = make();
        std::vector<float> in = guitar, out(guitar.size(), 0.0f), untouched(guitar.size(), 7.0f);
        float* ins[2] = {in.data(), nullptr};
        float* outs[2] = {out.data(), untouched.data()};
        fx->process(DravikLib::IFxCommon::ProcessParam{1, 4096, ins, outs, ins});
        EXPECT_EQ(untouched, std::vector<float>(guitar.size(), 7.0f));
    }
    auto same = make();
    auto apart = make();
    apart->setParameter(P::kMicAngle, 1.0f);
    const auto a = run(*same, {guitar, guitar});
    const auto b = run(*apart, {guitar, guitar});
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(b[0], a[0]); // the angle moves the right microphone only
    EXPECT_GT(testsig::rms(std::vector<float>(b[1].begin() + 8192, b[1].end())), 0.0);
    double difference = 0.0;
    for (size_t t = 8192; t < guitar.size(); ++t)
        difference += std::fabs(b[0][t] - b[1][t]);
    EXPECT_GT(difference, 1.0);
}

TEST_F(RotaryRackTest, DopplerDepthIsHeldToTheKnobsRange)
{
    // Deeper than the knob's end, the first tap (0.5 ms less the swing)
    // would read ahead of the sample just written.
    auto fx = make();
    const std::pair<float, float> rows[] = {{0.0f, 0.0002f}, {1.0f, 0.00049f}, {2.0f, 0.00049f}, {-3.0f, 0.0002f}};
    for (auto [knob, seconds] : rows) {
        fx->setParameter(P::kDoppler, knob);
        EXPECT_NEAR(fx->dopplerDepthSamples(), seconds * kRate, 1e-3f) << "knob " << knob;
    }
}

TEST_F(RotaryRackTest, ResetAfterAPowerChangeAllocatesNothing)
{
    auto fx = make();
    mono(*fx, testsig::guitar(8192, kRate));
    AllocationScope scope;
    fx->reset();
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(fx->rotor(fxRotaryRack::kLeftHornSine).currentRate, 0.0f); // the rotors spin up again
}

} // namespace
