/*
 * Turns the knobs of one effect instance and reads the gains and shelf responses that result, then
 * plays short signals through it to check polarity and distortion. Filter responses are read after
 * a settle run, because the filters take time to reach a new knob position. The gain and level
 * targets answer the knobs without audio, as the volume checks show.
 */
#include "Distortion/FxJHSSuperBoltV2.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

using SB = FxJHSSuperBoltV2;
using drivetest::db;

TEST(SuperBolt, TheDriveSetsBothStagesAndTheShelves)
{
    struct Row {
        float drive, inputDb, stageDb, outputDb, driveShelfDb, clipperShelfDb;
    };
    // The drive moves gain from one stage to another: from 0 to 1 the input gain climbs from -72
    // dB to 36.8 dB while the output gain drops from -7 dB to -14 dB.
    const Row rows[] = {
        {0.0f, -72.0f, -9.0f, -7.0f, -23.5f, 0.0f},
        {0.5f, 10.5f + 20.0f, -3.0f, -13.0f, -23.5f, 0.0f},
        {1.0f, 16.8f + 20.0f, 8.998f, -14.0f, -36.5f, -4.999f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drive);
        auto fx = drivetest::make<SB>();
        fx->setParameter(SB::kDrive, r.drive);
        drivetest::settle(*fx);
        EXPECT_NEAR(db(fx->inputGainTarget()), r.inputDb, 0.01);
        EXPECT_NEAR(db(fx->stageGainTarget()), r.stageDb, 0.01);
        EXPECT_NEAR(db(fx->outputGainTarget()), r.outputDb, 0.01);
        // Half the sample rate is the top of the band, where a high shelf shows its full gain.
        EXPECT_NEAR(drivetest::gainDb(fx->driveShelf(), 22050.0, 44100.0), r.driveShelfDb, 0.02);
        EXPECT_NEAR(drivetest::gainDb(fx->clipperShelf(), 22050.0, 44100.0), r.clipperShelfDb, 0.02);
        fx->setParameter(SB::kGainSwitch, 1.0f);
        drivetest::settle(*fx, 256);
        EXPECT_NEAR(db(fx->inputGainTarget()), r.inputDb + 6.5, 0.01);
        EXPECT_EQ(fx->getParameterText(SB::kGainSwitch), L"High");
    }
}

TEST(SuperBolt, VolumeLawAndPolarity)
{
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<SB>();
    EXPECT_NEAR(fx->levelTarget(), 0.5083f, 1e-4f);
    fx->setParameter(SB::kVolume, 1.0f);
    EXPECT_NEAR(fx->levelTarget(), 3.981f, 1e-3f);
    EXPECT_EQ(fx->getParameterText(SB::kGainSwitch), L"Low");
    fx->setParameter(SB::kDrive, 0.15f); // the input gain exactly 20 dB: the clippers stay linear
    drivetest::settle(*fx);
    // A small positive click comes out with its main peak negative.
    std::vector<float> click(4096, 0.0f);
    click[100] = 0.001f;
    const auto out = drivetest::run(*fx, click);
    // The comparison is by magnitude but the iterator gives the signed sample, so the check below
    // sees the polarity of the largest peak.
    const auto peak = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_LT(*peak, 0.0f);
}

TEST(SuperBolt, TheClippersOffsetsFollowTheLevelSoASineGainsEvenHarmonics)
{
    // Each clipper shifts its input by its factor (0.5, then 0.2) times the
    // input's envelope: the clipping turns lopsided, and a symmetric curve
    // alone would give no second harmonic at all.
    platform::ScopedFlushToZero ftz;
    auto fx = drivetest::make<SB>();
    fx->setParameter(SB::kDrive, 1.0f);
    drivetest::settle(*fx);
    const auto out = drivetest::run(*fx, testsig::sine(441.0f, 0.5f, 44100, 44100.0f));
    auto amplitude = [&](double hz) {
        std::complex<double> sum = 0.0;
        // This is a Fourier sum at one frequency; the first half second is skipped to keep the
        // start-up transient out.
        for (size_t i = 22050; i < out.size(); ++i)
            sum += static_cast<double>(out[i]) * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / 44100.0);
        return std::abs(sum);
    };
    EXPECT_GT(db(amplitude(882.0) / amplitude(441.0)), -40.0);
}

} // namespace
