#include "GuitarModeling/FIR2Imp.h"
#include "support/FirMagnitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr int kBins = 2048;

std::vector<float> effectGrid()
{
    std::vector<float> grid(kBins);
    for (int i = 0; i < kBins; ++i)
        grid[static_cast<size_t>(i)] = static_cast<float>(i) / 2047.0f;
    return grid;
}

std::vector<float> design(const std::vector<float>& grid, const std::vector<float>& magnitudes, int n)
{
    std::vector<float> taps(static_cast<size_t>(n), -7.0f);
    FIR2Imp::CreatFIR(static_cast<int>(grid.size()), grid.data(), magnitudes.data(), n, taps.data());
    return taps;
}

TEST(FIR2Imp, FlatMagnitudeGivesSymmetricTapsPeakingAtTheCentreSummingToOne)
{
    const auto taps = design(effectGrid(), std::vector<float>(kBins, 1.0f), 2048);
    const auto peak = std::max_element(taps.begin(), taps.end()) - taps.begin();
    EXPECT_TRUE(peak == 1023 || peak == 1024) << peak;
    for (size_t t = 0; t < taps.size(); ++t)
        ASSERT_NEAR(taps[t], taps[taps.size() - 1 - t], 1e-5f) << t;
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-3);
}

TEST(FIR2Imp, PointCountFollowsTheTapCount)
{
    const struct {
        int n, npt;
    } rows[] = {{1, 512}, {1000, 512}, {1023, 512}, {1024, 1024}, {1025, 2048}, {2048, 2048}, {2049, 4096}};
    for (const auto& row : rows) {
        EXPECT_EQ(FIR2Imp::pointCount(row.n), row.npt) << row.n;
        EXPECT_EQ(FIR2Imp::jumpWidth(row.npt), row.npt / 25);
    }
    EXPECT_EQ(FIR2Imp::jumpWidth(2048), 81);
}

// The design follows a smooth magnitude: the taps' response read at grid
// frequencies matches it closely, for an odd and an even length and both
// point counts.
TEST(FIR2Imp, DesignFollowsASmoothMagnitude)
{
    const auto grid = effectGrid();
    std::vector<float> magnitudes(kBins);
    for (int i = 0; i < kBins; ++i) {
        const float f = grid[static_cast<size_t>(i)];
        magnitudes[static_cast<size_t>(i)] = 0.2f + 2.0f / (1.0f + (f / 0.2f) * (f / 0.2f)) + 0.5f * f;
    }
    for (const int n : {1000, 1025, 2048}) {
        const auto taps = design(grid, magnitudes, n);
        for (int i = 8; i < 2000; i += 97) {
            const double want = magnitudes[static_cast<size_t>(i)];
            EXPECT_NEAR(testsig::firMagnitude(taps, grid[static_cast<size_t>(i)]), want, 0.01 * want)
                << "n " << n << " bin " << i;
        }
    }
}

TEST(FIR2Imp, JumpWidensToLapPlusOneLinearPoints)
{
    const std::vector<float> grid{0.0f, 0.5f, 0.5f, 1.0f};
    const std::vector<float> magnitudes{1.0f, 1.0f, 0.0f, 0.0f};
    const int npt = 2048, lap = 81;
    const auto h = FIR2Imp::interpolateMagnitudes(4, grid.data(), magnitudes.data(), npt);
    ASSERT_EQ(h.size(), static_cast<size_t>(npt + 1));
    // Points counted from 1: the first interval ends at floor(0.5 x 2049) =
    // 1024; the jump restarts lap / 2 before the next point and runs lap + 1
    // points down to 0.
    const int nb = 985; // ceil(1025 - 40.5)
    for (int j = 1; j <= npt + 1; ++j) {
        float want = 0.0f;
        if (j < nb)
            want = 1.0f;
        else if (j <= nb + lap)
            want = 1.0f - static_cast<float>(j - nb) / static_cast<float>(lap);
        ASSERT_NEAR(h[static_cast<size_t>(j - 1)], want, 1e-6f) << j;
    }
    const auto inTransition = std::count_if(h.begin(), h.end(), [](float v) { return v > 0.0f && v < 1.0f; });
    EXPECT_EQ(inTransition + 2, lap + 1);
}

// A jump at the first grid point starts its transition lap / 2 points before
// the grid, and frequencies outside 0..1 point far past it: nothing is
// written outside the grid (the sanitizer runs see any stray write) and the
// part of the transition that lies on the grid keeps its slope.
TEST(FIR2Imp, GridPointsOutsideTheRangeStayInBounds)
{
    const int npt = 2048, lap = 81;
    {
        const std::vector<float> grid{0.0f, 0.0f, 0.5f, 1.0f};
        const std::vector<float> magnitudes{2.0f, 1.0f, 1.0f, 1.0f};
        const auto h = FIR2Imp::interpolateMagnitudes(4, grid.data(), magnitudes.data(), npt);
        ASSERT_EQ(h.size(), static_cast<size_t>(npt + 1));
        const int nb = -39; // ceil(1 - 40.5)
        for (int j = 1; j <= nb + lap; ++j) {
            const float inc = static_cast<float>(j - nb) / static_cast<float>(lap);
            EXPECT_NEAR(h[static_cast<size_t>(j - 1)], inc + (1.0f - inc) * 2.0f, 1e-6f) << j;
        }
        EXPECT_FLOAT_EQ(h[static_cast<size_t>(nb + lap)], 1.0f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> grids{
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 5.0f, -3.0f, 0.7f, 1.0f}, {0.0f, nan, 0.5f, 0.5f, 1.0f}};
    const std::vector<float> magnitudes{1.0f, 0.5f, 2.0f, 1.0f, 0.25f};
    for (const auto& grid : grids) {
        const auto taps = design(grid, magnitudes, 2048);
        EXPECT_TRUE(std::all_of(taps.begin(), taps.end(), [](float v) { return std::isfinite(v); }));
    }
}

TEST(FIR2Imp, AllZeroMagnitudesGiveSilence)
{
    const auto taps = design(effectGrid(), std::vector<float>(kBins, 0.0f), 2048);
    EXPECT_TRUE(std::all_of(taps.begin(), taps.end(), [](float v) { return v == 0.0f; }));
}

} // namespace
