/*
 * Checks a splitter that sends one stereo input to path A, in output slots 0 and 1, and path B, in
 * slots 2 and 3. The split mode decides how: copying to the chosen paths, dividing by frequency at
 * a crossover, or crossfading by level against a threshold. The last two keep state between calls,
 * so their tests run consecutive blocks on one splitter and look at settled or timed output.
 */
#include "System/fxSplitter.h"

#include "DualPathHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(fxSplitter, TextsOfTheChoicesTheCrossoverAndTheThreshold)
{
    fxSplitter fx;
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    };
    // Choices lie 0.001 apart, and values beyond the last one keep it, so 0.5 reads Level. The
    // threshold is linear, -60 + 60 * value: 0.75 gives -15.0dB. Index 4 has no text of its own
    // and shows ten times the value.
    for (const Row r : {Row{0, 0.0f, L"Signal"}, Row{0, 0.001f, L"Freq"}, Row{0, 0.002f, L"Level"}, Row{0, 0.5f, L"Level"},
                        Row{1, 0.0004f, L"LeftOut"}, Row{1, 0.0014f, L"LeftRightOut"}, Row{1, 0.5f, L"RightOut"},
                        Row{2, 0.0f, L"100Hz"}, Row{2, 0.5f, L"279Hz"}, Row{2, 1.0f, L"1.95KHz"}, Row{3, 0.0f, L"-60.0dB"},
                        Row{3, 0.75f, L"-15.0dB"}, Row{4, 0.25f, L"2.5"}})
        EXPECT_EQ(fx.getParameterText(r.index, r.value), r.text) << r.index << " " << r.value;
    EXPECT_EQ(fx.getParameterText(fxSplitter::kSplitMode), L"Signal");
    EXPECT_EQ(fx.getParameterText(fxSplitter::kCopyTarget), L"RightOut");
    EXPECT_EQ(fx.getParameterText(fxSplitter::kCrossover), L"100Hz");
    EXPECT_EQ(fx.getParameterTypeAndValueList(0), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.001f, 0.002f}}));
    EXPECT_NEAR(fxSplitter::crossoverHz(0.5f), 278.6f, 0.05f);
    EXPECT_NEAR(fxSplitter::crossoverHz(1.0f), 1951.2f, 0.05f);
}

TEST(fxSplitter, SignalModeCopiesToTheChosenPaths)
{
    struct Row {
        float target;
        float pathA, pathB;
    };
    // The LeftOut and RightOut choices pick paths, not stereo sides: 0 feeds path A, 0.002 feeds
    // path B and 0.001 feeds both, with both channels copied in each case.
    for (const Row r : {Row{0.0f, 1.0f, 0.0f}, Row{0.001f, 1.0f, 1.0f}, Row{0.002f, 0.0f, 1.0f}}) {
        fxSplitter fx;
        DualPathHarness h(fx);
        fx.setParameter(fxSplitter::kCopyTarget, r.target);
        h.fill(0, 0.5f);
        h.fill(1, 0.25f);
        // Filled with 9 so that a path which is not chosen must be overwritten with zeros rather
        // than left as it was.
        for (auto& s : h.out)
            std::fill(s.begin(), s.end(), 9.0f);
        h.run(2);
        for (int i : {0, h.n - 1}) {
            EXPECT_EQ(h.out[0][static_cast<size_t>(i)], 0.5f * r.pathA) << r.target;
            EXPECT_EQ(h.out[1][static_cast<size_t>(i)], 0.25f * r.pathA) << r.target;
            EXPECT_EQ(h.out[2][static_cast<size_t>(i)], 0.5f * r.pathB) << r.target;
            EXPECT_EQ(h.out[3][static_cast<size_t>(i)], 0.25f * r.pathB) << r.target;
        }
    }
}

TEST(fxSplitter, FrequencyModeSendsHighsToPathAAndLowsToPathBWithTwelveDecibelsAtTheCrossover)
{
    fxSplitter fx;
    DualPathHarness h(fx, 4410);
    fx.setParameter(fxSplitter::kSplitMode, 0.001f);
    auto peakAt = [&](float hz, int slot) {
        float peak = 0.0f;
        // Ten blocks of 0.1 s with a continuous phase. The first five let the filters settle, also
        // from the tone of the previous peakAt call, and the peak is taken over the last five. The
        // 4.0 expected at 100 Hz is 20 * log10(4) = 12 dB.
        for (int b = 0; b < 10; ++b) {
            for (int i = 0; i < h.n; ++i) {
                const float t = static_cast<float>(b * h.n + i) / 44100.0f;
                h.in[0][static_cast<size_t>(i)] = std::sin(2.0f * 3.14159265f * hz * t);
            }
            h.run(1);
            if (b >= 5)
                for (int i = 0; i < h.n; ++i)
                    peak = std::max(peak, std::fabs(h.out[static_cast<size_t>(slot)][static_cast<size_t>(i)]));
        }
        return peak;
    };
    EXPECT_NEAR(peakAt(100.0f, 0), 4.0f, 0.05f);
    EXPECT_NEAR(peakAt(100.0f, 2), 4.0f, 0.05f);
    EXPECT_LT(peakAt(3000.0f, 2), 0.01f);
    EXPECT_NEAR(peakAt(3000.0f, 0), 1.0f, 0.01f);
    EXPECT_LT(peakAt(20.0f, 0), 0.1f);
    EXPECT_NEAR(peakAt(20.0f, 2), 1.0f, 0.05f);
}

TEST(fxSplitter, LevelModeCrossfadesToPathAInAQuarterSecondAboveTheThreshold)
{
    fxSplitter fx;
    DualPathHarness h(fx, 11025);
    fx.setParameter(fxSplitter::kSplitMode, 0.002f);
    h.fill(0, 0.5f);
    h.fill(1, 0.1f);
    // The position is path B's weight, and both channels follow the same one. Index 5511 is the
    // 5512th sample: 0.5 - 5512 / 22050 = 0.25.
    h.run(2);
    // Position after k samples: 0.5 - k / 22050.
    EXPECT_NEAR(h.out[2][5511] / 0.5f, 0.25f, 1e-3f);
    EXPECT_NEAR(h.out[2][11023] / 0.5f, 0.0f, 2e-4f);
    EXPECT_NEAR(h.out[0][11023] / 0.5f, 1.0f, 2e-4f);
    EXPECT_NEAR(h.out[3][5511] / 0.1f, 0.25f, 1e-3f);
    h.run(2);
    for (int i = 0; i < h.n; i += 1000)
        EXPECT_LT(std::fabs(h.out[2][static_cast<size_t>(i)]), 0.5f * 1e-4f);
}

TEST(fxSplitter, OnlyPositiveExcursionsChargeTheEnvelope)
{
    fxSplitter fx;
    DualPathHarness h(fx, 4410);
    fx.setParameter(fxSplitter::kSplitMode, 0.002f);
    fx.setParameter(fxSplitter::kThreshold, 0.5f); // -30 dB
    h.fill(0, -0.9f);
    // The envelope decays from 0.5 (time constant 0.2 s) and drops below
    // 0.0316 after about 0.55 s; until then the signal moves to path A.
    float lowest = 1.0f;
    // The lowest value is tracked, not the last: the envelope falls under the threshold at about
    // 0.55 s, and the crossfade, moving by 2 per second, is already back near 0.1 when the six
    // blocks end at 0.6 s. The forty blocks after that are ample for the full way back to path B.
    for (int b = 0; b < 6; ++b) {
        h.run(1);
        lowest = std::min(lowest, h.out[2].back() / -0.9f);
    }
    EXPECT_LT(lowest, 0.01f);
    for (int b = 0; b < 40; ++b)
        h.run(1);
    EXPECT_GT(h.out[2].back() / -0.9f, 0.99f);
}

TEST(fxSplitter, ResetClearsTheFilters)
{
    fxSplitter fx;
    DualPathHarness h(fx, 4410);
    fx.setParameter(fxSplitter::kSplitMode, 0.001f);
    h.fill(0, 1.0f);
    h.run(1);
    fx.reset();
    h.fill(0, 0.0f);
    h.run(1);
    // The very first sample must be exactly zero; any history left from the constant 1 would still
    // show in it.
    EXPECT_EQ(h.out[0][0], 0.0f);
    EXPECT_EQ(h.out[2][0], 0.0f);
}

} // namespace
