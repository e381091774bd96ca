/*
 * Checks the voicing tables of this overdrive, its knob and switch laws, the inverted output and
 * the return to silence. Each table pairs a list of knob positions with rows of filter or gain
 * values, and calling it with a row and a knob value interpolates between them. The first test
 * guards the data and that lookup without a pedal. The others run a pedal and settle it before
 * reading values that change gradually.
 */
#include "Distortion/FxJHSMorningGloryV4.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using MG = FxJHSMorningGloryV4;

TEST(MorningGlory, VoicingTablesAreTheDocumentedOnes)
{
    // A row of each table, every position.
    EXPECT_EQ(MG::driveVoicing.rows[MG::kShelf2Hz],
              (std::array<float, 9>{3000, 3000, 2400, 2100, 1800, 1600, 1300, 1500, 2000}));
    // The knob positions are not evenly spaced (0.88 lies between 0.75 and 1), so a value's index
    // in a row cannot be worked out from the knob by a plain multiplication.
    EXPECT_EQ(MG::gainVoicing.at, (std::array<float, 6>{0, 0.25f, 0.5f, 0.75f, 0.88f, 1}));
    EXPECT_EQ(MG::gainVoicing.rows[MG::kOutputGainDb], (std::array<float, 6>{-9.5f, -12.5f, -11.5f, -8.5f, -8.5f, -8.5f}));
    EXPECT_EQ(MG::toneVoicing.rows[MG::kToneShelfDb],
              (std::array<float, 9>{-20, -19.5f, -19, -19, -19, -19, -19, -20, -34}));
    // Each segment includes its upper end and the curve is linear between.
    EXPECT_EQ(MG::driveVoicing(MG::kShelf1Db, 0.85f), 16.0f);
    // The value climbs 7 dB within 0.075 of knob travel, so a lookup that snapped to the nearest
    // table point would miss it.
    EXPECT_FLOAT_EQ(MG::driveVoicing(MG::kShelf1Db, 0.925f), 23.0f);
}

TEST(MorningGlory, KnobLawsAndSwitches)
{
    auto fx = drivetest::make<MG>();
    fx->setParameter(MG::kDrive, 0.5f);
    EXPECT_FLOAT_EQ(fx->driveTarget(), 0.5f);
    fx->setParameter(MG::kDrive, 0.4f);
    // The drive law bends: 0.5 maps to itself, but 0.4 becomes 0.42.
    EXPECT_NEAR(fx->driveTarget(), 0.42f, 1e-6f);
    struct Row {
        float volume, level;
    };
    // The middle is unity and the end 12 dB (3.981), while a quarter turn already falls to
    // 0.29624, about -10.6 dB.
    for (const Row& r : {Row{0.5f, 1.0f}, Row{1.0f, 3.981f}, Row{0.25f, 0.29624f}}) {
        fx->setParameter(MG::kVolume, r.volume);
        EXPECT_NEAR(fx->levelTarget(), r.level, 1e-3f) << r.volume;
    }
    for (float drive : {0.0f, 0.4f, 1.0f}) {
        fx->setParameter(MG::kDrive, drive);
        fx->setParameter(MG::kGainSwitch, 0.0f);
        // The drive must have finished moving before the low gain is stored, or the rest of its
        // glide would be counted in the ratio below.
        drivetest::settle(*fx);
        const float low = fx->inputGainTarget();
        EXPECT_EQ(fx->getParameterText(MG::kGainSwitch), L"Low");
        fx->setParameter(MG::kGainSwitch, 1.0f);
        drivetest::settle(*fx, 256);
        // Dividing by the low setting cancels the part that depends on drive, so the switch must
        // add the same 9 dB at all three positions.
        EXPECT_NEAR(drivetest::db(fx->inputGainTarget() / low), 9.0, 1e-3) << drive;
        EXPECT_EQ(fx->getParameterText(MG::kGainSwitch), L"High");
    }
    EXPECT_EQ(fx->getParameterText(MG::kLowPassSwitch), L"OFF");
    fx->setParameter(MG::kLowPassSwitch, 0.51f);
    EXPECT_EQ(fx->getParameterText(MG::kLowPassSwitch), L"ON");
}

TEST(MorningGlory, TheOutputIsInvertedAndSilenceStaysSilent)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<MG>();
    // At zero drive the tiny test tone stays in the nearly linear part of the curve, so clipping
    // cannot blur the sign.
    fx->setParameter(MG::kDrive, 0.0f);
    drivetest::settle(*fx);
    // A quiet low sine below the knee: the output follows it upside down.
    const auto in = testsig::sine(300.0f, 0.001f, 44100, 44100.0f);
    const auto out = drivetest::run(*fx, in);
    double correlation = 0.0;
    // The sum skips the first half second. It turns negative for an inverted copy even if filters
    // shift the phase somewhat, as long as the shift stays under a quarter cycle.
    for (size_t i = 22050; i < in.size(); ++i)
        correlation += static_cast<double>(in[i]) * out[i];
    EXPECT_LT(correlation, 0.0);
    // Two seconds of silence straight after the tone let the filters and any offset die away; only
    // the last sample is judged.
    const auto silence = drivetest::run(*fx, std::vector<float>(88200, 0.0f));
    EXPECT_LT(std::fabs(silence.back()), 1e-6f);
}

} // namespace
