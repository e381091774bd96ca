/*
 * Checks how an IRLoader accepts, resamples and plays an impulse response. Samples go in as raw
 * bytes through setBinaryData, are checked against the response rate set beforehand, and become
 * coefficients at the host rate, which play then runs on short inputs. Inversion is on in a new
 * loader, so tests that expect upright output switch it off first. A refused load leaves the
 * previous response in place.
 */
#include "Cab/IRLoader.h"

#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The values are a decaying sine within -1 to 1, so they pass the loader's range check and a test
// can spoil single samples on purpose.
std::vector<float> ramp(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i)) * std::exp(-0.002f * static_cast<float>(i));
    return v;
}

// The input is taken by value, so process works on a writable copy and the caller can play the
// same vector again.
std::vector<float> play(IRLoader& loader, std::vector<float> x)
{
    std::vector<float> y(x.size());
    loader.process(x.data(), y.data(), static_cast<int>(x.size()));
    return y;
}

TEST(IRLoader, ANewLoaderNegatesItsInput)
{
    platform::ScopedFlushToZero ftz;
    IRLoader loader;
    EXPECT_EQ(loader.getParameter(IRLoader::kInvert), 1.0f);
    EXPECT_EQ(loader.getParameter(IRLoader::kResponseRate), 44100.0f);
    EXPECT_EQ(loader.getParameter(IRLoader::kHostRate), 44100.0f);
    const std::vector<float> x = {0.5f, -0.25f, 1.0f};
    // A new loader holds a unit impulse, so the output is exactly the input with its sign turned.
    EXPECT_EQ(play(loader, x), (std::vector<float>{-0.5f, 0.25f, -1.0f}));
    loader.setParameter(IRLoader::kInvert, 0.0f);
    EXPECT_EQ(play(loader, x), x);
}

TEST(IRLoader, RefusesWhatItCannotPlaySafely)
{
    IRLoader loader;
    auto samples = ramp(2048);
    EXPECT_FALSE(loader.setBinaryData(1, samples.data(), 8192));
    EXPECT_FALSE(loader.setBinaryData(0, nullptr, 8192));
    EXPECT_FALSE(loader.setBinaryData(0, samples.data(), 3)); // no whole sample
    EXPECT_FALSE(loader.setBinaryData(0, samples.data(), -8));
    // 7999 lies just under the lowest accepted rate, 8000. A rate of 0 is a separate case, tested
    // in SamplesWaitForTheirRate.
    for (float rate : {7999.0f, 384001.0f, -44100.0f}) {
        loader.setParameter(IRLoader::kResponseRate, rate);
        EXPECT_FALSE(loader.setBinaryData(0, samples.data(), 8192)) << rate;
    }
    // Ten seconds at most.
    loader.setParameter(IRLoader::kResponseRate, 8000.0f);
    // The length limit depends on the response rate: 10 s at 8000 Hz is 80000 samples, and one
    // more is refused.
    std::vector<float> tenSeconds(80000, 0.0f), longer(80001, 0.0f);
    EXPECT_TRUE(loader.setBinaryData(0, tenSeconds.data(), 80000 * 4));
    EXPECT_FALSE(loader.setBinaryData(0, longer.data(), 80001 * 4));
    EXPECT_EQ(loader.getBinaryDataSize(0), 80000 * 4);
    // A destination too small for the samples is refused, not overrun.
    std::vector<float> small(10);
    EXPECT_FALSE(loader.getBinaryData(0, small.data(), 40));
    EXPECT_EQ(loader.getBinaryDataSize(1), 0);
}

TEST(IRLoader, RefusesSamplesThatAreNotFiniteOrBeyondAnyAudioScale)
{
    platform::ScopedFlushToZero ftz;
    IRLoader loader;
    loader.setParameter(IRLoader::kInvert, 0.0f);
    const std::vector<float> unit = {1.0f};
    ASSERT_TRUE(loader.setBinaryData(0, unit.data(), 4));
    // The magnitude limit lies between 32768, accepted below, and 65537, refused here.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), 1.0e30f, -65537.0f}) {
        auto samples = ramp(256);
        samples[100] = bad;
        EXPECT_FALSE(loader.setBinaryData(0, samples.data(), 256 * 4)) << bad;
    }
    // The response already loaded keeps playing.
    EXPECT_EQ(loader.getBinaryDataSize(0), 4);
    EXPECT_EQ(play(loader, {0.5f, -0.25f}), (std::vector<float>{0.5f, -0.25f}));
    // A 16-bit file's integers handed in unscaled are still taken.
    auto loud = ramp(256);
    loud[0] = -32768.0f;
    EXPECT_TRUE(loader.setBinaryData(0, loud.data(), 256 * 4));
}

TEST(IRLoader, LoadsAtTheHostRate)
{
    platform::ScopedFlushToZero ftz;
    const auto samples = ramp(2048);
    IRLoader loader;
    // 8194 bytes: the two extra bytes are dropped.
    ASSERT_TRUE(loader.setBinaryData(0, samples.data(), 8194));
    EXPECT_EQ(loader.firLength(), 2048);
    EXPECT_EQ(loader.getBinaryDataSize(0), 8192);
    EXPECT_EQ(std::vector<float>(loader.coefficients().data, loader.coefficients().data + 2048), samples);

    loader.setSampleRate(96000.0f);
    // 2048 x 96000 / 44100 = 4458.2, rounded to 4458. The scale 44100 / 96000 = 0.459375 makes up
    // for the extra taps, so the overall gain stays the same.
    EXPECT_EQ(loader.firLength(), 4458);
    EXPECT_FLOAT_EQ(loader.scaleFactor(), 0.459375f);
    EXPECT_NEAR(loader.coefficients().data[0], samples[0] * 0.459375f, 1e-7f);
    EXPECT_NEAR(loader.coefficients().data[4457], samples[2047] * 0.459375f, 1e-7f);
    std::vector<float> back(2048);
    // What is read back are the samples as loaded, not the resampled coefficients.
    ASSERT_TRUE(loader.getBinaryData(0, back.data(), 8192));
    EXPECT_EQ(back, samples);

    // 2229 samples at 48 kHz played at 44.1 kHz.
    IRLoader other;
    other.setParameter(IRLoader::kResponseRate, 48000.0f);
    const auto longer = ramp(2229);
    ASSERT_TRUE(other.setBinaryData(0, longer.data(), 2229 * 4));
    // 2229 x 44100 / 48000 = 2047.9, so the length is rounded to the nearest sample, not cut down.
    EXPECT_EQ(other.firLength(), 2048);
    EXPECT_NEAR(other.scaleFactor(), 1.0884f, 1e-4f);
}

TEST(IRLoader, SamplesWaitForTheirRate)
{
    platform::ScopedFlushToZero ftz;
    IRLoader loader;
    loader.setParameter(IRLoader::kInvert, 0.0f);
    // Rate 0 means not known yet: the samples are accepted and kept, but play only once a usable
    // rate is set.
    loader.setParameter(IRLoader::kResponseRate, 0.0f);
    const std::vector<float> h = {0.5f, 0.25f};
    ASSERT_TRUE(loader.setBinaryData(0, h.data(), 8));
    EXPECT_EQ(play(loader, {1.0f, 0.0f}), (std::vector<float>{1.0f, 0.0f})) << "still the unit impulse";
    loader.setParameter(IRLoader::kResponseRate, 44100.0f);
    // The 1 from the earlier call lies two samples back, out of reach of two taps, so it cannot
    // disturb this result.
    EXPECT_EQ(play(loader, {1.0f, 0.0f, 0.0f}), (std::vector<float>{0.5f, 0.25f, 0.0f}));
}

TEST(IRLoader, LevelInvertAndBypass)
{
    platform::ScopedFlushToZero ftz;
    const std::vector<float> h = {0.5f, 0.25f};
    const std::vector<float> x = {1.0f, 0.0f, -1.0f};
    IRLoader loader;
    ASSERT_TRUE(loader.setBinaryData(0, h.data(), 8));
    // The level is given directly in dB: -12 dB is 10^(-12/20), about 0.2512.
    loader.setParameter(IRLoader::kLevel, -12.0f);
    EXPECT_NEAR(loader.levelGain(), 0.2512f, 1e-4f);
    const auto y = play(loader, x);
    const float g = loader.levelGain();
    EXPECT_FLOAT_EQ(y[0], -0.5f * g);
    EXPECT_FLOAT_EQ(y[1], -0.25f * g);
    EXPECT_FLOAT_EQ(y[2], 0.5f * g);
    // Bypass skips both the response and the inversion, but the level still applies.
    loader.setParameter(IRLoader::kBypass, 1.0f);
    const auto bypassed = play(loader, x);
    for (size_t k = 0; k < x.size(); ++k)
        EXPECT_EQ(bypassed[k], x[k] * g);
}

} // namespace
