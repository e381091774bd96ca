/*
 * Tests the whole power amp stage from outside. Audio goes in through processBlock, and the output
 * is compared with a chain rebuilt by hand or with runs cut into other block lengths. The amp
 * carries its state from one call to the next, so tests that compare runs use a separate amp for
 * each. Settings are read back through accessors. A preset applied before a rate change is looked
 * up again by its id, so the order of those two calls matters.
 */
#include "Vantor/src/common/dsp/DCBlocker.h"
#include "Vantor/src/common/dsp/Oversampler.h"
#include "Vantor/src/poweramp/Poweramp.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qv::vantor::Poweramp;
using qv::vantor::poweramp::presets::FilterDef;
using qv::vantor::poweramp::presets::PowerampPreset;
using Vantor::Common::DSP::BiquadFilter;

std::vector<float> guitar(int n, float gain = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(48000.0f).fill(v.data(), n);
    for (float& s : v)
        s *= gain;
    return v;
}

// Feeds the input in blocks of the given length, the last one shorter if the length does not
// divide the input: 48000 samples in blocks of 7 end with a single sample. A second run on the
// same amp continues from the state the first one left.
std::vector<float> run(Poweramp& amp, const std::vector<float>& in, int block)
{
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); i += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - i));
        amp.processBlock(in.data() + i, out.data() + i, n);
    }
    return out;
}

class VantorPoweramp : public ::testing::Test {
protected:
    // Lives as long as the test body, so denormals are treated the same way in the amp and in the
    // reference chain it is compared with.
    platform::ScopedFlushToZero ftz_;
};

// Without a preset the chain is the oversampled soft triode and the DC
// blocker: presence and post EQ are flat, no sag, no bloom.
TEST_F(VantorPoweramp, WithoutAPresetItIsTheOversampledSoftTriode)
{
    Poweramp amp(256);
    amp.setSampleRate(48000.0);
    const auto in = guitar(1024, 1.5f);
    const auto out = run(amp, in, 256);

    Vantor::DSP::Oversampler os(48000.0, 256);
    Vantor::Common::DSP::DCBlocker dc;
    dc.configure(20.0f, 48000.0f);
    std::vector<float> x2(512), x4(1024), expected(in.size());
    // The oversampler and the blocker keep their history over the four blocks, as the amp does.
    // 256 samples become 512 and then 1024 at four times the rate, where the tube curve runs in
    // place. The DC blocker comes last, back at 48 kHz.
    for (size_t i = 0; i < in.size(); i += 256) {
        os.upsampleTo2x(in.data() + i, x2.data(), 256);
        os.upsampleFrom2xTo4x(x2.data(), x4.data(), 512);
        qv::vantor::dsp::PowerTube::processTriodeSoft(x4.data(), x4.data(), 1024);
        os.downsampleFrom4xTo2x(x4.data(), x2.data(), 1024);
        os.downsampleFrom2x(x2.data(), expected.data() + i, 512);
        dc.processBlock(expected.data() + i, expected.data() + i, 256);
    }
    // The match is exact, with no tolerance, so even a change in the order of the float operations
    // can fail here.
    EXPECT_EQ(out, expected);
}

TEST_F(VantorPoweramp, MasterKnobGlidesWithAFiveMillisecondTimeConstant)
{
    Poweramp amp(512);
    amp.setSampleRate(48000.0);
    amp.setMasterKnob(0.5f);
    EXPECT_NEAR(amp.masterTarget(), 0.607f, 5e-4f);
    EXPECT_FLOAT_EQ(amp.masterTarget(), std::pow(0.5f, 0.72f));
    // The knob is limited to 0..1 before the power curve. Without the lower limit, a negative base
    // with the exponent 0.72 would give NaN.
    amp.setMasterKnob(1.7f);
    EXPECT_EQ(amp.masterTarget(), 1.0f);
    amp.setMasterKnob(-1.0f);
    EXPECT_EQ(amp.masterTarget(), 0.0f);
    // From 1 towards 0: after 5 ms (240 samples) 1/e of the step is left.
    std::vector<float> silence(240, 0.0f), out(240);
    // No block has run so far, so the gain has not moved yet and only the last target, 0, takes
    // effect: the gain falls from 1 to about 0.368.
    amp.processBlock(silence.data(), out.data(), 240);
    EXPECT_NEAR(amp.masterGain(), std::exp(-1.0f), 2e-3f);
    // This setter takes the gain as it is, without the knob's curve or its limit at 1.
    amp.setMasterVolume(2.0f);
    EXPECT_EQ(amp.masterTarget(), 2.0f);
}

TEST_F(VantorPoweramp, PresenceIsAHighShelfFlatAtHalf)
{
    Poweramp amp(64);
    amp.setSampleRate(48000.0);
    struct Row {
        float presence, stored, gainAt20k;
    };
    // The expected gains are 0 dB, -6 dB and +6 dB written as factors. The setting 2.0 is stored
    // as 1.0 and so gives the same shelf as the last row.
    const Row rows[] = {{0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5012f}, {2.0f, 1.0f, 1.9953f}, {1.0f, 1.0f, 1.9953f}};
    for (const Row& r : rows) {
        amp.setPresence(r.presence);
        EXPECT_EQ(amp.presence(), r.stored);
        EXPECT_NEAR(amp.presenceShelf().getFrequencyResponse(20000.0f, 48000.0f), r.gainAt20k, 0.02f) << r.presence;
        EXPECT_NEAR(amp.presenceShelf().getFrequencyResponse(50.0f, 48000.0f), 1.0f, 1e-3f);
    }
}

TEST_F(VantorPoweramp, LoudSteadyInputSettlesAtTheFloorOfTheSagWithinAFifthOfASecond)
{
    Poweramp amp(128);
    amp.setSampleRate(48000.0);
    amp.applyPreset("evh5150iii-poweramp");
    amp.setMasterKnob(1.0f);
    // The sag gain moves once per 128-sample step, 12.5 % of the way (20 ms
    // counted in steps): 75 steps are ten times its 20 ms.
    std::vector<float> in(128), out(128);
    // The phase counts samples over all blocks (block * 128 + i), so the sine has no jump at block
    // edges. After 75 steps of 12.5 % about 0.00005 of the way is left, far inside the tolerance.
    for (int block = 0; block < 75; ++block) {
        for (int i = 0; i < 128; ++i)
            in[static_cast<size_t>(i)] = 2.0f * std::sin(2.0f * static_cast<float>(M_PI) * 110.0f * static_cast<float>(block * 128 + i) / 48000.0f);
        amp.processBlock(in.data(), out.data(), 128);
    }
    // Depth 3 dB with floor 0.3: at most 2.1 dB.
    EXPECT_NEAR(amp.sagGain(), std::pow(10.0f, -2.1f / 20.0f), 1e-3f);
    EXPECT_NEAR(amp.sagGain(), 0.785f, 1e-3f);
}

TEST_F(VantorPoweramp, EmptyBlockChangesNothing)
{
    Poweramp amp(64);
    amp.applyPreset("evh5150iii-poweramp");
    const auto loud = guitar(640, 3.0f);
    run(amp, loud, 64);
    const float before = amp.sagGain();
    float untouched = 4.0f;
    amp.processBlock(&untouched, &untouched, 0);
    EXPECT_EQ(untouched, 4.0f);
    EXPECT_EQ(amp.sagGain(), before);
}

TEST_F(VantorPoweramp, SagMovesOncePerStepWhateverTheBlockLength)
{
    const auto loud = guitar(48000, 3.0f);
    std::vector<std::vector<float>> outputs;
    // 7 does not divide 128, and 1000 holds seven steps plus 104 samples, so the position within a
    // step has to carry over from call to call. All lengths stay below the maximum of 4096, so no
    // call is cut for its size.
    for (int block : {1, 7, 128, 1000}) {
        Poweramp amp(4096);
        amp.setSampleRate(48000.0);
        amp.applyPreset("evh5150iii-poweramp");
        amp.setMasterKnob(1.0f);
        outputs.push_back(run(amp, loud, block));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < loud.size(); ++i)
            ASSERT_EQ(outputs[k][i], outputs[0][i]) << "pattern " << k << " sample " << i;
}

TEST_F(VantorPoweramp, PostEqTypesMapToTheirFilters)
{
    BiquadFilter f;
    // Type 9, given as a bare number, ends up as a peaking filter. The same object is configured
    // again by the calls below, so a definition has to replace the former one completely.
    Poweramp::configureFilterFromDef(&f, {9, 1000.0f, 1.0f, 6.0f}, 48000.0f);
    BiquadFilter peak;
    peak.configure(BiquadFilter::Peaking, 1000.0f, 1.0f, 6.0f, 48000.0f);
    EXPECT_EQ(f.coefficients().b0, peak.coefficients().b0);
    EXPECT_EQ(f.coefficients().a2, peak.coefficients().a2);
    Poweramp::configureFilterFromDef(&f, {FilterDef::Bypass, 300.0f, 0.7f, 12.0f}, 48000.0f);
    EXPECT_TRUE(f.isPassThrough());
    Poweramp::configureFilterFromDef(&f, {FilterDef::HighPass, 80.0f, 0.7f, 0.0f}, 48000.0f);
    // Three octaves below its corner a second-order high pass leaves about (10 / 80)^2 = 0.016,
    // just under the tolerance.
    EXPECT_NEAR(f.getFrequencyResponse(10.0f, 48000.0f), 0.0f, 0.02f);
    Poweramp::configureFilterFromDef(&f, {FilterDef::Notch, 1000.0f, 2.0f, 0.0f}, 48000.0f);
    EXPECT_NEAR(f.getFrequencyResponse(1000.0f, 48000.0f), 0.0f, 1e-3f);

    Poweramp amp(64);
    amp.applyPreset("orra-poweramp");
    EXPECT_TRUE(amp.postEQ(0).isPassThrough());
    // No rate was set on this amp, so the response is read at 44.1 kHz. 18 kHz lies two octaves
    // above the shelf's 4.5 kHz corner, where its 2.5 dB, a factor of about 1.33, is nearly
    // reached.
    EXPECT_NEAR(amp.postEQ(2).getFrequencyResponse(18000.0f, 44100.0f), std::pow(10.0f, 2.5f / 20.0f), 0.05f);
}

TEST_F(VantorPoweramp, RateChangeReappliesTheStoredIdSoACustomRecordMustComeAgain)
{
    Poweramp amp(64);
    PowerampPreset custom = *qv::vantor::poweramp::findPreset("orra-poweramp");
    custom.id = "universal";
    custom.type = static_cast<int>(qv::vantor::dsp::PowerTubeType::Pentode6L6);
    amp.applyCustomPreset(custom);
    EXPECT_EQ(amp.currentPresetId(), "universal");
    EXPECT_EQ(amp.tube().type(), qv::vantor::dsp::PowerTubeType::Pentode6L6);
    // The stored id "universal" finds no record, so the lookup falls back to the first one and the
    // custom tube type is lost until applyCustomPreset is called again. The tube runs at the
    // oversampled rate: 4 * 96000 = 384000.
    amp.setSampleRate(96000.0);
    EXPECT_EQ(amp.currentPresetId(), "evh5150iii-poweramp");
    EXPECT_EQ(amp.tube().type(), qv::vantor::dsp::PowerTubeType::PushPull6L6);
    EXPECT_EQ(amp.tube().sampleRate(), 384000.0);
}

TEST_F(VantorPoweramp, LongBlocksRunInPiecesAndInPlaceEqualsSeparate)
{
    // With a maximum of 64, the 200 samples are cut into 64 + 64 + 64 + 8, the same cuts the
    // second amp gets by hand.
    Poweramp whole(64), pieces(64), inPlace(64);
    for (Poweramp* amp : {&whole, &pieces, &inPlace})
        amp->applyPreset("mesa_mark_iv-poweramp");
    const auto in = guitar(200, 0.8f);
    std::vector<float> a(in.size()), b(in.size()), c = in;
    whole.processBlock(in.data(), a.data(), 200);
    for (int at : {0, 64, 128})
        pieces.processBlock(in.data() + at, b.data() + at, 64);
    pieces.processBlock(in.data() + 192, b.data() + 192, 8);
    inPlace.processBlock(c.data(), c.data(), 200);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(VantorPoweramp, ResetSilencesTheTailAndKeepsTheSettings)
{
    Poweramp amp(128);
    amp.applyPreset("orange_rockerverb_100_mkii-poweramp");
    amp.setMasterKnob(0.8f);
    amp.setPresence(0.9f);
    run(amp, guitar(4096), 128);
    amp.reset();
    EXPECT_EQ(amp.presence(), 0.9f);
    EXPECT_FLOAT_EQ(amp.masterTarget(), std::pow(0.8f, 0.72f));
    EXPECT_EQ(amp.sagGain(), 1.0f);
    // Zeros must come out from the first sample on; anything left in a filter or delay line would
    // show up here as a tail.
    const auto out = run(amp, std::vector<float>(512, 0.0f), 128);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(VantorPoweramp, ProcessingAndPresetChangesDoNotAllocate)
{
    Poweramp amp(4096);
    const auto in = guitar(8192, 0.5f);
    std::vector<float> out(in.size());
    // This block runs before counting starts, so any setup on first use is left out. The 8192
    // samples below are twice the maximum, so the count covers the cutting of long blocks too.
    amp.processBlock(in.data(), out.data(), 128);
    AllocationScope scope;
    amp.processBlock(in.data(), out.data(), 8192);
    amp.applyPreset("mesa_dual_rectifier-poweramp");
    amp.applyPreset("orra-poweramp");
    amp.setPresence(0.3f);
    amp.processBlock(in.data(), out.data(), 4096);
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
