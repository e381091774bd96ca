/*
 * Checks an octave-down effect with a three-step tone control and separate levels for the direct
 * and the shifted signal. Parameter tests read back text, frequency and value lists; the sound
 * test turns one level down at a time and identifies what remains by its pitch or by comparison
 * with the input.
 */
#include "Modulation/FxBassOctaver.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FxBassOctaver, ToneStepsCompareInDouble)
{
    FxBassOctaver fx;
    const struct {
        float value;
        const wchar_t* text;
        float hz;
    } rows[] = {{0.5f, L"Mid", 150.0f},  {0.65f, L"Mid", 150.0f}, {0.66f, L"High", 400.0f}, {0.33f, L"Mid", 150.0f},
                {0.32f, L"Low", 50.0f},  {0.0f, L"Low", 50.0f},   {1.0f, L"High", 400.0f},  {-1.0f, L"Low", 50.0f},
                {2.0f, L"High", 400.0f}, {NAN, L"Low", 50.0f}};
    for (const auto& row : rows) {
        fx.setParameter(FxBassOctaver::kTone, row.value);
        EXPECT_EQ(fx.getParameterText(FxBassOctaver::kTone), row.text) << row.value;
        EXPECT_EQ(fx.getParameterText(FxBassOctaver::kTone, row.value), row.text) << row.value;
        EXPECT_EQ(fx.toneFrequencyHz(), row.hz) << row.value;
    }
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxBassOctaver::kTone),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.5f, 1.0f}}));
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxBassOctaver::kDirectLevel),
              (DravikLib::IFxCommon::TypeAndValueList{0, {0.0f, 1.0f}}));
}

TEST(FxBassOctaver, DefaultsAndIgnoredIndex)
{
    FxBassOctaver fx;
    EXPECT_EQ(fx.getNumParameters(), 3);
    EXPECT_EQ(fx.getParameter(0), 1.0f);
    EXPECT_EQ(fx.getParameter(1), 0.4f);
    EXPECT_EQ(fx.getParameter(2), 1.0f);
    EXPECT_EQ(fx.toneFrequencyHz(), 150.0f);
    EXPECT_EQ(fx.shifter().getSemitone(), -12.0f);
    EXPECT_EQ(fx.getParameterText(0), L"10.0");
    // Valid indices are 0 to 2. Writing index 3 must change nothing, and reading it gives 0.
    fx.setParameter(3, 0.2f);
    EXPECT_EQ(fx.getParameter(3), 0.0f);
    EXPECT_EQ(fx.getParameter(0), 1.0f);
    EXPECT_EQ(fx.getParameter(2), 1.0f);
}

TEST(FxBassOctaver, LevelsPickTheDirectOrTheOctaveVoice)
{
    platform::ScopedFlushToZero ftz;
    constexpr float rate = 44100.0f;
    // Returns the output together with a second copy of the input; the comparison relies on
    // testsig::sine giving the same samples for the same arguments.
    auto run = [&](float direct, float octave) {
        auto fx = testsig::makeActive<FxBassOctaver>(rate);
        fx->setParameter(FxBassOctaver::kDirectLevel, direct);
        fx->setParameter(FxBassOctaver::kOctaveLevel, octave);
        return std::make_pair(testsig::runMono(*fx, testsig::sine(220.0f, 0.3f, 88200, rate), 256),
                              testsig::sine(220.0f, 0.3f, 88200, rate));
    };
    // The octave alone.
    const auto [octaveOnly, in1] = run(0.0f, 1.0f);
    // A shift of -12 semitones halves the frequency, so 220 Hz must appear at 110 Hz.
    EXPECT_NEAR(testsig::peakFrequency(octaveOnly, rate, 40.0f, 500.0f, 0.5f, 44100), 110.0f, 1.0f);
    // The direct signal alone, once the taper has glided to 0.998811.
    const auto [directOnly, in2] = run(1.0f, 0.0f);
    // Only the second of the two seconds is compared, sample by sample, so the direct path must
    // also add no delay.
    for (size_t i = 44100; i < directOnly.size(); ++i)
        ASSERT_NEAR(directOnly[i], in2[i] * 0.998811f, 1e-5f) << i;
}

} // namespace
