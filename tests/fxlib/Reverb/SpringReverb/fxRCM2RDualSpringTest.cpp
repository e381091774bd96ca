/*
 * Checks a two-sided spring reverb through its knobs, meters and audio, and through the engine and
 * low-cut filter it exposes for each side. Tests take a prepared, powered unit from makeDual, turn
 * knobs, then either read the derived engine and filter values or push buffers through run, which
 * overwrites them with the output. Index 0 of engine and lowCut belongs to side A and index 1 to
 * side B.
 */
#include "Reverb/SpringReverb/fxRCM2RDualSpring.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using P = fxRCM2RDualSpring;

std::unique_ptr<P> makeDual(float rate = 48000.0f)
{
    // The unit supplies its own block limit to prepare, and powerOn follows, so each test starts
    // from default knobs on a running effect.
    auto fx = std::make_unique<P>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    return fx;
}

void run(P& fx, std::vector<float>& l, std::vector<float>& r, int channels, int block = 256)
{
    const int n = static_cast<int>(l.size());
    for (int done = 0; done < n; done += block) {
        const int m = std::min(block, n - done);
        float* io[2] = {l.data() + done, r.data() + done};
        fx.process(DravikLib::IFxCommon::ProcessParam{channels, m, io, io, io});
    }
}

float realtime(P& fx, int id)
{
    // The odd start value shows up in the caller's comparison if the read fails and leaves v
    // untouched.
    float v = 999.0f;
    EXPECT_TRUE(fx.getRealtimeData(id, &v, sizeof v));
    return v;
}

TEST(DualSpring, LinkMirrorsEitherSideAndTheLinkItselfMirrorsNothing)
{
    auto fx = makeDual();
    fx->setParameter(P::kLevelA, 0.9f);
    EXPECT_EQ(fx->getParameter(P::kLevelB), 0.5f) << "link off";
    // Exactly one half reads ON but does not link.
    fx->setParameter(P::kLink, 0.5f);
    EXPECT_EQ(fx->getParameterText(P::kLink), L"ON");
    fx->setParameter(P::kToneA, 0.1f);
    EXPECT_EQ(fx->getParameter(P::kToneB), 0.6f);

    fx->setParameter(P::kLink, 1.0f);
    // Switching the link on has already brought the two sides together, with no further knob
    // turned. Side A's six knobs are indices 0 to 5, and side B's follow in the same order from
    // kLevelB.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fx->getParameter(P::kLevelB + k), fx->getParameter(k)) << k;
    fx->setParameter(P::kLowCutB, 0.7f);
    EXPECT_EQ(fx->getParameter(P::kLowCutA), 0.7f);
    // The mirrored value has to reach the other side's filter as well as its stored knob.
    EXPECT_EQ(fx->lowCut(0).b0, fx->lowCut(1).b0);
    const float before = fx->getParameter(P::kDelayA);
    fx->setParameter(P::kLink, 0.9f);
    EXPECT_EQ(fx->getParameter(P::kDelayA), before);

    fx->setParameter(P::kLink, 0.0f);
    fx->setParameter(P::kRoomA, 0.2f);
    EXPECT_EQ(fx->getParameter(P::kRoomB), 0.8f);
    EXPECT_EQ(fx->getParameterText(P::kLink), L"OFF");
}

TEST(DualSpring, DecayStepsSetEachSidesFeedbackAndDamping)
{
    struct Row {
        float v;
        const wchar_t* text;
        float gA, dampA, gB, dampB;
    };
    // The rows sit on both sides of the two thresholds: 0.29 reads 2, 0.3 and 0.69 read 3, and 0.7
    // reads 4. One step gives the sides different loop gains, for example 0.705 on A and 0.81 on B
    // at step 3.
    const Row rows[] = {
        {0.29f, L"2", 0.65285f, 0.247f, 0.7526f, 0.151f},
        {0.3f, L"3", 0.705f, 0.2f, 0.81f, 0.13f},
        {0.69f, L"3", 0.705f, 0.2f, 0.81f, 0.13f},
        {0.7f, L"4", 0.775f, 0.16f, 0.88f, 0.1f},
    };
    auto fx = makeDual();
    for (const Row& row : rows) {
        fx->setParameter(P::kDecayA, row.v);
        fx->setParameter(P::kDecayB, row.v);
        EXPECT_EQ(fx->getParameterText(P::kDecayA), row.text);
        EXPECT_FLOAT_EQ(fx->engine(0).feedbackFactor(), row.gA) << row.v;
        EXPECT_FLOAT_EQ(fx->engine(1).feedbackFactor(), row.gB) << row.v;
        EXPECT_EQ(fx->engine(0).getParameter(springrevb::kCoreDamping), row.dampA);
        EXPECT_EQ(fx->engine(1).getParameter(springrevb::kCoreDamping), row.dampB);
    }
    EXPECT_EQ(fx->getParameterTypeAndValueList(P::kDecayB), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.5f, 1.0f}}));
    EXPECT_EQ(fx->getParameterTypeAndValueList(P::kLink), (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
}

TEST(DualSpring, DelayKnobSpansFiftyToTwoThousandNineHundredNinetyNineSamples)
{
    auto fx = makeDual();
    EXPECT_EQ(fx->engine(0).delaySamples(), 1625);
    // The engine itself accepts 0 to 5000 samples, so the narrower span comes from this effect's
    // own knob mapping.
    const std::pair<float, int> rows[] = {{0.0f, 50}, {1.0f, 2999}};
    for (const auto& [v, d] : rows) {
        fx->setParameter(P::kDelayA, v);
        fx->setParameter(P::kDelayB, v);
        EXPECT_EQ(fx->engine(0).delaySamples(), d);
        EXPECT_EQ(fx->engine(1).delaySamples(), d);
    }
}

TEST(DualSpring, MetersFallToTheFloorOnSilenceAndMonoLeavesTheRightAlone)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeDual();
    // Before a block has been processed the meter holds 0, not the floor. The mono check below
    // relies on this to tell that the right meter was not updated.
    EXPECT_EQ(realtime(*fx, P::kLevelLeft), 0.0f);
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    run(*fx, l, r, 2);
    EXPECT_EQ(realtime(*fx, P::kLevelLeft), -20.0f);
    EXPECT_EQ(realtime(*fx, P::kLevelRight), -20.0f);
    // The level behind the meter keeps falling to about -100 dB; only the reported value stops at
    // -20.
    EXPECT_NEAR(fx->levelDb(0), -100.0f, 0.5f);

    auto mono = makeDual();
    auto g = testsig::guitar(24000, 48000.0f);
    std::vector<float> unused(g.size(), 0.0f);
    run(*mono, g, unused, 1);
    EXPECT_GT(realtime(*mono, P::kLevelLeft), -20.0f);
    EXPECT_EQ(realtime(*mono, P::kLevelRight), 0.0f);
    EXPECT_EQ(unused, std::vector<float>(g.size(), 0.0f));

    // Only a buffer that holds the float is written.
    float small = 5.0f;
    EXPECT_FALSE(mono->getRealtimeData(P::kLevelLeft, &small, 2));
    EXPECT_EQ(small, 5.0f);
    EXPECT_FALSE(mono->getRealtimeData(2, &small, 4));
    EXPECT_EQ(mono->realtimeDataSize(1), 4);
    EXPECT_EQ(mono->realtimeDataSize(2), 0);
}

// The engines' networks, shelves and tone filters and both low cuts follow a
// rate change.
TEST(DualSpring, RateChangeRetunesEnginesAndLowCuts)
{
    auto fx = makeDual(44100.0f);
    fx->setParameter(P::kLowCutB, 0.5f);
    fx->prepare(96000.0f, fx->maxBlockSize());
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(fx->engine(side).core().sampleRateInUse(), 96000);
        FiltBiquad tone;
        // With the tone knob at 0.6 this is 10000 * 0.4 + 1000 = 5000 Hz.
        tone.setLP(0.0f, 10000.0f * (1.0f - 0.6f) + 1000.0f, 1.0f, 96000.0f);
        EXPECT_EQ(fx->engine(side).toneFilter().b0, tone.b0);
    }
    FiltBiquad lowCut;
    // 130 * 0.5 + 22 = 87 Hz, from the knob set before the rate change, so prepare must retune
    // from the stored value.
    lowCut.setHP(0.0f, 130.0f * 0.5f + 22.0f, 0.7f, 96000.0f);
    EXPECT_EQ(fx->lowCut(1).b0, lowCut.b0);
    EXPECT_EQ(fx->lowCut(1).a1, lowCut.a1);
}

TEST(DualSpring, IndicesOutsideTheTableChangeNothing)
{
    auto fx = makeDual();
    std::vector<float> before;
    for (int i = 0; i < P::kNumParams; ++i)
        before.push_back(fx->getParameter(i));
    for (int index : {-1, -7, 13, 100})
        fx->setParameter(index, 0.77f);
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx->getParameter(i), before[static_cast<size_t>(i)]) << i;
    // Reading outside the table yields 0, just as writing there does nothing.
    EXPECT_EQ(fx->getParameter(-1), 0.0f);
    EXPECT_EQ(fx->getParameterText(P::kLevelA), L"5.0");
}

// The longest decay, the longest delay and the largest room on both sides,
// for a minute of playing.
TEST(DualSpring, TopDecayStaysBoundedForAMinute)
{
    platform::ScopedFlushToZero ftz;
    auto fx = makeDual();
    fx->setParameter(P::kLink, 1.0f);
    // The link is already on, so these four writes on side A set side B too.
    for (int index : {P::kDecayA, P::kRoomA, P::kLevelA, P::kDelayA})
        fx->setParameter(index, 1.0f);
    float peak = 0.0f;
    for (int second = 0; second < 60; ++second) {
        auto l = testsig::guitar(48000, 48000.0f, static_cast<uint32_t>(second + 1));
        // The copy must come before run, which replaces both buffers with the output. The effect's
        // state carries on from one second to the next.
        auto r = l;
        run(*fx, l, r, 2, 512);
        for (size_t i = 0; i < l.size(); ++i)
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 20.0f);
}

} // namespace
