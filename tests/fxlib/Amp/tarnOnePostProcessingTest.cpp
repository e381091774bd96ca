/*
 * Checks a post-processing stage in which the output level is the one parameter that changes the
 * samples. The others are stored and shown as text, and the tests pin both facts. Audio tests
 * build an active instance at 48 kHz and run a guitar signal through it; the text test needs no
 * audio.
 */
#include "Amp/tarnOnePostProcessing.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using P = tarnOnePostProcessing::Param;

std::unique_ptr<tarnOnePostProcessing> makePostProcessing()
{
    return testsig::makeActive<tarnOnePostProcessing>(48000.0f);
}

std::vector<float> guitar(int n)
{
    return testsig::guitar(n, 48000.0f);
}

std::vector<float> run(tarnOnePostProcessing& fx, std::vector<float> in)
{
    return testsig::runMono(fx, std::move(in));
}

class PostProcessingTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(PostProcessingTest, OutputLevelScalesEverySample)
{
    // The level is linear in decibels, 48 x v - 24: 0.25 gives -12 dB, a factor of about 0.251.
    const std::pair<float, float> rows[] = {{0.5f, 0.0f}, {0.0f, -24.0f}, {1.0f, 24.0f}, {0.25f, -12.0f}};
    const auto in = guitar(1280);
    for (auto [v, db] : rows) {
        // A new instance for each row keeps an earlier level from influencing the result.
        auto fx = makePostProcessing();
        fx->setParameter(P::kOutputLevel, v);
        const auto out = run(*fx, in);
        const float gain = std::pow(10.0f, db / 20.0f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], in[i] * gain) << "level " << v << " sample " << i;
    }
}

TEST_F(PostProcessingTest, OtherParametersChangeTheirTextsButNotTheSamples)
{
    const auto in = guitar(1280);
    auto fx = makePostProcessing();
    // A level other than the default makes the reference differ from the input: 0.7 is +9.6 dB.
    fx->setParameter(P::kOutputLevel, 0.7f);
    const auto reference = run(*fx, in);
    for (int index :
         {P::kThreshold, P::kRatio, P::kKneeWidth, P::kAttack, P::kRelease, P::kCrossoverFrequency, P::kDynamicEq}) {
        for (float v : {0.0f, 0.9f, 1.0f}) {
            const std::wstring before = fx->getParameterText(index);
            fx->setParameter(index, v);
            // The same instance is reused for all runs, so exact equality also requires that no
            // state carries over from one run to the next.
            EXPECT_EQ(run(*fx, in), reference) << "index " << index << " value " << v;
            // Texts are compared only on the step from 0.0 to 0.9. The dynamic EQ switch may read
            // Off both before and after 0.0, and it reads On at both 0.9 and 1.0, so the other
            // steps need not change the text.
            if (v == 0.9f) {
                EXPECT_NE(fx->getParameterText(index), before) << "index " << index;
            }
        }
    }
}

TEST_F(PostProcessingTest, TextsKeepTheLetterFAfterTheNumber)
{
    tarnOnePostProcessing fx;
    const std::wstring stored[]
        = {L"Thres -27.00fdB",  L"Ratio 2.14f",        L"KneeWidth 30.00f dB", L"Attack 1.0f ms",
           L"Release 50.0f ms", L"CR Freq 4500.2f Hz", L"Output 0.00f dB",     L"DynEQ Off"};
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), stored[i]) << "index " << i;

    fx.setParameter(P::kDynamicEq, 0.5f);
    EXPECT_EQ(fx.getParameterText(P::kDynamicEq), L"DynEQ Off");
    fx.setParameter(P::kDynamicEq, 0.51f);
    EXPECT_EQ(fx.getParameterText(P::kDynamicEq), L"DynEQ On");
    // The switch keeps the raw value and does not snap it to 0 or 1.
    EXPECT_FLOAT_EQ(fx.getParameter(P::kDynamicEq), 0.51f);

    // A given value shows itself, not its physical value, for the first five.
    EXPECT_EQ(fx.getParameterText(P::kThreshold, 0.5f), L"Thres 0.50fdB");
    EXPECT_EQ(fx.getParameterText(P::kKneeWidth, 0.5f), L"KneeWidth 0.50f");
    // 0.25 is an exact tie at one decimal and rounds to the even digit, giving 0.2.
    EXPECT_EQ(fx.getParameterText(P::kRelease, 0.25f), L"Release 0.2f ms");
    // From the crossover on, a given value prints as ten times itself, without name or unit.
    EXPECT_EQ(fx.getParameterText(P::kCrossoverFrequency, 0.25f), L"2.5");
    EXPECT_EQ(fx.getParameterText(P::kOutputLevel, 1.0f), L"10.0");
}

} // namespace
