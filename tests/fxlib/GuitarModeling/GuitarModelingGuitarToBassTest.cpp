/*
 * Checks the guitar-to-bass voicing: which filters, compressor settings and output gain each type
 * and pickup column selects, and what the result sounds like. A table of expected voicings is
 * compared with the accessors, while rendered audio is compared between instances, measured for
 * pitch and level, or matched against a chain assembled by hand. Setters are also called between
 * blocks to see that switching allocates nothing. Stages such as the filters keep state, so each
 * sound comparison begins with fresh instances.
 */
#include "GuitarModeling/GuitarModelingGuitarToBass.h"

#include "Common/DspMath.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A section left at its old rate fails this even when its Hz, Q and gain are right, which is how
// the 48000 Hz check notices a missing redesign.
bool sameCoefficients(const FiltBiquad& a, const FiltBiquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Each call continues from the state the instance was left in. Empty input gives empty output
// without process() being called.
std::vector<float> render(GuitarModelingGuitarToBass& v, const std::vector<float>& in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
        v.process(in.data() + at, out.data() + at, n);
    }
    return out;
}

// One documented voicing per type and column: its first section, its
// output gain and its compressor.
struct VoicingRow {
    int type, position;
    char kind; // 'L' low shelf, 'P' peak
    float gainDb, hz, q;
    float outputGainDb;
    float thresholdDb, ratio;
    int attackMs, releaseMs;
};
// Within each type, columns 0 and 1 hold equal values and column 2 differs. Order matters: row 0
// is what a new instance must show, and row 5 comes last because the voicing test expects it to
// stay in force afterwards.
const VoicingRow kVoicings[] = {
    {0, 0, 'L', -3.5f, 50.0f, 2.0f, -5.0f, -19.8f, 5.0f, 1, 358},
    {0, 1, 'L', -3.5f, 50.0f, 2.0f, -5.0f, -19.8f, 5.0f, 1, 358},
    {0, 2, 'L', 2.0f, 30.0f, 2.06f, -3.5f, -19.8f, 5.0f, 1, 358},
    {1, 0, 'P', 8.7f, 210.0f, 0.3f, -5.0f, -9.6f, 2.0f, 3, 358},
    {1, 1, 'P', 8.7f, 210.0f, 0.3f, -5.0f, -9.6f, 2.0f, 3, 358},
    {1, 2, 'L', 4.2f, 65.0f, 2.0f, 3.5f, -9.6f, 2.0f, 3, 358},
};

void expectVoicing(const GuitarModelingGuitarToBass& v, const VoicingRow& row, float rate)
{
    FiltBiquad first;
    if (row.kind == 'L')
        first.setLS(row.gainDb, row.hz, row.q, rate);
    else
        first.setPK(row.gainDb, row.hz, row.q, rate);
    // The table's filter is section 1; section 0 is the 6000 Hz low-pass that all the voicings
    // share.
    EXPECT_TRUE(sameCoefficients(v.section(1), first)) << row.type << "/" << row.position;
    FiltBiquad lowPass;
    lowPass.setLP(0.0f, 6000.0f, 0.7f, rate);
    EXPECT_TRUE(sameCoefficients(v.section(0), lowPass));
    EXPECT_EQ(v.outputGainDb(), row.outputGainDb);
    // Threshold and ratio are floats and get a small tolerance, while the attack and release times
    // are compared exactly as whole milliseconds.
    EXPECT_NEAR(v.compressor().getThr(), row.thresholdDb, 1e-4f);
    EXPECT_NEAR(v.compressor().getRatio(), row.ratio, 1e-5f);
    EXPECT_EQ(v.compressor().getAttack_ms(), row.attackMs);
    EXPECT_EQ(v.compressor().getRelease_ms(), row.releaseMs);
}

} // namespace

TEST(BassVoicing, VoicingFollowsTypeAndBridgeColumn)
{
    auto v = std::make_unique<GuitarModelingGuitarToBass>();
    EXPECT_EQ(v->sampleRate(), 44100.0f);
    EXPECT_EQ(v->bassType(), 0);
    EXPECT_EQ(v->pickUpPosition(), 0);
    EXPECT_TRUE(v->doPitchShift());
    expectVoicing(*v, kVoicings[0], 44100.0f);
    // One instance walks through all the rows, so every voicing is reached from the previous one.
    // Going from row 2 to row 3, for example, it passes through type 1 with column 2 before the
    // position returns to 0.
    for (const VoicingRow& row : kVoicings) {
        v->setTargetBass(row.type);
        v->setPickUpPosition(row.position);
        expectVoicing(*v, row, 44100.0f);
    }
    // An unknown type keeps the last voicing whole.
    v->setTargetBass(2);
    // The getter reports the requested type even though no voicing belongs to it, so bassType()
    // alone does not tell which voicing is sounding.
    EXPECT_EQ(v->bassType(), 2);
    expectVoicing(*v, kVoicings[5], 44100.0f);
    // It stays designed for the rate when the rate changes.
    v->setSampleRate(48000.0f);
    expectVoicing(*v, kVoicings[5], 48000.0f);
}

TEST(BassVoicing, UnknownTypeKeepsTheSound)
{
    const auto in = testsig::guitar(8192, 44100.0f);
    auto reference = std::make_unique<GuitarModelingGuitarToBass>();
    auto v = std::make_unique<GuitarModelingGuitarToBass>();
    // Both start from type 1, column 2, which is not the initial voicing; falling back to the
    // defaults on an unknown type would therefore show up as a difference.
    for (auto* b : {reference.get(), v.get()}) {
        b->setTargetBass(1);
        b->setPickUpPosition(2);
    }
    v->setTargetBass(2);
    EXPECT_EQ(render(*v, in), render(*reference, in));
}

TEST(BassVoicing, NeckAndMiddleSoundAlikeTheBridgeDiffers)
{
    const auto in = testsig::guitar(16384, 44100.0f);
    for (int type : {0, 1}) {
        std::vector<float> outs[3];
        for (int position : {0, 1, 2}) {
            auto v = std::make_unique<GuitarModelingGuitarToBass>();
            v->setTargetBass(type);
            v->setPickUpPosition(position);
            outs[position] = render(*v, in);
        }
        EXPECT_EQ(outs[0], outs[1]) << type;
        EXPECT_NE(outs[0], outs[2]) << type;
        for (float s : outs[2])
            ASSERT_TRUE(std::isfinite(s));
    }
}

TEST(BassVoicing, OctaveShiftLowersThePitchAndCanBeSwitchedOff)
{
    const float rate = 44100.0f;
    const auto in = testsig::sine(220.0f, 0.3f, 44100, rate);
    for (bool shift : {true, false}) {
        auto v = std::make_unique<GuitarModelingGuitarToBass>();
        v->setDoPitchShift(shift);
        const auto out = render(*v, in);
        // The level is checked first so that the pitch below is not read from near silence.
        EXPECT_GT(testsig::rmsDb(out, 22050), -40.0);
        // An octave down halves the frequency, so 220 Hz becomes 110 Hz; with the shift off the
        // peak must stay at 220 Hz.
        EXPECT_NEAR(testsig::peakFrequency(out, rate, 60.0f, 400.0f, 2.0f, 22050), shift ? 110.0f : 220.0f, 2.0f)
            << shift;
    }
}

TEST(BassVoicing, ChainIsGateLowPassOctaveSectionsCompressorGain)
{
    const float rate = 44100.0f;
    // Left at its defaults, type 0, column 0 and shift on, which is the case the hand-built stages
    // reproduce.
    auto v = std::make_unique<GuitarModelingGuitarToBass>();
    SynthNoiseGate gate;
    gate.setThreshold(0.36f);
    gate.setSampleRate(rate);
    auto shifter = std::make_unique<PvPitchShiftDn>();
    shifter->setSampleRate(rate);
    shifter->reset();
    // Twelve semitones down is a factor of 2^(-12/12) = 0.5.
    shifter->setSemitone(-12.0f);
    std::array<FiltBiquad, 8> sections;
    // Taken before v renders, while its filters are still in their initial state.
    for (int i = 0; i < 8; ++i)
        sections[static_cast<size_t>(i)] = v->section(i);
    SynthComp comp;
    comp.setThreshold(0.33f);
    comp.setRatio(0.4f);
    comp.setAttack(0.0f);
    comp.setRelease(0.158f);
    comp.setOutputGain(0.575f);

    const auto in = testsig::guitar(8192, rate);
    const auto out = render(*v, in, 512);
    std::vector<float> expected = in;
    for (size_t at = 0; at < in.size(); at += 512) {
        float* x = expected.data() + at;
        gate.process(x, x, 512);
        // Section 0 filters the signal ahead of the pitch shifter and the other seven come after
        // it. Moving it into the loop below would change what the shifter receives.
        sections[0].vDSP_process(x, x, 512);
        shifter->process(x, x, 512);
        for (int i = 1; i < 8; ++i)
            sections[static_cast<size_t>(i)].vDSP_process(x, x, 512);
        comp.process(x, x, 512);
        // The gain is the -5 dB of row 0 in kVoicings, applied after the compressor so that it
        // does not affect the level the compressor reacts to.
        for (int k = 0; k < 512; ++k)
            x[k] *= dbToGain(-5.0f);
    }
    EXPECT_EQ(out, expected);
}

TEST(BassVoicing, StaysFiniteAtLowAndHighRates)
{
    for (float rate : {22050.0f, 96000.0f}) {
        auto v = std::make_unique<GuitarModelingGuitarToBass>();
        v->setSampleRate(rate);
        EXPECT_EQ(v->sampleRate(), rate);
        const auto out = render(*v, testsig::guitar(8192, rate));
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s)) << rate;
    }
}

TEST(BassVoicing, ProcessAndSettersAllocateNothingAtAnyBlockLength)
{
    for (float rate : {44100.0f, 48000.0f}) {
        auto prepared = std::make_unique<GuitarModelingGuitarToBass>();
        auto small = std::make_unique<GuitarModelingGuitarToBass>();
        small->prepare(256); // longer blocks run in pieces
        // The rate is set before the allocation scope opens, so whatever a rate change allocates
        // is not part of the promise tested here.
        for (auto* v : {prepared.get(), small.get()})
            v->setSampleRate(rate);
        const auto in = testsig::guitar(20000, rate);
        std::vector<float> a(in.size()), b(in.size());
        {
            AllocationScope scope;
            size_t at = 0;
            // The lengths add up to 20000, the size of the buffers, and must still do so if the
            // list is edited.
            for (int n : {1, 128, 7, 4096, 255, 256, 257, 1000, 3, 4096, 64, 9837}) {
                // The shift goes off at sample 4232 and comes back at sample 6000, so 1768 samples
                // run without it and both switches happen inside the allocation count.
                if (n == 255)
                    for (auto* v : {prepared.get(), small.get()}) {
                        v->setTargetBass(1);
                        v->setPickUpPosition(2);
                        v->setDoPitchShift(false);
                    }
                if (n == 3)
                    for (auto* v : {prepared.get(), small.get()})
                        v->setDoPitchShift(true);
                prepared->process(in.data() + at, a.data() + at, n);
                std::copy_n(in.data() + at, n, b.data() + at);
                small->process(b.data() + at, b.data() + at, n); // in place
                at += static_cast<size_t>(n);
            }
            EXPECT_EQ(scope.count(), 0u) << rate;
        }
        // The two block splittings are compared sample by sample at 44100 Hz only; the 48000 Hz
        // pass is judged by its allocation count and level.
        if (rate == 44100.0f) {
            EXPECT_EQ(a, b);
        }
        // Two silent outputs would also compare equal, so the signal must be shown to be present.
        EXPECT_GT(testsig::rmsDb(a, 10000), -60.0);
    }
}
