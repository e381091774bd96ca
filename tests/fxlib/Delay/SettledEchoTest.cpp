#include "Delay/SettledEcho.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The passes give the floats of the sample-by-sample loop: whole and
// fractional delays, delays too short for a run, blocks that wrap the write
// and the read index of a short line, a run of the longest length.
TEST(SettledEcho, MatchesTheSampleBySampleLoop)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float delays[] = {0.0f, 0.5f, 1.0f, 1.25f, 2.0f, 3.0f, 7.0f, 7.75f, 12.0f, 30.0f, 41.5f, 42.0f};
    for (float delay : delays) {
        for (int n : {1, 5, 37, 128, 300}) {
            SCOPED_TRACE(::testing::Message() << "delay " << delay << ", n " << n);
            // 44 cells: the indexes wrap within every block but the shortest.
            DelayLine a, b;
            a.prepare(44100.0f, 0.001f);
            b.prepare(44100.0f, 0.001f);
            ASSERT_EQ(a.length(), 44);
            const DelayLine::Position at = DelayLine::split(a.clampDelay(delay));
            float lastA = 0.3f, lastB = 0.3f;
            for (int block = 0; block < 5; ++block) {
                std::vector<float> x(static_cast<size_t>(n));
                for (float& v : x)
                    v = unit(random);
                std::vector<float> y = x;
                for (int j = 0; j < n; ++j) {
                    a.push(x[static_cast<size_t>(j)] + 0.7f * lastA);
                    lastA = a.read(at);
                    x[static_cast<size_t>(j)] = 0.6f * lastA;
                }
                lastB = settledEcho(b, at, 0.7f, 0.6f, lastB, y.data(), n);
                ASSERT_EQ(lastB, lastA) << "block " << block;
                ASSERT_EQ(b.writeIndex(), a.writeIndex()) << "block " << block;
                for (size_t j = 0; j < x.size(); ++j)
                    ASSERT_EQ(y[j], x[j]) << "block " << block << ", sample " << j;
            }
            for (int i = 0; i < a.length(); ++i)
                ASSERT_EQ(b.at(i), a.at(i)) << i;
        }
    }
}

} // namespace
