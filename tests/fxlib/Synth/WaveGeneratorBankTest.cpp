#include "Synth/WaveGeneratorBank.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The documented sum, generator by generator through getVector.
std::vector<float> referenceSum(std::vector<WaveGenerator>& generators, const std::vector<float>& gains, int n)
{
    std::vector<float> partial(static_cast<size_t>(n) * 16, 0.0f), value(static_cast<size_t>(n));
    for (size_t g = 0; g < generators.size(); ++g) {
        generators[g].getVector(value.data(), n);
        for (int j = 0; j < n; ++j) {
            float& p = partial[static_cast<size_t>(j) * 16 + g % 16];
            p = p + value[static_cast<size_t>(j)] * gains[g];
        }
    }
    std::vector<float> out(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float* p = &partial[static_cast<size_t>(j) * 16];
        float s8[8], s4[4];
        for (int c = 0; c < 8; ++c)
            s8[c] = p[c] + p[c + 8];
        for (int c = 0; c < 4; ++c)
            s4[c] = s8[c] + s8[c + 4];
        out[static_cast<size_t>(j)] = (s4[0] + s4[2]) + (s4[1] + s4[3]);
    }
    return out;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSameState(const WaveGenerator& a, const WaveGenerator& b, size_t g)
{
    EXPECT_TRUE(sameBits(a.counter(), b.counter())) << g;
    EXPECT_TRUE(sameBits(a.level(), b.level())) << g;
    EXPECT_TRUE(sameBits(a.currentRate(), b.currentRate())) << g;
    EXPECT_TRUE(sameBits(a.currentDepth(), b.currentDepth())) << g;
    EXPECT_TRUE(sameBits(a.currentDuty(), b.currentDuty())) << g;
}

struct Mix {
    const char* name;
    std::vector<int> types;
};

// Every lane does its generator's float operations in its order: the sum and
// each generator's state come out bit for bit as through getVector, for
// squares, triangles, both in one register and registers holding other
// shapes, through rate changes that fold the counter, a rate of 0 and
// blocks longer than the bank's chunk.
TEST(WaveGeneratorBank, LanesGiveWhatEachGeneratorGivesBitForBit)
{
    platform::ScopedFlushToZero ftz;
    const std::vector<Mix> mixes = {
        {"squares", {WaveGenerator::Square, WaveGenerator::RoundedSquare}},
        {"triangles", {WaveGenerator::Triangle, WaveGenerator::SawUp, WaveGenerator::SawDown}},
        {"periodic", {WaveGenerator::Square, WaveGenerator::Triangle, WaveGenerator::SawDown, WaveGenerator::RoundedSquare}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.name);
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int count : {1, 7, 16, 37, 110}) {
            SCOPED_TRACE(count);
            std::vector<WaveGenerator> lanes;
            std::vector<float> gains;
            for (int g = 0; g < count; ++g) {
                WaveGenerator w(static_cast<std::uint64_t>(g) + 1);
                w.setSampleRate(g % 3 == 0 ? 48000.0f : 24000.0f);
                w.setType(mix.types[static_cast<size_t>(g) % mix.types.size()]);
                w.setDuty(unit(random));
                w.setDepth(unit(random) * 3.0f);
                lanes.push_back(w);
                gains.push_back(g % 5 == 0 ? 1.0f : unit(random) * 2.0f - 1.0f);
            }
            std::vector<WaveGenerator> reference = lanes;
            std::vector<WaveGenerator*> pointers;
            for (WaveGenerator& w : lanes)
                pointers.push_back(&w);
            WaveGeneratorBank bank;
            std::vector<float> out(40000);
            for (int block = 0; block < 7; ++block) {
                // Rates from none through slow and audio to beyond Nyquist;
                // every other block some jump up, which folds long counters.
                for (int g = 0; g < count; ++g) {
                    const float choice = unit(random);
                    float hz = choice < 0.1f ? 0.0f : (choice < 0.2f ? 0.01f : 20.0f + 30000.0f * unit(random) * unit(random));
                    // A long crawl, so that the next block's jump leaves the
                    // counters many periods behind.
                    if (block == 4)
                        hz = 0.0001f;
                    lanes[static_cast<size_t>(g)].setRate(hz);
                    reference[static_cast<size_t>(g)].setRate(hz);
                    if (block == 3) {
                        lanes[static_cast<size_t>(g)].setDepth(0.5f);
                        reference[static_cast<size_t>(g)].setDepth(0.5f);
                    }
                }
                const int n = block == 2 ? 700 : (block == 4 ? 40000 : 1 + 97 * block);
                bank.render(pointers.data(), gains.data(), count, out.data(), n);
                const auto expected = referenceSum(reference, gains, n);
                for (int j = 0; j < n; ++j)
                    ASSERT_TRUE(sameBits(out[static_cast<size_t>(j)], expected[static_cast<size_t>(j)]))
                        << "block " << block << " sample " << j << ": " << out[static_cast<size_t>(j)] << " vs "
                        << expected[static_cast<size_t>(j)];
            }
            for (size_t g = 0; g < lanes.size(); ++g)
                expectSameState(lanes[g], reference[g], g);
        }
    }
}

} // namespace
