// No effect of the registry sounds at the host's block rate: a 1 kHz sine
// at -12 dBFS rendered in 80-sample blocks at 48 kHz (600 blocks a second)
// carries no line at 600 k Hz or 1000 +- 600 k Hz above -80 dB of the
// output, unless the 4096-sample render holds it too (within 6 dB).
#include "platform/ScopedFlushToZero.h"
#include "support/BlockRateLines.h"
#include "fxlib/conformance/RegistryKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BlockRate : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(BlockRate, NoLinesAtTheBlockRateThatLongBlocksLack)
{
    // The first half second is not analysed; the rest gives the averages.
    const blockrate::Measurement m = blockrate::measure(GetParam(), reducedGrid() ? 1.25 : 2.0);
    if (m.silent)
        GTEST_SKIP() << "no output to measure against";
    for (const blockrate::Line& line : m.lines)
        EXPECT_TRUE(line.passes()) << line.hz << " Hz: " << line.shortDb << " dB re output at " << blockrate::kShortBlock
                                   << "-sample blocks, " << line.longDb << " dB at " << blockrate::kLongBlock;
}

INSTANTIATE_TEST_SUITE_P(Registry, BlockRate, ::testing::ValuesIn(registryKeys()), keyTestName);

} // namespace
