// Preparing an effect is one call, prepare(rate, maxBlock): it sounds as the
// separate block and rate calls did, refuses a rate no effect is built for
// and bounds a hostile block length, and every design (at preparation or
// at a parameter change afterwards) uses the instance's own rate, whichever
// rate another instance was prepared at in between.
#include "Common/IFxCommon.h"
#include "Common/LibCommon.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"
#include "fxlib/conformance/RegistryKeys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using DravikLib::MultiChannelFx;
using keyrender::Stereo;

class Prepare : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedFlushToZero ftz_;
};

Stereo phrase(float rate)
{
    const int n = static_cast<int>(rate * 0.25f);
    Stereo s{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(rate, 1).fill(s.left.data(), n);
    GuitarSignal(rate, 7).fill(s.right.data(), n);
    return s;
}

bool same(const Stereo& a, const Stereo& b)
{
    return a.left.size() == b.left.size()
        && std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0
        && std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

std::unique_ptr<MultiChannelFx> stereo(const std::string& key)
{
    auto fx = std::make_unique<MultiChannelFx>(key);
    fx->setChannels(2);
    return fx;
}

// Parameters as the engine sets them: a staged change where the effect
// stages one, the plain call otherwise. The same values on every call.
void setParameters(MultiChannelFx& fx)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < fx.getNumParameters(); ++i) {
        const float value = unit(random);
        auto staged = fx.stageParameter(i, value);
        if (!staged || !fx.installStaged(staged))
            fx.setParameter(i, value);
    }
}

constexpr int kBlock = 300;
const keyrender::Pattern kLengths{kBlock, 17, 256, 1, kBlock};

TEST_P(Prepare, OneCallSoundsAsTheSeparateBlockAndRateCalls)
{
    const float rate = 44100.0f;
    const Stereo input = phrase(rate);
    auto older = [&] {
        auto fx = stereo(GetParam());
        fx->setMaxBlockSize(kBlock);
        fx->setSampleRate(rate);
        return keyrender::render(*fx, input, kLengths);
    };
    const Stereo first = older();
    if (!same(first, older()))
        GTEST_SKIP() << "output differs from one instance to the next by design";
    auto fx = stereo(GetParam());
    fx->prepare(rate, kBlock);
    EXPECT_EQ(fx->maxBlockSize(), kBlock);
    EXPECT_EQ(fx->sampleRate(), rate);
    EXPECT_TRUE(same(first, keyrender::render(*fx, input, kLengths)));
}

TEST_P(Prepare, RefusedRatesAndHostileBlocksKeepThePreparedOnes)
{
    const float rate = 48000.0f;
    const Stereo input = phrase(rate);
    auto fresh = [&] {
        auto fx = stereo(GetParam());
        fx->prepare(rate, kBlock);
        return keyrender::render(*fx, input, kLengths);
    };
    const Stereo reference = fresh();
    if (!same(reference, fresh()))
        GTEST_SKIP() << "output differs from one instance to the next by design";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto fx = stereo(GetParam());
    fx->prepare(rate, kBlock);
    for (float bad : {nan, inf, -inf, -44100.0f, 0.0f, 7999.0f, 768001.0f, 1.0e9f}) {
        fx->prepare(bad, kBlock);
        EXPECT_EQ(fx->sampleRate(), rate) << "rate " << bad << " taken";
        EXPECT_EQ(static_cast<float>(LibCommon::sampleRate), rate) << "rate " << bad << " taken library-wide";
    }
    for (int bad : {0, -1, INT_MIN}) {
        fx->prepare(rate, bad);
        EXPECT_EQ(fx->maxBlockSize(), kBlock) << "block " << bad << " taken";
    }
    EXPECT_TRUE(same(reference, keyrender::render(*fx, input, kLengths)))
        << "a refused rate or block changed the sound";

    // Each instance on its own bounds the longest block.
    std::unique_ptr<DravikLib::IFxCommon> one(DravikLib::CreateFx(GetParam()));
    ASSERT_NE(one, nullptr);
    one->prepare(rate, INT_MAX);
    EXPECT_EQ(one->maxBlockSize(), DravikLib::kLargestMaxBlockSize);
    one->prepare(rate, 0);
    EXPECT_EQ(one->maxBlockSize(), DravikLib::kLargestMaxBlockSize);
}

TEST_P(Prepare, DesignsUseTheInstancesOwnRateWhateverAnotherWasPreparedAt)
{
    const float rate = 44100.0f;
    const Stereo input = phrase(rate);
    auto alone = [&] {
        auto fx = stereo(GetParam());
        fx->prepare(rate, kBlock);
        setParameters(*fx);
        return keyrender::render(*fx, input, kLengths);
    };
    const Stereo reference = alone();
    if (!same(reference, alone()))
        GTEST_SKIP() << "output differs from one instance to the next by design";

    auto fx = stereo(GetParam());
    fx->prepare(rate, kBlock);
    // Another instance prepared at another rate: the library-wide value is
    // now its rate, not this one's.
    auto other = stereo(GetParam());
    other->prepare(96000.0f, 512);
    ASSERT_EQ(static_cast<float>(LibCommon::sampleRate), 96000.0f);
    setParameters(*fx);
    EXPECT_TRUE(same(reference, keyrender::render(*fx, input, kLengths)))
        << "a parameter design read another instance's rate";
}

INSTANTIATE_TEST_SUITE_P(Registry, Prepare, ::testing::ValuesIn(registryKeys()), keyTestName);

} // namespace
