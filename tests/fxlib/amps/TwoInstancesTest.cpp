// Two instances in one process never disturb each other: an amplifier
// chain (or one effect) renders at 48 kHz while another thread prepares a
// second instance of it again and again at 96 and 44.1 kHz, which rewrites
// the library-wide rate. The first one's output, knob turns and a power cycle
// (its reset runs on the audio thread) included, is bit for bit the output
// it gives alone.
#include "fxlib/amps/AmpChains.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<amps::Setting> knobTurns; // half-way through
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct Render {
    std::vector<float> left, right;
    int preparations = 0; // of the second instance while the first rendered
};

Render render(const Case& c, bool disturbed)
{
    platform::ScopedFlushToZero ftz;
    amps::AmpChain chain(c.keys, kRate, kBlock);
    chain.switchOn(4096);

    std::atomic<bool> finished{false};
    std::atomic<int> preparations{0};
    std::thread other;
    if (disturbed) {
        other = std::thread([&] {
            amps::AmpChain second(c.keys, 96000.0f, kBlock);
            for (int i = 0; !finished.load(); ++i) {
                const float rate = i % 2 == 0 ? 44100.0f : 96000.0f;
                for (const auto& key : c.keys)
                    second.stage(key).prepare(rate, second.stage(key).maxBlockSize());
                preparations.fetch_add(1);
            }
        });
        while (preparations.load() == 0)
            std::this_thread::yield();
    }

    const int n = static_cast<int>(kRate);
    Render r{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n)), 0};
    GuitarSignal(kRate, 1).fill(r.left.data(), n);
    GuitarSignal(kRate, 7).fill(r.right.data(), n);
    for (int done = 0; done < n; done += kBlock) {
        if (done == n / 4) {
            for (const auto& key : c.keys)
                chain.stage(key).powerOn(false);
        } else if (done == n / 4 + 8 * kBlock) {
            for (const auto& key : c.keys)
                chain.stage(key).powerOn(true);
        } else if (done == n / 2) {
            chain.apply(c.knobTurns);
        }
        chain.process(r.left.data() + done, r.right.data() + done, std::min(kBlock, n - done));
    }
    finished.store(true);
    if (other.joinable())
        other.join();
    r.preparations = preparations.load();
    return r;
}

class TwoInstances : public ::testing::TestWithParam<Case> {};

TEST_P(TwoInstances, AnotherPreparedOnAnotherThreadLeavesARenderBitForBit)
{
    if (const auto missing = amps::missingKeys(GetParam().keys); !missing.empty())
        GTEST_SKIP() << "not registered yet: " << amps::joined(missing);
    const Render alone = render(GetParam(), false);
    const Render disturbed = render(GetParam(), true);
    ASSERT_GT(disturbed.preparations, 1);
    for (size_t i = 0; i < alone.left.size(); ++i) {
        ASSERT_EQ(disturbed.left[i], alone.left[i]) << "left sample " << i;
        ASSERT_EQ(disturbed.right[i], alone.right[i]) << "right sample " << i;
    }
}

// The two chains, and the effects that redesign filters while they run.
INSTANTIATE_TEST_SUITE_P(
    Chains, TwoInstances,
    ::testing::Values(Case{"classic",
                           amps::kClassicKeys,
                           {{"Amp.Preamp", amps::Classic::kPreampGain, 0.9f},
                            {"Amp.Tonestack", 1, 0.2f},
                            {"Amp.Poweramp", amps::Classic::kPowerampMaster, 0.8f}}},
                      Case{"vantor", amps::kVantorKeys, {{"Amp.PreampX", amps::Vantor::kGain, 0.9f}}},
                      Case{"speakerBloom", {"Amp.SpeakerBloom"}, {{"Amp.SpeakerBloom", 0, 0.9f}}},
                      Case{"retroSonicSampler", {"Amp.RetroSonicSampler"}, {{"Amp.RetroSonicSampler", 0, 0.3f}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
