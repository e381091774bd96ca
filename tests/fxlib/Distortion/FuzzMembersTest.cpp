// The fuzz pedals built on the family's pieces: each one's knob laws, sag
// constants, texts and the differences between them.
#include "Distortion/fxMaestroFuzzToneFZ1.h"
#include "Distortion/fxMarshallSupaFuzz.h"
#include "Distortion/fxRogerMayerAxisFuzz.h"
#include "Distortion/fxTavoMXROctavia.h"
#include "Distortion/fxTavoMXRSiFuzz.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The sample rate is one static value shared by every pedal, so a rate set for one test would
// outlive it. TearDown puts 44.1 kHz back, which lets tests that run at 48, 88.2 or 96 kHz come in
// any order.
class FuzzMembers : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // Held as a member, the guard covers the whole test body; long silent runs would otherwise
    // drag decaying filters through slow denormal numbers.
    platform::ScopedFlushToZero ftz_;
};

// Amplitude ratio to decibels: 10 gives 20 dB. The gain must be above zero, as 0 gives minus
// infinity and a negative value NaN.
float db(float gain)
{
    return 20.0f * std::log10(gain);
}

// The mean of a steady stretch after the effect has settled.
template <class Fx>
double settledMean(Fx& fx, float level, int n = 48000)
{
    // n must be at least 4800, or the averaging range below would start before the buffer.
    const auto out = testsig::runMono(fx, std::vector<float>(static_cast<size_t>(n), level));
    // Only the last 4800 samples count, 0.1 s at 48 kHz. The 0.0 start value makes accumulate add
    // in double, so small offsets are not lost to float rounding.
    return std::accumulate(out.end() - 4800, out.end(), 0.0) / 4800.0;
}

TEST_F(FuzzMembers, RogerMayerGainTable)
{
    fxRogerMayerAxisFuzz fx;
    // The default volume is -2.4 dB, as 10^(-2.4/20) = 0.75858.
    EXPECT_NEAR(fx.volumeTarget(), 0.75857758f, 1e-6f);
    const struct {
        // One knob moves three things. The envelope gain fits -6 + 12v, so 0.8 gives 3.6 dB; the
        // drive is bent, with 23.6 dB over the first 0.8 and 14.4 dB more over the last 0.2, while
        // the low-pass closes from 15 kHz to 500 Hz.
        float v, driveDb, envelopeDb, lowPassHz;
    } rows[] = {{0.0f, 0.0f, -6.0f, 15000.0f}, {0.8f, 23.6f, 3.6f, 2500.0f}, {1.0f, 38.0f, 6.0f, 500.0f}};
    for (const auto& row : rows) {
        fx.setParameter(FuzzMember::kGain, row.v);
        EXPECT_NEAR(db(fx.drive()), row.driveDb, 1e-3f) << row.v;
        EXPECT_NEAR(db(fx.knobEnvelopeGain()), row.envelopeDb, 1e-3f) << row.v;
        EXPECT_NEAR(fx.gainLowPassHz(), row.lowPassHz, 0.1f) << row.v;
    }
    // The delay is a whole number of samples that keeps its time as the rate doubles: 1 at 44.1
    // kHz and 2 at 88.2 kHz are both about 22.7 microseconds.
    for (auto [rate, delay] : {std::pair{44100.0f, 1}, std::pair{48000.0f, 1}, std::pair{88200.0f, 2},
                               std::pair{96000.0f, 2}}) {
        auto at = testsig::makeActive<fxRogerMayerAxisFuzz>(rate, 0);
        EXPECT_EQ(at->liftDelay(), delay) << rate;
    }
}

TEST_F(FuzzMembers, SagTextsOfEveryMember)
{
    fxRogerMayerAxisFuzz rm;
    fxMaestroFuzzToneFZ1 fz1;
    for (FuzzMember* fx : {static_cast<FuzzMember*>(&rm), static_cast<FuzzMember*>(&fz1)}) {
        // 0.25 and 0.75 already belong to the upper step. Together with the 0.74 check below, this
        // pins the change to Sag 2 between 0.74 and 0.75.
        const std::pair<float, const wchar_t*> rows[] = {{0.2f, L"No Sag"}, {0.25f, L"Sag 1"}, {0.75f, L"Sag 2"}};
        for (auto [v, text] : rows) {
            fx->setParameter(FuzzMember::kSag, v);
            EXPECT_EQ(fx->getParameterText(FuzzMember::kSag), text);
        }
        EXPECT_EQ(fx->getParameterTypeAndValueList(FuzzMember::kSag).second, (std::vector<float>{0.0f, 0.5f, 1.0f}));
        EXPECT_EQ(fx->getParameterText(FuzzMember::kVolume, 0.45f), L"4.5");
    }
    EXPECT_EQ(rm.getParameterText(FuzzMember::kSag, 0.74f), L"Sag 1");
    // Asked with an explicit value, the FZ1 puts its prefix before the two sag steps but not
    // before "No Sag". The loop above, which asks without a value, gets the plain texts.
    EXPECT_EQ(fz1.getParameterText(FuzzMember::kSag, 0.5f), L"(FZ1) Sag 1");
    EXPECT_EQ(fz1.getParameterText(FuzzMember::kSag, 1.0f), L"(FZ1) Sag 2");
    EXPECT_EQ(fz1.getParameterText(FuzzMember::kSag, 0.0f), L"No Sag");
}

TEST_F(FuzzMembers, SupaFuzzDriveAndVolume)
{
    fxMarshallSupaFuzz fx;
    EXPECT_NEAR(fx.volumeTarget(), 1.6218101f, 1e-5f);
    // In decibels these are 0, 6 and 18 dB, so the upper half of the knob adds twice as much as
    // the lower half.
    const std::pair<float, float> drives[] = {{0.0f, 1.0f}, {0.5f, 1.9952623f}, {1.0f, 7.9432823f}};
    for (auto [v, d] : drives) {
        fx.setParameter(FuzzMember::kGain, v);
        // The tolerance grows with the expected gain, so each row is held to the same relative
        // precision.
        EXPECT_NEAR(fx.drive(), d, d * 1e-6f) << v;
    }
    fx.setParameter(FuzzMember::kVolume, 1.0f);
    EXPECT_NEAR(fx.volumeTarget(), 2.8183829f, 1e-5f);
    fx.setParameter(FuzzMember::kSag, 1.0f);
    EXPECT_EQ(fx.inputLowPassHz(), 300.0f);
}

TEST_F(FuzzMembers, Fz1AttackLaw)
{
    fxMaestroFuzzToneFZ1 fx;
    EXPECT_NEAR(db(fx.drive()), 4.74f, 1e-4f);
    EXPECT_NEAR(fx.attackShelfDb(), 4.6f, 1e-5f);
    EXPECT_NEAR(fx.attackShelfHz(), 30.8f, 1e-4f);
    EXPECT_NEAR(fx.volumeTarget(), 0.38425133f, 1e-6f);
    fx.setParameter(FuzzMember::kGain, 0.0f);
    // The factor 6.6834388 is 16.5 dB. With it the total runs from 5 dB (1.778) at knob 0 to 30 dB
    // (31.62) at knob 1, so drive() alone spans -11.5 to 13.5 dB.
    EXPECT_NEAR(fx.drive() * 6.6834388f, 1.7782793f, 1e-5f);
    fx.setParameter(FuzzMember::kGain, 1.0f);
    EXPECT_NEAR(fx.drive() * 6.6834388f, 31.622775f, 1e-3f);
}

TEST_F(FuzzMembers, OctaviaLawsClipperAndRectifiedOutput)
{
    fxTavoMXROctavia fx;
    EXPECT_NEAR(db(fx.drive()), 16.6f, 1e-4f);
    // The peak law is bent: 0.8 gives 4.5 dB, where a straight line from 0 dB at 0.6 to 6 dB at
    // 0.9 would give 4.0.
    EXPECT_NEAR(fxTavoMXROctavia::peakDb(0.8f), 4.5f, 1e-5f);
    EXPECT_EQ(fxTavoMXROctavia::peakDb(0.6f), 0.0f);
    EXPECT_EQ(fxTavoMXROctavia::peakDb(0.9f), 6.0f);
    EXPECT_NEAR(fx.volumeTarget(), 0.57543994f, 1e-6f);
    // An input of a million stands in for infinity and reads the clipper's limits. They differ in
    // size, so even a symmetrical tone can come out with an offset.
    EXPECT_NEAR(fxTavoMXROctavia::clip(1e6f), 0.58532f, 1e-4f);
    EXPECT_NEAR(fxTavoMXROctavia::clip(-1e6f), -0.54691f, 1e-4f);
    // A steady tone leaves no DC after the second blocker.
    auto active = testsig::makeActive<fxTavoMXROctavia>(48000.0f);
    const auto out = testsig::runMono(*active, testsig::sine(220.0f, 0.3f, 96000, 48000.0f));
    // The first second is left for settling. The last one holds exactly 220 cycles, so the tone
    // itself averages to zero and only DC remains in the mean.
    const double mean = std::accumulate(out.end() - 48000, out.end(), 0.0) / 48000.0;
    // The limit is a share of the output's own level, 0.1 %, so a change of volume does not affect
    // it.
    EXPECT_LT(std::fabs(mean), 1e-3 * testsig::rms(out, 48000));
}

TEST_F(FuzzMembers, SiFuzzLawsAndKneeShift)
{
    fxTavoMXRSiFuzz fx;
    EXPECT_NEAR(fx.volumeTarget(), 0.52480745f, 1e-6f);
    // 47.863 is 33.6 dB.
    EXPECT_NEAR(fx.drive(), 47.863f, 1e-3f);
    EXPECT_EQ(fx.shelfDb(), 0.0f);
    fx.setParameter(FuzzMember::kGain, 0.5f);
    EXPECT_NEAR(db(fx.drive()), 14.0f, 1e-4f);
    EXPECT_EQ(fx.shelfDb(), -4.5f);
    fx.setParameter(FuzzMember::kVolume, 1.0f);
    EXPECT_NEAR(fx.volumeTarget(), 1.5848931f, 1e-6f);
    // 0.0089125 is -41 dB, and the knee has not moved at all there. For a huge argument the shift
    // levels off near 0.028571 instead of growing on.
    EXPECT_EQ(fxTavoMXRSiFuzz::kneeShift(0.0089125102f), 0.0f);
    EXPECT_NEAR(fxTavoMXRSiFuzz::kneeShift(1e6f), 0.028571f, 1e-6f);
}

// The clipper's resting offset (about -0.14 for the Si fuzz, +0.02 for the
// Axis fuzz) would reach the output and thump at every bypass switch; a DC
// blocker below 10 Hz at their outputs takes it out.
TEST_F(FuzzMembers, SilenceLeavesNoOffsetAtTheOutput)
{
    auto si = testsig::makeActive<fxTavoMXRSiFuzz>(48000.0f);
    auto rm = testsig::makeActive<fxRogerMayerAxisFuzz>(48000.0f);
    // Six seconds of silence give the slow DC blocker time to settle, and settledMean then reads
    // the last tenth of a second. The limit of 1e-4 is far below either resting offset.
    EXPECT_LT(std::fabs(settledMean(*si, 0.0f, 96000 * 3)), 1e-4);
    EXPECT_LT(std::fabs(settledMean(*rm, 0.0f, 96000 * 3)), 1e-4);
}

TEST_F(FuzzMembers, OutputPolarityPerMember)
{
    // The Axis fuzz keeps the polarity, the Supa fuzz inverts it.
    auto rm = testsig::makeActive<fxRogerMayerAxisFuzz>(48000.0f);
    auto supa = testsig::makeActive<fxMarshallSupaFuzz>(48000.0f);
    // Two seconds of silence let each pedal come to rest first; a start-up offset still fading
    // could outweigh the tiny step that follows.
    testsig::runMono(*rm, std::vector<float>(96000, 0.0f));
    testsig::runMono(*supa, std::vector<float>(96000, 0.0f));
    const auto a = testsig::runMono(*rm, std::vector<float>(200, 0.001f));
    const auto b = testsig::runMono(*supa, std::vector<float>(200, 0.001f));
    // Sample 100 lies about 2 ms after the step: late enough for the step to have come through,
    // early enough that a DC blocker below 10 Hz has not yet pulled the level back to zero.
    EXPECT_GT(a[100], 0.0f);
    EXPECT_LT(b[100], 0.0f);
}

} // namespace
