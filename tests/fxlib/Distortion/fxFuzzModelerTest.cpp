/*
 * Checks the selection and texts of the fuzz circuits, the level law that depends on the dry/wet
 * balance, and the fuzz and octave voices in full runs. The runs work at 48 kHz and judge only the
 * end of a long output, after fades and filters have settled. To isolate one voice the tests mute
 * the others by switch or mix and set the equaliser bands they need to their flat middle.
 */
#include "Distortion/fxFuzzModeler.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using F = fxFuzzModeler;

// Holds what the tests share: flush-to-zero for the life of each test, and a return to the usual
// sample rate afterwards.
class FuzzModeler : public ::testing::Test {
protected:
    // The rate is global and some tests run at 48 kHz; without the reset it would leak into
    // whichever test runs next.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FuzzModeler, CircuitSelectionAndTexts)
{
    F fx;
    // The circuit number is ten times the knob value, so the default 1 is the "Muffin" at 0.1.
    EXPECT_EQ(fx.circuit(), 1);
    const std::pair<float, const wchar_t*> rows[] = {{0.0f, L"60's Vintage"}, {0.1f, L"Muffin"}, {0.2f, L"Si Fuzz"},
                                                     {0.3f, L"Ge Fuzz"},      {0.4f, L"Blackbox"}, {0.5f, L"empty"},
                                                     {1.0f, L"empty"}};
    for (auto [v, name] : rows) {
        fx.setParameter(F::kCircuit, v);
        EXPECT_EQ(fx.getParameterText(F::kCircuit), name) << v;
    }
    EXPECT_EQ(fx.getParameterText(F::kCircuit, 0.3f), L"Ge Fuzz");
    // A value passed in that names no circuit is printed as a number, ten times the value, whereas
    // a stored 0.5 reads "empty".
    EXPECT_EQ(fx.getParameterText(F::kCircuit, 0.6f), L"6.0");
    EXPECT_EQ(fx.getParameterText(F::kOctaveMix), L"Fuzz 58% Oct 42%");
    EXPECT_EQ(fx.getParameterText(F::kDryWet), L"Dry 0%  Wet 100%");
    EXPECT_EQ(fx.getParameterText(F::kLowPeak), L"0.0 dB");
    EXPECT_EQ(fx.getParameterText(F::kHighMidPeak), L"-1.0 dB");
    EXPECT_EQ(fx.getParameterText(F::kOctaveOn), L"Octave ON");
    EXPECT_EQ(fx.getParameterText(F::kOctaveType), L"Modern");
    // The switch needs more than 0.5 to be on.
    EXPECT_EQ(fx.getParameterText(F::kFuzzOn, 0.5f), L"FUZZ OFF");
    EXPECT_EQ(fx.getParameterText(13), L"empty");
    EXPECT_EQ(fx.getParameterTypeAndValueList(F::kCircuit),
              (F::TypeAndValueList{1, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}}));
}

TEST_F(FuzzModeler, LevelTaperFollowsTheDryWetBalance)
{
    F fx;
    fx.setParameter(F::kLevel, 1.0f);
    fx.setParameter(F::kDryWet, 0.0f); // dry 1, wet 0: k = 1
    EXPECT_NEAR(fx.levelTarget(), Taper::law(3, 1.0f), 1e-6f);
    fx.setParameter(F::kDryWet, 0.5f); // dry 1, wet 1: k = 0.6
    EXPECT_NEAR(fx.levelTarget(), Taper::law(3, 0.6f), 1e-6f);
}

TEST_F(FuzzModeler, FaceCurveMeetsAtZeroAndPeaksAtTheClamp)
{
    EXPECT_NEAR(F::FaceCircuit::curve(0.0f), 0.0147747f, 1e-6f);
    // Approaching zero from below must give the same value as zero itself, otherwise the curve
    // would have a step there and click on quiet signals.
    EXPECT_NEAR(F::FaceCircuit::curve(-1e-7f), 0.0147747f, 1e-5f);
    EXPECT_NEAR(F::FaceCircuit::curve(0.32f), 0.1868f, 1e-4f);
    EXPECT_NEAR(F::FaceCircuit::curve(-0.384f), -0.2252f, 1e-4f);
}

TEST_F(FuzzModeler, FuzzOffFadesToSilenceOrToTheDrySignal)
{
    auto fx = testsig::makeActive<F>(48000.0f);
    fx->setParameter(F::kFuzzOn, 0.0f);
    const auto in = testsig::sine(200.0f, 0.3f, 96000, 48000.0f);
    // The last 6000 samples, an eighth of a second, are measured so the fade has long finished.
    // The default mix is fully wet, so nothing dry remains.
    EXPECT_LT(testsig::rms(testsig::runMono(*fx, in), 90000), 1e-4);
    fx->setParameter(F::kDryWet, 0.5f);
    fx->setParameter(F::kLowShelf, 0.5f);
    fx->setParameter(F::kHighShelf, 0.5f);
    fx->setParameter(F::kHighMidPeak, 0.5f);
    const auto out = testsig::runMono(*fx, testsig::sine(200.0f, 0.3f, 96000 * 2, 48000.0f));
    // Dry through a flat equaliser and the level taper at P(0.6 x 0.8).
    EXPECT_NEAR(testsig::rms(out, 180000) / (0.3 / std::sqrt(2.0)), Taper::law(3, 0.48f), 1e-2);
}

TEST_F(FuzzModeler, SiAndGeSettleToSilence)
{
    for (float circuit : {0.2f, 0.3f}) {
        auto fx = testsig::makeActive<F>(48000.0f);
        fx->setParameter(F::kCircuit, circuit);
        // With the octave voice off, any leftover comes from the fuzz circuit under test.
        fx->setParameter(F::kOctaveOn, 0.0f);
        testsig::runMono(*fx, testsig::guitar(9600, 48000.0f));
        const auto out = testsig::runMono(*fx, std::vector<float>(96000, 0.0f));
        EXPECT_LT(testsig::rms(out, 90000), 1e-5) << circuit;
    }
}

// With no circuit and the octave mix at 1 (fuzz weight 0) the output is the
// octave voice alone, one octave above the input, by either route.
TEST_F(FuzzModeler, OctaveVoiceSitsAnOctaveUpInBothFlavours)
{
    for (float type : {1.0f, 0.0f}) {
        auto fx = testsig::makeActive<F>(48000.0f);
        fx->setParameter(F::kCircuit, 1.0f);
        fx->setParameter(F::kOctaveMix, 1.0f);
        fx->setParameter(F::kOctaveType, type);
        // The loop relies on the equaliser bands having consecutive parameter indices from the low
        // to the high shelf.
        for (int band = F::kLowShelf; band <= F::kHighShelf; ++band)
            fx->setParameter(band, 0.5f);
        const auto out = testsig::runMono(*fx, testsig::sine(220.0f, 0.3f, 96000, 48000.0f));
        const std::vector<float> tail(out.begin() + 48000, out.end());
        // The search range includes 220 Hz on purpose: if the input leaked through more strongly
        // than the octave, the peak would be found there and fail.
        EXPECT_NEAR(testsig::peakFrequency(tail, 48000.0f, 100.0f, 1000.0f), 440.0f, 5.0f)
            << (type > 0.5f ? "Modern" : "Vintage");
    }
}

} // namespace
