/*
 * Checks the acoustic preamp's switch texts, knob laws, compressor coefficients and level meter.
 * The first two tests set a parameter and read the matching getter straight away, with no audio in
 * between. The meter test has to run audio, because a reading changes only when a measuring window
 * has ended. It reads through a small helper that fetches the value as raw bytes from realtime
 * channel 0.
 */
#include "Distortion/FxAcousticPreamp.h"
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

namespace {

using AP = FxAcousticPreamp;

// Starts from 99, which lies outside the meter's range of -20 to 3 dB, so a buffer that was never
// written shows up in the caller's comparison. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
float meter(AP& fx)
{
    float db = 99.0f;
    EXPECT_TRUE(fx.getRealtimeData(0, &db, 4));
    return db;
}

TEST(AcousticPreamp, SwitchTextsAndValueLists)
{
    auto fx = drivetest::make<AP>();
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    };
    // The values sit at or beside the switching points: 0.5 already turns the pad on, 0.49 is
    // still normal phase, and the low-cut's three positions are probed at 0.33, 0.5 and 0.67.
    for (const Row& r : {Row{AP::kPad, 0.0f, L"OFF"}, Row{AP::kPad, 0.5f, L"-20dB"}, Row{AP::kPhase, 0.49f, L"Normal"},
                         Row{AP::kPhase, 1.0f, L"Inverse"}, Row{AP::kLowCut, 0.0f, L"Low-cut"},
                         Row{AP::kLowCut, 0.33f, L"Low-cut"}, Row{AP::kLowCut, 0.5f, L"Low-mid-cut"},
                         Row{AP::kLowCut, 0.67f, L"Flat"}, Row{AP::kGain, 0.6f, L"6.0"}})
        EXPECT_EQ(fx->getParameterText(r.index, r.value), r.text) << r.index << " " << r.value;
    EXPECT_EQ(fx->getParameterTypeAndValueList(AP::kLowCut).second, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(fx->getParameterTypeAndValueList(AP::kPad).first, 1);
    // At exactly 0.33 the text reads "Low-cut" while the filter takes the narrow 200 Hz setting.
    fx->setParameter(AP::kLowCut, 0.33f);
    EXPECT_EQ(fx->lowCut().frequency, 200.0f);
    // The sign of the gain at 200 Hz tells the two filter settings apart: a boost at 0.33, a cut
    // at 0.32.
    EXPECT_GT(drivetest::gainDb(fx->lowCut(), 200.0, 44100.0), 0.0);
    fx->setParameter(AP::kLowCut, 0.32f);
    EXPECT_LT(drivetest::gainDb(fx->lowCut(), 200.0, 44100.0), 0.0);
}

TEST(AcousticPreamp, KnobLawsAndCompressorCoefficients)
{
    auto fx = drivetest::make<AP>();
    EXPECT_EQ(fx->thresholdDb(), 6.0f);
    // A ratio of 1 means no compression at the default. Fully up, the threshold falls to -25 dB
    // and the ratio rises to 5, so 10 dB above the threshold come out as 2 dB.
    EXPECT_EQ(fx->ratio(), 1.0f);
    fx->setParameter(AP::kCompressor, 1.0f);
    EXPECT_EQ(fx->thresholdDb(), -25.0f);
    EXPECT_EQ(fx->ratio(), 5.0f);
    fx->setParameter(AP::kPad, 1.0f);
    fx->setParameter(AP::kPhase, 1.0f);
    // Pad and phase share one factor: -20 dB is 0.1, and the inversion makes it -0.1.
    EXPECT_FLOAT_EQ(fx->inputFactor(), -0.1f);
    struct Row {
        float level, gain;
    };
    // The level law runs 12 dB either way from the middle: 0.2512 is -12 dB and 3.981 is +12 dB.
    for (const Row& r : {Row{0.5f, 1.0f}, Row{0.0f, 0.2512f}, Row{1.0f, 3.981f}}) {
        fx->setParameter(AP::kLevel, r.level);
        EXPECT_NEAR(fx->levelTarget(), r.gain, 1e-3f);
    }
    // These match 1/4410 and 1/22050, time constants of 100 ms for the attack and 500 ms for the
    // release at 44.1 kHz.
    EXPECT_NEAR(fx->attackCoeff(), 0.0002267f, 1e-7f);
    EXPECT_NEAR(fx->releaseCoeff(), 0.00004535f, 1e-8f);
}

TEST(AcousticPreamp, TheMeterReportsEveryFiftyMillisecondsWithinItsRange)
{
    platform::ScopedFlushToZero ftz;
    // The rate is set before the pedal is built, since the window length counted in samples
    // depends on it.
    LibCommon::sampleRate = 44100.0f;
    AP fx;
    EXPECT_EQ(fx.realtimeDataSize(0), 4);
    EXPECT_EQ(fx.realtimeDataSize(1), 0);
    float unused = 0.0f;
    EXPECT_FALSE(fx.getRealtimeData(1, &unused, 4));
    EXPECT_FALSE(fx.getRealtimeData(0, nullptr, 4));
    // A buffer shorter than the float is refused and left as it was.
    unsigned char shortBuffer[3] = {7, 7, 7};
    EXPECT_FALSE(fx.getRealtimeData(0, shortBuffer, 3));
    EXPECT_EQ(shortBuffer[0] + shortBuffer[1] + shortBuffer[2], 21);
    EXPECT_EQ(meter(fx), 0.0f); // before the first window
    fx.powerOn(true);
    fx.setParameter(AP::kLevel, 1.0f);
    drivetest::run(fx, testsig::sine(1000.0f, 0.9f, 44100, 44100.0f));
    EXPECT_EQ(meter(fx), 3.0f); // louder than +3 dB: held at the top
    // 2205 samples measured, the 2206th reports: silence reads as the bottom.
    drivetest::run(fx, std::vector<float>(44100, 0.0f));
    // Two full cycles of 2206 samples guarantee that one whole window holds nothing but silence,
    // wherever in its window the meter stood when this run began.
    drivetest::run(fx, std::vector<float>(2206 * 2, 0.0f));
    EXPECT_EQ(meter(fx), -20.0f);
}

} // namespace
