/*
 * Checks the transformer effect against numbers worked out by hand and against a plain per-sample
 * model of the same law. In that law a sample first gains a spike built from its change over a
 * short delay, then an envelope follower and a soft-knee curve set its gain, and make-up, a dry
 * share and the output level finish it. The tests build their own effect, set knobs in the 0 to 1
 * range and compare samples. The effect keeps spike history and envelope between blocks, so
 * several tests vary the block length or run one instance twice.
 */
#include "Amp/tarnOneTransformer.h"

#include "Common/DspMath.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using P = tarnOneTransformer::Param;

std::unique_ptr<tarnOneTransformer> makeTransformer(float rate)
{
    return testsig::makeActive<tarnOneTransformer>(rate, 16384, 8192);
}

// Runs the whole input through the effect in blocks of the given length.
std::vector<float> run(tarnOneTransformer& fx, std::vector<float> in, int block)
{
    // The effect is passed by reference and keeps its state after the call, so a second run on the
    // same instance continues the first one. The input is a copy, which leaves the caller's vector
    // usable for comparison.
    return testsig::runMono(fx, std::move(in), block);
}

// Compression alone: no spike, no make-up, no dry share, unity output.
void compressorOnly(tarnOneTransformer& fx)
{
    // Zero spike gain makes the capped term min(limit, 0) = 0, so the limit knob can stay at its
    // default. Output level 0.5 means 12 * 0.5 - 6 = 0 dB. Threshold, ratio, knee, attack and
    // release are untouched and remain for the caller to set.
    fx.setParameter(P::kSpikeGain, 0.0f);
    fx.setParameter(P::kMakeUpGain, 0.0f);
    fx.setParameter(P::kMixDry, 0.0f);
    fx.setParameter(P::kOutputLevel, 0.5f);
}

float dbToLinear(float db)
{
    // Amplitude decibels, hence the divisor 20: -6 dB gives about 0.501 and 2 dB about 1.259.
    return std::pow(10.0f, db / 20.0f);
}

class TransformerTest : public ::testing::Test {
protected:
    // Constructed with the fixture and destroyed with it, so it spans the whole body of each test,
    // including the reference arithmetic done there.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(TransformerTest, StaticCurveBelowInsideAndAboveTheKneeFromTheFirstSampleWithAttackZero)
{
    // With ratio 4 the slope is 1 - 1/4 = 0.75. Inside the knee, -12 dB lies 8 dB above the lower
    // bound, giving -0.75 * 64 / (2 * 10) = -2.4 dB; above it, -5 dB gives -0.75 * 10 = -7.5 dB.
    // The last row has threshold 0 dB, ratio 8 and a 5 dB knee: -0.875 * 1.5 * 1.5 / 10 =
    // -0.196875 dB.
    struct Row {
        float kneeV, thresholdV, ratioV, levelDb, gainDb;
    };
    // Threshold -15 dB, ratio 4; knee 10 dB spans -20..-10 dB; knee 0 is hard.
    const Row rows[] = {
        {0.5f, 0.5f, 3.0f / 7.0f, -30.0f, 0.0f},  {0.5f, 0.5f, 3.0f / 7.0f, -15.0f, -0.9375f},
        {0.5f, 0.5f, 3.0f / 7.0f, -12.0f, -2.4f}, {0.5f, 0.5f, 3.0f / 7.0f, -5.0f, -7.5f},
        {0.5f, 0.5f, 3.0f / 7.0f, 0.0f, -11.25f}, {0.0f, 0.5f, 3.0f / 7.0f, -16.0f, 0.0f},
        {0.0f, 0.5f, 3.0f / 7.0f, -15.0f, 0.0f},  {0.0f, 0.5f, 3.0f / 7.0f, -9.0f, -4.5f},
        {0.5f, 0.5f, 0.0f, -5.0f, 0.0f},          {0.25f, 0.0f, 1.0f, -1.0f, -0.196875f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "knee " << row.kneeV << " level " << row.levelDb);
        auto fx = makeTransformer(48000.0f);
        compressorOnly(*fx);
        fx->setParameter(P::kAttack, 0.0f);
        fx->setParameter(P::kRatio, row.ratioV);
        // The knee is set before the threshold: its bounds must follow the threshold.
        fx->setParameter(P::kKneeWidth, row.kneeV);
        fx->setParameter(P::kThreshold, row.thresholdV);
        const float x = dbToLinear(row.levelDb);
        const auto out = run(*fx, std::vector<float>(256, x), 64);
        // The input is constant and attack zero brings the envelope to its level at once, so one
        // gain must hold for all samples, the first included. Dividing by x leaves that gain
        // alone.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i] / x, dbToLinear(row.gainDb), 2e-5f) << "sample " << i;
    }
}

TEST_F(TransformerTest, SlowAttackLetsTheFirstSamplesThrough)
{
    auto fx = makeTransformer(48000.0f);
    compressorOnly(*fx);
    fx->setParameter(P::kAttack, 1.0f); // 10 ms
    fx->setParameter(P::kRatio, 1.0f);
    fx->setParameter(P::kThreshold, 1.0f);
    const auto out = run(*fx, std::vector<float>(4800, 0.5f), 128);
    // After one step of a 10 ms attack the envelope is still far below the knee, so the gain is 1.
    // By the last sample, ten attack times later, the level is about -6 dB against a -30 dB
    // threshold at ratio 8, which cuts roughly 21 dB.
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_LT(out[4799], 0.25f);
}

TEST_F(TransformerTest, QuietInputIsNeverCompressed)
{
    auto fx = makeTransformer(48000.0f);
    // The lowest knee bound there is: -30 dB threshold with a 20 dB knee.
    fx->setParameter(P::kThreshold, 1.0f);
    fx->setParameter(P::kKneeWidth, 1.0f);
    fx->setParameter(P::kRatio, 1.0f);
    fx->setParameter(P::kSpikeGain, 0.0f);
    const float uncompressed = dbToLinear(2.0f) + 0.21f; // default make-up 2 dB, dry mix 0.21
    // The lower knee bound is -40 dB, or 0.01, and all three inputs lie under it. 5e-6 is also
    // below the 1e-5 floor under which the model treats the level as -100 dB. For zero input the
    // tolerance is zero too, so the output must be exactly 0.
    for (float x : {0.0f, 5e-6f, 1e-3f}) {
        const auto out = run(*fx, std::vector<float>(512, x), 128);
        EXPECT_NEAR(out[511], x * uncompressed, x * 1e-6f) << "input " << x;
    }
}

TEST_F(TransformerTest, SpikeAddsTheCappedSquareOfTheChangeOverTheDelayAndFeedsTheDryShare)
{
    // A lone pulse meets the delay twice. At the pulse the difference is +height, and one delay
    // later it is -height while the input is already 0, so only the negative spike remains. For
    // 0.2 that is 0.2 + 0.12 * 0.2 = 0.224, then -0.024. The delay is 3 samples at 44.1 and 48 kHz
    // and 6 at 96 kHz.
    struct Row {
        float rate;
        int delay;
        float height, spikeGainV, spikeLimitV, mixDryV;
        float atPulse, afterDelay; // the spike-enhanced sum, times 1 + dry mix
    };
    const Row rows[] = {
        // gain 3: 3 * 0.04 = 0.12 under the limit 0.4
        {48000.0f, 3, 0.2f, 1.0f, 0.4f, 0.0f, 0.2f * 1.12f, -0.2f * 0.12f},
        // 3 * 0.25 = 0.75 is capped at 0.4
        {48000.0f, 3, 0.5f, 1.0f, 0.4f, 0.0f, 0.5f * 1.4f, -0.5f * 0.4f},
        {48000.0f, 3, 0.2f, 1.0f, 0.4f, 1.0f, 2.0f * 0.2f * 1.12f, -2.0f * 0.2f * 0.12f},
        {96000.0f, 6, 0.2f, 1.0f, 0.4f, 0.0f, 0.2f * 1.12f, -0.2f * 0.12f},
        {44100.0f, 3, 0.5f, 0.5f, 0.1f, 0.0f, 0.5f * 1.1f, -0.5f * 0.1f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "rate " << row.rate << " height " << row.height);
        auto fx = makeTransformer(row.rate);
        // Ratio knob 0 means ratio 1 and slope 0, so the gain stays at 1 whatever the envelope
        // does and only the spike shapes the output.
        fx->setParameter(P::kRatio, 0.0f);
        fx->setParameter(P::kMakeUpGain, 0.0f);
        fx->setParameter(P::kOutputLevel, 0.5f);
        fx->setParameter(P::kSpikeGain, row.spikeGainV);
        fx->setParameter(P::kSpikeLimit, row.spikeLimitV);
        fx->setParameter(P::kMixDry, row.mixDryV);
        std::vector<float> in(32, 0.0f);
        in[10] = row.height;
        const auto out = run(*fx, in, 32);
        for (int i = 0; i < 32; ++i) {
            const float expected = i == 10 ? row.atPulse : i == 10 + row.delay ? row.afterDelay : 0.0f;
            ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 1e-6f) << "sample " << i;
        }
    }
}

TEST_F(TransformerTest, SpikeHistoryCarriesAcrossBlocksShorterThanTheDelay)
{
    for (float rate : {48000.0f, 96000.0f}) {
        GuitarSignal guitar(rate);
        std::vector<float> in(600);
        guitar.fill(in.data(), 600);
        for (float& v : in)
            v *= 1.5f; // big enough for the spike to matter
        auto whole = makeTransformer(rate);
        const auto reference = run(*whole, in, 600);
        // At 96 kHz all three lengths are shorter than the 6-sample delay, so the delayed sample
        // comes from an earlier block, at times several blocks back. The comparison is exact:
        // splitting the input may not change a single bit.
        for (int block : {1, 2, 5}) {
            SCOPED_TRACE(::testing::Message() << "rate " << rate << " block " << block);
            auto fx = makeTransformer(rate);
            EXPECT_EQ(run(*fx, in, block), reference);
        }
    }
}

TEST_F(TransformerTest, NewBlockLengthContinuesTheSpikeHistory)
{
    auto fx = makeTransformer(48000.0f);
    fx->setParameter(P::kRatio, 0.0f);
    fx->setParameter(P::kMakeUpGain, 0.0f);
    fx->setParameter(P::kMixDry, 0.0f);
    fx->setParameter(P::kOutputLevel, 0.5f);
    const float c = 0.2f;
    // Fills the history with the steady level; its output is not needed. If the change from 64 to
    // 32 cleared the history, the next three samples would see a difference of 0.2 and come out as
    // 0.224 instead of 0.2.
    run(*fx, std::vector<float>(256, c), 64);
    const auto out = run(*fx, std::vector<float>(32, c), 32);
    // A steady input has no difference to spike on, also across the change.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out[static_cast<size_t>(i)], c, 1e-6f) << "sample " << i;
}

TEST_F(TransformerTest, MatchesTheStraightforwardPerSampleComputationAtAnyBlockLength)
{
    // The reference: the spike, the envelope and the soft-knee gain sample by
    // sample with the library's log10 and pow, the spike history starting
    // from silence once.
    struct Setting {
        float rate;
        std::vector<std::pair<int, float>> params;
    };
    const Setting settings[] = {
        {48000.0f, {}},
        {48000.0f, {{P::kThreshold, 1.0f}, {P::kRatio, 1.0f}, {P::kKneeWidth, 0.0f}, {P::kAttack, 0.0f}}},
        {96000.0f, {{P::kThreshold, 0.8f}, {P::kKneeWidth, 1.0f}, {P::kMakeUpGain, 0.7f}, {P::kMixDry, 0.6f}}},
    };
    for (const Setting& setting : settings) {
        GuitarSignal guitar(setting.rate);
        std::vector<float> in(2000);
        guitar.fill(in.data(), 2000);
        for (float& v : in)
            v *= 1.5f;
        for (int block : {1, 7, 64, 65, 128, 333}) {
            SCOPED_TRACE(::testing::Message() << "rate " << setting.rate << " block " << block);
            auto fx = makeTransformer(setting.rate);
            for (auto [index, value] : setting.params)
                fx->setParameter(index, value);
            const auto out = run(*fx, in, block);

            // Read back from the effect, so knobs the setting leaves out enter the model with
            // their real defaults.
            std::vector<float> p(P::kNumParams);
            for (int i = 0; i < P::kNumParams; ++i)
                p[static_cast<size_t>(i)] = fx->getParameter(i);
            const float thres = -30.0f * p[P::kThreshold], ratio = 7.0f * p[P::kRatio] + 1.0f;
            const float knee = 20.0f * p[P::kKneeWidth], lower = thres - knee * 0.5f, upper = thres + knee * 0.5f;
            const float attack = onePoleCoefficient(10.0f * p[P::kAttack] * 0.001f, setting.rate);
            const float release = onePoleCoefficient(1000.0f * p[P::kRelease] * 0.001f, setting.rate);
            const float makeUp = dbToLinear(10.0f * p[P::kMakeUpGain]);
            const float output = dbToLinear(12.0f * p[P::kOutputLevel] - 6.0f);
            const int delay = setting.rate <= 48000.0f ? 3 : 6;
            float envelope = 0.0f;
            {
                for (size_t i = 0; i < in.size(); ++i) {
                    const bool silent = i < static_cast<size_t>(delay);
                    const float d = in[i] - (silent ? 0.0f : in[i - static_cast<size_t>(delay)]);
                    const float s = in[i] + std::min(p[P::kSpikeLimit], 3.0f * p[P::kSpikeGain] * d * d) * d;
                    // Release is applied on every sample, before the attack test, so even a steady
                    // input sits in a balance between the two. Swapping the steps would give a
                    // different envelope.
                    envelope -= envelope * release;
                    if (std::fabs(s) > envelope)
                        envelope += (std::fabs(s) - envelope) * attack;
                    // The floor keeps log10 away from zero; 1e-5 is itself -100 dB, so the level
                    // has no jump there.
                    const float level = envelope < 1e-5f ? -100.0f : 20.0f * std::log10(envelope);
                    const float slope = 1.0f - 1.0f / ratio;
                    float gainDb = 0.0f;
                    // With knee 0 both bounds equal the threshold, so this branch is skipped and
                    // the division by the knee never happens. At the upper bound both formulas
                    // give -slope * knee / 2, so the curve is continuous.
                    if (knee > 0.0f && level > lower && level < upper)
                        gainDb = -slope * (level - lower) * (level - lower) / (2.0f * knee);
                    else if (level >= upper)
                        gainDb = -slope * (level - thres);
                    const float expected = (s * dbToLinear(gainDb) * makeUp + p[P::kMixDry] * s) * output;
                    // The tolerance is relative, but stops shrinking below an expected magnitude
                    // of 0.01, where it stays at 1e-7.
                    ASSERT_NEAR(out[i], expected, 1e-5f * std::max(1e-2f, std::fabs(expected))) << "sample " << i;
                }
            }
        }
    }
}

TEST_F(TransformerTest, OutputLevelAndPunch)
{
    struct Row {
        float outputV, punchV;
        bool decays;
        float gain;
    };
    // The level knob maps to 12 * v - 6 dB, so 0, 0.5 and 1 give -6, 0 and +6 dB. The last two
    // rows pin the punch switch: 0.5 is still off, 0.51 is on.
    const Row rows[] = {
        {0.5f, 0.0f, false, 1.0f},
        {0.0f, 0.0f, false, dbToLinear(-6.0f)},
        {1.0f, 0.0f, false, dbToLinear(6.0f)},
        {0.5f, 0.5f, false, 1.0f},
        {0.5f, 0.51f, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "output " << row.outputV << " punch " << row.punchV);
        auto fx = makeTransformer(48000.0f);
        compressorOnly(*fx);
        fx->setParameter(P::kRatio, 0.0f);
        fx->setParameter(P::kOutputLevel, row.outputV);
        fx->setParameter(P::kPunchEnhance, row.punchV);
        // A steady level: the punch high-pass takes it away, nothing else does.
        const auto out = run(*fx, std::vector<float>(9600, 0.25f), 128);
        if (row.decays) {
            EXPECT_NEAR(out.back(), 0.0f, 1e-4f);
        } else {
            EXPECT_FLOAT_EQ(out.front(), 0.25f * row.gain);
            EXPECT_FLOAT_EQ(out.back(), 0.25f * row.gain);
        }
    }
}

TEST_F(TransformerTest, ResetEmptiesTheHistorySoSilenceStaysSilent)
{
    auto fx = makeTransformer(48000.0f);
    GuitarSignal guitar(48000.0f);
    std::vector<float> in(4800);
    guitar.fill(in.data(), 4800);
    // Punch is switched on so that its high-pass also holds state when reset is called. The check
    // for exactly 0 then catches any remainder of it or of the spike history.
    fx->setParameter(P::kPunchEnhance, 1.0f);
    run(*fx, in, 128);
    fx->reset();
    for (float v : run(*fx, std::vector<float>(512, 0.0f), 128))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(TransformerTest, TextsOfTheDefaultsAndOfGivenValues)
{
    tarnOneTransformer fx;
    // Listed in parameter index order, as the loop below uses the index directly; a new parameter
    // needs its text at the same position.
    const std::wstring stored[]
        = {L"Thres -10.50dB",     L"Ratio 4.01",        L"KneeWidth 10.50 dB", L"Attack 0.3 ms",
           L"Release 800.0 ms",   L"makeUpGain 2.00dB", L"SpikeGain 3.0",      L"SpikeLimit 0.40",
           L"OutputLevel 0.0 dB", L"MixDry 0.21",       L"Punch Enhance Off"};
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), stored[i]) << "index " << i;
    struct Given {
        int index;
        float x;
        const wchar_t* text;
    };
    // These texts come from the value passed in, not from the stored one. Index 11 lies past the
    // stored list and yields a bare number, ten times the value.
    const Given given[] = {
        {P::kThreshold, 1.0f, L"Thres -30.00dB"},
        {P::kRatio, 0.5f, L"Ratio -4.50"},
        {P::kKneeWidth, 0.5f, L"Knee -0.50"},
        {P::kRelease, 0.25f, L"Release 250.0 ms"},
        {P::kOutputLevel, 0.0f, L"OutputLevel -6.0 dB"},
        {P::kPunchEnhance, 0.5f, L"Punch Enhance Off"},
        {P::kPunchEnhance, 0.51f, L"Punch Enhance On"},
        {11, 0.25f, L"2.5"},
    };
    for (const Given& g : given)
        EXPECT_EQ(fx.getParameterText(g.index, g.x), g.text) << "index " << g.index;
}

} // namespace

// A knob the host sets to NaN stores the bottom of its range instead of
// carrying NaN into the compressor's law.
TEST_F(TransformerTest, NaNStoresTheBottomOfTheRangeAndTheOutputStaysFinite)
{
    const std::vector<float> in = testsig::guitar(4800, 48000.0f);
    for (int i = 0; i < P::kNumParams; ++i) {
        // A fresh effect for each index keeps the other knobs at their defaults, so a failure
        // points to one parameter.
        auto fx = makeTransformer(48000.0f);
        fx->setParameter(i, std::nanf(""));
        // NaN equals nothing, itself included, so this also fails if the NaN was stored.
        EXPECT_EQ(fx->getParameter(i), 0.0f) << "index " << i;
        for (float v : run(*fx, in, 128))
            ASSERT_TRUE(std::isfinite(v)) << "index " << i;
    }
}
