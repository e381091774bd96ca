// After prepare, no runner allocates at any block length up to the prepared
// maximum, whatever order the lengths come in.
#include "neural/ConvNet.h"
#include "neural/LSTM.h"
#include "neural/Linear.h"
#include "neural/WaveNet.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFrames = 4096;

// The count has to fit the network's shape; the value only needs to be finite, as no test here
// looks at the sound.
std::vector<float> filled(std::size_t n, float v = 0.1f)
{
    return std::vector<float>(n, v);
}

// make builds a new network on each call, so no case inherits buffers another one has grown.
struct Case {
    const char* name;
    std::function<std::unique_ptr<DSP<float>>()> make;
};

// The WaveNet has a gated array followed by a plain one. Its layers take 20, 32 and twice 18
// weights, and 2 more close the count at 90.
std::vector<Case> cases()
{
    qv::LayerArrayParams a;
    a.channels = 2;
    a.head_size = 2;
    a.kernel_size = 3;
    a.dilations = {1, 4};
    a.gated = true;
    a.activation = "Tanh";
    qv::LayerArrayParams b = a;
    b.head_size = 1;
    b.gated = false;
    // 2 * (2*2*1*3 + 4 + 4) + ... : counted by hand for this shape.
    const std::size_t waveNetWeights = (2 * 2 * 1 * 3 + 4 + 4) + (2 * 2 * 2 * 3 + 4 + 4) + 2 * (2 * 2 * 3 + 2 + 4) + 2;
    return {
        {"base", [] { return std::make_unique<DSP<float>>(); }},
        {"Linear", [] { return std::make_unique<Linear<float>>(64, true, filled(65, 0.01f)); }},
        {"ConvNet",
         [] {
             // The blocks take 4 + 2 and 8 + 2 weights and the head 3, so 19 in all.
             return std::make_unique<convnet::ConvNet<float>>(2, std::vector<int>{1, 8}, false, "Tanh",
                                                              filled(2 * 2 + 2 + 2 * 2 * 2 + 2 + 3));
         }},
        {"CatLSTM",
         [] {
             // Two parameters and the audio make the input size of 3. The long name does not fit a
             // string's inline storage, so copying it during a block would be counted.
             const auto parametric = nlohmann::json::parse(R"({"gain": 0, "a-rather-long-parameter-name": 0})");
             return std::make_unique<lstm::LSTM<float>>(1, 3, 2, filled(4 * 2 * 5 + 12 + 3), parametric);
         }},
        {"CatWaveNet",
         [a, b, waveNetWeights] {
             // The shapes are captured by value because the factory runs after cases() has
             // returned and its locals are gone.
             return std::make_unique<qv::WaveNet<float>>(std::vector<qv::LayerArrayParams>{a, b}, false,
                                                         std::vector<std::string>{"gain"}, filled(waveNetWeights));
         }},
    };
}

TEST(RealTime, NoRunnerAllocatesAtAnyBlockLengthUpToThePreparedMaximum)
{
    platform::ScopedFlushToZero ftz;
    std::vector<float> in(kMaxFrames, 0.2f), left(kMaxFrames), right(kMaxFrames);
    float* ins[1] = {in.data()};
    float* outs[2] = {left.data(), right.data()};
    const DSP<float>::Parameters host = {{"Input", 0.0f}, {"Output", 0.0f}};
    // The last two names are those from cases() in different letter case.
    const DSP<float>::Parameters changed = {{"Input", 0.5f}, {"Output", 0.0f}, {"Gain", 0.3f},
                                            {"A-Rather-Long-Parameter-Name", 0.2f}};
    for (const Case& c : cases()) {
        auto network = c.make();
        network->prepare(kMaxFrames);
        // The model's names are met once before the counted run; names over
        // the string's inline room allocate then, as any new name may.
        network->process(ins, outs, 2, 1, 1.0f, 1.0f, changed);
        network->finalize_(1);
        AllocationScope scope;
        // Growing by one frame at a time would expose a buffer that is enlarged on demand, and
        // every third block brings the model's own parameters with new values.
        for (int n = 1; n <= kMaxFrames; ++n) {
            network->process(ins, outs, 2, n, 1.0f, 1.0f, n % 3 == 0 ? changed : host);
            network->finalize_(n);
        }
        // Then back down from the maximum in steps of 37, ending at 26, to catch storage that is
        // reallocated when blocks shrink.
        for (int n = kMaxFrames; n >= 1; n -= 37) {
            network->process(ins, outs, 2, n, 1.0f, 1.0f, host);
            network->finalize_(n);
        }
        EXPECT_EQ(scope.count(), 0u) << c.name;
    }
}

// A dilation of 4096 with kernel 2 looks back 4096 samples, and blocks of twice that length must
// still be accepted. Zero frames and 1 << 20 = 1048576 frames are refused, even by the plain base
// network.
TEST(RealTime, PrepareRefusesBlocksTheNetworkCannotTake)
{
    qv::LayerArrayParams a;
    a.channels = 1;
    a.head_size = 1;
    a.kernel_size = 2;
    a.dilations = {4096};
    a.gated = false;
    a.activation = "ReLU";
    // One layer of one channel: 2 kernel weights, a bias, the 1x1 mix and the closing weight.
    qv::WaveNet<float> net({a}, false, {}, filled(2 + 1 + 1 + 1));
    EXPECT_NO_THROW(net.prepare(8192));
    DSP<float> base;
    EXPECT_THROW(base.prepare(0), std::runtime_error);
    EXPECT_THROW(base.prepare(1 << 20), std::runtime_error);
}

} // namespace
