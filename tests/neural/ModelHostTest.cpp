// The model hosts: the mono sum, the clamp, the buffers, the hand-over from
// the loading thread to the audio thread, and blocks of any length.
#include "NeuralTestSupport.h"
#include "neural/NAMModeller.h"
#include "neural/QvVAModeller.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// One stereo block through a host: both outputs.
struct Stereo {
    std::vector<float> left, right;
};

// The block length comes from left alone, so right must hold at least as many samples. The vectors
// are taken by value because the host wants mutable pointers, and two pointers per side are handed
// over whatever setChannels was told.
Stereo run(VAModeller& host, std::vector<float> left, std::vector<float> right)
{
    const int n = static_cast<int>(left.size());
    // 9.0 lies outside the clamp range of -1 to 1, so a sample the host fails to write cannot pass
    // for a result.
    Stereo out{std::vector<float>(left.size(), 9.0f), std::vector<float>(left.size(), 9.0f)};
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {out.left.data(), out.right.data()};
    host.processBlock(ins, outs, n);
    return out;
}

Stereo constant(VAModeller& host, int n, float left, float right)
{
    return run(host, std::vector<float>(static_cast<std::size_t>(n), left),
               std::vector<float>(static_cast<std::size_t>(n), right));
}

// A network that outputs a constant, and says on which thread it died.
class Marker : public DSP<float> {
public:
    // diedOn may be null, in which case the death is not recorded.
    Marker(float value, std::thread::id* diedOn)
        : value_(value), diedOn_(diedOn)
    {
    }
    ~Marker() override
    {
        // A destructor runs on the thread that drops the last owner, so this id tells which side
        // of the hand-over freed the network.
        if (diedOn_)
            *diedOn_ = std::this_thread::get_id();
    }

protected:
    // Fills the whole core buffer and ignores the input, so any sample of the output identifies
    // the network that played.
    void _process_core_() override { std::fill(core_output.begin(), core_output.end(), value_); }

private:
    float value_;
    // Not owned. The target must outlive the network, which is why the tests declare their ids
    // before the host.
    std::thread::id* diedOn_;
};

class Throwing : public DSP<float> {
protected:
    void _process_core_() override { throw std::runtime_error("broken network"); }
};

TEST(ModelHost, WithoutANetworkTheSumIsPassedThroughClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Sums before and after the clamp: 0.7 + 0.6 = 1.3 gives 1, 0.2 - 0.5 = -0.3 passes unchanged,
    // -1 - 1 = -2 gives -1. A NaN on one side makes the sum NaN, which must come out as 0.
    struct Row {
        float left, right, out;
    } rows[] = {{0.7f, 0.6f, 1.0f}, {0.2f, -0.5f, -0.3f}, {-1.0f, -1.0f, -1.0f}, {nan, 0.1f, 0.0f}};
    for (const Row& row : rows) {
        // Both kinds of host are covered, picked by file name through makeModeller; no model is
        // loaded into either.
        for (bool maker : {false, true}) {
            std::unique_ptr<VAModeller> host = makeModeller(maker ? "a.qvnam" : "a.nam");
            host->setChannels(2, 2);
            const Stereo out = constant(*host, 64, row.left, row.right);
            for (const auto* channel : {&out.left, &out.right})
                for (float v : *channel)
                    ASSERT_EQ(v, row.out) << row.left << " + " << row.right;
        }
    }
}

TEST(ModelHost, NetworkOutputIsClampedAndNaNBecomesZero)
{
    // An identity network with an output gain of 3: 0.5 -> 1.5, -2/3 -> -2.
    NAMModeller host;
    host.setChannels(1, 1);
    host.stageNetwork(std::make_unique<nam::DSP>(std::make_unique<DSP<float>>(), 3.0f, -1.0, nullptr));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> rows[] = {{0.5f, 1.0f}, {-2.0f / 3.0f, -1.0f}, {0.1f, 0.3f}, {nan, 0.0f}};
    // The gain acts before the clamp, so 0.1 comes out as 0.3 within float rounding, hence the
    // tolerant comparison. The input is constant, so one sample stands for the block.
    for (const auto& [in, expected] : rows)
        EXPECT_FLOAT_EQ(constant(host, 16, in, 0.0f).left[5], expected) << in;
}

TEST(ModelHost, BuffersAreResizedAndZeroedOnlyWhenTheLengthChanges)
{
    // With no input channel the mono buffer keeps what it held, which shows
    // when it was cleared.
    NAMModeller host;
    // The rows share one host and depend on their order. 0.25 + 0.25 leaves 0.5 in the buffer; 256
    // frames without input repeat it; going to 512 clears it to 0; one input writes 0.125, and the
    // last row finds that still there.
    struct Row {
        int frames, inputs;
        float in, out;
    } rows[] = {{256, 2, 0.25f, 0.5f}, {256, 0, 0.0f, 0.5f}, {512, 0, 0.0f, 0.0f},
                {512, 1, 0.125f, 0.125f}, {512, 0, 0.0f, 0.125f}};
    for (const Row& row : rows) {
        // Runs before every block, so the rows also show that changing the channel counts does not
        // clear the buffer.
        host.setChannels(row.inputs, 1);
        EXPECT_EQ(constant(host, row.frames, row.in, row.in).left.back(), row.out) << row.frames;
    }
}

// The host is set up for two channels but gets null second pointers. The output stays 0.25, not
// 0.5, so the single input is not counted twice, and touching the missing channel would crash.
TEST(ModelHost, OneChannelWritesOnlyChannelZero)
{
    qv::QvVAModeller host;
    host.setChannels(2, 2);
    std::vector<float> in(32, 0.25f), out(32, 9.0f);
    float* ins[2] = {in.data(), nullptr};
    float* outs[2] = {out.data(), nullptr};
    host.processBlock(ins, outs, 32);
    EXPECT_EQ(out, std::vector<float>(32, 0.25f));
}

TEST(ModelHost, OfTwoLoadsBeforeABlockTheSecondPlaysAndTheLoaderFreesTheFirst)
{
    std::thread::id firstDied;
    qv::QvVAModeller host;
    host.setChannels(1, 1);
    host.stageNetwork(std::make_unique<Marker>(0.25f, &firstDied));
    host.stageNetwork(std::make_unique<Marker>(0.5f, nullptr));
    // Checked before any block has run: the first network must already have been destroyed inside
    // the second stageNetwork call.
    EXPECT_EQ(firstDied, std::this_thread::get_id());
    EXPECT_EQ(constant(host, 8, 0.0f, 0.0f).left[0], 0.5f);
}

TEST(ModelHost, TheAudioThreadNeverFreesANetwork)
{
    std::thread::id firstDied, secondDied;
    qv::QvVAModeller host;
    host.setChannels(1, 1);
    // Plays one block on a thread of its own. The join makes the write to played visible here and
    // ensures that this thread and the audio thread never use the host at once.
    const auto block = [&] {
        float played = 0.0f;
        std::thread audio([&] { played = constant(host, 8, 0.0f, 0.0f).left[0]; });
        audio.join();
        return played;
    };
    host.stageNetwork(std::make_unique<Marker>(0.25f, &firstDied));
    EXPECT_EQ(block(), 0.25f);
    host.stageNetwork(std::make_unique<Marker>(0.5f, &secondDied));
    EXPECT_EQ(block(), 0.5f);
    // A default-constructed id belongs to no thread, so equality means the destructor has not run:
    // the replaced network is kept, not freed by the block that replaced it.
    EXPECT_EQ(firstDied, std::thread::id());
    host.stageNetwork(std::make_unique<Marker>(0.75f, nullptr));
    // The next load is what releases the network retired earlier, on the loading thread.
    EXPECT_EQ(firstDied, std::this_thread::get_id());
    EXPECT_EQ(block(), 0.75f);
    // The second network was retired by the last block and no further load follows, so reset has
    // to free it.
    host.reset();
    EXPECT_EQ(secondDied, std::this_thread::get_id());
}

// The exception must not leave processBlock. The block falls back to the clamped mono sum, 0.7 +
// 0.6 = 1.3 cut to 1, in both channels.
TEST(ModelHost, ANetworkThatThrowsIsSkippedForTheBlock)
{
    qv::QvVAModeller host;
    host.setChannels(2, 2);
    host.stageNetwork(std::make_unique<Throwing>());
    const Stereo out = constant(host, 16, 0.7f, 0.6f);
    EXPECT_EQ(out.left, std::vector<float>(16, 1.0f));
    EXPECT_EQ(out.right, std::vector<float>(16, 1.0f));
}

TEST(ModelHost, LongBlocksPlayAsTheSameBlocksCutShort)
{
    const std::string model = std::string(LUMORA_MODELS_DIR) + "/wavenet.qvnam";
    const std::vector<float> input = neural_test::pluck(70000);
    qv::QvVAModeller whole, cut;
    for (qv::QvVAModeller* host : {&whole, &cut}) {
        host->setChannels(1, 1);
        // Both hosts are prepared for 512 frames, far fewer than the 70000 that whole gets in a
        // single call, while the blocks of 500 given to cut fit.
        host->prepare(512);
        host->loadModel(model);
    }
    std::vector<float> in = input, once(input.size()), chunks(input.size());
    float* ins[2] = {in.data(), nullptr};
    float* outs[2] = {once.data(), nullptr};
    whole.processBlock(ins, outs, static_cast<int>(in.size()));
    for (std::size_t at = 0; at < in.size(); at += 500) {
        const int n = static_cast<int>(std::min<std::size_t>(500, in.size() - at));
        float* i[2] = {in.data() + at, nullptr};
        float* o[2] = {chunks.data() + at, nullptr};
        cut.processBlock(i, o, n);
    }
    // The bound is relative to the peak, so the peak is checked first: two silent outputs would
    // agree without proving anything.
    double worst = 0.0, peak = 0.0;
    for (std::size_t t = 0; t < in.size(); ++t) {
        worst = std::max(worst, std::fabs(double(once[t]) - double(chunks[t])));
        peak = std::max(peak, std::fabs(double(once[t])));
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LE(worst, 1e-6 * peak);
}

TEST(ModelHost, NoBlockUpToThePreparedMaximumAllocates)
{
    for (const char* name : {"wavenet.qvnam", "lstm.nam"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<VAModeller> host = makeModeller(name);
        host->setChannels(2, 2);
        host->prepare(4096);
        host->loadModel(std::string(LUMORA_MODELS_DIR) + "/" + name);
        std::vector<float> left = neural_test::pluck(4096), right = neural_test::pluck(4096, 2), a(4096), b(4096);
        float* ins[2] = {left.data(), right.data()};
        float* outs[2] = {a.data(), b.data()};
        // One block runs before counting starts, so whatever the first block after a load does
        // only once is left out of the count.
        host->processBlock(ins, outs, 1);
        AllocationScope scope;
        // The lengths jump up and down between empty and the full 4096, with neighbours of 128 and
        // of the maximum, so a buffer resized on a change of length would show.
        for (int n : {4096, 1, 2, 3, 127, 128, 129, 1000, 4095, 64, 4096, 0, 7})
            host->processBlock(ins, outs, n);
        EXPECT_EQ(scope.count(), 0u);
    }
}

} // namespace
