#include "Cab/CabSection.h"

#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 48000.0f;

struct Shelves {
    std::array<FiltBiquad, 4> f; // left low, left high, right low, right high

    explicit Shelves(float highDb)
    {
        for (int c = 0; c < 2; ++c) {
            f[2 * c].setLS(2.1f, 150.0f, 4.0f, kRate);
            f[2 * c + 1].setHS(highDb, 2700.0f, 4.0f, kRate);
        }
    }
};

class CabSection : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 48000.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(CabSection, TwoChannelsTogetherGiveTheSectionsOneByOneBitForBit)
{
    // All four sections running, and a 0 dB high shelf, which is skipped
    // (its history following the signal), in blocks of 1, odd and whole sizes.
    for (const float highDb : {3.1f, 0.0f}) {
        Shelves together(highDb), alone(highDb);
        std::vector<float> left(700), right(700);
        GuitarSignal(48000.0f, 4).fill(left.data(), 700);
        GuitarSignal(48000.0f, 7).fill(right.data(), 700);
        std::vector<float> l1 = left, r1 = right, l2 = left, r2 = right;
        const unsigned sizes[] = {1, 37, 128, 2, 255, 1, 64};
        for (unsigned at = 0, k = 0; at < 700; ++k) {
            const unsigned n = std::min(sizes[k % 7], 700u - at);
            runCabSections(together.f[0], together.f[1], l1.data() + at, together.f[2], together.f[3], r1.data() + at,
                           n);
            runCabSection(alone.f[0], l2.data() + at, n);
            runCabSection(alone.f[1], l2.data() + at, n);
            runCabSection(alone.f[2], r2.data() + at, n);
            runCabSection(alone.f[3], r2.data() + at, n);
            at += n;
        }
        EXPECT_EQ(l1, l2) << highDb;
        EXPECT_EQ(r1, r2) << highDb;
        EXPECT_NE(l1, left) << highDb;
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(together.f[s].vectorHistory[k], alone.f[s].vectorHistory[k]) << highDb;
    }
}

} // namespace
