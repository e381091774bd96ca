/*
 * Feeds a loudness meter signals of known level and compares its readings with values worked out
 * by hand. The meter gathers a sample count and energy sums while it processes, and a reading is
 * 10 log10(energy / count) - 0.691 for the louder channel. The fixture powers the meter, runs
 * silence through it and zeroes the sums, so each test starts from an empty measurement.
 */
#include "VolNormalization/ComputeLKFS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class ComputeLKFSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter.prepare(48000.0f, meter.maxBlockSize());
        meter.powerOn(true);
        // The power fade lets the first block through unmeasured; start afresh after it.
        feed([](int) { return 0.0f; }, [](int) { return 0.0f; }, 512);
        restart();
    }

    // Empties the measurement but not the filters; the direct current test depends on their
    // settled state surviving this.
    void restart()
    {
        meter.setParameter(ComputeLKFS::kSampleCount, 0.0f);
        meter.setParameter(ComputeLKFS::kEnergy, 0.0f);
    }

    template <class Left, class Right>
    void feed(Left left, Right right, int samples, int channels = 2)
    {
        constexpr int n = 480;
        std::vector<float> l(n), r(n), o0(n), o1(n);
        // Runs whole blocks only, so the length is rounded up: 512 samples become 960. The sample
        // index runs on across blocks but starts at 0 again in the next call.
        for (int done = 0; done < samples; done += n) {
            for (int i = 0; i < n; ++i) {
                l[i] = left(done + i);
                r[i] = right(done + i);
            }
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {o0.data(), o1.data()};
            ComputeLKFS::ProcessParam p;
            p.iChannels = channels;
            p.iNumSamples = n;
            p.inputs = ins;
            p.outputs = outs;
            meter.process(p);
        }
    }

    ComputeLKFS meter;
};

auto sine(float hz, float amplitude)
{
    // Captures by value, as hz and amplitude are gone by the time the returned function runs.
    return [=](int i) { return amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 48000.0f); };
}

TEST_F(ComputeLKFSTest, ReadsZeroBeforeAnySampleAndAfterARestart)
{
    // With a count of zero there is nothing to divide by, so the reading is defined as 0.
    EXPECT_EQ(meter.getLKFS(), 0.0f);
    feed(sine(997.0f, 0.5f), sine(997.0f, 0.5f), 4800);
    EXPECT_NE(meter.getParameter(ComputeLKFS::kLoudness), 0.0f);
    restart();
    EXPECT_EQ(meter.getParameter(ComputeLKFS::kLoudness), 0.0f);
}

TEST_F(ComputeLKFSTest, FullScaleSineNearOneKilohertzReadsAboutMinusThree)
{
    // The reference point of the K-weighted loudness scale.
    feed(sine(997.0f, 1.0f), [](int) { return 0.0f; }, 48000);
    const float first = meter.getLKFS();
    // A full-scale sine has a mean square of 0.5, and 10 log10(0.5) = -3.01.
    EXPECT_NEAR(first, -3.01f, 0.1f);
    EXPECT_EQ(meter.getLKFS(), first) << "a second read without samples changes nothing";
}

TEST_F(ComputeLKFSTest, LouderChannelWinsAndMonoBlocksKeepTheOtherSum)
{
    feed([](int) { return 0.0f; }, sine(997.0f, 0.5f), 48000);
    // Half the amplitude is 6.02 dB less. Averaging in the silent channel would read another 3 dB
    // lower.
    EXPECT_NEAR(meter.getLKFS(), -3.01f - 6.02f, 0.1f);
    // A one-channel block leaves channel 1's sum untouched: the result is still channel 1's.
    feed(sine(997.0f, 0.25f), [](int) { return 0.0f; }, 4800, 1);
    // Channel 0 alone would read about -15. If the count grows from 48000 to 52800 over an
    // unchanged sum, the reading drops by 0.41, within the margin of 1.
    EXPECT_GT(meter.getLKFS(), -3.01f - 6.02f - 1.0f);
}

TEST_F(ComputeLKFSTest, DirectCurrentIsRemovedByTheHighPass)
{
    feed([](int) { return 0.5f; }, [](int) { return 0.5f; }, 48000); // settle the filters
    // The jump from 0 to 0.5 passes the high-pass as a transient, which would otherwise stay in
    // the sums.
    restart();
    feed([](int) { return 0.5f; }, [](int) { return 0.5f; }, 48000);
    // A 0.5 offset unfiltered would read -6.71 LKFS.
    EXPECT_LT(meter.getLKFS(), -80.0f);
}

TEST_F(ComputeLKFSTest, OutputsSilenceInPlaceOrNotAndMeasuresBothAlike)
{
    ComputeLKFS apart, shared;
    for (ComputeLKFS* m : {&apart, &shared}) {
        m->prepare(48000.0f, m->maxBlockSize());
        m->powerOn(true);
    }
    constexpr int n = 480;
    const auto wave = sine(997.0f, 0.5f);
    for (int block = 0; block < 20; ++block) {
        // The outputs start at 7, so a meter that never wrote them would be noticed.
        std::vector<float> l(n), r(n), o0(n, 7.0f), o1(n, 7.0f);
        for (int i = 0; i < n; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = wave(block * n + i);
        // Copied before either meter runs. Writing silence into a shared buffer before measuring
        // it would erase the signal.
        std::vector<float> sl(l), sr(r);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {o0.data(), o1.data()};
        apart.process(ComputeLKFS::ProcessParam{2, n, ins, outs, ins});
        float* both[2] = {sl.data(), sr.data()};
        shared.process(ComputeLKFS::ProcessParam{2, n, both, both, both});
        // Past the power switch's first block both are silent.
        for (int i = 0; block > 0 && i < n; ++i) {
            ASSERT_EQ(o0[static_cast<size_t>(i)], 0.0f) << "block " << block << " sample " << i;
            ASSERT_EQ(sl[static_cast<size_t>(i)], 0.0f) << "block " << block << " sample " << i;
        }
    }
    // Shows that the equal readings below come from the sine and not from two meters that measured
    // nothing.
    EXPECT_GT(apart.getLKFS(), -20.0f);
    EXPECT_EQ(apart.getLKFS(), shared.getLKFS());
}

TEST_F(ComputeLKFSTest, ParametersSetTheCountTheSumsAndTheResults)
{
    // With 100.9 kept as it is, the reading would be about 0.04 lower, far outside the tolerance.
    meter.setParameter(ComputeLKFS::kSampleCount, 100.9f);
    meter.setParameter(ComputeLKFS::kEnergy, 100.0f);
    // 10 log10(100 / 100) - 0.691: the count was truncated to 100.
    EXPECT_NEAR(meter.getLKFS(), -0.691f, 1e-6f);
    EXPECT_EQ(meter.getParameter(ComputeLKFS::kSampleCount), 0.0f);
    EXPECT_EQ(meter.getParameter(ComputeLKFS::kEnergy), 0.0f);
    EXPECT_EQ(meter.getNumParameters(), 3);
}

TEST_F(ComputeLKFSTest, ResetRestartsOnlyAReadingThatCannotRecover)
{
    feed(sine(997.0f, 1.0f), sine(997.0f, 1.0f), 48000);
    const float reading = meter.getLKFS();
    meter.reset();
    EXPECT_EQ(meter.getLKFS(), reading) << "finite sums stay";

    // The square of 1e30 is 1e60, far beyond the float limit of about 3.4e38. Once a sum is
    // infinite, no later sample can bring it back.
    feed([](int i) { return i == 100 ? 1.0e30f : 0.0f; }, [](int) { return 0.0f; }, 480);
    EXPECT_FALSE(std::isfinite(meter.getLKFS()));
    meter.reset();
    feed(sine(997.0f, 1.0f), sine(997.0f, 1.0f), 48000);
    EXPECT_NEAR(meter.getLKFS(), reading, 0.05f);
}

TEST_F(ComputeLKFSTest, CountsAndSumsOutOfRangeAreBounded)
{
    // Converting NaN or a value outside the target's range to an integer is undefined in C++, so
    // such counts must be bounded first. Only a NaN reading fails here.
    for (float count : {std::numeric_limits<float>::quiet_NaN(), -5.0f, 1.0e12f,
                        std::numeric_limits<float>::infinity()}) {
        meter.setParameter(ComputeLKFS::kSampleCount, count);
        meter.setParameter(ComputeLKFS::kEnergy, std::numeric_limits<float>::quiet_NaN());
        EXPECT_FALSE(std::isnan(meter.getLKFS())) << count;
    }
}

} // namespace
