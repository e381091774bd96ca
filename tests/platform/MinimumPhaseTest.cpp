#include "platform/MinimumPhase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MinimumPhaseCase {
    const char* name;
    std::vector<double> kernel;   // leading taps, zero-padded to 64
    std::vector<double> expected; // leading taps of the result, the rest 0
};

class MinimumPhaseTransform : public ::testing::TestWithParam<MinimumPhaseCase> {};

// Each kernel's minimum-phase form is known in closed form: a zero outside
// the unit circle moves to its mirror image inside, a delay disappears, and
// a kernel already of minimum phase stays as it is.
TEST_P(MinimumPhaseTransform, GivesTheKnownMinimumPhaseKernel)
{
    const MinimumPhaseCase& c = GetParam();
    std::vector<double> kernel(64, 0.0);
    std::copy(c.kernel.begin(), c.kernel.end(), kernel.begin());
    platform::minimumPhaseTransform(kernel, 2);
    for (size_t k = 0; k < kernel.size(); ++k) {
        const double want = k < c.expected.size() ? c.expected[k] : 0.0;
        EXPECT_NEAR(kernel[k], want, 1e-9) << c.name << " tap " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, MinimumPhaseTransform,
    ::testing::Values(MinimumPhaseCase{"zero at 2 moves to 1/2", {1.0, -2.0}, {2.0, -1.0}},
                      MinimumPhaseCase{"already minimum phase", {1.0, 0.5}, {1.0, 0.5}},
                      MinimumPhaseCase{"delayed impulse", {0.0, 0.0, 0.0, -0.75}, {0.75}},
                      MinimumPhaseCase{"two zeros outside", {1.0, -5.0, 6.0}, {6.0, -5.0, 1.0}},
                      MinimumPhaseCase{"all zero stays", {}, {}}),
    [](const ::testing::TestParamInfo<MinimumPhaseCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
