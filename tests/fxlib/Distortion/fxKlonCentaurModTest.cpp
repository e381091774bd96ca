/*
 * Checks the gain knob, the treble shelf, the clipper and level, and the mix that brings the clean
 * input back in. Filters are read after settling, while the shelf law and the clip curve are
 * static functions and are called directly. The mix test works by contrast: two instances get the
 * same tone at very different loudness and must end at opposite ends of the mix.
 */
#include "Distortion/fxKlonCentaurMod.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using drivetest::db;
using drivetest::gainDb;

TEST(KlonCentaur, TheGainKnobMovesPreGainAndMidPeakTogether)
{
    struct Row {
        float gain, preDb, midDb;
    };
    // Most of the movement is in the upper half of the knob: the mid peak gains 0.51 dB up to 0.5,
    // then 14.76 dB more up to 1.
    for (const Row& r : {Row{0.0f, 30.46f, -3.30f}, Row{0.5f, 30.72f, -2.79f}, Row{1.0f, 43.07f, 11.97f}}) {
        SCOPED_TRACE(r.gain);
        auto fx = drivetest::make<fxKlonCentaurMod>();
        fx->setParameter(fxKlonCentaurMod::kGain, r.gain);
        drivetest::settle(*fx);
        EXPECT_NEAR(db(fx->preGain()), r.preDb, 0.01);
        EXPECT_NEAR(gainDb(fx->midFilter(), 1340.0, 44100.0), r.midDb, 0.01);
    }
}

TEST(KlonCentaur, TheTrebleShelfJumpsItsCornerAtTheMiddle)
{
    struct Row {
        float treble, gainDb, hz;
    };
    // The value 0.5 still belongs to the lower segment. The next row is barely above it, yet both
    // the corner and the gain step, from 914 to 1010 Hz and from about -0.05 to 0.15 dB.
    for (const Row& r : {Row{0.0f, -10.3214f, 914.0f}, Row{0.5f, -0.047598839f, 914.0f}, Row{0.5000001f, 0.15f, 1010.0f},
                         Row{0.88f, 8.73f, 1010.0f}, Row{1.0f, 13.97f, 1010.0f}}) {
        SCOPED_TRACE(r.treble);
        EXPECT_NEAR(fxKlonCentaurMod::trebleShelfDb(r.treble), r.gainDb, 0.005f);
        EXPECT_EQ(fxKlonCentaurMod::trebleShelfHz(r.treble), r.hz);
    }
    // The default treble settles on its shelf.
    auto fx = drivetest::make<fxKlonCentaurMod>();
    drivetest::settle(*fx);
    EXPECT_NEAR(drivetest::gainDb(fx->trebleFilter(), 22050.0, 44100.0), 8.73, 0.01);
    EXPECT_EQ(fx->trebleFilter().frequency, 1010.0f);
}

TEST(KlonCentaur, ClipperAndLevelPassTheirDocumentedPoints)
{
    EXPECT_NEAR(fxKlonCentaurMod::clip(0.1f), 0.0968f, 1e-4f);
    EXPECT_NEAR(fxKlonCentaurMod::clip(1.0f), 0.5977f, 1e-4f);
    EXPECT_NEAR(fxKlonCentaurMod::clip(10.0f), 1.2381f, 1e-4f);
    // The same size as for +10 shows the curve is symmetric.
    EXPECT_NEAR(fxKlonCentaurMod::clip(-10.0f), -1.2381f, 1e-4f);
    auto fx = drivetest::make<fxKlonCentaurMod>();
    EXPECT_NEAR(fx->levelGain(), 0.342526f, 1e-5f);
    fx->setParameter(fxKlonCentaurMod::kLevel, 0.0f);
    EXPECT_EQ(fx->levelGain(), 0.0f);
}

TEST(KlonCentaur, TheCleanInputJoinsOnlyWhenTheProcessedSignalIsLoud)
{
    platform::ScopedFlushToZero ftz;
    auto quiet = drivetest::make<fxKlonCentaurMod>();
    drivetest::run(*quiet, testsig::sine(200.0f, 0.0005f, 22050, 44100.0f));
    EXPECT_LT(quiet->dynamicMix().mix, 1e-3f);
    // A fresh instance keeps the quiet run's envelope and mix out of this measurement.
    auto loud = drivetest::make<fxKlonCentaurMod>();
    drivetest::run(*loud, testsig::sine(200.0f, 0.5f, 22050, 44100.0f));
    EXPECT_GT(loud->dynamicMix().mix, 0.9f);
    // The bass lift follows the mix at 3 dB for a full mix, so a mix of 0.9 gives 2.7 dB.
    EXPECT_NEAR(loud->dynamicMix().bassGainDb, 3.0f * loud->dynamicMix().mix, 1e-6f);
}

} // namespace
