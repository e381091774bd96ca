/*
 * Checks a three-band preamp processor, with its expanders, compressors and filter slots, by
 * feeding it sines, steady levels and sparse spikes and comparing the output samples or unit state
 * with expected values. The fixture sets the library's global sample rate before each test body
 * runs, so a band built there starts from a known rate. Test signals come from one helper and
 * mostly pass through another that processes a copy in place, while the band keeps its filter and
 * envelope state between calls. Expected values come from closed-form gains, from a second
 * differently configured band, or from a per-sample model built out of the same library's filters
 * and gain laws.
 */
#include "Common/dynamics/Dynamics.h"
#include "Amp/PreampMultiBand.h"
#include "Common/DspMath.h"
#include "Common/LibCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

using namespace dynamics;

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

// The sine starts at phase zero, so the first sample is 0 and a band with cleared filters sees no
// initial jump.
std::vector<float> tone(float freqHz, float amplitude, int n, float rate = 44100.0f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * std::sin(2.0f * LibCommon::pi * freqHz * static_cast<float>(i) / rate);
    return x;
}

// Takes the signal by value and passes the same buffer as input and output, so the caller's vector
// stays intact and in-place processing is exercised. The band comes by reference: a second call
// continues from the state the first one left.
std::vector<float> run(PreampMultiBand& band, std::vector<float> x)
{
    band.process(x.data(), x.data(), static_cast<int>(x.size()));
    return x;
}

class PreampMultiBandTest : public ::testing::Test {
protected:
    // The rate is a global that a test may change, as the one that switches to 96000 does, so it
    // is set again here before the next band is constructed.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(PreampMultiBandTest, EverythingOffIsTheIdentityUpToRounding)
{
    PreampMultiBand band;
    const auto x = tone(440.0f, 0.5f, 4096);
    // A spike on each 13th sample adds content across the spectrum, so the low, mid and high parts
    // all have to sum back to the input, not just the part holding 440 Hz.
    auto noisy = x;
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += (i % 13 == 0) ? 0.3f : 0.0f;
    const auto y = run(band, noisy);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], noisy[i], 1e-6f) << i;
}

TEST_F(PreampMultiBandTest, CompressorAtRatioOneOnlyAddsItsMakeUp)
{
    // DC lies wholly in the low band once the splitters settle.
    PreampMultiBand band;
    // An input of 0.01 is -40 dB, inside the knee that spans -51 to -17 dB. With ratio 1 the curve
    // must still give 0 dB there, which leaves the 6 dB make-up: about 0.01995 out.
    band.setLowComp(-34.0f, 1.0f, 0.01f, 0.1f, 34.0f, 6.0f);
    band.setLowCompON(true);
    const auto y = run(band, std::vector<float>(44100, 0.01f));
    // The split's low-pass is not exactly unity at DC in single precision.
    EXPECT_NEAR(y.back(), 0.01f * dbToGain(6.0f), 0.01f * 1e-3f);
}

TEST_F(PreampMultiBandTest, LowExpanderRaisesTheLowBandAboveItsThreshold)
{
    PreampMultiBand band;
    band.setLowExpd(-30.0f, 2.0f, 0.0f, 0.1f, 0.0f);
    band.setLowExpdON(true);
    const auto y = run(band, std::vector<float>(44100, 0.1f)); // -20 dB
    // The level lies 10 dB over the threshold, and ratio 2 adds (2 - 1) * 10 = 10 dB, so 0.1
    // becomes about 0.316.
    EXPECT_NEAR(y.back(), 0.1f * dbToGain(10.0f), 1e-4f);
}

TEST_F(PreampMultiBandTest, MidExpanderLowersOnlyTheMidBandUnderItsThreshold)
{
    auto configured = [](float makeupDb, bool expander) {
        auto b = std::make_unique<PreampMultiBand>();
        // Ratio 1 keeps this compressor at 0 dB for any level, so it serves purely as a make-up
        // gain on the mid band.
        b->setMidComp(0.0f, 1.0f, 0.01f, 0.1f, 0.0f, makeupDb);
        b->setMidCompON(true);
        // Attack 0 and a very long release: the envelope holds the tone's peak.
        b->setMidExpd(-60.0f, 1.5f, 0.0f, 1000.0f, 0.0f);
        b->setMidExpdON(expander);
        return b;
    };
    // One level falls on each side of the -60 dB threshold. Near -70 dB the gain is 0.5 * (-70 +
    // 60) = -5 dB, a factor of about 0.56; near -50 dB it is 1.
    for (float levelDbFs : {-70.0f, -50.0f}) {
        SCOPED_TRACE(levelDbFs);
        const auto x = tone(1000.0f, dbToGain(levelDbFs), 8192);
        auto plain = configured(0.0f, false);
        auto raised = configured(6.0f, false);
        auto expanded = configured(0.0f, true);
        const auto yPlain = run(*plain, x);
        const auto yRaised = run(*raised, x);
        const auto yExpanded = run(*expanded, x);
        // The make-up difference isolates the mid band; its peak is the
        // envelope the expander holds.
        std::vector<float> mid(x.size());
        float peak = 0.0f;
        for (size_t i = 0; i < x.size(); ++i) {
            // Both runs share the same low and high parts, so their difference is mid * (gain -
            // 1), and dividing by gain - 1 recovers the mid band.
            mid[i] = (yRaised[i] - yPlain[i]) / (dbToGain(6.0f) - 1.0f);
            peak = std::max(peak, std::fabs(mid[i]));
        }
        const float envelopeDb = gainToDb(peak);
        const float expectedGain = envelopeDb < -60.0f ? dbToGain(0.5f * (envelopeDb + 60.0f)) : 1.0f;
        // Confirms that the tone really sits in the mid band at about its nominal level, so
        // neither case drifts across the threshold.
        EXPECT_NEAR(envelopeDb, levelDbFs, 0.6f);
        // The first half is skipped because the envelope has to climb to the peak before the gain
        // is constant. After that, the expanded output differs from the plain one by just the
        // change in the mid band.
        for (size_t i = 4096; i < x.size(); ++i)
            ASSERT_NEAR(yExpanded[i], yPlain[i] + (expectedGain - 1.0f) * mid[i], 2e-3f * dbToGain(levelDbFs)) << i;
    }
}

TEST_F(PreampMultiBandTest, MatchesTheStraightforwardPerSampleComputationAtAnyBlockLength)
{
    // All four units on, or one expander off; the reference runs sample by
    // sample with the library's log10 and pow. Blocks of 1 and of odd lengths
    // must give the same samples as well.
    struct Settings {
        float thres, ratio, attack, release, knee, makeupDb;
    };
    const Settings midExpdSet{-50.0f, 2.0f, 0.003f, 0.015f, 6.0f, 0.0f};
    const Settings midCompSet{-25.0f, 4.0f, 0.01f, 0.1f, 10.0f, 3.0f};
    const Settings lowExpdSet{-40.0f, 1.5f, 0.003f, 0.1f, 5.0f, 0.0f};
    const Settings lowCompSet{-30.0f, 3.0f, 0.005f, 0.1f, 0.0f, 2.0f};
    std::vector<float> x = tone(110.0f, 0.3f, 3000);
    const auto bright = tone(2500.0f, 0.05f, 3000);
    // The drop to 0.05 halfway is about -26 dB, so the envelopes have to release and the gains
    // move along their curves instead of settling at one level.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (x[i] + bright[i]) * (i < 1500 ? 1.0f : 0.05f);

    struct Ons {
        bool midExpd, lowExpd;
    };
    for (const Ons ons : {Ons{true, true}, Ons{false, true}, Ons{true, false}}) {
        SCOPED_TRACE(::testing::Message() << "mid expander " << ons.midExpd << ", low expander " << ons.lowExpd);
        std::vector<float> reference(x.size());
        {
            FiltBiquad highCut, lowPass;
            highCut.setLP(0.0f, 8000.0f, 0.7f, kRate);
            lowPass.setLP(0.0f, 100.0f, 0.7f, kRate);
            FiltBiquad::Sampler splitHigh = highCut.sampler(), splitLow = lowPass.sampler();
            // Each unit owns its envelope, starting at zero, and the gain law is passed in, so one
            // model covers both expanders and compressors.
            struct Follower {
                Settings u;
                float envelope = 0.0f;
                float run(float v, float (*law)(float, float, float, float, float, float))
                {
                    envelope = followEnvelope(envelope, std::fabs(v), onePoleCoefficient(u.attack, 44100.0f),
                                              onePoleCoefficient(u.release, 44100.0f));
                    // The last two arguments are the knee edges, half a knee either side of the
                    // threshold: -50 dB with a 6 dB knee gives -53 and -47.
                    const float gainDb = law(levelDb(envelope), u.thres, u.ratio, u.knee, u.thres - u.knee * 0.5f,
                                             u.thres + u.knee * 0.5f);
                    return v * dbToGain(gainDb) * dbToGain(u.makeupDb);
                }
            };
            Follower me{midExpdSet}, mc{midCompSet}, le{lowExpdSet}, lc{lowCompSet};
            for (size_t i = 0; i < x.size(); ++i) {
                const float m = splitHigh.step(x[i]);
                // The low split is fed from the output of the high split, so the parts are l, m -
                // l and x - m, which add up to x when no unit changes them.
                const float l = splitLow.step(m);
                const float midExpanded = ons.midExpd ? me.run(m - l, downwardExpanderGainDb) : m - l;
                const float lowExpanded = ons.lowExpd ? le.run(l, upwardExpanderGainDb) : l;
                // The compressor follows the expander's output, not the raw band, so swapping the
                // two would change both its envelope and the result.
                const float mid = mc.run(midExpanded, compressorGainDb);
                const float low = lc.run(lowExpanded, compressorGainDb);
                reference[i] = low + mid + (x[i] - m);
            }
        }

        for (int block : {1, 7, 128, 333}) {
            SCOPED_TRACE(::testing::Message() << "block " << block);
            PreampMultiBand band;
            band.setMidExpd(midExpdSet.thres, midExpdSet.ratio, midExpdSet.attack, midExpdSet.release, midExpdSet.knee);
            band.setMidComp(midCompSet.thres, midCompSet.ratio, midCompSet.attack, midCompSet.release, midCompSet.knee,
                            midCompSet.makeupDb);
            band.setLowExpd(lowExpdSet.thres, lowExpdSet.ratio, lowExpdSet.attack, lowExpdSet.release, lowExpdSet.knee);
            band.setLowComp(lowCompSet.thres, lowCompSet.ratio, lowCompSet.attack, lowCompSet.release, lowCompSet.knee,
                            lowCompSet.makeupDb);
            band.setMidExpdON(ons.midExpd);
            band.setMidCompON(true);
            band.setLowExpdON(ons.lowExpd);
            band.setLowCompON(true);
            std::vector<float> y(x.size());
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
                // The last block may be shorter: 3000 samples in blocks of 333 leave 3.
                const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
                band.process(x.data() + at, y.data() + at, n);
            }
            // The tolerance is relative, with a floor of 1e-7 so that samples near zero crossings
            // don't demand impossible precision.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], reference[i], 1e-5f * std::max(1e-2f, std::fabs(reference[i]))) << "sample " << i;
        }
    }
}

TEST_F(PreampMultiBandTest, PreAndPostSlotsShapeTheSignalAndResetAllFiltersClearsThem)
{
    PreampMultiBand band;
    band.setPreFilters(0, 6.0f, 80.0f, 0.7f, PreampMultiBand::kPeak, true);
    band.setPostFilters(5, -6.0f, 8000.0f, 1.0f, PreampMultiBand::kHighShelf, true);
    const auto x = tone(80.0f, 0.1f, 44100);
    const auto shaped = run(band, x);
    float peak = 0.0f;
    // Measuring starts after half a second, when the filters' start-up transient has faded. The
    // shelf at 8 kHz hardly touches 80 Hz, so the 6 dB peak filter sets the level, about 0.2.
    for (size_t i = 22050; i < shaped.size(); ++i)
        peak = std::max(peak, std::fabs(shaped[i]));
    EXPECT_NEAR(gainToDb(peak / 0.1f), 6.0f, 0.3f);

    band.resetAllFilters();
    PreampMultiBand fresh;
    // The band has already run on a full second of signal, so matching a fresh one requires both
    // the slot settings and the filters' memory to be gone.
    const auto a = run(band, x);
    const auto b = run(fresh, x);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST_F(PreampMultiBandTest, FilterTypeOutsideTheCodesKeepsThePreviousDesign)
{
    PreampMultiBand a, b;
    a.setPostFilters(0, -12.0f, 1000.0f, 1.0f, PreampMultiBand::kPeak, true);
    b.setPostFilters(0, -12.0f, 1000.0f, 1.0f, PreampMultiBand::kPeak, true);
    // Type 7 is not a known code, so the whole call must have no effect, its new gain and
    // frequency included; hence the exact comparison.
    b.setPostFilters(0, 3.0f, 200.0f, 1.0f, 7, true);
    const auto x = tone(1000.0f, 0.3f, 2048);
    const auto ya = run(a, x);
    const auto yb = run(b, x);
    for (size_t i = 0; i < ya.size(); ++i)
        ASSERT_EQ(ya[i], yb[i]);
}

TEST_F(PreampMultiBandTest, OnFlagsKeepTheEnvelopeAndRateChangesKeepTheSettings)
{
    PreampMultiBand band;
    band.setMidComp(-22.5f, 3.0f, 0.003f, 0.03f, 22.5f, 5.0f);
    band.setMidCompON(true);
    run(band, tone(1000.0f, 0.5f, 2048));
    const float envelope = band.getMidComp().envelope;
    EXPECT_GT(envelope, 0.1f);
    band.setMidCompON(false);
    band.setMidCompON(true);
    EXPECT_EQ(band.getMidComp().envelope, envelope);

    // A rate change also writes the global rate, clears the envelope and recomputes the time
    // coefficients, while the threshold, ratio, knee and make-up stay as set.
    band.setSampleRate(96000.0f);
    EXPECT_EQ(LibCommon::sampleRate, 96000.0f);
    const auto& unit = band.getMidComp();
    EXPECT_EQ(unit.envelope, 0.0f);
    EXPECT_EQ(unit.thresDb, -22.5f);
    EXPECT_EQ(unit.ratio, 3.0f);
    EXPECT_EQ(unit.kneeDb, 22.5f);
    EXPECT_EQ(unit.makeup, dbToGain(5.0f));
    EXPECT_FLOAT_EQ(unit.attackCoef, onePoleCoefficient(0.003f, 96000.0f));
}

TEST_F(PreampMultiBandTest, ConstructionDefaults)
{
    PreampMultiBand band;
    EXPECT_EQ(band.getSampleRate(), 44100.0f);
    const auto& e = band.getMidExpd();
    EXPECT_FALSE(e.on);
    EXPECT_EQ(e.ratio, 1.5f);
    EXPECT_EQ(e.thresDb, 0.01f);
    // The knee edges lie 0.5 dB either side of the 0.01 dB threshold, which means a default knee
    // of 1 dB.
    EXPECT_FLOAT_EQ(e.kneeHigh, 0.51f);
    EXPECT_FLOAT_EQ(e.kneeLow, -0.49f);
    EXPECT_FLOAT_EQ(band.getLowExpd().kneeHigh, 2.55f);
    EXPECT_FLOAT_EQ(band.getLowComp().kneeLow, -0.45f);
    EXPECT_EQ(band.getMidComp().makeup, 1.0f);
    EXPECT_FLOAT_EQ(band.getLowExpd().releaseCoef, onePoleCoefficient(0.1f, 44100.0f));
}

TEST_F(PreampMultiBandTest, ResetClearsOnlyTheEnvelopes)
{
    PreampMultiBand band;
    band.setLowComp(-40.0f, 4.0f, 0.01f, 0.1f, 10.0f, 0.0f);
    band.setLowCompON(true);
    run(band, std::vector<float>(1000, 0.5f));
    EXPECT_GT(band.getLowComp().envelope, 0.0f);
    band.reset();
    EXPECT_EQ(band.getLowComp().envelope, 0.0f);
    EXPECT_TRUE(band.getLowComp().on);
}

TEST_F(PreampMultiBandTest, ZeroSamplesWriteNothing)
{
    PreampMultiBand band;
    float in[2] = {1.0f, 2.0f};
    float out[2] = {5.0f, 5.0f};
    // A count of 0 must leave the output buffer as it was, so the 5 stays.
    band.process(in, out, 0);
    EXPECT_EQ(out[0], 5.0f);
}

} // namespace
