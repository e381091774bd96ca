/*
 * Runs the three-stage preamp as a whole and checks its sound, its slowly moving state and its
 * limits. One helper makes a scaled guitar signal, and another feeds a signal through processBlock
 * in blocks and collects the output. Equality tests give the same input to two instances, or to
 * one setup at several block lengths, so a difference can come only from what was varied.
 * Envelopes, filters and glides live in the Preamp and carry over from call to call until reset.
 * The sample rate has to be set before the gain knob, because a rate change puts the knob back to
 * its middle.
 */
#include "Vantor/src/preamp/Preamp.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using qv::vantor::Preamp;

std::vector<float> guitar(int n, float gain = 1.0f, float rate = 48000.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(rate).fill(v.data(), n);
    for (float& s : v)
        s *= gain;
    return v;
}

// Runs in blocks of the given length; returns the whole output.
std::vector<float> run(Preamp& preamp, const std::vector<float>& in, int block)
{
    // The preamp comes in by reference and is not reset, so a second call carries on from the
    // state the first one left. The last block is shorter when the length is no multiple of the
    // block: 200 samples in blocks of 64 end with one of 8.
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); i += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - i));
        preamp.processBlock(in.data() + i, out.data() + i, n);
    }
    return out;
}

class VantorPreamp : public ::testing::Test {
protected:
    // Held as a member so that the floating-point mode covers the whole test body, including
    // preamps built inside it, and is given back when the fixture goes.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(VantorPreamp, BuildsWithTheDefaultPresetAndQuantisedMillerCorners)
{
    Preamp preamp(256);
    EXPECT_EQ(preamp.currentPresetId(), "evh_5150iii");
    for (const auto* section : {&preamp.millerLowPass(), &preamp.earlyMillerLowPass()}) {
        // The index is the logarithm of the corner in steps of 0.0289: ln 4000 = 8.294, times
        // 34.6287 is 287.2, rounded to 287. Going back, exp(287 * 0.0289) gives about 4001 Hz, so
        // the section plays a corner slightly off the one requested.
        EXPECT_EQ(section->index, 287);
        EXPECT_NEAR(section->quantised, 4001.0f, 0.05f);
        EXPECT_EQ(section->lastRequested, 4000.0f);
    }
    EXPECT_EQ(preamp.gridHighPass().index, static_cast<int>(std::lround(std::log(50.0f) * 34.6287f)));
    EXPECT_EQ(preamp.stage(0).type(), qv::vantor::dsp::TRIODE_SOFT);
    EXPECT_EQ(preamp.stage(1).fuzzCeiling(), 0.65f);
    EXPECT_EQ(preamp.stage(1).fuzzMode(), qv::vantor::dsp::VintageDriveIn);
    EXPECT_EQ(preamp.stage(2).preGain(), 31.6228f);

    // This preset leaves the grid high-pass out: it is never redesigned.
    const auto in = guitar(1024);
    run(preamp, in, 256);
    // A new corner sets the dirty flag and a redesign clears it, so a flag still set after 1024
    // samples shows that the section was passed over.
    EXPECT_TRUE(preamp.gridHighPass().dirty);
    EXPECT_FALSE(preamp.millerLowPass().dirty);
}

TEST_F(VantorPreamp, CornerRequestsAreQuantised)
{
    Preamp::DynamicSection section(0.707f, 0);
    section.setCorner(4000.0f);
    ASSERT_EQ(section.index, 287);
    // Cleared by hand, since no preamp is here to redesign the section; otherwise the flag left by
    // the first request would hide whether later ones set it.
    section.dirty = false;
    section.setCorner(4000.0f * 1.002f); // within 0.3 %: not even looked at
    EXPECT_EQ(section.lastRequested, 4000.0f);
    // ln 3960 * 34.6287 is 286.9, which rounds to 287 again. The request is remembered, but the
    // filter needs no new coefficients.
    section.setCorner(3960.0f); // 1 % away, same step
    EXPECT_EQ(section.lastRequested, 3960.0f);
    EXPECT_EQ(section.index, 287);
    EXPECT_FALSE(section.dirty);
    // ln 4100 * 34.6287 is 288.1, so the index moves up one step and the corner in use becomes
    // about 4118 Hz, not 4100.
    section.setCorner(4100.0f);
    EXPECT_EQ(section.index, 288);
    EXPECT_NEAR(section.quantised, std::exp(288 * 0.0289f), 1e-2f);
    EXPECT_TRUE(section.dirty);
}

TEST_F(VantorPreamp, RateChangeRunsTheStagesAtTwoFourAndEightTimesAndResetsTheKnob)
{
    Preamp preamp(128);
    preamp.applyPreset("orra");
    // Set before the rate change on purpose: the knob must fall back to 0.5 while the preset and
    // its stage gains stay in force.
    preamp.setGainKnob(0.9f);
    preamp.setSampleRate(48000.0);
    EXPECT_EQ(preamp.stage(0).sampleRate(), 96000.0);
    EXPECT_EQ(preamp.stage(1).sampleRate(), 192000.0);
    EXPECT_EQ(preamp.stage(2).sampleRate(), 384000.0);
    EXPECT_EQ(preamp.gainKnob().knob(), 0.5f);
    EXPECT_EQ(preamp.currentPresetId(), "orra");
    EXPECT_EQ(preamp.stage(2).preGain(), 35.4813f);
}

TEST_F(VantorPreamp, PresetIdsMatchWithoutCaseAndUnknownOnesPlayTheDefault)
{
    Preamp preamp(64);
    preamp.applyPreset("DIEZEL_VH4");
    EXPECT_EQ(preamp.currentPresetId(), "diezel_vh4");
    // Asked for while another preset is loaded, so that a lookup which merely left the old one in
    // place would fail here.
    preamp.applyPreset("no such amp");
    EXPECT_EQ(preamp.currentPresetId(), "evh_5150iii");
    preamp.applyCustomPreset(qv::vantor::presets::kMesaMarkIV);
    // A custom record brings its gains but not its id: stage(1) now has this record's 56.2341
    // instead of the default's 44.6684, while the id still reads as the default.
    EXPECT_EQ(preamp.currentPresetId(), "evh_5150iii");
    EXPECT_EQ(preamp.stage(1).preGain(), 56.2341f);
}

TEST_F(VantorPreamp, InPlaceEqualsSeparateBuffers)
{
    Preamp a(512), b(512);
    a.setSampleRate(48000.0);
    b.setSampleRate(48000.0);
    const auto in = guitar(4096, 0.8f);
    // The second buffer starts as a copy of the input and is overwritten block by block. Exact
    // equality holds only if no stage reads an input sample after its place has been written.
    std::vector<float> separate(in.size()), inPlace = in;
    for (size_t i = 0; i < in.size(); i += 512) {
        a.processBlock(in.data() + i, separate.data() + i, 512);
        b.processBlock(inPlace.data() + i, inPlace.data() + i, 512);
    }
    EXPECT_EQ(separate, inPlace);
}

TEST_F(VantorPreamp, OutputIsDrivenAndFiniteForEveryPreset)
{
    const auto in = guitar(9600, 0.5f);
    for (const char* id : {"evh_5150iii", "mesa_dual_rectifier", "soldano_slo_100", "mesa_mark_iv",
                           "orange_rockerverb_100_mkii", "prs_archon_100", "diezel_vh4", "orra", "hk_switch_blade"}) {
        SCOPED_TRACE(id);
        Preamp preamp(128);
        preamp.setSampleRate(48000.0);
        preamp.applyPreset(id);
        preamp.setGainKnob(0.8f);
        const auto out = run(preamp, in, 128);
        double energy = 0.0;
        float peak = 0.0f;
        for (float v : out) {
            // Must be checked sample by sample: std::max(peak, NaN) keeps the old peak, so a
            // not-a-number would slip past the peak limit below.
            ASSERT_TRUE(std::isfinite(v));
            energy += static_cast<double>(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
        // A sum of squares above 1 over 9600 samples means an RMS level above about 0.01, enough
        // to tell a playing preset from a muted one.
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(peak, 4.0f);
    }
}

// Blocks longer than the buffers run in pieces of the maximum, as if the
// caller had cut them.
TEST_F(VantorPreamp, LongBlocksRunInPiecesOfTheMaximum)
{
    Preamp whole(64), pieces(64);
    const auto in = guitar(200, 0.7f);
    std::vector<float> a(in.size()), b(in.size());
    whole.processBlock(in.data(), a.data(), 200);
    // Cuts the 200 samples as 64 + 64 + 64 + 8; the remainder goes in by itself below, because a
    // full fourth piece would run past the end of the vectors.
    for (int at : {0, 64, 128})
        pieces.processBlock(in.data() + at, b.data() + at, 64);
    pieces.processBlock(in.data() + 192, b.data() + 192, 8);
    EXPECT_EQ(a, b);
}

// An empty block used to feed 0/0 into the followers, leaving them and the
// sound not-a-number until reset.
TEST_F(VantorPreamp, DynamicsMoveOncePerStepWhateverTheBlockLength)
{
    // Loud enough that sag, grid envelope, bias and corners all move.
    const auto loud = guitar(24000, 2.0f);
    std::vector<std::vector<float>> outputs;
    // Blocks of one sample give the reference, and the longest still fits the maximum of 4096. The
    // match is exact, so the dynamics have to count samples across calls; an update made once per
    // call would drift apart between 1 and 1000.
    for (int block : {1, 7, 128, 1000}) {
        Preamp preamp(4096);
        preamp.setSampleRate(48000.0);
        preamp.applyPreset("orra");
        preamp.setGainKnob(1.0f);
        outputs.push_back(run(preamp, loud, block));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < loud.size(); ++i)
            ASSERT_EQ(outputs[k][i], outputs[0][i]) << "pattern " << k << " sample " << i;
}

TEST_F(VantorPreamp, GainKnobActsOverItsWholeTravel)
{
    // The pot before stage 2: 0 dB at the top, 40 dB down at the bottom.
    EXPECT_FLOAT_EQ(Preamp::gainPotGain(1.0f), 1.0f);
    // The pot is even in decibels: half travel is -20 dB, a factor of 0.1. Values below the travel
    // are held at its end, so -1 gives the same 0.01 as 0.
    EXPECT_FLOAT_EQ(Preamp::gainPotGain(0.5f), 0.1f);
    EXPECT_FLOAT_EQ(Preamp::gainPotGain(0.0f), 0.01f);
    EXPECT_FLOAT_EQ(Preamp::gainPotGain(-1.0f), 0.01f);

    // A quiet 1 kHz tone (-40 dBFS): every quarter of the travel drives the
    // stages harder and plays louder.
    std::vector<float> tone(9600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.01f * std::sin(2.0f * static_cast<float>(M_PI) * 1000.0f * static_cast<float>(i) / 48000.0f);
    // Lower than any level the first knob position can give, so the first comparison passes and
    // later ones need a rise of more than 0.1 dB.
    double previous = -1e9;
    for (float knob : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Preamp preamp(4096);
        preamp.setSampleRate(48000.0);
        preamp.setGainKnob(knob);
        const auto out = run(preamp, tone, 128);
        double sum = 0.0;
        // Skips the first 100 ms, where filters and envelopes are still settling; the 4800 samples
        // that remain are the divisor below.
        for (size_t i = 4800; i < out.size(); ++i)
            sum += static_cast<double>(out[i]) * out[i];
        const double levelDb = 10.0 * std::log10(sum / 4800.0);
        EXPECT_GT(levelDb, previous + 0.1) << "knob " << knob;
        previous = levelDb;
    }
}

TEST_F(VantorPreamp, EmptyAndNegativeBlocksChangeNothing)
{
    Preamp used(128), fresh(128);
    const auto in = guitar(1280, 0.6f);
    // Filled with a value that neither silence nor a copy of the input would leave, so that any
    // write by the empty calls shows.
    std::vector<float> untouched(16, 5.0f);
    used.processBlock(in.data(), untouched.data(), 0);
    used.processBlock(in.data(), untouched.data(), -3);
    EXPECT_EQ(untouched, std::vector<float>(16, 5.0f));
    const auto a = run(used, in, 128);
    const auto b = run(fresh, in, 128);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::isfinite(used.gridEnvelope()));
    EXPECT_TRUE(std::isfinite(used.sagEnvelope()));
}

TEST_F(VantorPreamp, SilenceLeavesTheDynamicsAtRest)
{
    Preamp preamp(128);
    preamp.applyPreset("orange_rockerverb_100_mkii");
    const std::vector<float> silence(1280, 0.0f);
    run(preamp, silence, 128);
    // At rest the sag envelope stands at 1 and the grid envelope at 0; they move in opposite
    // directions under load. The corners further down are this preset's idle figures, 5000 Hz and
    // 40 Hz.
    EXPECT_EQ(preamp.sagEnvelope(), 1.0f);
    EXPECT_EQ(preamp.sagGain(), 1.0f);
    EXPECT_EQ(preamp.gridEnvelope(), 0.0f);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(preamp.biasTarget(s), 0.0f);
        EXPECT_EQ(preamp.stage(s).sagTarget(), 1.0f);
    }
    EXPECT_EQ(preamp.millerLowPass().lastRequested, 5000.0f);
    EXPECT_EQ(preamp.gridHighPass().lastRequested, 40.0f);
}

TEST_F(VantorPreamp, LoudPlayingSagsAndShiftsTheBias)
{
    Preamp preamp(128);
    preamp.setSampleRate(48000.0);
    preamp.applyPreset("soldano_slo_100");
    preamp.setGainKnob(1.0f);
    const auto in = guitar(4800, 1.0f);
    run(preamp, in, 64);
    // Has to hold first: with the envelope at 0 the bias comparisons below would be 0 against 0
    // and prove nothing.
    ASSERT_GT(preamp.gridEnvelope(), 0.0f);
    EXPECT_LT(preamp.sagEnvelope(), 1.0f);
    // Stage 2 of this preset shifts by -0.1 at full grid envelope, stage 1 not at all.
    EXPECT_FLOAT_EQ(preamp.biasTarget(1), -0.1f * preamp.gridEnvelope());
    EXPECT_FLOAT_EQ(preamp.biasTarget(2), -0.15f * preamp.gridEnvelope());
    EXPECT_EQ(preamp.biasTarget(0), 0.0f);
    // The sag gain of the last block drives stages 2 and 3.
    EXPECT_LT(preamp.sagGain(), 1.0f);
    // The middle stage sags more than the last because of the exponent: a sag gain of 0.9 becomes
    // about 0.872 here and stays 0.9 in stage(2). The first stage does not sag.
    EXPECT_FLOAT_EQ(preamp.stage(1).sagTarget(), std::pow(preamp.sagGain(), 1.3f));
    EXPECT_FLOAT_EQ(preamp.stage(2).sagTarget(), preamp.sagGain());
    EXPECT_EQ(preamp.stage(0).sagTarget(), 1.0f);
}

// The sag follows the record's milliseconds, whatever the block length. A
// record with a deep sag (stage 3 at unity, 60 dB at full envelope; the
// default record's 1 ms attack and 150 ms release) sags by about 10 dB
// under a loud burst; in the silence after it the sag comes back within
// 1 dB of rest after 150 to 450 ms (the release reaches 89 % of the way in
// 150 ms), the same, step for step, at blocks of 32, 128 and 1024 samples.
TEST_F(VantorPreamp, SagRecoversWithinItsReleaseTimeAtEveryBlockLength)
{
    // A copy, so the shared record stays as it is. Raising the last post-gain from 0.177828 to 1
    // adds 15 dB to the stage's output.
    auto record = qv::vantor::presets::kEVH5150III;
    record.stage3.postGain = 1.0f;
    record.sagDepth_dB = 60.0f;
    std::vector<float> burst(24576);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = std::sin(2.0f * static_cast<float>(M_PI) * 220.0f * static_cast<float>(i) / 48000.0f);
    // A multiple of all three block lengths, as is the burst of 24576, so the sag is read at the
    // same instants in each pass.
    const std::vector<float> silence(1024, 0.0f);
    std::vector<float> reference;
    for (int block : {128, 32, 1024}) {
        SCOPED_TRACE(::testing::Message() << "blocks of " << block);
        Preamp preamp(1024);
        preamp.setSampleRate(48000.0);
        preamp.applyCustomPreset(record);
        preamp.setGainKnob(1.0f);
        run(preamp, burst, block);
        // Without a real sag before the silence, the recovery below would be found at once and its
        // time would mean nothing.
        ASSERT_LT(20.0f * std::log10(preamp.sagGain()), -6.0f);
        // The sag in dB after every 1024 samples of silence, for a second.
        std::vector<float> sagDb;
        for (int t = 0; t < 48000; t += 1024) {
            run(preamp, silence, block);
            sagDb.push_back(20.0f * std::log10(preamp.sagGain()));
        }
        const auto back = std::find_if(sagDb.begin(), sagDb.end(), [](float db) { return db > -1.0f; });
        ASSERT_NE(back, sagDb.end());
        // Entry 0 is read after the first 1024 samples, hence the + 1. One entry is 21.3 ms, so
        // the limits admit the 8th entry (170.7 ms) to the 21st (448 ms).
        const double ms = static_cast<double>(back - sagDb.begin() + 1) * 1024.0 / 48.0;
        EXPECT_GE(ms, 150.0);
        EXPECT_LE(ms, 450.0);
        if (reference.empty())
            reference = sagDb;
        else
            EXPECT_EQ(sagDb, reference);
    }
}

TEST_F(VantorPreamp, ResetReturnsToTheFreshSound)
{
    Preamp used(128), fresh(128);
    const auto loud = guitar(4800, 1.0f);
    run(used, loud, 128);
    used.reset();
    const auto in = guitar(1280, 0.3f);
    const auto a = run(used, in, 128);
    const auto b = run(fresh, in, 128);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST_F(VantorPreamp, ProcessingDoesNotAllocate)
{
    Preamp preamp(4096);
    const auto in = guitar(8192, 0.5f);
    std::vector<float> out(in.size());
    // A first block before counting starts; the output vector is likewise allocated outside the
    // scope.
    preamp.processBlock(in.data(), out.data(), 128);
    AllocationScope scope;
    // Twice the maximum, so the path that cuts long blocks into pieces is counted too, as are the
    // preset change and the knob move after it.
    preamp.processBlock(in.data(), out.data(), 8192);
    preamp.applyPreset("orange_rockerverb_100_mkii");
    preamp.setGainKnob(0.3f);
    preamp.processBlock(in.data(), out.data(), 4096);
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(VantorPreamp, ExpanderPullsQuietSignalDown)
{
    Preamp preamp(64);
    // Signal and detector input are separate buffers: the gain is worked out from the rectified
    // one and applied to the other. The calls pass 64, yet the last of 256 values carries the
    // gain, so both buffers need four times the count.
    std::vector<float> io(256, 1.0f), rectified(256, 0.0f);
    for (int block = 0; block < 2000; ++block) {
        // Refilled because the call scales the buffer in place; without this the gains of
        // successive blocks would multiply up.
        std::fill(io.begin(), io.end(), 1.0f);
        preamp.runExpanderModel(io.data(), rectified.data(), 64, true);
    }
    // The gain settles at a floor of -50 dB (10^(-50/20)) and does not go to zero, even with a
    // detector input of pure silence.
    EXPECT_NEAR(preamp.expanderGain(), 0.0031622776f, 1e-4f);
    EXPECT_NEAR(io.back(), preamp.expanderGain(), 1e-6f);
    std::fill(rectified.begin(), rectified.end(), 1.0f);
    for (int block = 0; block < 2000; ++block)
        preamp.runExpanderModel(io.data(), rectified.data(), 64, true);
    EXPECT_NEAR(preamp.expanderGain(), 1.0f, 1e-3f);
}

} // namespace
