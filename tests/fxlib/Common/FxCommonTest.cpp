/*
 * Feeds blocks of ones through an effect that doubles its input, so an output sample reads
 * directly as a state: 2 is the effect, 1 the bypass copy, 0 silence, and anything between is a
 * fade. A power switch is followed across blocks: the old signal fades out, the effect is reset,
 * and the new signal fades in from a later block. The other tests cover how rate and block size
 * are prepared, the interface defaults, and the cost of handing over a block body. The sample rate
 * is shared by all instances, so tests that change it depend on the fixture to restore it.
 */
#include "Common/FxCommon.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A mono effect whose body doubles the signal; counts its resets and rate
// changes.
class DoublerFx : public FxCommon {
public:
    int getNumParameters() override { return 1; }
    void process(float** in, float** out, int n) override
    {
        // The base decides whether the lambda runs at all, so the counter tells a bypassed block
        // from a processed one.
        processWithFade(in, out, n, 1, [&] {
            ++bodies;
            for (int i = 0; i < n; ++i)
                out[0][i] = 2.0f * in[0][i];
        });
    }
    void reset() override { ++resets; }
    void onSampleRateChanged() override { ++rateChanges; }
    float fadeLength() const { return power_.fadeLength(); }

    int bodies = 0;
    int resets = 0;
    int rateChanges = 0;
};

class FxCommonTest : public ::testing::Test {
protected:
    // The rate is a static that outlives each test; setting it on both sides keeps a test that
    // changes it from altering the ramp length expected by the next.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // Processes one block of ones in place-free buffers; returns the output.
    std::vector<float> block(FxCommon& fx, int n)
    {
        // The output starts at -7, a value no expected result has, so a sample the effect failed
        // to write shows up.
        std::vector<float> in(static_cast<size_t>(n), 1.0f), out(static_cast<size_t>(n), -7.0f);
        float* ins[1] = {in.data()};
        float* outs[1] = {out.data()};
        DravikLib::IFxCommon::ProcessParam p{1, n, ins, outs, ins};
        fx.process(p);
        return out;
    }
};

TEST_F(FxCommonTest, FadeLengthIsThreeMillisecondsRoundedDown)
{
    // The length is the rate times 0.003 with the fraction dropped: 44100 gives 132.3 and so 132,
    // 88200 gives 264.6 and so 264.
    const struct {
        float rate;
        float samples;
    } rows[] = {{44100.0f, 132.0f}, {48000.0f, 144.0f}, {88200.0f, 264.0f}, {96000.0f, 288.0f}, {192000.0f, 576.0f}};
    for (const auto& row : rows) {
        LibCommon::sampleRate = row.rate;
        DoublerFx fx;
        EXPECT_EQ(fx.fadeLength(), row.samples) << row.rate;
    }
}

TEST_F(FxCommonTest, NewEffectPassesItsInputUnchanged)
{
    DoublerFx fx;
    const auto out = block(fx, 64);
    for (float v : out)
        EXPECT_EQ(v, 1.0f);
    // Bypass copies the input without running the body.
    EXPECT_EQ(fx.bodies, 0);
}

TEST_F(FxCommonTest, PowerOffFadesOutSilencesResetsThenFadesInTheDryCopy)
{
    DoublerFx fx;
    fx.powerOn(true);
    block(fx, 256); // bypass copy fades out, reset, effect on from the next block
    block(fx, 256); // input and output fade-in
    block(fx, 256);
    const int resetsBefore = fx.resets;
    EXPECT_EQ(block(fx, 256)[100], 2.0f);

    fx.powerOn(false);
    const auto off = block(fx, 256);
    // Samples 0..130 fall from 130/132 to 1/132 of the effect's output.
    for (int k = 0; k < 131; ++k)
        EXPECT_FLOAT_EQ(off[static_cast<size_t>(k)], 2.0f * static_cast<float>(130 - k) / 132.0f) << k;
    // The ramp reaches zero at sample 130, and the rest of the block stays silent instead of going
    // on with the dry signal.
    for (int k = 131; k < 256; ++k)
        EXPECT_EQ(off[static_cast<size_t>(k)], 0.0f) << k;
    EXPECT_EQ(fx.resets, resetsBefore + 1);

    // The dry copy starts in the block after the fade-out, from 0 at sample 0 to full level at
    // sample 132. The reset already happened in the silent block, so the count must not move
    // again.
    const auto dry = block(fx, 256);
    for (int k = 0; k < 132; ++k)
        EXPECT_FLOAT_EQ(dry[static_cast<size_t>(k)], static_cast<float>(k) / 132.0f) << k;
    for (int k = 132; k < 256; ++k)
        EXPECT_EQ(dry[static_cast<size_t>(k)], 1.0f) << k;
    EXPECT_EQ(fx.resets, resetsBefore + 1);
}

TEST_F(FxCommonTest, FadeOutEndingOnABlockEdgeSilencesTheWholeNextBlock)
{
    DoublerFx fx;
    fx.powerOn(true);
    // Four blocks make 524 samples, room for the bypass copy to fade out, a silent block and the
    // 132-sample fade-in, so the effect is at full level when it is switched off.
    for (int i = 0; i < 4; ++i)
        block(fx, 131);
    fx.powerOn(false);
    const auto first = block(fx, 131); // the 131 ramp values 130/132 .. 0
    EXPECT_FLOAT_EQ(first[130], 0.0f);
    EXPECT_GT(first[129], 0.0f);
    // The ramp hit zero on the last sample of the previous block, leaving no silent tail there; a
    // full block of silence follows before the dry copy may start.
    const auto second = block(fx, 131);
    for (float v : second)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(FxCommonTest, SwitchingOnRaisesALinearEffectWithTheSquareOfTheRamp)
{
    DoublerFx fx;
    fx.powerOn(true);
    // This block is taken up by the fade-out of the bypass copy; the effect is first heard in the
    // next one.
    block(fx, 256);
    const auto on = block(fx, 256);
    for (int k = 0; k < 132; ++k) {
        const float ramp = static_cast<float>(k) / 132.0f;
        // The ramp scales both the input and the output of the body, so a linear effect gets it
        // twice: at k = 66 the ramp is 0.5 and the output 2 * 0.25 = 0.5.
        EXPECT_NEAR(on[static_cast<size_t>(k)], 2.0f * ramp * ramp, 1e-6f) << k;
    }
    EXPECT_EQ(on[200], 2.0f);
}

TEST_F(FxCommonTest, EmptyBlockRunsTheBodyAndAdvancesNoFade)
{
    DoublerFx fx;
    fx.powerOn(true);
    block(fx, 256);
    const int bodies = fx.bodies;
    block(fx, 0);
    // The body is called even for zero samples, so it must cope with n = 0.
    EXPECT_EQ(fx.bodies, bodies + 1);
    const auto on = block(fx, 8);
    // The fade-in still begins at ramp value 0, then 1/132 squared, which shows that the empty
    // block used up none of it.
    EXPECT_EQ(on[0], 0.0f);
    EXPECT_NEAR(on[1], 2.0f / (132.0f * 132.0f), 1e-9f);
}

TEST_F(FxCommonTest, EveryPowerOnCallArmsOneFadeAndOneReset)
{
    DoublerFx fx;
    fx.powerOn(true);
    block(fx, 512);
    block(fx, 512);
    const int resets = fx.resets;
    // Calling with the state the effect already has still starts a switch, but two calls before
    // the next block merge into one fade-out and one reset.
    fx.powerOn(true);
    fx.powerOn(true);
    const auto out = block(fx, 512);
    EXPECT_EQ(out[300], 0.0f);
    EXPECT_EQ(fx.resets, resets + 1);
    EXPECT_EQ(block(fx, 512)[400], 2.0f);
}

TEST_F(FxCommonTest, RateChangeRebuildsTheRampOnlyWhenAsked)
{
    DoublerFx fx;
    fx.setSampleRate(48000.0f);
    // Setting the rate writes the shared value at once, while the ramp keeps its 132 samples until
    // the change is announced; then it becomes 48000 * 0.003 = 144.
    EXPECT_EQ(LibCommon::sampleRate, 48000.0f);
    EXPECT_EQ(fx.fadeLength(), 132.0f);
    EXPECT_EQ(fx.rateChanges, 0);
    fx.fxOnSampleRateChanged();
    EXPECT_EQ(fx.fadeLength(), 144.0f);
    EXPECT_EQ(fx.rateChanges, 1);
}

TEST_F(FxCommonTest, EveryPreparingCallPreparesOnceAtTheInstancesOwnRate)
{
    // Each row gives the rate, block limit and number of preparations expected after one call. A
    // refused rate keeps the old one but still takes the new block size. A block below 1 falls
    // back to 4096 and an oversized one is held to 16384. Repeating the current maximum prepares
    // nothing.
    const struct {
        const char* what;
        std::function<void(FxCommon&)> call;
        float rate;
        int maxBlock;
        int preparations;
    } rows[] = {
        {"prepare", [](FxCommon& fx) { fx.prepare(48000.0f, 512); }, 48000.0f, 512, 1},
        {"a refused rate", [](FxCommon& fx) { fx.prepare(7999.0f, 512); }, 44100.0f, 512, 1},
        {"a block below 1", [](FxCommon& fx) { fx.prepare(48000.0f, 0); }, 48000.0f, 4096, 1},
        {"a hostile block", [](FxCommon& fx) { fx.prepare(48000.0f, 1 << 30); }, 48000.0f, 16384, 1},
        {"setSampleRate then fxOnSampleRateChanged",
         [](FxCommon& fx) {
             // Setting the rate does not prepare by itself, so the pair counts as one preparation.
             fx.setSampleRate(48000.0f);
             fx.fxOnSampleRateChanged();
         },
         48000.0f, 4096, 1},
        {"setMaxBlockSize", [](FxCommon& fx) { fx.setMaxBlockSize(256); }, 44100.0f, 256, 1},
        {"the same maximum", [](FxCommon& fx) { fx.setMaxBlockSize(4096); }, 44100.0f, 4096, 0},
        {"fxOnSampleRateChanged", [](FxCommon& fx) { fx.fxOnSampleRateChanged(); }, 44100.0f, 4096, 1},
    };
    for (const auto& row : rows) {
        // The effect must be built before the shared rate moves to 96000, so that its own rate is
        // 44100. A ramp that followed the shared value would be 288 samples long.
        DoublerFx fx;
        // Another instance prepared since: the ramp still follows this one's rate.
        LibCommon::sampleRate = 96000.0f;
        row.call(fx);
        EXPECT_EQ(fx.rate(), row.rate) << row.what;
        EXPECT_EQ(fx.maxBlockSize(), row.maxBlock) << row.what;
        EXPECT_EQ(fx.rateChanges, row.preparations) << row.what;
        if (row.preparations > 0)
            EXPECT_EQ(fx.fadeLength(), std::floor(row.rate * 0.003f)) << row.what;
        LibCommon::sampleRate = 44100.0f;
    }
}

TEST_F(FxCommonTest, DefaultsOfTheInterface)
{
    DoublerFx fx;
    // The default text is the value times ten with one decimal; without a value argument the
    // parameter's current one is used, here 0.
    EXPECT_EQ(fx.getParameterText(0, 0.5f), L"5.0");
    EXPECT_EQ(fx.getParameterText(3), L"0.0");
    EXPECT_EQ(fx.getParameterName(7), L"7");
    const auto list = fx.getParameterTypeAndValueList(0);
    EXPECT_EQ(list.first, 0);
    EXPECT_EQ(list.second, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(fx.bpm(), 60.0f);
    DravikLib::FxCapability cap;
    // Starts from a value the default would not give, to prove the call overwrites the field.
    cap.channelMode = 9;
    fx.capability(cap);
    EXPECT_EQ(cap.channelMode, 1);
    char buffer[4];
    EXPECT_FALSE(fx.getRealtimeData(0, buffer, 4));
    EXPECT_FALSE(fx.getBinaryData(0, buffer, 4));
    EXPECT_FALSE(fx.setBinaryData(0, buffer, 4));
    EXPECT_EQ(fx.realtimeDataSize(0), 0);
    EXPECT_EQ(fx.getBinaryDataSize(0), 0);
}

TEST_F(FxCommonTest, BlockFunctionCostsNoAllocation)
{
    DoublerFx fx;
    fx.powerOn(true);
    std::vector<float> in(128, 1.0f), out(128);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // A lambda holding these 64 bytes would make std::function allocate, so a count of zero shows
    // the body is passed on without such a wrapper.
    double captured[8] = {}; // more than std::function keeps inline
    AllocationScope scope;
    // Ten blocks of 128 samples take the effect through the bypass fade-out, the reset and the
    // fade-in, so those paths are counted too.
    for (int i = 0; i < 10; ++i)
        fx.processWithFade(ins, outs, 128, 1, [&, captured] { out[0] = static_cast<float>(captured[7]); });
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(FxCommonTest, EmptyStdFunctionBodyThrows)
{
    DoublerFx fx;
    fx.powerOn(true);
    // Gets the bypass fade-out over with; until then the body is not called and an empty function
    // would go unnoticed.
    block(fx, 256);
    std::vector<float> in(4, 1.0f), out(4);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    EXPECT_THROW(fx.processWithFade(ins, outs, 4, 1, std::function<void()>()), std::bad_function_call);
}

} // namespace
