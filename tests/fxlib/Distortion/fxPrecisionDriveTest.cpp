/*
 * Pins the control laws of fxPrecisionDrive and the straight part of its clipper. Attack values
 * are mapped to numbered positions, drive to decibels and bright to a pair of shelves, and the
 * last test multiplies the fixed gains around the clipper by hand. Most checks call static
 * functions, so they need no audio run.
 */
#include "Distortion/fxPrecisionDrive.h"
#include "fxlib/Distortion/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Strike = fxPrecisionDrive;

TEST(Strike, AttackPositionsAndTheirTexts)
{
    struct Row {
        float value;
        int position;
    };
    // A position holds until the next thousandth: 0.0049 is still 4, not rounded up to 5. Values
    // above the range and negative ones both land on the last position, 5.
    for (const Row& r : {Row{0.0f, 0}, Row{0.001f, 1}, Row{0.002f, 2}, Row{0.003f, 3}, Row{0.0049f, 4},
                         Row{0.005f, 5}, Row{1.0f, 5}, Row{-0.002f, 5}})
        EXPECT_EQ(Strike::attackPosition(r.value), r.position) << r.value;
    auto fx = drivetest::make<Strike>();
    EXPECT_EQ(fx->getParameterText(Strike::kAttack), L"Strike 2");
    EXPECT_EQ(fx->getParameterText(Strike::kAttack, 0.0049f), L"Strike 4");
    EXPECT_EQ(fx->getParameterText(Strike::kAttack, 1.0f), L"Strike 5");
    fx->setParameter(Strike::kAttack, -0.5f);
    EXPECT_EQ(fx->attack(), 5);
    EXPECT_EQ(fx->getParameterText(Strike::kAttack), L"Strike 5");
    const auto list = fx->getParameterTypeAndValueList(Strike::kAttack);
    EXPECT_EQ(list.first, 1);
    EXPECT_EQ(list.second, (std::vector<float>{0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f}));
    EXPECT_EQ(Strike::attackPositions[3].dry, 0.45f);
    EXPECT_EQ(Strike::attackPositions[5].shelfHz, 1350.0f);
}

TEST(Strike, DriveAndBrightLaws)
{
    struct Row {
        float drive, db;
    };
    // The law is steepest at the bottom: the four quarters of the knob add 17, 10, 4 and 2 dB.
    for (const Row& r : {Row{0.0f, 14.0f}, Row{0.25f, 31.0f}, Row{0.5f, 41.0f}, Row{0.75f, 45.0f}, Row{1.0f, 47.0f}})
        EXPECT_NEAR(Strike::driveDb(r.drive), r.db, 1e-4f) << r.drive;
    auto fx = drivetest::make<Strike>();
    fx->setParameter(Strike::kDrive, 0.5f);
    // 41 dB at half drive is 10^(41/20) = 112.2 as a linear gain.
    EXPECT_NEAR(fx->driveGain(), 112.2f, 0.1f);
    // Bright 0.5 sets both shelves flat; the segments join without steps.
    fx->setParameter(Strike::kBright, 0.5f);
    EXPECT_NEAR(drivetest::gainDb(fx->brightShelf(0), 22050.0, 44100.0), 0.0, 1e-4);
    EXPECT_NEAR(drivetest::gainDb(fx->brightShelf(1), 22050.0, 44100.0), 0.0, 1e-4);
    // Comparing each joint with a point 1e-6 above it catches neighbouring segments whose ends
    // disagree, which would be heard as a jump while turning the knob.
    for (float joint : {0.25f, 0.5f, 0.75f}) {
        const auto below = Strike::brightShelves(joint), above = Strike::brightShelves(joint + 1e-6f);
        EXPECT_NEAR(below.gain1, above.gain1, 1e-3f);
        EXPECT_NEAR(below.hz2, above.hz2, 0.1f);
    }
}

TEST(Strike, TheCleanClipperPathHasFourteenDecibelsAtZeroDrive)
{
    // +18 dB in, -18 dB out, 14 dB of drive, all below the knees.
    EXPECT_EQ(Strike::clip(0.3f), 0.3f);
    EXPECT_NEAR(Strike::clip(1e9f), 0.45f + 1.0f / 1.3f, 1e-6f);
    // 0.001 * 7.943 * 5.012 is about 0.04, well under the 0.3 that passes unchanged above, so the
    // clipper acts as a wire and the +18 and -18 dB cancel.
    const float path = Strike::clip(7.943282f * 5.0118723f * 0.001f) * 0.12589255f / 0.001f;
    EXPECT_NEAR(path, 5.0118723f, 1e-4f);
}

} // namespace
