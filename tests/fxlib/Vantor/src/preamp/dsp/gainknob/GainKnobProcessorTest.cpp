/*
 * Checks the gain knob's tone network, which turns a knob position into a high-pass, a peak and an
 * extra gain by interpolating in a table of points. initialise has to come first, since it
 * supplies the table and the sample rate. After that a change of knob or rate redesigns the two
 * sections, and process runs them in series before applying the gain. Expected filters are built
 * with the same BiquadFilter class, so these tests cover the choice of settings and not the filter
 * formulas.
 */
#include "Vantor/src/preamp/dsp/gainknob/GainKnobProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qv::vantor::dsp;
using Vantor::Common::DSP::BiquadFilter;

void expectSection(const BiquadFilter& actual, BiquadFilter::Type type, float freq, float q, float gainDb, float rate)
{
    BiquadFilter expected;
    expected.configure(type, freq, q, gainDb, rate);
    // Compares coefficients, since the settings cannot be read back from a section; a wrong
    // corner, Q, gain or rate shows up in at least one of them.
    const auto a = actual.coefficients(), e = expected.coefficients();
    EXPECT_NEAR(a.b0, e.b0, 1e-6f);
    EXPECT_NEAR(a.b1, e.b1, 1e-6f);
    EXPECT_NEAR(a.b2, e.b2, 1e-6f);
    EXPECT_NEAR(a.a1, e.a1, 1e-6f);
    EXPECT_NEAR(a.a2, e.a2, 1e-6f);
}

TEST(VantorGainKnobProcessor, KnobPointsAndMidpointsGiveTheTableValues)
{
    struct Row {
        float knob;
        float hpHz, hpQ, peakHz, peakDb, peakQ, extraDb;
    };
    // The points lie 0.1 apart, so 0.55 is halfway between two of them and gives the mean of each
    // column: Q is (0.137876 + 0.153367) / 2. Positions outside 0 to 1 use the end points.
    const Row rows[] = {
        {0.0f, 232.8839f, 0.1f, 782.5712f, 5.673729f, 0.339792f, -30.883224f},
        {0.5f, 130.3611f, 0.137876f, 899.0301f, -1.339789f, 0.526307f, 8.84341f},
        {0.55f, 123.5681f, (0.137876f + 0.153367f) / 2, (899.0301f + 1029.549f) / 2, (-1.339789f - 1.747693f) / 2,
         (0.526307f + 0.479344f) / 2, 9.256204f},
        {1.0f, 93.13969f, 0.184087f, 300.0136f, 0.254507f, 0.239364f, 10.311172f},
        {-0.2f, 232.8839f, 0.1f, 782.5712f, 5.673729f, 0.339792f, -30.883224f},
        {1.7f, 93.13969f, 0.184087f, 300.0136f, 0.254507f, 0.239364f, 10.311172f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        GainKnobProcessor knob;
        knob.initialise(96000.0f);
        knob.setKnob(r.knob);
        // The knob reads back as it was set, even at -0.2 or 1.7; the limit applies to the table
        // lookup alone.
        EXPECT_EQ(knob.knob(), r.knob);
        EXPECT_NEAR(knob.getCurrentExtraGain_dB(), r.extraDb, 2e-5f);
        expectSection(knob.section(0), BiquadFilter::HighPass, r.hpHz, r.hpQ, 0.0f, 96000.0f);
        expectSection(knob.section(1), BiquadFilter::Peaking, r.peakHz, r.peakQ, r.peakDb, 96000.0f);
    }
}

TEST(VantorGainKnobProcessor, InitialiseSetsTheDefaultCurveAtHalfKnob)
{
    GainKnobProcessor knob;
    knob.initialise(88200.0f);
    EXPECT_EQ(knob.table(), &EVH_5150III_gainKnobTable);
    EXPECT_EQ(knob.knob(), 0.5f);
    EXPECT_NEAR(knob.getCurrentExtraGain_dB(), 8.84341f, 2e-5f);
}

TEST(VantorGainKnobProcessor, ResetAppliesTheStoredKnobAgain)
{
    GainKnobProcessor knob;
    knob.initialise(96000.0f);
    knob.setKnob(-0.2f);
    knob.reset();
    EXPECT_EQ(knob.knob(), -0.2f);
    EXPECT_NEAR(knob.getCurrentExtraGain_dB(), -30.883224f, 2e-5f);
    // The sections must be redesigned for the new rate: coefficients made for 96 kHz and run at 48
    // kHz would put the corner at about half its frequency.
    knob.setSamplerate(48000.0f);
    expectSection(knob.section(0), BiquadFilter::HighPass, 232.8839f, 0.1f, 0.0f, 48000.0f);
}

TEST(VantorGainKnobProcessor, UnknownCurveIsReportedAndReplacedByTheDefault)
{
    GainKnobProcessor knob;
    knob.initialise(96000.0f);
    // The registry decides which table an id gets, so the table's name need not match the id.
    // Starting from a table other than the default also makes the fallback below visible.
    knob.setCurveById("orra");
    EXPECT_EQ(knob.table(), &SLO100_gainKnobTable);
    testing::internal::CaptureStderr();
    // Curve ids are compared with case, unlike preset ids.
    knob.setCurveById("ORRA");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: GainKnobProcessor::setCurveById - Unknown curve ID: ORRA\n");
    EXPECT_EQ(knob.table(), &EVH_5150III_gainKnobTable);
}

TEST(VantorGainKnobProcessor, KnobWithoutATableIsReportedAndChangesNothing)
{
    GainKnobProcessor knob;
    float x = 0.5f;
    testing::internal::CaptureStderr();
    knob.setKnob(0.3f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: GainKnobProcessor::setKnob - No table set!\n");
    // With no table the signal passes through unchanged, neither filtered nor scaled.
    knob.process(&x, &x, 1);
    EXPECT_EQ(x, 0.5f);
}

TEST(VantorGainKnobProcessor, EveryRegisteredCurveSoundsTheSame)
{
    ASSERT_EQ(gainKnobRegistry.size(), 10u);
    // The entries may point to different tables, but the columns compared here hold the same
    // figures in all of them, so choosing a curve does not change these values.
    const GainKnobTable& reference = EVH_5150III_gainKnobTable;
    for (const auto& entry : gainKnobRegistry) {
        SCOPED_TRACE(entry.id);
        ASSERT_EQ(findGainKnobTable(entry.id), entry.table);
        const GainKnobTable& t = *entry.table;
        EXPECT_EQ(t.numPoints, 11);
        EXPECT_EQ(t.kind1, HighPass);
        EXPECT_EQ(t.kind2, Peaking);
        EXPECT_EQ(t.kind3, None);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(t.freq1[i], reference.freq1[i]);
            EXPECT_EQ(t.gain1[i], 0.0f);
            EXPECT_EQ(t.q2[i], reference.q2[i]);
            EXPECT_EQ(t.extraGainDb[i], reference.extraGainDb[i]);
        }
    }
    EXPECT_EQ(findGainKnobTable("hk_switch_blade"), &VH4_gainKnobTable);
    EXPECT_EQ(findGainKnobTable("orange_rockerverb_30"), &OR30_gainKnobTable);
    // The bare lookup answers an unknown id with null; replacing it by the default is the work of
    // setCurveById.
    EXPECT_EQ(findGainKnobTable("EVH_5150III"), nullptr);
}

TEST(VantorGainKnobProcessor, ProcessFiltersThenAppliesTheExtraGain)
{
    GainKnobProcessor knob;
    knob.initialise(96000.0f);
    knob.setKnob(0.0f);
    std::vector<float> in(4800, 1.0f), out(4800);
    knob.process(in.data(), out.data(), 4800);
    // A constant dies in the high-pass; the last samples carry almost nothing.
    EXPECT_LT(std::abs(out.back()), 0.01f);
    knob.setKnob(1.0f);
    std::vector<float> impulse(64, 0.0f), response(64);
    impulse[0] = 1.0f;
    // Clears the filter memory left by the long constant, which would otherwise add to the impulse
    // response.
    knob.reset();
    knob.process(impulse.data(), response.data(), 64);
    BiquadFilter hp, peak;
    hp.configure(BiquadFilter::HighPass, 93.13969f, 0.184087f, 0.0f, 96000.0f);
    // Q comes before the gain here, the reverse of the row order in the test further up.
    peak.configure(BiquadFilter::Peaking, 300.0136f, 0.239364f, 0.254507f, 96000.0f);
    const float y0 = peak.process(hp.process(1.0f));
    // The first sample of an impulse response depends on no earlier state, so it is the product of
    // both sections' first coefficients and the gain, here a factor of about 3.28.
    EXPECT_NEAR(response[0], y0 * std::pow(10.0f, 10.311172f / 20.0f), 1e-5f);
}

} // namespace
