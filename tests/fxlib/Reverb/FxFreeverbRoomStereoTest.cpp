#include "Reverb/FxFreeverbRoomStereo.h"

#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

class RoomAtRate : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static void setRate(FxFreeverbRoomStereo& room, float rate)
    {
        room.setSampleRate(rate);
        room.fxOnSampleRateChanged();
    }

    // Runs a block through the room with the two given buffers as in and out.
    static void run(FxFreeverbRoomStereo& room, std::vector<float>& l, std::vector<float>& r, int channels = 2)
    {
        float* io[2] = {l.data(), r.data()};
        DravikLib::IFxCommon::ProcessParam p{channels, static_cast<int>(l.size()), io, io, io};
        room.process(p);
    }

    static void warmUp(FxFreeverbRoomStereo& room)
    {
        room.powerOn(true);
        // The fade-out of the bypass copy, then the fade-in of the input.
        for (int i = 0; i < 2; ++i) {
            std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
            run(room, l, r);
        }
    }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(RoomAtRate, PreDelayInSamples)
{
    struct Row {
        float rate, value;
        int samples;
    };
    for (Row row : {Row{44100.0f, 0.0f, 5}, Row{44100.0f, 0.003f, 5}, Row{44100.0f, 0.006f, 6},
                    Row{44100.0f, 0.42f, 420}, Row{48000.0f, 1.0f, 1088}, Row{96000.0f, 1.0f, 2177}}) {
        LibCommon::sampleRate = row.rate;
        FxFreeverbRoomStereo room;
        room.setParameter(FxFreeverbRoomStereo::kPreDelay, row.value);
        EXPECT_EQ(room.preDelaySamples(), row.samples) << row.rate << " " << row.value;
    }
    FxFreeverbRoomStereo room;
    setRate(room, 44100.0f);
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kPreDelay), L"predly 5 samples");
}

TEST_F(RoomAtRate, PreDelayStaysInsideItsLinesAtEveryRate)
{
    for (float rate : {192000.0f, 384000.0f}) {
        FxFreeverbRoomStereo room;
        setRate(room, rate);
        room.setParameter(FxFreeverbRoomStereo::kPreDelay, 0.75f);
        EXPECT_EQ(room.preDelaySamples(), static_cast<int>(std::round(rate / 44100.0f * 750.0f)));
        EXPECT_LT(room.preDelaySamples(), room.preDelayCapacity());
        room.setParameter(FxFreeverbRoomStereo::kPreDelay, 2.0f);
        EXPECT_LT(room.preDelaySamples(), room.preDelayCapacity());
        warmUp(room);
        std::vector<float> l(4096, 0.25f), r(4096, -0.25f);
        run(room, l, r);
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(RoomAtRate, TapsAndHaasDelayFollowTheRate)
{
    FxFreeverbRoomStereo room;
    setRate(room, 48000.0f);
    std::vector<int> taps;
    for (int k = 0; k < 6; ++k)
        taps.push_back(room.tapDelay(k));
    EXPECT_EQ(taps, (std::vector<int>{162, 562, 512, 154, 46, 113}));
    EXPECT_EQ(room.haasLength(), 120);
    EXPECT_EQ(room.haasDelay(), 96);
    setRate(room, 96000.0f);
    taps.clear();
    for (int k = 0; k < 6; ++k)
        taps.push_back(room.tapDelay(k));
    EXPECT_EQ(taps, (std::vector<int>{324, 1125, 1025, 309, 93, 226}));
}

TEST_F(RoomAtRate, GainLawsOfWidthAndBalance)
{
    FxFreeverbRoomStereo room;
    EXPECT_NEAR(room.reverb().combFeedback(), 0.455f * 0.4995f + 0.15f, 1e-6f);
    room.setParameter(FxFreeverbRoomStereo::kWidth, 0.0f);
    EXPECT_FLOAT_EQ(room.midGain(), 1.0f);
    EXPECT_FLOAT_EQ(room.sideGain(), 1.0f);
    EXPECT_FLOAT_EQ(room.outputTrim(), 1.0f);
    room.setParameter(FxFreeverbRoomStereo::kDryWet, 0.0f);
    EXPECT_NEAR(20.0f * std::log10(room.dryGainTarget()), 2.0f, 1e-4f);
    EXPECT_NEAR(20.0f * std::log10(room.wetGainTarget()), -4.0f, 1e-4f);
    room.setParameter(FxFreeverbRoomStereo::kDryWet, 1.0f);
    EXPECT_NEAR(20.0f * std::log10(room.dryGainTarget()), -2.0f, 1e-4f);
    EXPECT_NEAR(20.0f * std::log10(room.wetGainTarget()), 4.0f, 1e-4f);
    room.setParameter(FxFreeverbRoomStereo::kDamping, 0.9f);
    EXPECT_NEAR(room.reverb().combDamping(), std::exp(-2.0f * 3.14159265f * 2433.0f / 44100.0f), 1e-5f);
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kDamping), L"9.0");
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kHighPass), L"60.0Hz");
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kLowPass), L"8000.0Hz");
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kRoomSize), L"RoomSize 0.50");
    EXPECT_EQ(room.getParameterText(FxFreeverbRoomStereo::kLevel), L"RevbLv 0.50");
    EXPECT_EQ(room.getParameterText(8), L" ");
}

TEST_F(RoomAtRate, FirstReflectionOfAnImpulseArrivesAfterPreDelayAndShortestTap)
{
    FxFreeverbRoomStereo room;
    setRate(room, 44100.0f);
    warmUp(room);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    l[0] = 1.0f;
    r[0] = 1.0f;
    run(room, l, r);
    for (int i = 1; i < 47; ++i)
        ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_NE(l[47], 0.0f);
}

TEST_F(RoomAtRate, InPlaceEqualsSeparateBuffersAndResetLeavesSilence)
{
    FxFreeverbRoomStereo a, b;
    setRate(a, 48000.0f);
    setRate(b, 48000.0f);
    warmUp(a);
    warmUp(b);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int block = 0; block < 40; ++block) {
        std::vector<float> l(256), r(256);
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = u(random);
            r[i] = u(random);
        }
        std::vector<float> inL = l, inR = r, outL(256), outR(256);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        DravikLib::IFxCommon::ProcessParam p{2, 256, in, out, in};
        a.process(p);
        run(b, l, r);
        ASSERT_EQ(outL, l);
        ASSERT_EQ(outR, r);
    }
    b.reset();
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    run(b, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

} // namespace
