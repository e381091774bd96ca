/*
 * Checks a three-band dynamics unit from the outside, with sines, constants and a guitar signal.
 * The input is split by subtraction: one low-pass separates the high band, a second one splits the
 * rest into low and mid, and the low and mid bands each run an expander and then a compressor
 * before the levels are applied and the bands summed. Most tests read a settled gain in dB; the
 * last one rebuilds the whole path sample by sample and compares outputs. Settings and envelopes
 * persist between calls, so independent measurements start with a fresh unit.
 */
#include "Amp/PowerampMultiBand.h"

#include "Common/dynamics/Dynamics.h"
#include "Common/DspMath.h"
#include "Common/LibCommon.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

class PowerampMultiBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = LibCommon::sampleRate;
        LibCommon::sampleRate = kRate;
        // The member initialiser has already built a unit before the library rate was changed, so
        // that unit is replaced by one made at the test rate.
        renew();
    }
    void TearDown() override { LibCommon::sampleRate = saved_; }

    // One second of a sine through the unit.
    std::vector<float> sine(float freqHz, float amplitude)
    {
        std::vector<float> x(static_cast<size_t>(kRate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = amplitude * std::sin(LibCommon::twoPi * freqHz * static_cast<float>(i) / kRate);
        // Runs in place and continues from the unit's present state; call renew() first when
        // earlier signal or settings must not count.
        band().process(x.data(), x.data(), static_cast<int>(x.size()));
        return x;
    }

    static float peakDb(const std::vector<float>& x, size_t from)
    {
        float peak = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return gainToDb(peak);
    }

    // Peak output of a sine after it has settled, in dB of the input peak.
    float sineGainDb(float freqHz, float amplitude = 0.5f)
    {
        // Only the second half second is measured, which leaves out the onset. Subtracting the
        // input level makes 0 dB mean unchanged.
        return peakDb(sine(freqHz, amplitude), static_cast<size_t>(kRate) / 2) - gainToDb(amplitude);
    }

    // Output over input of a constant, which lands wholly in the low band.
    float dcGainDb(float levelDb)
    {
        const float x = dbToGain(levelDb);
        std::vector<float> y(static_cast<size_t>(kRate));
        std::fill(y.begin(), y.end(), x);
        band().process(y.data(), y.data(), static_cast<int>(y.size()));
        // Only the last sample counts, after a full second of settling; the quotient is positive
        // because input and output have the same sign.
        return gainToDb(y.back() / x);
    }

    // A fresh unit at the test rate.
    void renew()
    {
        owned_ = std::make_unique<PowerampMultiBand>();
        owned_->setSampleRate(kRate);
    }

    std::unique_ptr<PowerampMultiBand> owned_ = std::make_unique<PowerampMultiBand>();
    PowerampMultiBand& band() { return *owned_; }

private:
    float saved_ = 44100.0f;
};

TEST_F(PowerampMultiBandTest, AllUnitsOffIsTransparent)
{
    std::vector<float> x(4096), y(4096);
    GuitarSignal(kRate).fill(x.data(), 4096);
    for (int block = 0; block < 4; ++block)
        band().process(x.data() + block * 1024, y.data() + block * 1024, 1024);
    // With all levels at one the bands sum to low + (m - low) + (x - m) = x, so just rounding
    // separates output from input.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-6f) << i;
}

TEST_F(PowerampMultiBandTest, ABandAtLevelZeroIsRemoved)
{
    // 16 kHz lies above the default 8 kHz split. Bands made by subtraction overlap widely, hence a
    // limit of only -10 dB.
    band().setHighBandLevel(0.0f);
    EXPECT_LT(sineGainDb(16000.0f), -10.0f);
    EXPECT_NEAR(sineGainDb(200.0f), 0.0f, 0.1f);
    renew();
    band().setLowBandLevel(0.0f);
    EXPECT_LT(sineGainDb(10.0f), -12.0f);
    EXPECT_NEAR(sineGainDb(1500.0f), 0.0f, 0.2f);
}

TEST_F(PowerampMultiBandTest, LowBandUnitsFollowTheirGainLaws)
{
    struct Case {
        const char* unit;
        float thresholdDb, ratio, kneeDb, makeupDb;
        float levelDb;
        float gainDb;
    };
    // Worked out, the expander rows give 3 dB, 0.25 dB (the knee starts at -45 - 10 = -55, so L -
    // lower is 10) and 0 dB. The compressor rows give -7 dB, -0.5625 dB and, below the knee, just
    // the 1 dB of make-up.
    const Case cases[] = {
        // Upward expander: above the knee the gain grows with the level.
        {"expander", -45.0f, 1.1f, 20.0f, 0.0f, -15.0f, (-15.0f + 45.0f) * 0.1f},
        // Inside the knee: (L - lower)^2 / 2K (r - 1).
        {"expander", -45.0f, 1.1f, 20.0f, 0.0f, -45.0f, 10.0f * 10.0f / 40.0f * 0.1f},
        {"expander", -45.0f, 1.1f, 20.0f, 0.0f, -60.0f, 0.0f},
        // Compressor above the threshold: (L - T)(1/r - 1), plus make-up.
        {"compressor", -20.0f, 4.0f, 0.0f, 2.0f, -8.0f, 12.0f * -0.75f + 2.0f},
        {"compressor", -20.0f, 4.0f, 6.0f, 0.0f, -20.0f, 3.0f * 3.0f / 12.0f * -0.75f},
        {"compressor", -20.0f, 4.0f, 6.0f, 1.0f, -30.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unit << " at " << c.levelDb << " dB");
        renew();
        if (std::string(c.unit) == "expander") {
            // Attack 0 lets the envelope reach the constant at once, so the detector level equals
            // the input level.
            band().setLowExpd(c.thresholdDb, c.ratio, 0.0f, 0.03f, c.kneeDb);
            band().setLowExpdON(true);
        } else {
            band().setLowComp(c.thresholdDb, c.ratio, 0.0f, 0.03f, c.kneeDb, c.makeupDb);
            band().setLowCompON(true);
        }
        EXPECT_NEAR(dcGainDb(c.levelDb), c.gainDb, 0.01f);
    }
}

TEST_F(PowerampMultiBandTest, MidExpanderLowersAQuietBandByItsRatio)
{
    // About -60 dB under a -40 dB threshold at ratio 1.5: (L - T)(r - 1),
    // about -10 dB. With an instant attack and a slow release the envelope
    // holds the band's highest peak, so the gain is constant.
    band().setLowBandLevel(0.0f);
    band().setHighBandLevel(0.0f);
    const std::vector<float> open = sine(1000.0f, 0.001f);
    // Taken over the whole run, onset included, because the envelope holds the highest peak it has
    // met; the gain comparison below uses the second half only.
    const float levelDb = peakDb(open, 0);
    ASSERT_NEAR(levelDb, -60.0f, 1.0f);
    // A fresh unit is back at its default levels, so both outer bands have to be muted again.
    renew();
    band().setLowBandLevel(0.0f);
    band().setHighBandLevel(0.0f);
    band().setMidExpd(-40.0f, 1.5f, 0.0f, 1000.0f, 1.0f);
    band().setMidExpdON(true);
    const std::vector<float> expanded = sine(1000.0f, 0.001f);
    const size_t half = open.size() / 2;
    EXPECT_NEAR(peakDb(expanded, half) - peakDb(open, half), (levelDb + 40.0f) * 0.5f, 0.01f);
}

TEST_F(PowerampMultiBandTest, RateChangeRestoresTheCrossover)
{
    // With the low band muted, 300 Hz falls under a 4 kHz crossover but
    // passes the default 100 Hz one.
    band().setLowBandLevel(0.0f);
    band().setSubbandLowPassFreq(4000.0f);
    EXPECT_LT(sineGainDb(300.0f), -12.0f);
    // The rate itself does not change; the call alone must bring the crossover back to 100 Hz.
    band().setSampleRate(kRate);
    EXPECT_GT(sineGainDb(300.0f), -1.0f);
}

TEST_F(PowerampMultiBandTest, FilterSlotsRunByKindAndIgnoreUnknownKinds)
{
    band().setPostFilters(0, 0.0f, 1000.0f, 0.7f, kHighPass, true);
    EXPECT_LT(sineGainDb(50.0f), -40.0f);
    band().setPostFilters(0, 0.0f, 100.0f, 0.7f, kLowPass, true);
    band().setPostFilters(0, 0.0f, 100.0f, 0.7f, 9, true);
    EXPECT_LT(sineGainDb(5000.0f), -40.0f) << "kind 9 keeps the low-pass";
    // Without this the 100 Hz low-pass in post slot 0 would swallow the 1 kHz tone measured next.
    band().resetAllFilters();
    band().setPreFilters(3, 6.0f, 1000.0f, 1.0f, kPeaking, true);
    EXPECT_NEAR(sineGainDb(1000.0f), 6.0f, 0.05f);
    band().setPreFilters(10, 6.0f, 1000.0f, 1.0f, kPeaking, true);
}

TEST_F(PowerampMultiBandTest, MatchesTheStraightforwardPerSampleComputationAtAnyBlockLength)
{
    // Every unit on, or one expander off, each band at its own level; the
    // reference runs sample by sample with the library's log10 and pow.
    // Blocks of 1, of odd lengths and across the chunk bounds must all give
    // the same samples.
    struct Unit {
        float thresholdDb, ratio, attack, release, kneeDb, makeupDb;
    };
    const Unit midExpd{-50.0f, 2.0f, 0.003f, 0.015f, 6.0f, 0.0f}, midComp{-25.0f, 4.0f, 0.01f, 0.1f, 10.0f, 3.0f};
    const Unit lowExpd{-40.0f, 1.5f, 0.003f, 0.1f, 5.0f, 0.0f}, lowComp{-30.0f, 3.0f, 0.005f, 0.1f, 0.0f, 2.0f};
    std::vector<float> x(3000);
    GuitarSignal(kRate).fill(x.data(), static_cast<int>(x.size()));

    struct Ons {
        bool midExpd, lowExpd;
    };
    for (const Ons ons : {Ons{true, true}, Ons{false, true}, Ons{true, false}}) {
        SCOPED_TRACE(::testing::Message() << "mid expander " << ons.midExpd << ", low expander " << ons.lowExpd);
        std::vector<float> reference(x.size());
        {
            // Created anew for each on/off combination, so each reference starts with empty filter
            // memory.
            FiltBiquad highCut, crossover;
            highCut.setLP(0.0f, 8000.0f, 0.7f, kRate);
            crossover.setLP(0.0f, 100.0f, 0.7f, kRate);
            struct Follower {
                Unit u;
                float envelope = 0.0f;
                float run(float v, float (*law)(float, float, float, float, float, float))
                {
                    // The release decay is applied on each sample, before the comparison; the
                    // attack then moves from the decayed value. Swapping the two steps would
                    // change the envelope.
                    envelope -= envelope * onePoleCoefficient(u.release, kRate);
                    if (std::fabs(v) > envelope)
                        envelope += (std::fabs(v) - envelope) * onePoleCoefficient(u.attack, kRate);
                    const float level = envelope < 1e-5f ? -100.0f : 20.0f * std::log10(envelope);
                    // Knee edges lie half a knee either side of the threshold: -50 dB with a 6 dB
                    // knee gives -53 and -47.
                    const float lo = u.thresholdDb - u.kneeDb * 0.5f, hi = u.thresholdDb + u.kneeDb * 0.5f;
                    return v *
                        (std::pow(10.0f, law(level, u.thresholdDb, u.ratio, u.kneeDb, lo, hi) / 20.0f) *
                         std::pow(10.0f, u.makeupDb / 20.0f));
                }
            };
            Follower me{midExpd}, mc{midComp}, le{lowExpd}, lc{lowComp};
            for (size_t i = 0; i < x.size(); ++i) {
                // m is everything below the 8 kHz cut and l the part of it below 100 Hz, so mid is
                // m - l and high is x - m.
                const float m = highCut.tick(x[i]);
                const float l = crossover.tick(m);
                const float midExpanded = ons.midExpd ? me.run(m - l, dynamics::downwardExpanderGainDb) : m - l;
                const float lowExpanded = ons.lowExpd ? le.run(l, dynamics::upwardExpanderGainDb) : l;
                const float mid = mc.run(midExpanded, dynamics::compressorGainDb);
                const float low = lc.run(lowExpanded, dynamics::compressorGainDb);
                reference[i] = low * 0.5f + mid * 0.8f + (x[i] - m) * 1.2f;
            }
        }

        // 3000 samples do not divide evenly by each length: 333 fits nine times and leaves a last
        // block of 3.
        for (int block : {1, 7, 64, 65, 333}) {
            SCOPED_TRACE(::testing::Message() << "block " << block);
            renew();
            band().setMidExpd(midExpd.thresholdDb, midExpd.ratio, midExpd.attack, midExpd.release, midExpd.kneeDb);
            band().setMidComp(midComp.thresholdDb, midComp.ratio, midComp.attack, midComp.release, midComp.kneeDb,
                              midComp.makeupDb);
            band().setLowExpd(lowExpd.thresholdDb, lowExpd.ratio, lowExpd.attack, lowExpd.release, lowExpd.kneeDb);
            band().setLowComp(lowComp.thresholdDb, lowComp.ratio, lowComp.attack, lowComp.release, lowComp.kneeDb,
                              lowComp.makeupDb);
            band().setMidExpdON(ons.midExpd);
            band().setMidCompON(true);
            band().setLowExpdON(ons.lowExpd);
            band().setLowCompON(true);
            band().setLowBandLevel(0.5f);
            band().setMidBandLevel(0.8f);
            band().setHighBandLevel(1.2f);
            std::vector<float> y(x.size());
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
                const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
                band().process(x.data() + at, y.data() + at, n);
            }
            // The tolerance is relative, 1e-5 of the sample, but never tighter than 1e-7, so
            // samples near zero do not fail on rounding.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], reference[i], 1e-5f * std::max(1e-2f, std::fabs(reference[i]))) << "sample " << i;
        }
    }
}

} // namespace
