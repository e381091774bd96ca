/*
 * Tests the wrapper that runs an effect, looked up by key, on a block of several channels. A mono
 * effect gets an instance per channel, while a stereo one gets a single instance for the whole
 * block. Calls without an instance number write to all instances but read parameters from the
 * first, and realtime data is gathered from all of them. The fixture registers the two test
 * effects before a wrapper is built, since the constructor looks up the key. Blocks are processed
 * in place, and a power switch takes more than one block to complete.
 */
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "support/ProbeFx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace DravikLib;

namespace {

// A mono effect that adds its parameter 0 to the signal and publishes its
// channel's last sample as realtime data; keeps binary data it is given.
class OffsetFx : public FxCommon {
public:
    int getNumParameters() override { return 2; }
    void setParameter(int index, float value) override
    {
        if (index >= 0 && index < 2)
            params[index] = value;
    }
    float getParameter(int index) override { return index >= 0 && index < 2 ? params[index] : 0.0f; }
    void process(float** in, float** out, int n) override
    {
        processWithFade(in, out, n, 1, [&] {
            for (int i = 0; i < n; ++i)
                out[0][i] = in[0][i] + params[0];
            // An empty block has no last sample, and out[0][n - 1] would read before the buffer.
            if (n > 0)
                last = out[0][n - 1];
        });
    }
    int realtimeDataSize(int dataId) override { return dataId == 0 ? static_cast<int>(sizeof(float)) : 0; }
    bool getRealtimeData(int dataId, void* buffer, int size) override
    {
        // The size must match exactly; a larger buffer is refused as well.
        if (dataId != 0 || size != static_cast<int>(sizeof(float)))
            return false;
        std::memcpy(buffer, &last, sizeof(float));
        return true;
    }
    bool setBinaryData(int, void* data, int size) override
    {
        // Copies the bytes, so the caller's buffer need not outlive the call. The data pointer
        // must cover size bytes.
        binary.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
        return true;
    }
    int fadeLength() const { return static_cast<int>(power_.fadeLength()); }

    float params[2] = {0.0f, 0.0f};
    float last = 0.0f;
    std::vector<char> binary;
};

class MultiChannelFxTest : public ::testing::Test {
protected:
    // Registers the keys for each test, so a test can run alone, and starts from 44100 because
    // setSampleRate changes the shared rate.
    void SetUp() override
    {
        initFactories();
        addFactory("Test.Offset", std::make_unique<FxFactory<OffsetFx>>());
        addFactory("Test.Stereo", std::make_unique<FxFactory<ProbeFx>>());
        LibCommon::sampleRate = 44100.0f;
    }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // Passes the same pointers for input and output, so the vectors are overwritten. It hands over
    // two channels whatever the wrapper is set to, and the left length counts for both, so right
    // must be at least as long.
    static void run(MultiChannelFx& fx, std::vector<float>& left, std::vector<float>& right)
    {
        float* ch[2] = {left.data(), right.data()};
        IFxCommon::ProcessParam p{2, static_cast<int>(left.size()), ch, ch, ch};
        fx.process(p);
    }
};

TEST_F(MultiChannelFxTest, UnknownKeyThrowsInvalidFxid)
{
    try {
        MultiChannelFx fx("Test.Missing");
        // Reached only when the constructor accepts the unknown key.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid fxid");
    }
}

TEST_F(MultiChannelFxTest, MonoEffectGetsOneInstancePerChannel)
{
    MultiChannelFx fx("Test.Offset");
    EXPECT_EQ(fx.channelMode(), 1);
    fx.setChannels(2);
    EXPECT_EQ(fx.numInstances(), 2);
    fx.setParameter(0, 0.3f);
    EXPECT_FLOAT_EQ(fx.getParameter(0, 1), 0.3f);
    // The last argument picks one instance; without it, the call above set both.
    fx.setParameter(0, 0.7f, 1);
    EXPECT_FLOAT_EQ(fx.getParameter(0), 0.3f);
    EXPECT_FLOAT_EQ(fx.getParameter(0, 1), 0.7f);

    fx.powerOn(true);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    for (int i = 0; i < 3; ++i) {
        // The previous output is still in the buffers, and without clearing them the offset would
        // add up from block to block. Three blocks take the effect through the fade-out of the
        // bypass and its own fade-in to a steady state.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        run(fx, left, right);
    }
    EXPECT_FLOAT_EQ(left[500], 0.3f);
    EXPECT_FLOAT_EQ(right[500], 0.7f);

    float meters[2] = {};
    // Two instances of 4 bytes each, laid out in channel order. A buffer sized for one is refused
    // unless an instance is named.
    EXPECT_EQ(fx.realtimeDataSize(0), 8);
    EXPECT_FALSE(fx.getRealtimeData(0, meters, 4));
    EXPECT_TRUE(fx.getRealtimeData(0, meters, 8));
    EXPECT_FLOAT_EQ(meters[0], 0.3f);
    EXPECT_FLOAT_EQ(meters[1], 0.7f);

    char data[3] = {1, 2, 3};
    EXPECT_TRUE(fx.setBinaryData(5, data, 3));
    float one = 0.0f;
    EXPECT_TRUE(fx.getRealtimeData(0, &one, 4, 1));
    EXPECT_FLOAT_EQ(one, 0.7f);
    EXPECT_FALSE(fx.getRealtimeData(0, &one, 4, 2)); // no third instance
    EXPECT_EQ(fx.getParameterText(0, 2), L"");
}

TEST_F(MultiChannelFxTest, ShrinkingAndGrowingCopiesInstanceZero)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    fx.setParameter(0, 0.7f, 1);
    // Drops the second instance and its 0.7. After growing again that value must not return: the
    // new instance takes 0.25 from the first.
    fx.setChannels(1);
    EXPECT_EQ(fx.numInstances(), 1);
    fx.setParameter(0, 0.25f);
    fx.setParameter(1, 0.5f);
    fx.setBpm(133.0f);
    fx.powerOn(true);
    fx.setChannels(2);
    EXPECT_FLOAT_EQ(fx.getParameter(0, 1), 0.25f);
    EXPECT_FLOAT_EQ(fx.getParameter(1, 1), 0.5f);

    // The new instance switched on with the usual fade, in step with the first.
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    for (int i = 0; i < 3; ++i) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        run(fx, left, right);
    }
    EXPECT_EQ(left, right);
    EXPECT_FLOAT_EQ(right[300], 0.25f);
}

TEST_F(MultiChannelFxTest, StereoEffectKeepsOneInstanceForTheWholeBlock)
{
    MultiChannelFx fx("Test.Stereo");
    fx.setChannels(2);
    EXPECT_EQ(fx.channelMode(), 2);
    // The effect handles both channels itself, so two channels do not mean two instances here.
    EXPECT_EQ(fx.numInstances(), 1);
    FxCapability cap;
    fx.capability(cap);
    EXPECT_EQ(cap.channelMode, 2);
    MultiChannelFx mono("Test.Offset");
    mono.capability(cap);
    EXPECT_EQ(cap.channelMode, 2);
}

TEST_F(MultiChannelFxTest, BlockWithTheWrongChannelCountIsSkipped)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(1);
    fx.powerOn(true);
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    run(fx, left, right);
    // The offset is 0 here, but the power fade would already have lowered this sample. Exactly 1.0
    // shows that the one-channel wrapper left the two-channel block alone.
    EXPECT_EQ(left[10], 1.0f);
    fx.setChannels(3); // more than two instances of a mono effect: refused
    EXPECT_EQ(fx.channels(), 1);
}

TEST_F(MultiChannelFxTest, SampleRateReachesEveryInstance)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    fx.setSampleRate(48000.0f);
    EXPECT_EQ(LibCommon::sampleRate, 48000.0f);
    fx.powerOn(true);
    // A 144-sample ramp: the bypass copy falls from 142/144 to 0 over 143 samples.
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    run(fx, left, right);
    // With an input of 1.0 the output is the ramp itself: sample i is (142 - i) / 144, which makes
    // sample 141 equal to 1/144 and sample 142 zero. An instance still at the old rate would have
    // a ramp of another length, so both channels are checked.
    EXPECT_FLOAT_EQ(left[0], 142.0f / 144.0f);
    EXPECT_FLOAT_EQ(right[141], 1.0f / 144.0f);
    EXPECT_EQ(left[142], 0.0f);
    EXPECT_EQ(right[200], 0.0f);
}

TEST_F(MultiChannelFxTest, NonFiniteInputIsSilencedAndCounted)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    fx.setParameter(0, 0.25f);
    fx.powerOn(true);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    for (int i = 0; i < 3; ++i) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        run(fx, left, right);
    }
    EXPECT_EQ(fx.nonFiniteInputSamples(), 0u);
    std::fill(left.begin(), left.end(), 0.5f);
    std::fill(right.begin(), right.end(), 0.5f);
    left[3] = std::numeric_limits<float>::quiet_NaN();
    left[400] = std::numeric_limits<float>::infinity();
    right[511] = -std::numeric_limits<float>::infinity();
    run(fx, left, right);
    // The bad samples reach the effect as silence: only its offset remains.
    EXPECT_FLOAT_EQ(left[3], 0.25f);
    EXPECT_FLOAT_EQ(left[400], 0.25f);
    EXPECT_FLOAT_EQ(right[511], 0.25f);
    // The good neighbour keeps its input, 0.5 + 0.25, so only the bad sample was replaced and not
    // the block.
    EXPECT_FLOAT_EQ(left[4], 0.75f);
    // Counted over both channels: two on the left and one on the right.
    EXPECT_EQ(fx.nonFiniteInputSamples(), 3u);
}

TEST_F(MultiChannelFxTest, SampleRatesNoEffectIsBuiltForAreRefused)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    fx.setSampleRate(48000.0f);
    // 7999 and 768001 lie just outside the accepted range, whose ends are tried below. NaN needs
    // its own case because it compares false with both limits.
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), -44100.0f, 0.0f, 7999.0f, 768001.0f}) {
        fx.setSampleRate(rate);
        EXPECT_EQ(LibCommon::sampleRate, 48000.0f) << rate;
    }
    // The instances kept their 144-sample ramp: the switch fades as at 48 kHz.
    fx.powerOn(true);
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    run(fx, left, right);
    EXPECT_FLOAT_EQ(left[0], 142.0f / 144.0f);
    for (float rate : {8000.0f, 768000.0f}) {
        fx.setSampleRate(rate);
        EXPECT_EQ(LibCommon::sampleRate, rate);
    }
}

TEST_F(MultiChannelFxTest, DataCallsRefuseNullAndWrongSizedBuffers)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 8));
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 4, 1));
    float guard[3] = {7.0f, 7.0f, 7.0f};
    // 4 bytes would fit one instance, but this call asks for both and needs 8.
    EXPECT_FALSE(fx.getRealtimeData(0, guard, 4));
    EXPECT_FALSE(fx.getRealtimeData(0, guard, 0, 0));
    // A refused call leaves the buffer as it was.
    EXPECT_EQ(guard[0], 7.0f);
    char data[3] = {1, 2, 3};
    // OffsetFx accepts whatever reaches it, so the refusal comes from the wrapper, before the
    // effect would copy from a null pointer or with a size below zero.
    EXPECT_FALSE(fx.setBinaryData(5, nullptr, 3));
    EXPECT_FALSE(fx.setBinaryData(5, data, 0));
    EXPECT_FALSE(fx.setBinaryData(5, data, -1, 0));
    EXPECT_FALSE(fx.setBinaryData(5, nullptr, 3, 1));
}

} // namespace

namespace {

TEST_F(MultiChannelFxTest, HostileMaxBlockSizeIsBoundedAndLongerBlocksRunInPieces)
{
    MultiChannelFx fx("Test.Offset");
    fx.setChannels(2);
    fx.setParameter(0, 0.5f);
    fx.setMaxBlockSize(std::numeric_limits<int>::max());
    EXPECT_EQ(fx.maxBlockSize(), kLargestMaxBlockSize);
    fx.setMaxBlockSize(0);
    // Zero leaves the limit where it stood.
    EXPECT_EQ(fx.maxBlockSize(), kLargestMaxBlockSize);

    OffsetFx single;
    // The effect caps the size on its own too, without the wrapper.
    single.setMaxBlockSize(1 << 30);
    EXPECT_EQ(single.maxBlockSize(), kLargestMaxBlockSize);

    fx.powerOn(true);
    // The first block after power-on fades the bypass copy out.
    std::vector<float> warmLeft(1024, 0.0f), warmRight(1024, 0.0f);
    // Run separately because the rest of a fade-out block is silent; the effect only comes in with
    // the next one.
    run(fx, warmLeft, warmRight);
    std::vector<float> left(kLargestMaxBlockSize + 1000, 1.0f), right(left.size(), -1.0f);
    run(fx, left, right);
    // Past the fade-in, both pieces carry the effect.
    EXPECT_EQ(left[1000], 1.5f);
    EXPECT_EQ(left.back(), 1.5f);
    // The first sample of the second piece, -1.0 + 0.5, shows no gap or new fade at the seam.
    EXPECT_EQ(right[kLargestMaxBlockSize], -0.5f);
}

} // namespace
