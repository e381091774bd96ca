/*
 * Runs the same tests on the input and output routing effects, which copy four slot buffers
 * straight through. Each test powers the effect up past its fade, then processes one block whose
 * samples identify their slot. The channel count decides which slots are written.
 */
#include "System/fxMiddleFxInputRouting.h"
#include "System/fxMiddleFxOutputRouting.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Must stay at 100 or less: slot s holds 100 x (s + 1) + i, so slot 0 covers 100 to 163 and slot 1
// starts at 200.
constexpr int kBlock = 64;

// Four slot buffers whose samples say which slot they came from.
struct Slots {
    std::array<std::vector<float>, 4> data;
    Slots()
    {
        for (int s = 0; s < 4; ++s) {
            data[static_cast<size_t>(s)].resize(kBlock);
            for (int i = 0; i < kBlock; ++i)
                data[static_cast<size_t>(s)][static_cast<size_t>(i)] = static_cast<float>(100 * (s + 1) + i);
        }
    }
    float* operator[](int s) { return data[static_cast<size_t>(s)].data(); }
};

template <class Routing>
void powerUp(Routing& fx)
{
    fx.prepare(48000.0f, fx.maxBlockSize());
    fx.powerOn(true);
    std::vector<float> scratch[4];
    float* slots[4];
    for (int s = 0; s < 4; ++s) {
        scratch[s].assign(512, 0.0f);
        slots[s] = scratch[s].data();
    }
    // Two blocks of 512 are 21 ms at 48 kHz; without them the fade would still be shaping the
    // samples that the tests compare exactly.
    for (int b = 0; b < 2; ++b) {
        typename Routing::ProcessParam p{2, 512, slots, slots, slots};
        fx.process(p); // past the power fade
    }
}

template <class Routing>
class MiddleFxRoutingTest : public ::testing::Test {};
using Routings = ::testing::Types<fxMiddleFxInputRouting, fxMiddleFxOutputRouting>;
TYPED_TEST_SUITE(MiddleFxRoutingTest, Routings);

TYPED_TEST(MiddleFxRoutingTest, TwoChannelsCopyAllFourSlotsWhateverBuffersTheyShare)
{
    TypeParam fx;
    powerUp(fx);
    fx.setParameter(0, 0.77f); // stored only
    // The second set stays untouched as the reference, since processing overwrites the first.
    // Copying slot by slot without saving the inputs would fail: writing output 0 destroys input
    // 3.
    Slots slots, expected;
    // Outputs are the input buffers in reverse order: every output overwrites another slot's input.
    float* ins[4] = {slots[0], slots[1], slots[2], slots[3]};
    float* outs[4] = {slots[3], slots[2], slots[1], slots[0]};
    typename TypeParam::ProcessParam p{2, kBlock, ins, outs, ins};
    fx.process(p);
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(outs[s][i], expected[s][i]) << "slot " << s << " sample " << i;
    EXPECT_EQ(fx.getParameter(0), 0.77f);
    // The text shows ten times the stored value.
    EXPECT_EQ(fx.getParameterText(0), L"7.7");
    EXPECT_EQ(fx.getNumParameters(), 1);
}

TYPED_TEST(MiddleFxRoutingTest, OneChannelCopiesSlotsZeroAndTwoOnly)
{
    TypeParam fx;
    powerUp(fx);
    Slots in, out;
    // Negative marks can't come from an input slot, so a write to the second channel of either
    // path would show.
    std::fill_n(out[1], kBlock, -1.0f);
    std::fill_n(out[3], kBlock, -3.0f);
    float* ins[4] = {in[0], in[1], in[2], in[3]};
    float* outs[4] = {out[0], out[1], out[2], out[3]};
    typename TypeParam::ProcessParam p{1, kBlock, ins, outs, ins};
    fx.process(p);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(out[0][i], in[0][i]);
        ASSERT_EQ(out[2][i], in[2][i]);
        ASSERT_EQ(out[1][i], -1.0f);
        ASSERT_EQ(out[3][i], -3.0f);
    }
}

} // namespace
