// Every effect of the registry restored as a preset load or a host restores
// it: every parameter written in index order. After hostile values (one
// parameter, or all at once) a whole restore to the defaults and reset()
// leave the effect finite and settling as a fresh instance does. And the
// order of a restore never matters: random valid values written in index
// order and in reverse order give the same sound, as does a new instance
// whatever rate the library was left at when it was built.
#include "Common/LibCommon.h"
#include "fxlib/conformance/HostileRig.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

using DravikLib::MultiChannelFx;
using namespace hostile;

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> rates()
{
    if (reducedGrid())
        return {kRate};
    return {kRate, 192000.0f};
}

std::vector<float> defaultsOf(MultiChannelFx& fx)
{
    std::vector<float> values(static_cast<size_t>(fx.getNumParameters()));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = fx.getParameter(static_cast<int>(i));
    return values;
}

// A preset load: every parameter, in index order.
void restore(MultiChannelFx& fx, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        fx.setParameter(static_cast<int>(i), values[i]);
}

class PresetRestore : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    platform::ScopedFlushToZero ftz_;
};

// One instance, warmed up with the guitar, taken through hostile cases: in
// each, hostile values, eight blocks of the guitar, then every parameter
// back to its default in index order and reset().
class Restorer {
public:
    static constexpr int kBlock = 128;

    Restorer(const std::string& key, float rate)
        : freshTail_(key, rate, kBlock), fx_(makeStereo(key, rate)), defaults_(defaultsOf(*fx_)),
          rig_(*fx_, rate, kBlock)
    {
        rig_.run(static_cast<long>(rate * 0.05f), rig_.guitar());
    }

    int parameters() const { return static_cast<int>(defaults_.size()); }

    // setHostile(fx) sets the case's values; a quick check looks only for
    // finite output, the full one for silence settling too.
    template <class SetHostile>
    void hostileThenRestore(SetHostile&& setHostile, uint32_t seed, const std::string& what, bool quick)
    {
        setHostile(*fx_);
        rig_.run(8L * kBlock, rig_.guitar(seed));
        restore(*fx_, defaults_);
        expectRecovered(*fx_, rig_, freshTail_, what, quick);
    }

private:
    FreshTail freshTail_;
    std::unique_ptr<MultiChannelFx> fx_;
    std::vector<float> defaults_;
    Rig rig_;
};

// At 48 kHz: every parameter in turn, each hostile value.
TEST_P(PresetRestore, OneHostileParameterThenAWholeRestoreAndReset)
{
    Restorer r(GetParam(), kRate);
    for (int i = 0; i < r.parameters(); ++i) {
        for (float v : hostileValues()) {
            r.hostileThenRestore([&](MultiChannelFx& fx) { fx.setParameter(i, v); }, static_cast<uint32_t>(i + 3),
                                 "parameter " + std::to_string(i) + " at " + std::to_string(v), true);
            if (HasFailure())
                return;
        }
    }
    // Whether silence settles takes longer to see: once, at the end.
    r.hostileThenRestore([](MultiChannelFx&) {}, 3, "after every parameter", false);
}

// At 48 kHz, and at 192 kHz too on the full grid.
TEST_P(PresetRestore, EveryParameterHostileThenAWholeRestoreAndReset)
{
    for (float rate : rates()) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate);
        Restorer r(GetParam(), rate);
        for (float v : hostileValues()) {
            r.hostileThenRestore(
                [&](MultiChannelFx& fx) {
                    for (int i = 0; i < r.parameters(); ++i)
                        fx.setParameter(i, v);
                },
                5, "every parameter at " + std::to_string(v), false);
            if (HasFailure())
                return;
        }
    }
}

// Keys whose every instance draws its own random numbers from the system's
// random device, so that no two renders match whatever their settings: the
// noise source, and the chirp bursts of random strength and sign.
bool randomByDesign(const std::string& key)
{
    static const std::set<std::string> keys = {"WhiteNoiseGenerator", "SpringReverbHD"};
    return keys.count(key) > 0;
}

// A value the parameter can take: one of a discrete parameter's values, or
// a continuous one's range.
float randomValidValue(MultiChannelFx& fx, int index, std::mt19937& random)
{
    const auto [type, values] = fx.getParameterTypeAndValueList(index);
    if (values.empty())
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    if (type == 1)
        return values[random() % values.size()];
    const float low = values.front(), high = values.size() > 1 ? values[1] : values.front();
    return std::uniform_real_distribution<float>(std::min(low, high), std::max(low, high))(random);
}

keyrender::Stereo phrase(float seconds)
{
    const int n = static_cast<int>(kRate * seconds);
    keyrender::Stereo in{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(kRate, 1).fill(in.left.data(), n);
    GuitarSignal(kRate, 7).fill(in.right.data(), n);
    return in;
}

// The values a probe tries on a parameter: every value of a discrete one,
// both ends and the middle of a continuous one's range.
std::vector<float> probeValues(MultiChannelFx& fx, int index)
{
    const auto [type, values] = fx.getParameterTypeAndValueList(index);
    if (type == 1 && !values.empty())
        return values;
    const float low = values.empty() ? 0.0f : values.front();
    const float high = values.size() > 1 ? values[1] : 1.0f;
    return {low, high, 0.5f * (low + high)};
}

// Parameters whose setter writes other parameters: a type that loads its
// voicing, a link that copies one side to the other, a search that sets its
// starting level. A preset holds what they wrote, so only an order that
// sets them first restores it; every other parameter may come in any order.
std::vector<bool> writesOthers(const std::string& key, const std::vector<float>& values)
{
    MultiChannelFx fx(key);
    fx.setChannels(2);
    const int n = static_cast<int>(values.size());
    std::vector<bool> loader(values.size(), false);
    for (int i = 0; i < n; ++i) {
        for (float probe : probeValues(fx, i)) {
            restore(fx, values);
            const std::vector<float> before = defaultsOf(fx);
            fx.setParameter(i, probe);
            const std::vector<float> after = defaultsOf(fx);
            for (int j = 0; j < n; ++j)
                if (j != i && !(after[static_cast<size_t>(j)] == before[static_cast<size_t>(j)]))
                    loader[static_cast<size_t>(i)] = true;
        }
    }
    return loader;
}

TEST_P(PresetRestore, IndexOrderAndReverseOrderSoundTheSame)
{
    if (randomByDesign(GetParam()))
        GTEST_SKIP() << "every instance draws its own random numbers";
    LibCommon::sampleRate = kRate;
    const keyrender::Stereo in = phrase(0.5f);
    for (unsigned seed : reducedGrid() ? std::vector<unsigned>{1} : std::vector<unsigned>{1, 2}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::vector<float> values;
        {
            MultiChannelFx probe(GetParam());
            std::mt19937 random(seed);
            for (int i = 0; i < probe.getNumParameters(); ++i)
                values.push_back(randomValidValue(probe, i, random));
        }
        const std::vector<bool> loader = writesOthers(GetParam(), values);
        auto inOrder = [&](bool reverse) {
            return [&, reverse](MultiChannelFx& fx) {
                for (size_t i = 0; i < values.size(); ++i)
                    if (loader[i])
                        fx.setParameter(static_cast<int>(i), values[i]);
                for (size_t k = 0; k < values.size(); ++k) {
                    const size_t i = reverse ? values.size() - 1 - k : k;
                    if (!loader[i])
                        fx.setParameter(static_cast<int>(i), values[i]);
                }
            };
        };
        const keyrender::Stereo forward = keyrender::render(GetParam(), kRate, in, {256}, inOrder(false));
        const keyrender::Stereo backward = keyrender::render(GetParam(), kRate, in, {256}, inOrder(true));
        EXPECT_TRUE(forward.left == backward.left && forward.right == backward.right)
            << "renders differ by " << keyrender::differenceDb(forward, backward) << " dB";
    }
}

TEST_P(PresetRestore, ANewInstanceSoundsTheSameWhateverRateTheLibraryWasLeftAt)
{
    if (randomByDesign(GetParam()))
        GTEST_SKIP() << "every instance draws its own random numbers";
    const keyrender::Stereo in = phrase(0.25f);
    LibCommon::sampleRate = 192000.0f;
    const keyrender::Stereo afterFast = keyrender::render(GetParam(), kRate, in, {256});
    LibCommon::sampleRate = 22050.0f;
    const keyrender::Stereo afterSlow = keyrender::render(GetParam(), kRate, in, {256});
    EXPECT_TRUE(afterFast.left == afterSlow.left && afterFast.right == afterSlow.right)
        << "renders differ by " << keyrender::differenceDb(afterFast, afterSlow) << " dB";
}

INSTANTIATE_TEST_SUITE_P(Registry, PresetRestore, ::testing::ValuesIn(conformanceKeys()), testName);

} // namespace
