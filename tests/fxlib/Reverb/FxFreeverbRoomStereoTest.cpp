/*
 * Checks a room reverb against derived numbers and against a second, plainly written model of the
 * same signal flow. The model delays the input, forms early reflections, runs the reverb, shapes
 * and levels the sum, delays the right channel, sets the width and mixes in the dry signal. Both
 * must agree to the last bit, so the order of float operations matters as much as the formulas.
 * The tests share a library-wide sample rate, which the fixture puts back after each one. Audio
 * tests first run silent blocks so that fades are over before anything is compared.
 */
#include "Reverb/FxFreeverbRoomStereo.h"

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace {

// The room stage after stage over each block, each stage a loop of its own:
// the straightforward form of the signal flow, set up from the room's
// settings. Its rings and filters start silent.
class StageByStageRoom {
public:
    // Ring lengths, filter designs, room size and level are taken here once, so the room must have
    // its rate and settings before this runs. Pre-delay, taps, width gains and wet and dry targets
    // are read from the room during processing instead, so the room must also outlive this object.
    StageByStageRoom(FxFreeverbRoomStereo& room, float rate)
        : room_(room),
          preRing_{std::vector<float>(static_cast<size_t>(room.preDelayCapacity()), 0.0f),
                   std::vector<float>(static_cast<size_t>(room.preDelayCapacity()), 0.0f)},
          haasRing_(static_cast<size_t>(room.haasLength()), 0.0f)
    {
        int longest = 0;
        for (int k = 0; k < 6; ++k)
            longest = std::max(longest, room.tapDelay(k));
        // At least one slot longer than the longest tap, so adding the length once is enough to
        // keep a read index from going negative.
        erRing_.assign(static_cast<size_t>(std::max(2048, longest + 1)), 0.0f);
        FxFreeverbRoomStereo& r = room; // getParameter is not const
        erShelf_.setHS(-6.2f, 1750.0f, 2.0f, rate);
        for (int c = 0; c < 2; ++c) {
            lowShelf_[c].setLS(-1.0f, 160.0f, 4.0f, rate);
            // The setting runs backwards: 0 gives 8000 Hz, 0.7 gives 3100 Hz and 1 gives 1000 Hz.
            // The high-pass below rises with its setting, 0.5 giving 230 Hz.
            const float lowPassHz = 1000.0f + 7000.0f * (1.0f - r.getParameter(FxFreeverbRoomStereo::kLowPass));
            const float highPassHz = 60.0f + 340.0f * r.getParameter(FxFreeverbRoomStereo::kHighPass);
            lowPass_[c].setLP(0.0f, clampBelowNyquist(lowPassHz, rate), 0.7f, rate);
            highPass_[c].setHP(0.0f, clampBelowNyquist(highPassHz, rate), 0.7f, rate);
            dc_[c].DCBlockSet(0.997f);
        }
        reverb_.setSampleRate(static_cast<int>(rate));
        reverb_.setwet(0.33f);
        reverb_.setroomsize_roomMic(std::min(0.999f, 0.999f * r.getParameter(FxFreeverbRoomStereo::kRoomSize)));
        reverb_.setdampf0(2433.0f);
        levelTarget_ = r.getParameter(FxFreeverbRoomStereo::kLevel);
    }

    void process(float* l, float* r, int n)
    {
        // The reverb writes its output over l and r, so the dry input has to be copied before that
        // for the final mix.
        const std::vector<float> dryL(l, l + n), dryR(r, r + n);
        std::vector<float> preL(static_cast<size_t>(n)), preR(static_cast<size_t>(n)), er(static_cast<size_t>(n));
        const int preLength = static_cast<int>(preRing_[0].size());
        for (int i = 0; i < n; ++i) {
            preRing_[0][static_cast<size_t>(preWrite_)] = dryL[static_cast<size_t>(i)];
            preRing_[1][static_cast<size_t>(preWrite_)] = dryR[static_cast<size_t>(i)];
            preWrite_ = (preWrite_ + 1) % preLength;
            // The write position has already moved on, so the sample read is one less than
            // preDelaySamples() old: a setting of 5 delays by 4 samples. Reading before the
            // advance would shift everything after it by one sample.
            const int read = (preWrite_ - room_.preDelaySamples() + preLength) % preLength;
            preL[static_cast<size_t>(i)] = preRing_[0][static_cast<size_t>(read)];
            preR[static_cast<size_t>(i)] = preRing_[1][static_cast<size_t>(read)];
        }
        const float gains[6] = {0.490154f, 0.48868f, 0.47646f, 0.463416f, 0.439657f, 0.424322f};
        const int erLength = static_cast<int>(erRing_.size());
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k)
                sum += gains[k] * erRing_[static_cast<size_t>((erWrite_ - room_.tapDelay(k) + erLength) % erLength)];
            er[static_cast<size_t>(i)] = sum;
            // Written after the taps are read, so a tap of 43 returns a sample exactly 43 samples
            // later. The mono average of both channels goes in together with 0.3 of the
            // reflections just read, which makes them recirculate.
            erRing_[static_cast<size_t>(erWrite_)] =
                0.5f * (preL[static_cast<size_t>(i)] + preR[static_cast<size_t>(i)]) + 0.3f * sum;
            erWrite_ = (erWrite_ + 1) % erLength;
        }
        erShelf_.vDSP_process(er.data(), er.data(), static_cast<unsigned>(n));
        float* pre[2] = {preL.data(), preR.data()};
        float* out[2] = {l, r};
        reverb_.vDSP_process(pre, out, 2, n);
        for (int i = 0; i < n; ++i) {
            // One step per sample, shared by both channels, so it stays outside the channel loop.
            // From 0 towards a target of 0.5 the level goes 0.05, 0.095 and so on.
            level_ += 0.1f * (levelTarget_ - level_);
            for (int c = 0; c < 2; ++c) {
                const float v = lowShelf_[c].tick(out[c][i]);
                out[c][i] = highPass_[c].tick(lowPass_[c].tick((0.5f * er[static_cast<size_t>(i)] + 0.9f * v) * level_));
            }
        }
        for (int c = 0; c < 2; ++c)
            dc_[c].DCBlockProcess(out[c], out[c], static_cast<unsigned>(n));
        const int haasLength = static_cast<int>(haasRing_.size());
        for (int i = 0; i < n; ++i) {
            haasRing_[static_cast<size_t>(haasWrite_)] = r[i];
            // Only the right channel is delayed. The slot was written just above, so the delay is
            // exactly haasDelay() samples.
            const float delayed =
                haasRing_[static_cast<size_t>((haasWrite_ - room_.haasDelay() + haasLength) % haasLength)];
            haasWrite_ = (haasWrite_ + 1) % haasLength;
            // With both gains and the trim at 1, mid + side gives back the left sample and mid -
            // side the delayed right one, so the stage then changes nothing else.
            const float mid = 0.5f * (l[i] + delayed) * room_.midGain();
            const float side = 0.5f * (l[i] - delayed) * room_.sideGain();
            l[i] = (mid + side) * room_.outputTrim();
            r[i] = (mid - side) * room_.outputTrim();
        }
        for (int i = 0; i < n; ++i) {
            wet_ += 0.005f * (room_.wetGainTarget() - wet_);
            dry_ += 0.005f * (room_.dryGainTarget() - dry_);
            // The dry gain scales the wet part too, so the wet target is relative to it. At a
            // dry/wet setting of 0, targets of +2 dB dry and -4 dB wet put the reverb at -2 dB
            // overall; at 1, -2 dB and +4 dB put it at +2 dB.
            l[i] = (wet_ * l[i] + dryL[static_cast<size_t>(i)]) * dry_;
            r[i] = (wet_ * r[i] + dryR[static_cast<size_t>(i)]) * dry_;
        }
    }

private:
    const FxFreeverbRoomStereo& room_;
    std::vector<float> preRing_[2];
    std::vector<float> erRing_;
    std::vector<float> haasRing_;
    int preWrite_ = 0, erWrite_ = 0, haasWrite_ = 0;
    FiltBiquad erShelf_, lowShelf_[2], lowPass_[2], highPass_[2];
    FiltOnePole dc_[2];
    revmodel reverb_;
    // The level, wet and dry gains start at 0 and glide to their targets, so the first samples out
    // are quieter than the settled ones.
    float levelTarget_ = 0.0f, level_ = 0.0f, wet_ = 0.0f, dry_ = 0.0f;
};

class RoomAtRate : public ::testing::Test {
protected:
    // The library rate is a global that outlives each test, so a rate left behind would reach
    // whatever test runs next.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static void setRate(FxFreeverbRoomStereo& room, float rate)
    {
        room.prepare(rate, room.maxBlockSize());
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

    // Lives as long as the fixture object, so the whole test body runs with denormals flushed to
    // zero, the room and its reference alike.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(RoomAtRate, PreDelayInSamples)
{
    struct Row {
        float rate, value;
        int samples;
    };
    // The setting counts thousandths as samples at 44.1 kHz, with a floor of 5: 0.003 would be 3
    // and becomes 5, while 0.006 gives 6. Other rates scale and round to nearest: 1000 * 96000 /
    // 44100 = 2176.87 gives 2177.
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
        // Out of range on purpose. It stays set for the run below, so the audio check reads the
        // delay lines at the furthest point the room allows.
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
    // Taps scale from their 44.1 kHz lengths and are cut to whole samples, so they are not simply
    // twice those at 48 kHz: 43 becomes 46.8, hence 46, and here 93.6, hence 93.
    EXPECT_EQ(taps, (std::vector<int>{324, 1125, 1025, 309, 93, 226}));
}

TEST_F(RoomAtRate, GainLawsOfWidthAndBalance)
{
    FxFreeverbRoomStereo room;
    setRate(room, 44100.0f);
    // The default room size of 0.5 reaches the combs as 0.999 * 0.5 = 0.4995, for a feedback of
    // about 0.377.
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
    // The written 0.9 shows up in the text as 9.0, while the comb coefficient is that of a fixed
    // 2433 Hz, about 0.707 at this rate. The reference uses the same constant.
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
    // Sample 0 carries the dry impulse and is skipped. The default pre-delay of 5 delays by 4
    // samples and the shortest tap adds 43, so the first reflection lands at 47.
    for (int i = 1; i < 47; ++i)
        ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_NE(l[47], 0.0f);
}

TEST_F(RoomAtRate, BlocksOfAnyLengthGiveTheStageByStageRoomBitForBit)
{
    // Warmed up on silence long enough for every gain glide to settle where
    // the reference's settles, then a guitar in blocks of 1, odd and whole
    // lengths, at two rates and a few settings.
    struct Case {
        float rate;
        std::vector<std::pair<int, float>> settings;
    };
    const Case cases[] = {
        {48000.0f, {}},
        {48000.0f, {{FxFreeverbRoomStereo::kWidth, 0.2f}, {FxFreeverbRoomStereo::kPreDelay, 0.3f},
                    {FxFreeverbRoomStereo::kDryWet, 0.8f}}},
        {44100.0f, {{FxFreeverbRoomStereo::kRoomSize, 0.9f}, {FxFreeverbRoomStereo::kHighPass, 0.5f},
                    {FxFreeverbRoomStereo::kLowPass, 0.7f}, {FxFreeverbRoomStereo::kLevel, 0.9f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.settings.size() << " settings");
        LibCommon::sampleRate = c.rate;
        FxFreeverbRoomStereo room;
        setRate(room, c.rate);
        for (const auto& [index, value] : c.settings)
            room.setParameter(index, value);
        StageByStageRoom reference(room, c.rate);
        room.powerOn(true);
        // The wet and dry gains close only 0.5% of their gap per sample, so after 1024 samples
        // about 0.6% is still left. A bit-exact comparison needs them fully settled, hence 24
        // blocks rather than the two of warmUp.
        for (int i = 0; i < 24; ++i) {
            std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
            run(room, l, r);
            reference.process(l.data(), r.data(), 1024);
        }
        const int total = 3000;
        std::vector<float> l(total), r(total);
        GuitarSignal(c.rate, 4).fill(l.data(), total);
        GuitarSignal(c.rate, 9).fill(r.data(), total);
        std::vector<float> wantL = l, wantR = r;
        // One cycle is 488 samples. Six cycles cover 2928 of the 3000, then blocks of 1 and 37
        // follow and the 128 is cut to the last 34.
        const int sizes[] = {1, 37, 128, 2, 255, 1, 64};
        for (int at = 0, k = 0; at < total; ++k) {
            const int n = std::min(sizes[k % 7], total - at);
            std::vector<float> bl(l.begin() + at, l.begin() + at + n), br(r.begin() + at, r.begin() + at + n);
            run(room, bl, br);
            std::copy(bl.begin(), bl.end(), l.begin() + at);
            std::copy(br.begin(), br.end(), r.begin() + at);
            reference.process(wantL.data() + at, wantR.data() + at, n);
            at += n;
        }
        for (int i = 0; i < total; ++i) {
            ASSERT_EQ(l[static_cast<size_t>(i)], wantL[static_cast<size_t>(i)]) << "left " << i;
            ASSERT_EQ(r[static_cast<size_t>(i)], wantR[static_cast<size_t>(i)]) << "right " << i;
        }
    }
}

TEST_F(RoomAtRate, SettingsWrittenAfterAnotherInstanceMovedTheLibraryRateDesignAtTheRoomsOwnRate)
{
    // The cabinet writes the room's settings while it plays; by then another
    // instance may have been prepared at another rate.
    const std::pair<int, float> settings[] = {{FxFreeverbRoomStereo::kHighPass, 0.6f},
                                              {FxFreeverbRoomStereo::kLowPass, 0.4f},
                                              {FxFreeverbRoomStereo::kPreDelay, 0.5f}};
    for (float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        auto render = [&](float libraryRateWhenWritten) {
            FxFreeverbRoomStereo room;
            setRate(room, rate);
            // Moved after prepare and before the settings are written, so a setting that consulted
            // the global would be designed for the wrong rate. At 48 kHz a pre-delay of 0.5 is 544
            // samples; taken at 22050 Hz it would be 250.
            LibCommon::sampleRate = libraryRateWhenWritten;
            for (const auto& [index, value] : settings)
                room.setParameter(index, value);
            warmUp(room);
            std::vector<float> l(4096), r(4096);
            GuitarSignal(rate, 2).fill(l.data(), 4096);
            GuitarSignal(rate, 5).fill(r.data(), 4096);
            run(room, l, r);
            return std::make_tuple(room.preDelaySamples(), l, r);
        };
        const auto own = render(rate);
        const auto other = render(22050.0f);
        EXPECT_EQ(std::get<0>(other), std::get<0>(own));
        EXPECT_TRUE(std::get<1>(other) == std::get<1>(own) && std::get<2>(other) == std::get<2>(own));
    }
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
        // Copied before run overwrites l and r, so both rooms get the same noise.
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
    // After 40 blocks of noise, anything reset left in a delay line or filter would come out as a
    // non-zero sample here.
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    run(b, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

} // namespace
