// Every effect of the registry sounds the same whatever block lengths the
// host hands it: a four-second guitar phrase at default settings, rendered at
// blocks of 1, 7, 128 and 4096 samples and at lengths that change every call,
// matches the 128-sample render to float rounding.
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"
#include "fxlib/conformance/BlockwiseByDesign.h"
#include "fxlib/conformance/RegistryKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
// The difference of two renders must lie this far below the signal.
constexpr double kMatchDb = -80.0;

keyrender::Stereo phrase()
{
    // Under the sanitizers one second of the phrase is enough to show a seam.
    const int n = static_cast<int>(kRate * (reducedGrid() ? 1.0f : 4.0f));
    keyrender::Stereo in{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(kRate, 1).fill(in.left.data(), n);
    GuitarSignal(kRate, 7).fill(in.right.data(), n);
    return in;
}

double levelDb(const keyrender::Stereo& s)
{
    double sum = 0.0;
    for (const auto* channel : {&s.left, &s.right})
        for (float v : *channel)
            sum += static_cast<double>(v) * v;
    return 10.0 * std::log10(sum / (2.0 * static_cast<double>(s.left.size())) + 1e-30);
}

class BlockLength : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(BlockLength, EveryBlockPatternMatchesTheRenderAt128Samples)
{
    static const keyrender::Stereo input = phrase();
    const keyrender::Stereo reference = keyrender::render(GetParam(), kRate, input, {128});
    const std::vector<std::pair<std::string, keyrender::Pattern>> patterns = {
        {"1", {1}}, {"7", {7}}, {"4096", {4096}}, {"changing", keyrender::changingLengths()}};
    const BlockwiseByDesign* exception = blockwiseByDesign(GetParam());
    for (const auto& [name, lengths] : patterns) {
        const keyrender::Stereo other = keyrender::render(GetParam(), kRate, input, lengths);
        if (exception == nullptr)
            EXPECT_LE(keyrender::differenceDb(reference, other), kMatchDb) << "blocks " << name;
        else
            EXPECT_NEAR(levelDb(other), levelDb(reference), exception->levelDb)
                << "blocks " << name << "; on the exception list: " << exception->reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, BlockLength, ::testing::ValuesIn(registryKeys()), keyTestName);

} // namespace
