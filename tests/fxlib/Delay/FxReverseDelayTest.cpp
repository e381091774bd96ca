/*
 * Checks the reverse delay's gain laws, that its output really runs backwards, and that its line
 * is long enough for the slowest tempo. Direction is judged statistically: a rising ramp goes in,
 * and the falling and rising steps of the output are counted. The length test ties the line to the
 * delay and the crossfade, because a reversed segment reads far behind the write position.
 */
#include "Delay/FxReverseDelay.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using delaytest::makeOn;
using delaytest::runMono;

class FxReverseDelayTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(FxReverseDelayTest, CrossfadeAndMixLaws)
{
    auto fx = makeOn<FxReverseDelay>(44100.0f);
    // 330.75 samples are 7.5 ms at 44.1 kHz.
    EXPECT_FLOAT_EQ(fx->fadeLength(), 330.75f);
    const struct {
        float mix, dry, wet;
    } rows[] = {{1.0f, 0.0f, 1.0f}, {0.75f, 1.0f, 1.0f}, {0.375f, 1.0f, 0.5f}};
    for (const auto& row : rows) {
        fx->setParameter(FxReverseDelay::kMix, row.mix);
        EXPECT_FLOAT_EQ(fx->dryGain(), row.dry);
        EXPECT_FLOAT_EQ(fx->wetGain(), row.wet);
    }
    EXPECT_EQ(fx->getParameterText(FxReverseDelay::kTime), L"1/4");
    fx->setParameter(FxReverseDelay::kTempoSync, 0.0f);
    EXPECT_EQ(fx->getParameterText(FxReverseDelay::kTime, 0.0f), L"100ms");
    EXPECT_EQ(fx->getParameter(5), 0.0f);
}

TEST_F(FxReverseDelayTest, SegmentsPlayTheRecordingBackwards)
{
    auto fx = makeOn<FxReverseDelay>(44100.0f);
    fx->setParameter(FxReverseDelay::kMix, 1.0f); // echoes only
    fx->setParameter(FxReverseDelay::kFeedback, 0.0f);
    fx->setParameter(FxReverseDelay::kTone, 1.0f);
    fx->setBpm(240.0f); // "1/4": 11025 samples
    // A slowly rising ramp comes back as falling stretches.
    std::vector<float> x(200000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(k) * 4e-6f;
    const std::vector<float> y = runMono(*fx, x, 512);
    int falling = 0, rising = 0;
    // About nine segments of 11025 samples have passed by here, so the line is filled with the
    // ramp.
    for (size_t k = 100000; k < y.size(); ++k)
        (y[k] < y[k - 1] ? falling : rising)++;
    // Crossfades and segment starts may rise, since each new segment holds later, higher values. A
    // fade of 331 samples is only 3% of a segment, well inside the tenth allowed here; equal
    // neighbours count as rising.
    EXPECT_GT(falling, 9 * rising);
}

TEST_F(FxReverseDelayTest, WholeNoteAtFortyBpmFitsAtEveryRate)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        auto fx = makeOn<FxReverseDelay>(rate);
        fx->setBpm(40.0f);
        fx->setParameter(FxReverseDelay::kTime, 1.0f);
        // A beat at 40 BPM lasts 1.5 s, so four make 6 s. At 192 kHz the line then needs 3 *
        // 1152000 + 1440 = 3457440 samples.
        EXPECT_FLOAT_EQ(fx->targetDelay(), 6.0f * rate) << rate;
        // A segment reaches back three delays and a crossfade.
        EXPECT_GE(static_cast<float>(fx->lineLength()), 3.0f * fx->targetDelay() + fx->fadeLength()) << rate;
    }
}

} // namespace
