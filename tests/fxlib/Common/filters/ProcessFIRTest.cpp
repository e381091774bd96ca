/*
 * Checks a causal FIR filter that is fed in blocks against a direct convolution of the whole
 * signal. A filter gets its length first and its taps second, and the input history it carries
 * from one Process call to the next is what makes the block sizes irrelevant. The cases also cover
 * when that history survives, filters without taps, and allocation once the filter is running.
 */
#include "Common/filters/ProcessFIR.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<float> kTaps{0.5f, -0.25f, 0.125f, 2.0f};

// out[i] = sum h[k] x[i - k] with x = 0 before the first sample.
std::vector<float> causalFir(const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < h.size() && k <= i; ++k)
            y[i] += h[k] * x[i - k];
    return y;
}

TEST(ProcessFIR, BlocksOfAnySizeGiveTheCausalFilterOfTheWholeSignal)
{
    std::vector<float> x(50);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>((i * 37) % 11) - 5.0f;
    const auto expected = causalFir(kTaps, x);

    ProcessFIR fir;
    fir.SetFIRLength(4);
    fir.SetFIRCoef(kTaps.data());
    std::vector<float> y = x; // in place
    size_t at = 0;
    // The sizes add up to 50 and lie on both sides of the four taps, so some blocks need history
    // that reaches back over several earlier calls.
    for (size_t n : {1u, 7u, 2u, 25u, 15u}) {
        fir.Process(y.data() + at, y.data() + at, static_cast<int>(n));
        at += n;
    }
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(y[i], expected[i]) << i;
}

TEST(ProcessFIR, TapsAreSilentUntilSetAndANewLengthClearsTheHistory)
{
    ProcessFIR fir;
    fir.SetFIRLength(4);
    std::vector<float> x{1, 2, 3, 4};
    std::vector<float> y(4, -1.0f);
    fir.Process(x.data(), y.data(), 4);
    EXPECT_EQ(y, std::vector<float>(4, 0.0f));

    // New taps of the same length keep the history (x is still in it).
    fir.SetFIRCoef(kTaps.data());
    const std::vector<float> zeros(4, 0.0f);
    fir.Process(zeros.data(), y.data(), 1);
    EXPECT_FLOAT_EQ(y[0], -0.25f * 4 + 0.125f * 3 + 2.0f * 2);

    // Setting even the same length drops the history. If 4 and 3 were still held, the first output
    // would be 0.125 * 4 + 2 * 3 = 6.5 instead of 0.
    fir.SetFIRLength(4);
    fir.SetFIRCoef(kTaps.data());
    fir.Process(zeros.data(), y.data(), 4);
    EXPECT_EQ(y, zeros);
}

TEST(ProcessFIR, EmptyFilterOutputsSilence)
{
    ProcessFIR unset;
    std::vector<float> x{1, 2}, y{5, 5};
    unset.Process(x.data(), y.data(), 2);
    EXPECT_EQ(y, (std::vector<float>{0, 0}));

    ProcessFIR negative;
    negative.SetFIRLength(-3);
    y = {5, 5};
    negative.Process(x.data(), y.data(), 2);
    EXPECT_EQ(y, (std::vector<float>{0, 0}));
}

TEST(ProcessFIR, SteadyBlocksAllocateNothing)
{
    ProcessFIR fir;
    fir.SetFIRLength(4);
    fir.SetFIRCoef(kTaps.data());
    std::vector<float> x(64, 0.5f);
    // One block runs before counting starts, so buffers set up on first use are not charged to the
    // steady state.
    fir.Process(x.data(), x.data(), 64);
    AllocationScope scope;
    fir.Process(x.data(), x.data(), 64);
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
