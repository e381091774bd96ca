/*
 * Checks the spring reverb engine and its parts: the allpass coefficient table and the filter
 * section that runs the recursion. Engines come from makeEngine already prepared for a rate, and
 * render feeds them long signals in blocks while the engine keeps its delay line and filter state
 * between calls. Tests that compare block lengths therefore build a new engine for each render.
 * Audio is compared exactly, so a change in rounding can fail a test just as a wrong delay can.
 */
#include "Reverb/SpringReverb/springrevb.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Engine = springrevb;

std::unique_ptr<Engine> makeEngine(float rate, int maxBlock = 4096)
{
    auto e = std::make_unique<Engine>();
    e->prepare(rate, maxBlock);
    return e;
}

// Stereo (or mono) through the engine in blocks of the given length.
void render(Engine& e, std::vector<float>& l, std::vector<float>* r, std::vector<float>& outL,
            std::vector<float>* outR, int block)
{
    const int n = static_cast<int>(l.size());
    for (int done = 0; done < n; done += block) {
        const int m = std::min(block, n - done);
        // A null r selects mono: the channel count becomes 1 and the second pointers stay null.
        float* in[2] = {l.data() + done, r ? r->data() + done : nullptr};
        float* out[2] = {outL.data() + done, outR ? outR->data() + done : nullptr};
        e.process(DravikLib::IFxCommon::ProcessParam{r ? 2 : 1, m, in, out, in});
    }
}

// The first sample after from whose output is not 0.
int firstEcho(const std::vector<float>& out, int from = 0)
{
    // The search starts one past from, so an impulse passed straight through at that index is not
    // taken for an echo. The result is an index into out, not a distance from the impulse.
    for (size_t t = static_cast<size_t>(from) + 1; t < out.size(); ++t)
        if (out[t] != 0.0f)
            return static_cast<int>(t);
    return -1;
}

TEST(TableSpringEngine, WetZeroGivesTheInputOnEveryChannelAndMonoWritesOneChannel)
{
    platform::ScopedFlushToZero ftz;
    auto e = makeEngine(48000.0f);
    e->setParameter(Engine::kWet, 0.0f);
    auto l = testsig::guitar(4800, 48000.0f, 1);
    auto r = testsig::guitar(4800, 48000.0f, 7);
    std::vector<float> outL(l.size()), outR(r.size());
    render(*e, l, &r, outL, &outR, 128);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);

    // The engine still holds the tail of the stereo render here, so the equality below also shows
    // that none of it reaches the output at wet zero. The 123 marks would reveal a write to the
    // second channel.
    std::vector<float> untouched(l.size(), 123.0f), mono(l.size());
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {mono.data(), untouched.data()};
    e->process(DravikLib::IFxCommon::ProcessParam{1, static_cast<int>(l.size()), in, out, in});
    EXPECT_EQ(mono, l);
    EXPECT_EQ(untouched, std::vector<float>(l.size(), 123.0f));
}

// An impulse with the network silent: the first echo leaves the line d - 1
// internal samples after it went in (8819 for d = 0). At 96 kHz the spring
// takes host samples 1, 3, 5, ... and holds each output for two samples.
TEST(TableSpringEngine, FirstEchoFollowsTheDelayKnob)
{
    platform::ScopedFlushToZero ftz;
    struct Row {
        float rate, knob;
        int impulseAt, delay, echoAt;
    };
    // Knob 0.5 gives 0.5 * 5000 = 2500 samples. At 96 kHz the impulse at host sample 1 is internal
    // sample 0 and its echo is internal sample 2499, held over host samples 4998 and 4999, so the
    // first hit is 4998.
    const Row rows[] = {
        {44100.0f, 0.5f, 0, 2500, 2499},
        {44100.0f, 0.0f, 0, 0, 8819},
        {96000.0f, 0.5f, 1, 2500, 2 * 2499},
    };
    for (const Row& row : rows) {
        auto e = makeEngine(row.rate);
        e->setParameter(Engine::kCoreWet, 0.0f);
        e->setParameter(Engine::kWet, 1.0f);
        e->setParameter(Engine::kDelay, row.knob);
        EXPECT_EQ(e->delaySamples(), row.delay);
        std::vector<float> in(20000, 0.0f), out(in.size());
        in[static_cast<size_t>(row.impulseAt)] = 1.0f;
        render(*e, in, nullptr, out, nullptr, 512);
        EXPECT_EQ(firstEcho(out, row.impulseAt), row.echoAt) << row.rate << " " << row.knob;
    }
    // Host sample 0 of a pair never reaches the spring at half rate.
    auto e = makeEngine(96000.0f);
    // Wet stays at its default of 50%, so the dry impulse appears in the output at index 0, which
    // firstEcho skips. An echo would fall near sample 5000, well inside the 8192 rendered.
    e->setParameter(Engine::kCoreWet, 0.0f);
    std::vector<float> in(8192, 0.0f), out(in.size());
    in[0] = 1.0f;
    render(*e, in, nullptr, out, nullptr, 512);
    EXPECT_EQ(firstEcho(out), -1);
    // The last of the sixteen blocks is a full 512 host samples, which half rate turns into 256.
    EXPECT_EQ(e->lastInternalCount(), 256);
}

// The loop feeds back what the line gave a fixed span earlier, so the host's
// block length changes nothing, at full and at half rate.
TEST(TableSpringEngine, SameOutputAtEveryBlockLength)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {48000.0f, 96000.0f}) {
        auto l = testsig::guitar(static_cast<int>(0.4f * rate), rate, 3);
        auto r = testsig::guitar(static_cast<int>(0.4f * rate), rate, 9);
        std::vector<float> refL(l.size()), refR(l.size());
        {
            auto e = makeEngine(rate);
            e->setParameter(Engine::kFeedback, 1.0f);
            // This is about 250 samples, shorter than a 512 block even at half rate (256 internal
            // samples), so the loop needs output produced within the same block.
            e->setParameter(Engine::kDelay, 0.05f);
            render(*e, l, &r, refL, &refR, 512);
        }
        // Lengths 1 and 7 split host sample pairs across calls at 96 kHz, so the half-rate phase
        // has to survive from one block to the next.
        for (int block : {1, 7, 128, 4096}) {
            auto e = makeEngine(rate);
            e->setParameter(Engine::kFeedback, 1.0f);
            e->setParameter(Engine::kDelay, 0.05f);
            std::vector<float> outL(l.size()), outR(l.size());
            render(*e, l, &r, outL, &outR, block);
            EXPECT_EQ(outL, refL) << rate << " block " << block;
            EXPECT_EQ(outR, refR) << rate << " block " << block;
        }
    }
}

TEST(TableSpringEngine, ToneTypeSwitchesAboveOneHalfAndKeepsTheFrequency)
{
    auto e = makeEngine(44100.0f);
    e->setParameter(Engine::kToneHz, 0.3f);
    // One half is the edge case: the text has already changed there, while the filter stays
    // low-pass until the knob goes above it.
    e->setParameter(Engine::kToneType, 0.5f);
    EXPECT_EQ(e->getParameterText(Engine::kToneType), L"Fender Reverb");
    EXPECT_FALSE(e->toneIsHighPass());
    FiltBiquad lp;
    lp.setLP(0.0f, 4000.0f, 1.0f, 44100.0f);
    EXPECT_EQ(e->toneFilter().b0, lp.b0);

    e->setParameter(Engine::kToneType, 0.51f);
    EXPECT_TRUE(e->toneIsHighPass());
    FiltBiquad hp;
    hp.setHP(0.0f, 4000.0f, 1.0f, 44100.0f);
    EXPECT_EQ(e->toneFilter().b0, hp.b0);
    EXPECT_EQ(e->toneFilter().a1, hp.a1);
    e->setParameter(Engine::kToneType, 0.49f);
    EXPECT_EQ(e->getParameterText(Engine::kToneType), L"Reverb Twin");
}

TEST(TableSpringEngine, DefaultsAndTheirTexts)
{
    auto e = makeEngine(44100.0f);
    EXPECT_EQ(e->delaySamples(), 2500);
    EXPECT_FLOAT_EQ(e->feedbackFactor(), 0.775f);
    EXPECT_FLOAT_EQ(e->toneHz(), 2000.0f);
    const std::pair<int, const wchar_t*> texts[] = {
        {Engine::kSpringLevel, L"0dB"}, {Engine::kDelay, L"2500"},       {Engine::kWet, L"50%"},
        {Engine::kShelfAHz, L"550Hz"},  {Engine::kShelfBHz, L"5500Hz"},  {Engine::kToneHz, L"2000Hz"},
        {Engine::kToneType, L"Reverb Twin"}, {Engine::kCoreWet, L"4dB"}, {Engine::kCoreDry, L"0dB"},
    };
    for (const auto& [index, text] : texts)
        EXPECT_EQ(e->getParameterText(index), text) << index;
}

// Out of the knob's travel the delay stays on the line and the loop gain at
// most 0.95; an index outside the table changes nothing.
TEST(TableSpringEngine, StrayValuesAndIndicesStayHarmless)
{
    auto e = makeEngine(44100.0f);
    // Without the limit, 2.0 would ask for 10000 samples.
    e->setParameter(Engine::kDelay, 2.0f);
    EXPECT_EQ(e->delaySamples(), 5000);
    e->setParameter(Engine::kDelay, -1.0f);
    EXPECT_EQ(e->delaySamples(), 0);
    e->setParameter(Engine::kFeedback, 3.0f);
    EXPECT_FLOAT_EQ(e->feedbackFactor(), 0.95f);
    std::vector<float> before;
    for (int i = 0; i < Engine::kNumParams; ++i)
        before.push_back(e->getParameter(i));
    // These are the nearest indices outside the table, one at each end.
    e->setParameter(-1, 0.9f);
    e->setParameter(Engine::kNumParams, 0.9f);
    for (int i = 0; i < Engine::kNumParams; ++i)
        EXPECT_EQ(e->getParameter(i), before[static_cast<size_t>(i)]) << i;
}

TEST(TableSpringEngine, AllpassTableRowsAreAllpasses)
{
    EXPECT_EQ(APBiQuadFenderRev12[0][3], -1.983231f);
    EXPECT_EQ(APBiQuadFenderRev12[0][4], 0.983404f);
    EXPECT_EQ(APBiQuadFenderRev12[29][3], -1.908328f);
    EXPECT_EQ(APBiQuadFenderRev12[29][4], 0.988418f);
    // Taking the order as b0, b1, b2, a1, a2 with a leading 1 in the denominator, the numerator is
    // the denominator reversed, which gives gain 1 at every frequency and changes only the phase.
    // Row 0 is 0.983404, -1.983231, 1 over 1, -1.983231, 0.983404.
    for (const auto& row : APBiQuadFenderRev12) {
        EXPECT_EQ(row[0], row[4]);
        EXPECT_EQ(row[1], row[3]);
        EXPECT_EQ(row[2], 1.0f);
    }
    EXPECT_EQ(springrevbInputFilterCoeffs[3][0], 1.0247077f);
}

TEST(TableSpringSection, BlocksRunTheVectorRecursionWithHistoryAcrossBlocks)
{
    sprAllPassLive whole, pieces, single;
    for (sprAllPassLive* s : {&whole, &pieces, &single}) {
        s->clear();
        s->setCoeffs(0.5f, -0.2f, 0.1f, -0.3f, 0.2f);
    }
    auto x = testsig::guitar(300, 44100.0f, 5);
    std::vector<float> a(x.size()), b(x.size());
    whole.process(x.data(), a.data(), 300);
    // Splitting at 100 must give the same 300 samples as one call, so process has to leave its
    // history ready for the next call.
    pieces.process(x.data(), b.data(), 100);
    pieces.process(x.data() + 100, b.data() + 100, 200);
    EXPECT_EQ(a, b);
    // The sample-by-sample path must match exactly, so reordering its arithmetic can fail this
    // even if the filter is mathematically the same.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(single.computeSample(x[i]), a[i]);
    sprAllPassLive gain;
    gain.clear();
    // This section never gets setCoeffs, so the result rests on the state it starts with.
    EXPECT_EQ(gain.tick(1.0f), 3.0f);
}

} // namespace
