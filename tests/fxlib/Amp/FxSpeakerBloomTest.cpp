/*
 * Tests the speaker bloom effect from two sides: its parameters and its sound. The parameter tests
 * use a bare effect and check the profile table, how a profile overwrites other knobs, clamping
 * and texts. The sound tests take an active effect from makeBloom, feed it guitar, sine or silence
 * through run, and check gain, decay, reset and finite output.
 */
#include "Amp/FxSpeakerBloom.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using testsig::rmsDb;

std::vector<float> run(FxSpeakerBloom& fx, std::vector<float> in)
{
    return testsig::runMono(fx, std::move(in));
}

std::vector<float> guitar(int n, float rate = 48000.0f)
{
    return testsig::guitar(n, rate);
}

std::vector<float> sine(float hz, float amplitude, int n, float rate = 48000.0f)
{
    return testsig::sine(hz, amplitude, n, rate);
}

using P = FxSpeakerBloom::Param;

std::unique_ptr<FxSpeakerBloom> makeBloom(float rate = 48000.0f)
{
    return testsig::makeActive<FxSpeakerBloom>(rate, 4096, 128);
}

// The member lives as long as the fixture object, so flush-to-zero covers the whole body of each
// test.
class SpeakerBloomTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(SpeakerBloomTest, ProfileTableHoldsTheFourSpeakers)
{
    struct Row {
        const char* record;
        const wchar_t* text;
        float values[7];
    };
    const Row rows[] = {
        {"vintage_4x12", L"Speaker: Vintage 4x12", {100, 2.0f, 6, 100, 2.5f, -0.6f, 0.2f}},
        {"modern_4x12", L"Speaker: Modern 4x12", {110, 2.2f, 5, 110, 2.2f, -0.5f, 0.15f}},
        {"open_back_2x12", L"Speaker: Open Back 2x12", {120, 1.8f, 4, 120, 1.8f, -0.4f, 0.1f}},
        {"bass_cabinet", L"Speaker: Bass Cabinet", {80, 3.0f, 7, 80, 3.0f, -0.7f, 0.25f}},
    };
    // Stops here on a wrong size, since the loop indexes four rows.
    ASSERT_EQ(kCabProfiles.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
        const CabProfileRow& row = kCabProfiles[r];
        EXPECT_STREQ(row.record, rows[r].record);
        EXPECT_STREQ(row.text, rows[r].text);
        const CabProfile& p = row.profile;
        // The order must match the columns of values above. Both sides are the same float
        // literals, so exact comparison is right.
        const float got[7] = {p.bloomFrequencyHz, p.bloomResonance,  p.cabinetPeakGainDb, p.cabinetPeakFrequencyHz,
                              p.cabinetPeakQ,     p.dynamicBiasGain, p.feedbackScale};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(got[k], rows[r].values[k]) << "row " << r << " field " << k;
    }
}

TEST_F(SpeakerBloomTest, ProfileValueSelectsItsRowAndOverwritesFrequencyAndResonance)
{
    struct Row {
        float v;
        int row;
        float frequencyV, resonanceV;
    };
    // A boundary belongs to the lower row: 0.25 picks row 0 and 0.26 row 1. The knob values are
    // the row's figures scaled to 0..1: 110 Hz gives (110 - 80) / 50 = 0.6, and resonance 2.2
    // gives (2.2 - 0.5) / 2.5 = 0.68.
    const Row rows[] = {
        {1.0f, 3, 0.0f, 1.0f},  {0.25f, 0, 0.4f, 0.6f},  {0.26f, 1, 0.6f, 0.68f},
        {0.5f, 1, 0.6f, 0.68f}, {0.51f, 2, 0.8f, 0.52f}, {0.0f, 0, 0.4f, 0.6f},
    };
    for (const Row& row : rows) {
        FxSpeakerBloom fx;
        // In index order, as a preset sets them: the profile comes last and wins.
        fx.setParameter(P::kBloom, 0.5f);
        fx.setParameter(P::kFrequency, 0.9f);
        fx.setParameter(P::kResonance, 0.9f);
        fx.setParameter(P::kFeedback, 0.5f);
        fx.setParameter(P::kSpeakerProfile, row.v);
        EXPECT_EQ(fx.getParameterText(P::kSpeakerProfile), kCabProfiles[static_cast<size_t>(row.row)].text)
            << "value " << row.v;
        EXPECT_NEAR(fx.getParameter(P::kFrequency), row.frequencyV, 1e-6f) << "value " << row.v;
        EXPECT_NEAR(fx.getParameter(P::kResonance), row.resonanceV, 1e-6f) << "value " << row.v;
        EXPECT_FLOAT_EQ(fx.getParameter(P::kFeedback), 0.5f);
    }
}

TEST_F(SpeakerBloomTest, ValueBeyondTheTableSelectsNothing)
{
    FxSpeakerBloom fx;
    fx.setParameter(P::kSpeakerProfile, 0.26f);
    // The valid profile set just before leaves known knob values, which shows that the second call
    // changed none of them.
    fx.setParameter(P::kSpeakerProfile, 2.0f);
    EXPECT_EQ(fx.getParameterText(P::kSpeakerProfile), L"Speaker: Custom");
    EXPECT_EQ(fx.getParameter(P::kSpeakerProfile), 2.0f) << "the profile value is kept as given";
    EXPECT_NEAR(fx.getParameter(P::kFrequency), 0.6f, 1e-6f); // still the modern 4x12
}

// A knob that stored NaN as given made the whole output NaN.
TEST_F(SpeakerBloomTest, KnobsAreHeldToTheirTravelAndNaNStoresTheLowEnd)
{
    const struct {
        P index;
        float set, stored;
    } rows[] = {{P::kBloom, NAN, 0.0f},    {P::kFrequency, NAN, 0.0f}, {P::kResonance, -1.0f, 0.0f},
                {P::kFeedback, NAN, 0.0f}, {P::kBloom, 1.5f, 1.0f}};
    const auto in = guitar(4800);
    for (const auto& row : rows) {
        auto fx = makeBloom();
        fx->setParameter(row.index, row.set);
        // NaN equals nothing, so a knob that kept it would fail here even before the output is
        // examined.
        EXPECT_EQ(fx->getParameter(row.index), row.stored) << row.index << " set to " << row.set;
        for (float y : run(*fx, in))
            ASSERT_TRUE(std::isfinite(y)) << row.index << " set to " << row.set;
    }
}

TEST_F(SpeakerBloomTest, BloomZeroGivesBackTheInputExactly)
{
    const auto in = guitar(9600);
    // One value for each of the four table rows.
    for (float profile : {0.0f, 0.3f, 0.6f, 1.0f}) {
        auto fx = makeBloom();
        fx->setParameter(P::kSpeakerProfile, profile);
        fx->setParameter(P::kBloom, 0.0f);
        EXPECT_EQ(run(*fx, in), in) << "profile " << profile;
    }
}

TEST_F(SpeakerBloomTest, LowNotesBloomMoreThanHighOnes)
{
    // Each tone gets an effect of its own, so neither measurement carries envelope or filter state
    // from the other.
    const float gainAt100 = [] {
        auto fx = makeBloom();
        const auto in = sine(100.0f, 0.05f, 9600);
        return rmsDb(run(*fx, in), 4800) - rmsDb(in, 4800);
    }();
    const float gainAt1k = [] {
        auto fx = makeBloom();
        const auto in = sine(1000.0f, 0.05f, 9600);
        return rmsDb(run(*fx, in), 4800) - rmsDb(in, 4800);
    }();
    // The push-pull stage doubles a small signal; the peaks add to that
    // near the speaker's resonance only.
    EXPECT_NEAR(gainAt1k, 6.0f, 0.5f);
    // Doubling is 20 * log10(2) = 6.02 dB. With the 1 kHz gain at 5.5 dB or more, the 100 Hz tone
    // has to gain over 9.5 dB.
    EXPECT_GT(gainAt100 - gainAt1k, 4.0f);
}

TEST_F(SpeakerBloomTest, AfterSilenceTheEnvelopeHasFallenAndABurstSoundsAsOnAFreshEffect)
{
    auto used = makeBloom();
    auto fresh = makeBloom();
    run(*used, guitar(24000));
    run(*used, std::vector<float>(96000, 0.0f));
    // The fresh effect gets the same two seconds of silence, so the two differ only in the guitar
    // that one has heard. A decaying state need not reach its resting value exactly, hence the
    // small tolerance.
    run(*fresh, std::vector<float>(96000, 0.0f));
    const auto burst = guitar(2400);
    const auto a = run(*used, burst);
    const auto b = run(*fresh, burst);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5f) << "sample " << i;
}

TEST_F(SpeakerBloomTest, ResetEmptiesTheFiltersSoSilenceStaysSilent)
{
    auto fx = makeBloom();
    run(*fx, guitar(4800));
    fx->reset();
    // Compared with exactly 0, so anything left in a filter would show.
    for (float v : run(*fx, std::vector<float>(1280, 0.0f)))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(SpeakerBloomTest, LoudLowNotesStayFiniteAtTheEdgeRates)
{
    for (float rate : {22050.0f, 192000.0f}) {
        for (float profile : {0.0f, 1.0f}) {
            auto fx = makeBloom(rate);
            fx->setParameter(P::kSpeakerProfile, profile);
            // Set after the profile, which would otherwise overwrite it.
            fx->setParameter(P::kResonance, 1.0f);
            // A quarter of a second at either rate: 5512 samples at 22050 Hz, 48000 at 192000 Hz.
            for (float v : run(*fx, sine(80.0f, 4.0f, static_cast<int>(rate * 0.25f), rate)))
                ASSERT_TRUE(std::isfinite(v)) << "rate " << rate;
        }
    }
}

TEST_F(SpeakerBloomTest, TextsOfTheDefaults)
{
    FxSpeakerBloom fx;
    const std::wstring stored[]
        = {L"Bloom: 100%", L"Frequency: 100 Hz", L"Resonance: 2.0", L"Feedback: 100%", L"Speaker: Vintage 4x12"};
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), stored[i]) << "index " << i;
    // Index 5 is the first one past the parameters and gives an empty text.
    EXPECT_EQ(fx.getParameterText(5), L"");
    // With a value passed in, the text comes from that value and not from the stored one: 0.25
    // reads "2.5", without label or unit.
    EXPECT_EQ(fx.getParameterText(P::kBloom, 0.25f), L"2.5");
}

} // namespace
