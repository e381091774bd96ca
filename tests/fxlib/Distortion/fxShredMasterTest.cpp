/*
 * Checks the gain, contour and bass laws of fxShredMaster against fixed points, then that its
 * output dies away after playing stops. The laws are read from static functions or from the
 * response of single filter sections.
 */
#include "Distortion/fxShredMaster.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using Shred = fxShredMaster;

TEST(ShredMaster, GainAndToneLaws)
{
    struct Gain {
        float v, db;
    };
    for (const Gain& g : {Gain{0.0f, -38.0f}, Gain{0.5f, -11.29f}, Gain{0.6f, -8.23f}, Gain{1.0f, 0.03f}})
        EXPECT_NEAR(Shred::gainDb(g.v), g.db, 0.01f) << g.v;
    struct Contour {
        float v, db, hz, q;
    };
    // The lower half of the knob is a gentle line: 0.49 gives -2 - 3 * 0.49 = -3.47 dB at 200 +
    // 200 * 0.49 = 298 Hz. The row at 0.5 guards the joint with the much deeper upper half.
    for (const Contour& c : {Contour{0.0f, -2.0f, 200.0f, 0.2f}, Contour{0.49f, -3.47f, 298.0f, 0.2f},
                             Contour{0.5f, -3.5f, 300.0f, 0.2f}, Contour{1.0f, -20.0f, 700.0f, 0.6f}}) {
        const Shred::Peak p = Shred::contour(c.v);
        EXPECT_NEAR(p.gainDb, c.db, 1e-5f) << c.v;
        EXPECT_NEAR(p.hz, c.hz, 1e-3f) << c.v;
        EXPECT_NEAR(p.q, c.q, 1e-6f) << c.v;
    }
    auto fx = drivetest::make<Shred>();
    fx->setParameter(Shred::kBass, 0.0f);
    EXPECT_NEAR(drivetest::gainDb(fx->section(0), 0.0, 44100.0), -22.0, 0.05);
    fx->setParameter(Shred::kBass, 1.0f);
    EXPECT_NEAR(drivetest::gainDb(fx->section(0), 0.0, 44100.0), -14.0, 0.05);
    EXPECT_NEAR(drivetest::gainDb(fx->section(2), 0.0, 44100.0), -3.5, 0.01);
    EXPECT_EQ(fx->getParameterText(Shred::kGain), L"6.0");
}

TEST(ShredMaster, SilenceInGivesSilenceOut)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<Shred>();
    // Half a second of guitar loads the filters first; from a fresh state, silence would prove
    // little.
    drivetest::run(*fx, testsig::guitar(22050, 44100.0f));
    const auto out = drivetest::run(*fx, std::vector<float>(44100, 0.0f));
    EXPECT_LT(std::fabs(out.back()), 1e-6f);
}

} // namespace
