/*
 * Checks a four-tap delay whose taps sit at fractions of one repeating cycle. Grid, division and
 * tempo set the cycle length, each tap's time places it within the cycle, and feedback repeats the
 * pattern. Some tests read those lengths and texts directly; others render audio and measure the
 * repeat's lag and gain or the panning of a single tap. To isolate one tap, the audio tests switch
 * off taps 1 to 3 and keep tap 0.
 */
#include "Delay/fxTimeModeler.h"

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runStereo;

// Each tap owns a run of kParamsPerTap consecutive parameters, so a role is an offset within its
// tap's run. Taps count from 0, and parameters that belong to no tap, such as kTreble, are used
// without this helper.
int param(int tap, int role)
{
    return tap * fxTimeModeler::kParamsPerTap + role;
}

class fxTimeModelerTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(fxTimeModelerTest, DefaultBarAtSixtyBpmPutsTheTapsOnTheFourBeats)
{
    auto fx = makeOn<fxTimeModeler>(44100.0f);
    fx->setBpm(60.0f);
    // Four beats at 60 BPM last 4 s, which is 176400 samples at 44.1 kHz.
    EXPECT_EQ(fx->cycleSamples(), 176400.0f);
    const float beats[] = {44100.0f, 88200.0f, 132300.0f, 176400.0f};
    for (int tap = 0; tap < 4; ++tap)
        EXPECT_FLOAT_EQ(fx->tapDelay(tap), beats[tap]) << tap;
    // T(0.4)
    EXPECT_NEAR(fx->feedbackGain(), 0.215f, 0.0005f);
    // A whole bar at 40 BPM (6 s) fits at 192 kHz.
    auto fast = makeOn<fxTimeModeler>(192000.0f);
    fast->setBpm(40.0f);
    EXPECT_FLOAT_EQ(fast->cycleSamples(), 6.0f * 192000.0f);
}

TEST_F(fxTimeModelerTest, PatternRepeatsOneCyclePlusOneSampleLaterAtTheFeedbackGain)
{
    auto fx = makeOn<fxTimeModeler>(44100.0f);
    fx->setBpm(60.0f);
    // With one tap left, each pass holds a single copy of the burst, so the copies a cycle apart
    // can be compared without overlap.
    for (int tap = 1; tap < 4; ++tap)
        fx->setParameter(param(tap, fxTimeModeler::kTapSwitch), 0.0f);
    fx->setParameter(fxTimeModeler::kBandLimit, 0.0f); // 9900 Hz and 20 Hz: flat at 1 kHz
    fx->setParameter(fxTimeModeler::kTreble, 0.5f);
    fx->setParameter(fxTimeModeler::kBass, 0.5f);
    const int cycle = 176400, tap = 44100, burst = 2000;
    std::vector<float> x(static_cast<size_t>(tap + 2 * cycle + burst + 100), 0.0f);
    // The half-sine envelope starts and ends the burst near zero, which keeps its energy close to
    // 1 kHz, where the filters are flat.
    for (int k = 0; k < burst; ++k)
        x[static_cast<size_t>(k)] = 0.3f * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(k) / 44100.0f) *
                                    std::sin(3.14159265f * static_cast<float>(k) / burst);
    const auto y = runStereo(*fx, x, {}, 256).left;
    // The wet part alone (the dry burst is over by the first pass).
    const auto window = [&](int start) {
        // The extra 50 samples take in the filters' tail. The latest start used is tap + cycle +
        // 3, well inside the rendered length.
        return std::vector<float>(y.begin() + start, y.begin() + start + burst + 50);
    };
    // The repeat is the first pass at the feedback gain, through the loop
    // filters once more (low-pass 9900 Hz Q 0.8, high-pass 20 Hz).
    std::vector<float> reference = window(tap);
    FiltBiquad lowPass;
    lowPass.setLP(0.0f, 9900.0f, 0.8f, 44100.0f);
    FiltOnePole highPass;
    highPass.setHPF(20.0f, 44100.0f);
    // Both filters run in place on the first pass, giving it the same shaping the repeat received
    // in the loop; otherwise their delay and loss would be counted in the measured lag and gain.
    lowPass.process(reference.data(), reference.data(), static_cast<unsigned>(reference.size()));
    highPass.HPF_Process(reference.data(), reference.data(), static_cast<unsigned>(reference.size()));
    int bestLag = 0;
    double best = -1.0;
    // The lag with the largest correlation wins. Three samples either way stay far within the
    // 44.1-sample period of 1 kHz, so a neighbouring cycle of the tone cannot be mistaken for the
    // match.
    for (int lag = cycle - 3; lag <= cycle + 3; ++lag) {
        double sum = 0.0;
        const std::vector<float> repeat = window(tap + lag);
        for (size_t k = 0; k < reference.size(); ++k)
            sum += static_cast<double>(reference[k]) * repeat[k];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ(bestLag, cycle + 1);
    const std::vector<float> repeat = window(tap + cycle + 1);
    double dot = 0.0, energy = 0.0;
    for (size_t k = 0; k < reference.size(); ++k) {
        dot += static_cast<double>(reference[k]) * repeat[k];
        energy += static_cast<double>(reference[k]) * reference[k];
    }
    // If the repeat is g times the reference, dot is g times energy, so the quotient is the gain g
    // itself.
    EXPECT_NEAR(dot / energy, 0.2149990, 0.0005); // T(0.4)
}

TEST_F(fxTimeModelerTest, PositionsPanBothSidesOfATap)
{
    auto fx = makeOn<fxTimeModeler>(48000.0f);
    for (int tap = 1; tap < 4; ++tap)
        fx->setParameter(param(tap, fxTimeModeler::kTapSwitch), 0.0f);
    fx->setParameter(param(0, fxTimeModeler::kTapPosition), 0.0f); // full left
    std::vector<float> x(96000, 0.0f);
    x[10] = 1.0f;
    const auto out = runStereo(*fx, x, x, 512);
    double left = 0.0, right = 0.0;
    // The dry click at sample 10 goes to both sides, so the sums start at 100 to count echoes
    // alone.
    for (size_t k = 100; k < out.left.size(); ++k) {
        left += std::fabs(out.left[k]);
        right += std::fabs(out.right[k]);
    }
    EXPECT_GT(left, 0.1);
    EXPECT_EQ(right, 0.0);
}

TEST_F(fxTimeModelerTest, Texts)
{
    auto fx = makeOn<fxTimeModeler>(44100.0f);
    const int position = param(0, fxTimeModeler::kTapPosition);
    // The position maps to 180 degrees around the centre: (0.33 - 0.5) x 180 = -30.6, shown as 31
    // L.
    EXPECT_EQ(fx->getParameterText(position, 0.33f), L"31 L");
    EXPECT_EQ(fx->getParameterText(position, 0.5f), L"0");
    EXPECT_EQ(fx->getParameterText(position, 1.0f), L"90 R");
    // 0.3 of a four-beat bar is 1.2 beats, so the tap falls in beat 2, and the remaining 0.2 of a
    // beat is 0.8 of its four parts. On the triple grid below it is 0.6 of three.
    EXPECT_EQ(fx->getParameterText(param(0, fxTimeModeler::kTapTime), 0.3f), L"2 0.8/4");
    EXPECT_EQ(fx->getParameterText(param(0, fxTimeModeler::kTapLevel), 0.6f), L"60%");
    EXPECT_EQ(fx->getParameterText(fxTimeModeler::kTreble, 0.0f), L"-12dB");
    EXPECT_EQ(fx->getParameterText(fxTimeModeler::kDivision, 1.0f), L"1/8");
    fx->setParameter(fxTimeModeler::kGrid, 0.001f);
    EXPECT_EQ(fx->getParameterText(fxTimeModeler::kGrid), L"Triple Note");
    EXPECT_EQ(fx->getParameterText(fxTimeModeler::kDivision, 2.0f), L"1/12");
    EXPECT_EQ(fx->getParameterText(param(0, fxTimeModeler::kTapTime), 0.3f), L"2 0.6/3");
}

TEST_F(fxTimeModelerTest, CycleFollowsGridAndDivisionWhicheverIsWrittenLast)
{
    auto fx = makeOn<fxTimeModeler>(48000.0f);
    fx->setBpm(120.0f);
    EXPECT_EQ(fx->cycleSamples(), 96000.0f);
    // On the beat grid this value leaves the cycle alone, but it is kept: once the grid switches
    // to time length it counts as 4000 ms, which is 192000 samples at 48 kHz.
    fx->setParameter(fxTimeModeler::kDivision, 4000.0f);
    EXPECT_EQ(fx->cycleSamples(), 96000.0f);
    fx->setParameter(fxTimeModeler::kGrid, 0.002f);
    EXPECT_EQ(fx->gridMode(), fxTimeModeler::kTimeLength);
    EXPECT_EQ(fx->cycleSamples(), 192000.0f);
    EXPECT_EQ(fx->getParameterText(fxTimeModeler::kDivision), L"4000ms");
    // Half of the 4000 ms cycle gives the 2000 ms text.
    fx->setParameter(param(0, fxTimeModeler::kTapTime), 0.5f);
    EXPECT_EQ(fx->getParameterText(param(0, fxTimeModeler::kTapTime)), L"2000 ms");
    // Back on the beat grid the tempo rules again, although the division still holds 4000: a bar
    // at 120 BPM is 2 s, or 96000 samples.
    fx->setParameter(fxTimeModeler::kGrid, 0.0f);
    EXPECT_EQ(fx->cycleSamples(), 96000.0f);
}

} // namespace
