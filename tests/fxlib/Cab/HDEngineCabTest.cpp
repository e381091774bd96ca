/*
 * Drives a whole HDEngineCab from outside, through parameters, audio blocks and meters, and
 * compares what comes out with values worked out by hand. Each test gets a powered cabinet from
 * make, or from unitCabinet when the gain has to be known, and sets its parameters. Tests that
 * read a steady level then run settle, so that fades and glides are over before the output is
 * checked. Audio reaches the cabinet only through block. The sample rate is a global shared
 * between tests, so the fixture puts it back to 44100 after each one.
 */
#include "Cab/HDEngineCab.h"

#include "Common/DspMath.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

class Cabinet : public ::testing::Test {
protected:
    // Without this, a test that called make at 48000 or 192000 would leave its rate in the global
    // for the next test in the same process.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // The global rate is written before the constructor runs, so anything derived from it during
    // construction already fits the rate given to prepare. Power comes on last and no audio has
    // run yet, so a test that needs full level must first feed blocks through the power fade.
    static std::unique_ptr<HDEngineCab> make(float rate = 44100.0f)
    {
        LibCommon::sampleRate = rate;
        auto cab = std::make_unique<HDEngineCab>();
        cab->prepare(rate, cab->maxBlockSize());
        cab->powerOn(true);
        return cab;
    }

    // Runs constant input for a second (past the power fade and every glide)
    // and returns the last output samples.
    static std::pair<float, float> settle(HDEngineCab& cab, float level = 0.5f, int channels = 2)
    {
        // The right output starts at 7, unlike any level the tests expect, so a mono run can show
        // that this buffer was left alone.
        std::vector<float> l(441, level), r(441, level), outL(441), outR(441, 7.0f);
        // 100 blocks of 441 samples are 44100, one second at the default rate. At a higher rate
        // the same loop covers less time.
        for (int b = 0; b < 100; ++b) {
            // The cabinet gets writable pointers to the inputs, so they are filled again for each
            // block instead of being assumed unchanged.
            std::fill(l.begin(), l.end(), level);
            std::fill(r.begin(), r.end(), level);
            block(cab, l, r, outL, outR, channels);
        }
        return {outL.back(), outR.back()};
    }

    static void block(HDEngineCab& cab, std::vector<float>& l, std::vector<float>& r, std::vector<float>& outL,
                      std::vector<float>& outR, int channels = 2)
    {
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data(), outR.data()};
        // The block length is taken from l alone, so the other buffers must be at least as long
        // for the channels in use.
        DravikLib::IFxCommon::ProcessParam p{channels, static_cast<int>(l.size()), in, out, in};
        cab.process(p);
    }

    // Row 20 (unit responses), the room muted: each microphone is 0.4 times
    // the input before its fader.
    static std::unique_ptr<HDEngineCab> unitCabinet()
    {
        auto cab = make();
        // The row is 1000 times the value plus 1, so 0.019 gives 19 + 1 = 20.
        cab->setParameter(HDEngineCab::kCabinet, 0.019f);
        cab->setParameter(HDEngineCab::kRoomMute, 1.0f);
        // 0.8 is 0 dB on the fader, and from 0.5 up the scale runs at 60 dB per unit, so 0.6 lies
        // 0.2 x 60 = 12 dB lower. Microphone 2 is still muted, as in a new cabinet, until a test
        // unmutes it.
        cab->setParameter(HDEngineCab::kMic1Level, 0.8f);
        cab->setParameter(HDEngineCab::kMic2Level, 0.6f); // -12 dB, to tell the two apart
        return cab;
    }

    // The size passed must match the 4 bytes of one meter value. A refused read fails the test
    // here and returns 0, which cannot be confused with the -60 floor of a silent meter.
    static float meter(HDEngineCab& cab, int index)
    {
        float v = 0.0f;
        EXPECT_TRUE(cab.getRealtimeData(index, &v, 4));
        return v;
    }

    // Held for the life of the fixture, so it is in force during each test body and decaying tails
    // reach zero instead of lingering as denormals.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(Cabinet, TextsOfANewInstance)
{
    auto cab = make();
    EXPECT_EQ(cab->row(), 1u);
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kCabinet), L"4x12 VH4");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic1Type), L"SM57 (Mic1)");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic2Type), L"MD421 (Mic2)");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic2Mute), L"Mute");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic1Level), L"-3.0 dB");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kOutputLevel), L"0.0 dB");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kOutputMute), L"Unmute");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic1Mute), L"Unmute (Mic1)");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic1Pan), L"0 (Center)");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kRoomMute), L"Unmute (MicRoom)");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kRoomMode), L"Reality");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kRoomLevel), L"50.0");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMicBlend), L"5.0");
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kMic1UserBypass), L"10.0");
    EXPECT_EQ(cab->getNumParameters(), 28);
    EXPECT_EQ(cab->getParameterTypeAndValueList(HDEngineCab::kCabinet).second.size(), 51u);
    EXPECT_EQ(cab->getParameterTypeAndValueList(HDEngineCab::kMic1Type),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.001f, 0.002f, 0.003f}}));
    EXPECT_EQ(cab->getParameterTypeAndValueList(HDEngineCab::kRoomMode),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 1.0f}}));
    // Pan lists the same two values as the room mode, so only the leading 0 against 1 tells a
    // continuous range from a choice between fixed values.
    EXPECT_EQ(cab->getParameterTypeAndValueList(HDEngineCab::kMic1Pan),
              (DravikLib::IFxCommon::TypeAndValueList{0, {0.0f, 1.0f}}));
}

TEST_F(Cabinet, ParameterTexts)
{
    auto cab = make();
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    };
    // The rows run in order on one cabinet and nothing is put back between them. The last row for
    // microphone 1's type sets 0.004, the bypass, and the check after the loop depends on that.
    // Pan text is the distance from the centre in hundredths: 0.4 is 0.1 to the left, hence 10.0
    // L.
    for (Row row : {Row{HDEngineCab::kMic1Level, 0.8f, L"0.0 dB"}, Row{HDEngineCab::kMic1Level, 0.75f, L"-3.0 dB"},
                    Row{HDEngineCab::kMic1Level, 1.0f, L"12.0 dB"}, Row{HDEngineCab::kMic1Level, 0.0f, L"-Inf dB"},
                    Row{HDEngineCab::kMic1Level, 0.5f, L"-18.0 dB"}, Row{HDEngineCab::kMic2Level, 0.1f, L"-69.0 dB"},
                    Row{HDEngineCab::kOutputLevel, 0.3f, L"-36.0 dB"}, Row{HDEngineCab::kMic1Pan, 0.0f, L"50.0 L"},
                    Row{HDEngineCab::kMic1Pan, 1.0f, L"50.0 R"}, Row{HDEngineCab::kMic2Pan, 0.4f, L"10.0 L"},
                    Row{HDEngineCab::kMic1Position, 0.25f, L"Mic1 Position 25.0"},
                    Row{HDEngineCab::kMic2Distance, 0.5f, L"Mic2 Distance 50.0"},
                    Row{HDEngineCab::kMic1Type, 0.003f, L"C414 (Mic1)"}, Row{HDEngineCab::kMic2Type, 0.002f, L"R121 (Mic2)"},
                    Row{HDEngineCab::kMic1Type, 0.004f, L"Bypass (Mic1)"}, Row{HDEngineCab::kOutputMute, 1.0f, L"Mute"},
                    Row{HDEngineCab::kMic1Mute, 1.0f, L"Mute (Mic1)"}, Row{HDEngineCab::kRoomMute, 1.0f, L"Mute (MicRoom)"},
                    Row{HDEngineCab::kRoomMode, 1.0f, L"Studio"}, Row{HDEngineCab::kRoomWidth, 0.25f, L"25.0"}}) {
        cab->setParameter(row.index, row.value);
        EXPECT_EQ(cab->getParameterText(row.index), row.text) << row.index << " " << row.value;
    }
    // Microphone 1 on no microphone: the cabinet text has no data to show.
    EXPECT_EQ(cab->getParameterText(HDEngineCab::kCabinet), L"No HDEngineCab Data");
    // The bottom of the fader is a true zero gain, while its level in dB stays finite at -90. The
    // text for the same setting is -Inf.
    cab->setParameter(HDEngineCab::kMic1Level, 0.0f);
    EXPECT_EQ(cab->fader(HDEngineCab::kFaderMic1Left).gain, 0.0f);
    EXPECT_NEAR(cab->fader(HDEngineCab::kFaderMic1Left).level, -90.0f, 1e-4f);
    // With 28 parameters, index 40 is out of range: the write is dropped and the read gives 0.
    cab->setParameter(40, 1.0f);
    EXPECT_EQ(cab->getParameter(40), 0.0f);
}

TEST_F(Cabinet, CabinetParameterPicksTheRow)
{
    auto cab = make();
    struct Row {
        float value;
        unsigned row;
    };
    // The row is 1000 times the value plus 1, held at 50 from above: 0.048 gives 49, 0.049 gives
    // 50, and 0.050 and 1.0 stay at 50. Below zero, -0.001 gives row 0, but -0.5 ends at the top
    // row, not the bottom one.
    for (Row r : {Row{0.0f, 1u}, Row{0.010f, 11u}, Row{0.048f, 49u}, Row{0.049f, 50u}, Row{0.050f, 50u},
                  Row{1.0f, 50u}, Row{-0.001f, 0u}, Row{-0.5f, 50u}}) {
        cab->setParameter(HDEngineCab::kCabinet, r.value);
        EXPECT_EQ(cab->row(), r.row) << r.value;
    }
}

TEST_F(Cabinet, MixOfPanBlendAndFaders)
{
    const float g2 = dbToGain(-12.0f);
    // Centre pan sends half of a microphone to each side, and hard pan sends all of it to one
    // side. Blend 0.5 leaves both microphones whole; moving towards 0 fades only microphone 2,
    // towards 1 only microphone 1. For blend 0.25 microphone 1 gives 0.2 x 0.5 = 0.1 and
    // microphone 2 gives 0.2 x 0.5 x 0.5 x 0.251 = 0.0126, about 0.1126 on each side.
    struct Case {
        float pan1, pan2, blend;
        bool mic2On;
        float left, right;
    };
    // A unit microphone at 0 dB on input 0.5 is 0.2.
    for (Case c : {Case{0.5f, 0.5f, 0.5f, false, 0.1f, 0.1f}, Case{0.0f, 0.5f, 0.5f, false, 0.2f, 0.0f},
                   Case{1.0f, 0.5f, 0.5f, false, 0.0f, 0.2f}, Case{0.5f, 0.5f, 0.5f, true, 0.1f + 0.1f * g2, 0.1f + 0.1f * g2},
                   Case{0.5f, 0.5f, 0.0f, true, 0.1f, 0.1f}, Case{0.5f, 0.5f, 1.0f, true, 0.1f * g2, 0.1f * g2},
                   Case{0.5f, 0.5f, 0.25f, true, 0.1f + 0.05f * g2, 0.1f + 0.05f * g2},
                   Case{0.0f, 1.0f, 0.5f, true, 0.2f, 0.2f * g2}}) {
        SCOPED_TRACE(::testing::Message() << c.pan1 << " " << c.pan2 << " " << c.blend << " " << c.mic2On);
        // A fresh cabinet for each case keeps glides and filter history of the previous case out
        // of the result.
        auto cab = unitCabinet();
        cab->setParameter(HDEngineCab::kMic1Pan, c.pan1);
        cab->setParameter(HDEngineCab::kMic2Pan, c.pan2);
        cab->setParameter(HDEngineCab::kMicBlend, c.blend);
        cab->setParameter(HDEngineCab::kMic2Mute, c.mic2On ? 0.0f : 1.0f);
        const auto [l, r] = settle(*cab);
        EXPECT_NEAR(l, c.left, 1e-4f);
        EXPECT_NEAR(r, c.right, 1e-4f);
    }
}

TEST_F(Cabinet, MonoWritesTheLeftOutputOnly)
{
    auto cab = unitCabinet();
    cab->setParameter(HDEngineCab::kMic2Mute, 0.0f);
    cab->setParameter(HDEngineCab::kMic1Pan, 0.2f);
    const auto [l, r] = settle(*cab, 0.5f, 1);
    EXPECT_EQ(r, 7.0f);
    // Mono keeps the left share of each pan instead of the full microphone: pan 0.2 leaves 0.8 of
    // 0.2 = 0.16, and the centred microphone 2 adds 0.5 x 0.2 x 0.251 = 0.025, about 0.185 in all.
    EXPECT_NEAR(l, 0.8f * 0.2f + 0.5f * 0.2f * dbToGain(-12.0f), 1e-4f);
}

TEST_F(Cabinet, OutputMuteAndLevel)
{
    auto cab = unitCabinet();
    cab->setParameter(HDEngineCab::kOutputLevel, 1.0f);
    // Only microphone 1 sounds here, at 0.1 per side. Full output level is +12 dB, a gain of about
    // 3.98, so about 0.398 is expected.
    EXPECT_NEAR(settle(*cab).first, 0.1f * dbToGain(12.0f), 1e-4f);
    cab->setParameter(HDEngineCab::kOutputMute, 1.0f);
    EXPECT_LT(std::fabs(settle(*cab).first), 1e-30f); // the 10 ms glide falls away to nothing
}

TEST_F(Cabinet, MetersAndRealtimeData)
{
    auto cab = unitCabinet();
    float untouched = 123.0f;
    // A wrong size and an index on either side of 0 to 5 are refused, and a refused read must not
    // write to the caller's buffer.
    EXPECT_FALSE(cab->getRealtimeData(0, &untouched, 8));
    EXPECT_FALSE(cab->getRealtimeData(6, &untouched, 4));
    EXPECT_FALSE(cab->getRealtimeData(-1, &untouched, 4));
    EXPECT_EQ(untouched, 123.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cab->realtimeDataSize(i), 4);
    EXPECT_EQ(cab->realtimeDataSize(6), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(meter(*cab, i), -60.0f) << i;

    settle(*cab);
    // Attack and release alike (50 ms): a steady level x settles at x / (2 - a).
    const float a = onePoleCoefficient(0.05001f, 44100.0f);
    // The microphone meter reads 0.2, ahead of the pan. The output meters read the 0.1 that the
    // centre pan leaves on each side, 6 dB lower.
    EXPECT_NEAR(meter(*cab, HDEngineCab::kMeterMic1), gainToDb(0.2f / (2.0f - a)), 0.01f);
    EXPECT_EQ(meter(*cab, HDEngineCab::kMeterMic2), -60.0f); // muted
    EXPECT_NEAR(meter(*cab, HDEngineCab::kMeterOutLeft), gainToDb(0.1f / (2.0f - a)), 0.01f);
    EXPECT_NEAR(meter(*cab, HDEngineCab::kMeterOutRight), gainToDb(0.1f / (2.0f - a)), 0.01f);
    EXPECT_EQ(meter(*cab, HDEngineCab::kMeterRoomLeft), -60.0f); // room muted
    EXPECT_EQ(meter(*cab, HDEngineCab::kMeterRoomRight), -60.0f);
}

TEST_F(Cabinet, ResetKeepsFiniteGlidesAndMetersAndPutsBackOnlyWhatWentNonFinite)
{
    auto cab = unitCabinet();
    settle(*cab);
    // Both values are compared exactly before and after reset, so even a tiny step towards a
    // target or the meter floor would fail.
    const float faderBefore = cab->fader(HDEngineCab::kFaderMic1Left).smoothedGain;
    const float meterBefore = meter(*cab, HDEngineCab::kMeterMic1);
    cab->reset();
    EXPECT_EQ(cab->fader(HDEngineCab::kFaderMic1Left).smoothedGain, faderBefore);
    EXPECT_EQ(meter(*cab, HDEngineCab::kMeterMic1), meterBefore);

    // An infinite output level drives the glide where it cannot come back
    // from by itself; with the level sane again, reset puts it back.
    cab->setParameter(HDEngineCab::kOutputLevel, std::numeric_limits<float>::infinity());
    settle(*cab);
    cab->setParameter(HDEngineCab::kOutputLevel, 0.8f);
    cab->reset();
    const auto out = settle(*cab);
    EXPECT_NEAR(out.first, 0.1f, 1e-4f);
    EXPECT_TRUE(std::isfinite(meter(*cab, HDEngineCab::kMeterOutLeft)));
}

TEST_F(Cabinet, ANaNParameterTakesItsDefault)
{
    auto cab = make();
    for (int index : {HDEngineCab::kOutputLevel, HDEngineCab::kMic1Position, HDEngineCab::kMic1Pan,
                      HDEngineCab::kMicBlend}) {
        const float before = cab->getParameter(index);
        // Moving away from the default first makes the check meaningful: had the NaN merely been
        // ignored, 0.3 would remain and the comparison would fail.
        cab->setParameter(index, 0.3f);
        cab->setParameter(index, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(cab->getParameter(index), before) << index;
    }
    const auto out = settle(*cab);
    EXPECT_TRUE(std::isfinite(out.first) && std::isfinite(out.second));
}

TEST_F(Cabinet, TheRoomMicrophoneIsHeardAndMetered)
{
    auto withRoom = make();
    auto without = make();
    for (auto* cab : {withRoom.get(), without.get()}) {
        cab->setParameter(HDEngineCab::kCabinet, 0.010f); // row 11, a room response of its own
        cab->setParameter(HDEngineCab::kRoomLevel, 0.8f);
    }
    // The two cabinets differ only in this mute, so whatever separates their outputs comes from
    // the room path.
    without->setParameter(HDEngineCab::kRoomMute, 1.0f);
    GuitarSignal g(44100.0f, 5);
    std::vector<float> l(512), r(512), outA[2] = {std::vector<float>(512), std::vector<float>(512)},
                                        outB[2] = {std::vector<float>(512), std::vector<float>(512)};
    double difference = 0.0;
    for (int b = 0; b < 100; ++b) {
        g.fill(l.data(), 512);
        r = l;
        // The copies are taken before the first cabinet runs, because it gets writable inputs and
        // the second must hear the same samples.
        auto l2 = l, r2 = r;
        block(*withRoom, l, r, outA[0], outA[1]);
        block(*without, l2, r2, outB[0], outB[1]);
        for (size_t k = 0; k < 512; ++k)
            difference += std::fabs(outA[0][k] - outB[0][k]) + std::fabs(outA[1][k] - outB[1][k]);
    }
    EXPECT_GT(difference, 1.0);
    // -40 is 20 dB above the meters' floor, enough to show a signal without fixing its exact
    // level.
    EXPECT_GT(meter(*withRoom, HDEngineCab::kMeterRoomLeft), -40.0f);
    EXPECT_GT(meter(*withRoom, HDEngineCab::kMeterRoomRight), -40.0f);
    EXPECT_EQ(meter(*without, HDEngineCab::kMeterRoomLeft), -60.0f);
}

TEST_F(Cabinet, TheRoomMicrophoneHearsTheCabinetAfterItsPreDelay)
{
    // Rows with and without a room response of their own; both microphones
    // muted, so the output is the room path alone.
    for (float value : {0.0f, 0.001f, 0.010f}) {
        SCOPED_TRACE(::testing::Message() << "cabinet " << value);
        auto cab = make();
        cab->setParameter(HDEngineCab::kCabinet, value);
        cab->setParameter(HDEngineCab::kMic1Mute, 1.0f);
        cab->setParameter(HDEngineCab::kMic2Mute, 1.0f);
        // A second of silence lets the power fade and the mute glides finish. Otherwise the
        // impulse below could leak through a microphone that is still closing.
        settle(*cab, 0.0f);
        const int preDelay = cab->roomMicrophone().preDelaySamples();
        std::vector<float> l(4096, 0.0f), r(4096, 0.0f), outL(4096), outR(4096);
        l[0] = r[0] = 1.0f;
        block(*cab, l, r, outL, outR);
        double energy = 0.0;
        for (int k = 0; k < 4096; ++k) {
            // The zeros are exact, so this also proves that neither muted microphone reaches the
            // output. After the pre-delay only the presence of energy is required.
            if (k < preDelay) {
                ASSERT_EQ(outL[static_cast<size_t>(k)], 0.0f) << "sample " << k;
                ASSERT_EQ(outR[static_cast<size_t>(k)], 0.0f) << "sample " << k;
            }
            energy += static_cast<double>(outL[static_cast<size_t>(k)]) * outL[static_cast<size_t>(k)];
        }
        EXPECT_GT(energy, 1e-6);
        // What the room hears is the cabinet, never the bare amp.
        const AutoBuffer& room = cab->simulator(HDEngineCab::kSim1Left).roomCoefficients();
        int taps = 0;
        for (int k = 0; k < room.size; ++k)
            taps += room.data[k] != 0.0f ? 1 : 0;
        EXPECT_GT(taps, 100);
    }
}

TEST_F(Cabinet, StudioIsACloserDrierRoomThanReality)
{
    auto cab = make();
    auto& room = const_cast<FxFreeverbRoomStereo&>(cab->roomMicrophone()); // getParameter is not const
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kRoomSize), 0.11f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kLevel), 0.3f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kPreDelay), 0.16f);
    // Studio scales the row's own values: size and level by 0.6, pre-delay by 0.5. For row 1 that
    // is 0.066, 0.18 and 0.08.
    cab->setParameter(HDEngineCab::kRoomMode, 1.0f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kRoomSize), 0.11f * 0.6f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kLevel), 0.3f * 0.6f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kPreDelay), 0.16f * 0.5f);
    cab->setParameter(HDEngineCab::kCabinet, 0.002f); // row 3 keeps the mode
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kPreDelay), 0.75f * 0.5f);
    // Back in Reality the full values of row 3 return, although that row was chosen while Studio
    // was on. The scaling must therefore start from the row's values, not from the current ones,
    // or repeated switching would shrink the room.
    cab->setParameter(HDEngineCab::kRoomMode, 0.0f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kRoomSize), 0.5f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kLevel), 0.8f);
    EXPECT_FLOAT_EQ(room.getParameter(FxFreeverbRoomStereo::kPreDelay), 0.75f);
}

TEST_F(Cabinet, RoomPreDelayStaysInsideItsLinesAtHighRates)
{
    auto cab = make(192000.0f);
    cab->setParameter(HDEngineCab::kCabinet, 0.002f); // row 3: the longest pre-delay
    auto& room = const_cast<FxFreeverbRoomStereo&>(cab->roomMicrophone()); // getParameter is not const
    // The pre-delay is 750 samples at 44100 and grows with the rate: 192000 / 44100 x 750 =
    // 3265.3, rounded to 3265. It has to stay below the capacity of the delay lines.
    EXPECT_EQ(room.preDelaySamples(), static_cast<int>(std::round(192000.0f / 44100.0f * 750.0f)));
    EXPECT_LT(room.preDelaySamples(), room.preDelayCapacity());
}

TEST_F(Cabinet, PerCabinetShelves)
{
    auto cab = make();
    // Row 1: +2.1 dB at 150 Hz and +3.1 dB at 2700 Hz on both sides.
    FiltBiquad low, high;
    low.setLS(2.1f, 150.0f, 4.0f, cab->rate());
    high.setHS(3.1f, 2700.0f, 4.0f, cab->rate());
    // The reference filters are set with the same arguments and the cabinet's own rate, so the
    // coefficients can be compared exactly. One band is taken from each side.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(cab->shelf(HDEngineCab::kLeftLow).vectorCoeffs[k], low.vectorCoeffs[k]);
        EXPECT_EQ(cab->shelf(HDEngineCab::kRightHigh).vectorCoeffs[k], high.vectorCoeffs[k]);
    }
    // This flatness is what lets unitCabinet count on a plain gain from input to microphone.
    cab->setParameter(HDEngineCab::kCabinet, 0.019f); // row 20: flat
    EXPECT_EQ(cab->shelf(HDEngineCab::kLeftLow).vectorCoeffs[0], 1.0f);
}

TEST_F(Cabinet, UserResponseOnMicrophoneTwo)
{
    auto cab = unitCabinet();
    cab->setParameter(HDEngineCab::kMic1Mute, 1.0f);
    cab->setParameter(HDEngineCab::kMic2Mute, 0.0f);
    cab->setParameter(HDEngineCab::kMic2Level, 0.8f);
    cab->setParameter(HDEngineCab::kMic2User, 1.0f);
    // The response's rate is in place before the samples arrive. It equals the host rate, so the
    // two taps are used without resampling.
    cab->setParameter(HDEngineCab::kMic2UserRate, 44100.0f);
    cab->setParameter(HDEngineCab::kMic2UserBypass, 0.0f);
    std::vector<float> h = {0.5f, 0.25f};
    EXPECT_FALSE(cab->setBinaryData(2, h.data(), 8));
    EXPECT_FALSE(cab->setBinaryData(1, nullptr, 8));
    ASSERT_TRUE(cab->setBinaryData(1, h.data(), 8));
    // Centred: half of 2 x -12 dB x (0.5 + 0.25) x 0.5 on each side.
    const auto [l, r] = settle(*cab);
    // Constant input settles at the sum of the taps, 0.75. With input 0.5 the result is 0.5 x 2 x
    // 0.251 x 0.75 x 0.5, about 0.094 per side.
    const float expected = 0.5f * 2.0f * dbToGain(-12.0f) * 0.75f * 0.5f;
    EXPECT_NEAR(l, expected, 1e-4f);
    EXPECT_NEAR(r, expected, 1e-4f);
}

TEST_F(Cabinet, OneBlockAndIrregularBlocksGiveTheSameOutput)
{
    auto setUp = [&] {
        auto cab = make(48000.0f);
        cab->setParameter(HDEngineCab::kCabinet, 0.010f);
        cab->setParameter(HDEngineCab::kMic2Mute, 0.0f);
        cab->setParameter(HDEngineCab::kMic1Position, 0.3f);
        cab->setParameter(HDEngineCab::kMic2Position, 0.8f);
        cab->setParameter(HDEngineCab::kMic2Distance, 0.4f);
        cab->setParameter(HDEngineCab::kMic2Pan, 0.9f);
        // Through the power switch alike: its fade ends a block early.
        for (int b = 0; b < 2; ++b) {
            std::vector<float> l(512, 0.0f), r(512, 0.0f), ol(512), orr(512);
            block(*cab, l, r, ol, orr);
        }
        return cab;
    };
    const int total = 9000;
    // Different seeds give the two sides different signals, so swapped or mixed channels would
    // show.
    GuitarSignal gl(48000.0f, 1), gr(48000.0f, 2);
    std::vector<float> xl(total), xr(total);
    gl.fill(xl.data(), total);
    gr.fill(xr.data(), total);

    auto whole = setUp();
    std::vector<float> l = xl, r = xr, wholeL(total), wholeR(total);
    block(*whole, l, r, wholeL, wholeR);

    auto chunked = setUp();
    std::vector<float> chunkedL(total), chunkedR(total);
    const int sizes[] = {1, 127, 333, 64, 5, 1024, 90};
    for (int done = 0, b = 0; done < total; ++b) {
        // One cycle of sizes covers 1644 samples. Five cycles reach 8220, five more blocks reach
        // 8750, and the 1024 that follows is cut to the last 250.
        const int n = std::min(sizes[b % 7], total - done);
        std::vector<float> bl(xl.begin() + done, xl.begin() + done + n), br(xr.begin() + done, xr.begin() + done + n);
        std::vector<float> ol(static_cast<size_t>(n)), orr(static_cast<size_t>(n));
        block(*chunked, bl, br, ol, orr);
        std::copy(ol.begin(), ol.end(), chunkedL.begin() + done);
        std::copy(orr.begin(), orr.end(), chunkedR.begin() + done);
        done += n;
    }
    // Equal within the convolution's rounding: the steady crossfade runs as
    // one mixed response from the first block that finds it settled, whole
    // head groups run the head in the transform and pieces in direct form,
    // and the room reverb's feedback carries those roundings on. Within
    // 80 dB of the peak, the bar every effect meets across block lengths.
    float peak = 0.0f;
    // Both sides share one peak, so the tolerance for the quieter side follows the louder one.
    for (int k = 0; k < total; ++k)
        peak = std::max({peak, std::fabs(wholeL[static_cast<size_t>(k)]), std::fabs(wholeR[static_cast<size_t>(k)])});
    const float tolerance = 1e-4f * peak;
    for (int k = 0; k < total; ++k) {
        ASSERT_NEAR(chunkedL[static_cast<size_t>(k)], wholeL[static_cast<size_t>(k)], tolerance) << k;
        ASSERT_NEAR(chunkedR[static_cast<size_t>(k)], wholeR[static_cast<size_t>(k)], tolerance) << k;
    }
}

} // namespace
