/*
 * Checks a lo-fi amp that combines a sample-rate reducer, high-pass and low-pass shelves, a
 * volume, a texture drive and a transformer stage with a short delay. Most tests set a knob and
 * read the derived filter or gain values directly, while the transformer and reset tests compare
 * processed samples. The amp takes its rate from the global LibCommon::sampleRate when it is
 * built, so that value must be set before construction.
 */
#include "Amp/tarnOneLoFiAmp.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Some tests change the global sample rate. Setting it both before and after each test keeps one
// test's rate from leaking into the next.
class LoFiAmpTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(LoFiAmpTest, DefaultsSelectTheEightKilohertzReducer)
{
    tarnOneLoFiAmp amp;
    EXPECT_EQ(amp.getNumParameters(), 7);
    EXPECT_EQ(amp.sampleRateReducer().targetRate(), 8000.0f);
    EXPECT_EQ(amp.sampleRateReducer().runningRate(), 44100.0f);
    EXPECT_EQ(amp.getParameterText(6), L"FS 8000f");
    EXPECT_EQ(amp.getParameterText(6, 0.1f), L"FS 8000f");
    EXPECT_EQ(amp.getParameterText(0), L"6.5");
    // Default position 0.65 lies 0.15 above the 0 dB centre, and the upper half climbs 12 dB per
    // unit: 0.15 x 12 = 1.8 dB.
    EXPECT_NEAR(amp.volumeDb(), 1.8f, 1e-5f);
    // Index 7 is one past the last parameter, so the call must leave the stored values alone.
    amp.setParameter(7, 0.0f);
    EXPECT_EQ(amp.getParameter(0), 0.65f);
}

TEST_F(LoFiAmpTest, HighPassAndLowPassKnobMaps)
{
    tarnOneLoFiAmp amp;
    amp.setParameter(tarnOneLoFiAmp::kHighPass, 1.0f);
    EXPECT_NEAR(amp.highPassShelf().gainDb, -27.509f, 1e-3f);
    EXPECT_NEAR(amp.highPassShelf().frequencyHz, 115.054f, 1e-3f);
    EXPECT_EQ(amp.highPassShelf().q, 4.0f);
    amp.setParameter(tarnOneLoFiAmp::kHighPass, 0.0f);
    EXPECT_EQ(amp.highPassShelf().gainDb, 0.0f);
    EXPECT_EQ(amp.highPassShelf().frequencyHz, 30.0f);

    // One knob drives both shelves: they share the same gain but differ in frequency and Q. At
    // zero both return to exactly 0 dB.
    amp.setParameter(tarnOneLoFiAmp::kLowPass, 1.0f);
    EXPECT_NEAR(amp.lowPassShelf(0).gainDb, -40.066f, 1e-3f);
    EXPECT_NEAR(amp.lowPassShelf(0).frequencyHz, 2998.8f, 0.05f);
    EXPECT_NEAR(amp.lowPassShelf(0).q, 4.0f, 1e-6f);
    EXPECT_NEAR(amp.lowPassShelf(1).gainDb, -40.066f, 1e-3f);
    EXPECT_NEAR(amp.lowPassShelf(1).frequencyHz, 8498.2f, 0.05f);
    EXPECT_NEAR(amp.lowPassShelf(1).q, 3.5f, 1e-6f);
    amp.setParameter(tarnOneLoFiAmp::kLowPass, 0.0f);
    EXPECT_EQ(amp.lowPassShelf(0).gainDb, 0.0f);
    EXPECT_EQ(amp.lowPassShelf(1).gainDb, 0.0f);
}

TEST_F(LoFiAmpTest, VolumeAndTextureMaps)
{
    tarnOneLoFiAmp amp;
    const struct {
        // The volume curve is steep at the bottom and gentler above: 38 dB over the first tenth, 9
        // dB up to 0.25, then 12 dB per unit.
        float knob, db;
    } volume[] = {{0.0f, -50.0f}, {0.1f, -12.0f}, {0.25f, -3.0f}, {0.5f, 0.0f}, {0.65f, 1.8f}, {1.0f, 6.0f}};
    for (const auto& row : volume) {
        amp.setParameter(tarnOneLoFiAmp::kVolume, row.knob);
        EXPECT_NEAR(amp.volumeDb(), row.db, 1e-4f) << row.knob;
    }
    amp.setParameter(tarnOneLoFiAmp::kTexture, 0.0f);
    EXPECT_EQ(amp.boostDrive(), 1.0f);
    amp.setParameter(tarnOneLoFiAmp::kTexture, 1.0f);
    // Full texture is 9 dB of drive, a factor of about 2.82; zero texture is a factor of 1.
    EXPECT_NEAR(amp.boostDrive(), std::pow(10.0f, 9.0f / 20.0f), 1e-5f);
}

TEST_F(LoFiAmpTest, TransformerReachesIntoEarlierBlocksWhenBlocksAreShort)
{
    std::vector<float> input(64);
    GuitarSignal(44100.0f).fill(input.data(), 64);
    for (float& v : input)
        v *= 1.5f;
    for (int delay : {3, 6}) {
        tarnOneLoFiAmp::Transformer whole, pieces;
        whole.setDelay(delay);
        pieces.setDelay(delay);
        std::vector<float> a(64), b(64);
        whole.process(input.data(), a.data(), 64);
        // Block sizes cycle through 1, 2, 3 and 4, all shorter than the delay of 6, so delayed
        // samples must come from earlier blocks. The start advances by the old size before the
        // size changes, and the min trims the last block: at sample 63 the size is 3 but one
        // sample is left.
        for (int start = 0, size = 1; start < 64; start += size, size = size % 4 + 1) {
            const int n = std::min(size, 64 - start);
            pieces.process(input.data() + start, b.data() + start, n);
        }
        EXPECT_EQ(a, b) << delay;
    }
}

TEST_F(LoFiAmpTest, RateChangeKeepsTheControlsAndSetsTheTransformerDelay)
{
    // The factories must be registered before the effect can be created by name.
    DravikLib::initFactories();
    DravikLib::MultiChannelFx fx("Amp.RetroSonicSampler");
    fx.setParameter(tarnOneLoFiAmp::kHighPass, 1.0f);
    fx.setParameter(tarnOneLoFiAmp::kVolume, 0.25f);
    fx.setSampleRate(96000.0f);
    EXPECT_EQ(fx.getParameter(tarnOneLoFiAmp::kHighPass), 1.0f);
    EXPECT_EQ(fx.getParameter(tarnOneLoFiAmp::kVolume), 0.25f);
    EXPECT_EQ(fx.getParameterText(6), L"FS 8000f");

    LibCommon::sampleRate = 96000.0f;
    tarnOneLoFiAmp at96;
    // Six samples at 96 kHz and three at 48 kHz are the same 62.5 microseconds.
    EXPECT_EQ(at96.transformerDelay(), 6);
    LibCommon::sampleRate = 48000.0f;
    tarnOneLoFiAmp at48;
    EXPECT_EQ(at48.transformerDelay(), 3);
}

TEST_F(LoFiAmpTest, ResetKeepsTheStateAndClearsOnlyWhatWentNonFinite)
{
    // Takes the signal by value and processes that copy in place, so the caller's input survives
    // for the next run.
    auto run = [](tarnOneLoFiAmp& amp, std::vector<float> x) {
        float* io[1] = {x.data()};
        tarnOneLoFiAmp::ProcessParam p{1, static_cast<int>(x.size()), io, io, io};
        amp.process(p);
        return x;
    };
    std::vector<float> guitar(4096);
    GuitarSignal(44100.0f).fill(guitar.data(), 4096);
    tarnOneLoFiAmp kept, plain;
    // Both amps get the same history, so any later difference can only come from the reset of one
    // of them.
    for (auto* amp : {&kept, &plain}) {
        amp->powerOn(true);
        run(*amp, std::vector<float>(512, 0.0f));
        run(*amp, guitar);
    }
    kept.reset();
    EXPECT_EQ(run(kept, guitar), run(plain, guitar)) << "a finite state stays across reset";

    std::vector<float> huge = guitar;
    // The sample itself is finite, but squaring it already exceeds the float range of about
    // 3.4e38, so it can drive internal state to infinity.
    huge[10] = 1.0e30f;
    run(kept, huge);
    // Moving away from the default first shows that NaN restores 0.65 and does not just keep the
    // previous value.
    kept.setParameter(tarnOneLoFiAmp::kTexture, 0.2f);
    kept.setParameter(tarnOneLoFiAmp::kTexture, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(kept.getParameter(tarnOneLoFiAmp::kTexture), 0.65f) << "NaN takes the default";
    kept.setParameter(tarnOneLoFiAmp::kTexture, std::numeric_limits<float>::infinity());
    EXPECT_EQ(kept.getParameter(tarnOneLoFiAmp::kTexture), 1.0f);
    kept.setParameter(tarnOneLoFiAmp::kTexture, 0.65f);
    kept.reset();
    for (float y : run(kept, guitar))
        ASSERT_TRUE(std::isfinite(y));
}

} // namespace
