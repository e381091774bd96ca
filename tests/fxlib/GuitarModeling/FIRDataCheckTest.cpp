#include "GuitarModeling/FIR2Imp.h"
#include "GuitarModeling/FIRDataCheck.h"
#include "support/FirMagnitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kTaps = 2048;
constexpr int kBytes = 8192;

std::vector<float> designFrom(const std::vector<float>& magnitudes)
{
    std::vector<float> grid(kTaps);
    for (int i = 0; i < kTaps; ++i)
        grid[static_cast<size_t>(i)] = static_cast<float>(i) / 2047.0f;
    std::vector<float> taps(kTaps);
    FIR2Imp::CreatFIR(kTaps, grid.data(), magnitudes.data(), kTaps, taps.data());
    return taps;
}

// A correction-like magnitude: a bass lift, a presence dip and a treble
// roll-off to -40 dB.
std::vector<float> shapedMagnitudes()
{
    std::vector<float> m(kTaps);
    for (int i = 0; i < kTaps; ++i) {
        const double f = i / 2047.0;
        const double db = 6.0 / (1.0 + std::pow(f / 0.02, 2.0)) - 4.0 * std::exp(-std::pow((f - 0.2) / 0.05, 2.0)) -
                          40.0 * std::pow(f, 3.0);
        m[static_cast<size_t>(i)] = static_cast<float>(std::pow(10.0, db / 20.0));
    }
    return m;
}

std::vector<float> readBack(FIRDataCheck& check)
{
    std::vector<float> out(kTaps, -1.0f);
    EXPECT_TRUE(check.getBinaryData(0, out.data(), kBytes));
    return out;
}

// Designed linear-phase filters have their energy in the middle: the check
// turns them to minimum phase, keeping the magnitude response (to 20 kHz at
// 44.1 kHz, wherever it is above -60 dB) and moving the largest taps to the
// start, where the effects keep the first half.
TEST(FIRDataCheck, CentredDesignsBecomeMinimumPhaseWithTheSameMagnitude)
{
    for (const auto& magnitudes : {std::vector<float>(kTaps, 1.0f), shapedMagnitudes()}) {
        auto taps = designFrom(magnitudes);
        const auto linear = taps;
        FIRDataCheck check;
        ASSERT_TRUE(check.setBinaryData(0, taps.data(), kBytes));
        const auto minimum = readBack(check);

        const auto largest = std::max_element(minimum.begin(), minimum.end(),
                                              [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_LT(largest - minimum.begin(), 16);
        double head = 0.0, tail = 0.0;
        for (int t = 0; t < kTaps; ++t)
            (t < kTaps / 2 ? head : tail) += static_cast<double>(minimum[static_cast<size_t>(t)]) * minimum[static_cast<size_t>(t)];
        EXPECT_GT(head, 1e4 * tail);

        for (double hz = 20.0; hz <= 20000.0; hz *= 1.02) {
            const double f = hz / 22050.0;
            const double want = 20.0 * std::log10(testsig::firMagnitude(linear, f));
            if (want < -60.0)
                continue;
            ASSERT_NEAR(20.0 * std::log10(testsig::firMagnitude(minimum, f)), want, 0.01) << hz << " Hz";
        }
    }
}

// The transform runs only when the first quarter holds more than 0.00001
// and the quarter from n/4 + n/8 more than three times the first quarter's
// absolute sum, compared in double precision; otherwise the taps are kept as
// they came.
TEST(FIRDataCheck, TransformsOnlyWhenTheMiddleOutweighsTheStart)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, float>> taps; // (index, value), the rest 0
        bool transformed;
    };
    const Row rows[] = {
        {"all zero", {}, false},
        {"energy at the start", {{0, 1.0f}, {1, 0.5f}, {800, 0.2f}}, false},
        {"middle exactly three times", {{0, 1.0f}, {800, 1.0f}, {900, 1.0f}, {1000, 1.0f}}, false},
        {"middle just above three times", {{0, 1.0f}, {800, 1.0f}, {900, 1.0f}, {1000, 1.01f}}, true},
        // 3 x 0.1f in double is just below 0.3f, though 3 x 0.1f in float
        // rounds to 0.3f.
        {"float rounding would hide it", {{0, 0.1f}, {1000, 0.3f}}, true},
        {"start below the floor", {{0, 0.000009f}, {1000, 1.0f}}, false},
        {"only the middle", {{1000, 1.0f}}, false},
        {"middle outside the measured quarter", {{0, 0.1f}, {600, 1.0f}, {1400, 1.0f}}, false},
    };
    for (const Row& row : rows) {
        std::vector<float> taps(kTaps, 0.0f);
        for (const auto& [index, value] : row.taps)
            taps[static_cast<size_t>(index)] = value;
        FIRDataCheck check;
        EXPECT_EQ(check.setBinaryData(0, taps.data(), kBytes), row.transformed) << row.name;
        if (!row.transformed) {
            EXPECT_EQ(readBack(check), taps) << row.name;
        }
    }
}

TEST(FIRDataCheck, HoldsDataOnlyAfterAValidBlock)
{
    FIRDataCheck check;
    std::vector<float> taps(kTaps, 0.0f);
    taps[0] = 0.5f;
    std::vector<float> out(kTaps, 3.0f);
    EXPECT_EQ(check.getBinaryDataSize(0), 0);
    EXPECT_FALSE(check.getBinaryData(0, out.data(), kBytes));

    EXPECT_FALSE(check.setBinaryData(1, taps.data(), kBytes));
    EXPECT_FALSE(check.setBinaryData(0, taps.data(), kBytes - 4));
    EXPECT_FALSE(check.setBinaryData(0, nullptr, kBytes));
    EXPECT_EQ(check.getBinaryDataSize(0), 0);

    EXPECT_FALSE(check.setBinaryData(0, taps.data(), kBytes)); // kept, not transformed
    EXPECT_EQ(check.getBinaryDataSize(0), kBytes);
    EXPECT_EQ(check.getBinaryDataSize(1), 0);
    EXPECT_FALSE(check.getBinaryData(1, out.data(), kBytes));
    EXPECT_FALSE(check.getBinaryData(0, nullptr, kBytes));
    // A buffer said to be smaller than the block is not written past.
    EXPECT_FALSE(check.getBinaryData(0, out.data(), kBytes - 4));
    EXPECT_EQ(out, std::vector<float>(kTaps, 3.0f));
    EXPECT_EQ(readBack(check), taps);

    check.setParameter(0, 0.3f);
    check.setParameter(1, 0.9f);
    EXPECT_EQ(check.getParameter(0), 0.3f);
    EXPECT_EQ(check.getParameter(1), 0.0f);
    EXPECT_EQ(check.getNumParameters(), 1);
}

} // namespace
