/*
 * Tests the spring reverb engine, the three effects built on it and the chirp burst generator.
 * Engine tests drive the core directly at 22050 Hz, while effect tests go through parameters and
 * read the results back from the engine inside. Much of it concerns feedback: how a request is
 * limited, how the effects map their knobs to it, and whether a minute at the top stays bounded.
 * Delays and gains glide towards their targets during processing, so several tests run a settling
 * pass before they measure.
 */
#include "Reverb/SpringReverb/Fx63SpringLive2.h"
#include "Reverb/SpringReverb/FxSpringReverbHD.h"
#include "Reverb/SpringReverb/FxSpringReverbTank.h"
#include "Reverb/SpringReverb/SpringChirp.h"
#include "Reverb/SpringReverb/SpringCore.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Prepares the effect but does not power it on. Tests that only read settings can use it as it is;
// those that process audio call powerOn themselves, after any parameters they want in place from
// the start.
template <class T>
std::unique_ptr<T> atRate(float rate)
{
    auto fx = std::make_unique<T>();
    fx->prepare(rate, fx->maxBlockSize());
    return fx;
}

// Expected echo line for one host rate. Length and taps are in samples at that rate, and the taps
// are in engine order, not sorted by time.
struct EchoLine {
    float rate;
    int length;
    std::array<int, 6> taps;
    int antiAliasTaps;
};

TEST(SpringCore, EchoLineAndAntiAliasFollowTheHostRate)
{
    const EchoLine rows[] = {{44100.0f, 300, {74, 258, 235, 71, 21, 52}, 128},
                             {48000.0f, 326, {80, 280, 255, 77, 22, 56}, 192},
                             {96000.0f, 653, {161, 561, 511, 154, 45, 113}, 512}};
    // Lengths and taps scale with the rate and are cut, not rounded: 300 x 48000 / 44100 = 326.5
    // gives 326, and tap 258 becomes 280.8, so 280. A switch to rounding would fail here.
    for (const EchoLine& row : rows) {
        auto fx = atRate<Fx63SpringLive2>(row.rate);
        EXPECT_EQ(fx->engine().echoLength(), row.length) << row.rate;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(fx->engine().echoTap(k), row.taps[static_cast<size_t>(k)]) << row.rate << " tap " << k;
        EXPECT_EQ(fx->engine().antiAliasTaps(), row.antiAliasTaps) << row.rate;
    }
}

TEST(SpringCore, BandCompressorMapsMinus20dBToMinus36Point5dB)
{
    // The 50 is the distance from -20 dB up from -70 dB, the middle of a knee that runs from -87.5
    // to -52.5 dB. The result is a gain change, about -36.5 dB.
    EXPECT_NEAR(SpringCore::bandCompressorGainDb(-20.0f), -0.7297618f * 50.0f, 1e-3f);
    EXPECT_NEAR(SpringCore::bandCompressorGainDb(-20.0f), -36.5f, 0.02f);
    // At the foot of the knee and below it the gain is exactly 0 dB, so quiet bands pass
    // unchanged.
    EXPECT_EQ(SpringCore::bandCompressorGainDb(-87.5f), 0.0f);
    EXPECT_EQ(SpringCore::bandCompressorGainDb(-100.0f), 0.0f);
    // The knee meets the slope at its top.
    EXPECT_NEAR(SpringCore::bandCompressorGainDb(-52.5001f), SpringCore::bandCompressorGainDb(-52.5f), 1e-3f);
}

TEST(SpringCore, DelayStepGlidesSixtyThreePercentIn100Samples)
{
    platform::ScopedFlushToZero ftz;
    SpringCore core(SpringCore::Tail::EchoAndReverb, 400.0f, 2.0f);
    core.prepare(22050.0f, 512);
    core.setTargetDelay(970.0f);
    std::vector<float> x(960, 0.0f), y(960);
    core.core_process(x.data(), y.data(), 960);
    // Read back instead of assumed to be 970, because the glide only approaches its target.
    const float from = core.delayInUse();
    core.setTargetDelay(1389.0f);
    core.core_process(x.data(), y.data(), 100);
    // Each sample covers 1% of the remaining distance, so 0.99^100 = 0.366 of it is left and 63.4%
    // is done. From 970 towards 1389 that is about 266 samples, reaching roughly 1236.
    EXPECT_NEAR((core.delayInUse() - from) / (1389.0f - from), 1.0 - std::pow(0.99, 100), 1e-3);
}

TEST(SpringCore, FeedbackIsLimitedBelowTheLoopsUnitGain)
{
    SpringCore steep(SpringCore::Tail::EchoAndReverb, 400.0f, 2.0f);
    SpringCore gentle(SpringCore::Tail::Network, 200.0f, 2.825f);
    EXPECT_NEAR(steep.feedbackFilterPeak(), 0.943f, 0.001f);
    EXPECT_NEAR(gentle.feedbackFilterPeak(), 0.9715f, 0.001f);
    // The loop gain is the feedback times the filter's peak: 1.18 x 0.943 = 1.11 would grow. The
    // limit must lie below 1 / 0.943 = 1.060 yet leave more than 1.05 usable.
    steep.setFeedback(1.18f);
    EXPECT_LT(steep.feedback() * steep.feedbackFilterPeak(), 1.0f);
    EXPECT_GT(steep.feedback(), 1.05f);
    // This filter peaks at 0.9715, so a feedback of 1.0 is still below unit loop gain and must not
    // be altered; the ceiling is about 1.029.
    gentle.setFeedback(1.0f);
    EXPECT_EQ(gentle.feedback(), 1.0f); // the tank's top setting passes
    gentle.setFeedback(2.0f);
    EXPECT_LT(gentle.feedback() * gentle.feedbackFilterPeak(), 1.0f);
}

TEST(SpringCore, AnImpulseReturnsAfterTheSpringDelay)
{
    platform::ScopedFlushToZero ftz;
    SpringCore core(SpringCore::Tail::EchoAndReverb, 400.0f, 2.0f);
    core.prepare(22050.0f, 512);
    core.setTargetDelay(1036.0f);
    core.setFeedback(0.8f);
    core.setWeights(1.0f, 0.0f);
    std::vector<float> x(4 * 960, 0.0f), y(x.size());
    // Let the delay glide from its start to 1036 before the impulse.
    core.core_process(x.data(), y.data(), 960);
    // Set only after the settling pass, so the impulse meets a delay that has almost reached 1036.
    // The pass itself was silent and its output is overwritten below.
    x[0] = 1.0f;
    for (int b = 0; b < 4; ++b)
        core.core_process(x.data() + b * 960, y.data() + b * 960, 960);
    // Energy over the half-open range from, to, measured from the impulse at sample 0.
    auto energy = [&](int from, int to) {
        double e = 0.0;
        for (int i = from; i < to; ++i)
            e += static_cast<double>(y[static_cast<size_t>(i)]) * y[static_cast<size_t>(i)];
        return e;
    };
    // The quiet window leaves out the first 300 samples, where an early response may sit, and
    // stops just before the echo. The second window opens 6 samples ahead of the nominal 1036.
    const double between = energy(300, 1030);
    const double echo = energy(1030, 1030 + 800);
    EXPECT_GT(echo, 100.0 * between);
}

TEST(FxSpringReverbTank, DefaultsAndTexts)
{
    auto tank = atRate<FxSpringReverbTank>(44100.0f);
    const SpringCore& e = tank->engine();
    EXPECT_EQ(tank->lowGainDb(), -15.0f);
    EXPECT_EQ(tank->highGainDb(), 0.0f);
    EXPECT_FLOAT_EQ(e.springWeight(), 3.0f);
    EXPECT_FLOAT_EQ(e.tailWeight(), 3.0f);
    EXPECT_FLOAT_EQ(e.feedback(), 0.8f);
    EXPECT_EQ(e.wetTarget(), 0.5f);
    EXPECT_EQ(e.dryTarget(), 1.0f);
    EXPECT_EQ(e.targetDelay(), 1323.0f);
    EXPECT_EQ(tank->getParameterText(FxSpringReverbTank::kSpringLevel), L"chripLv 3.0");
    EXPECT_EQ(tank->getParameterText(FxSpringReverbTank::kLow), L"Low -15.0 dB");
    EXPECT_EQ(tank->getParameterText(FxSpringReverbTank::kHigh), L"High 0.0 dB");
    EXPECT_EQ(tank->getParameterText(FxSpringReverbTank::kReverbLevel), L"verbLv 3.0");
    // An index without a text gives a single space, not an empty string.
    EXPECT_EQ(tank->getParameterText(7), L" ");
    // Passing a value asks for the text of that value rather than the stored one.
    EXPECT_EQ(tank->getParameterText(1, 0.25f), L"2.5");
    tank->setParameter(FxSpringReverbTank::kFeedback, 1.0f);
    EXPECT_EQ(tank->engine().feedback(), 1.0f);
}

TEST(FxSpringReverbTank, NoMixLeavesTheDrySignal)
{
    platform::ScopedFlushToZero ftz;
    auto tank = atRate<FxSpringReverbTank>(48000.0f);
    tank->setParameter(FxSpringReverbTank::kMix, 0.0f);
    tank->powerOn(true);
    // One second of guitar lets the gain glides settle; its output is dropped, and the effect's
    // state carries into the pass that is measured.
    testsig::runMono(*tank, testsig::guitar(48000, 48000.0f));
    const auto in = testsig::guitar(9600, 48000.0f, 3);
    const auto out = testsig::runMono(*tank, in);
    // The dry gain's glide settles a few millionths short of 1.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1e-5f * std::fabs(in[i]) + 1e-9f) << i;
}

TEST(Fx63SpringLive2, Defaults)
{
    auto fx = atRate<Fx63SpringLive2>(44100.0f);
    SpringCore& e = fx->engine();
    EXPECT_EQ(e.targetDelay(), 1036.0f);
    // The default follows the law used further down: 0.18 x 0.65 from the decay plus a base of
    // 0.7.
    EXPECT_FLOAT_EQ(e.feedback(), 0.817f);
    EXPECT_FLOAT_EQ(e.reverb().getroomsize(), 0.8975f);
    EXPECT_EQ(e.reverb().getdampf0(), 12000.0f);
    EXPECT_FLOAT_EQ(e.springWeight(), 5.74f);
    EXPECT_FLOAT_EQ(e.tailWeight(), 2.5f);
    EXPECT_FLOAT_EQ(fx->lowToneDb(), 4.2f);
    EXPECT_FLOAT_EQ(fx->highToneDb(), -4.2f);
    EXPECT_FLOAT_EQ(e.wetTarget(), 0.956f);
    EXPECT_EQ(e.dryTarget(), 1.0f);
    EXPECT_EQ(fx->getParameterText(2), L"4.0");
    EXPECT_EQ(fx->getParameter(5), 0.0f);
    // Index 5 must ignore writes: it still reads 0 after this call.
    fx->setParameter(5, 0.3f);
    EXPECT_EQ(fx->getParameter(5), 0.0f);
    // The feedback base takes effect at once.
    fx->setParameter(Fx63SpringLive2::kFeedback, 0.5f);
    EXPECT_FLOAT_EQ(e.feedback(), 0.18f * 0.65f + 0.5f);
    // At the mapping's top the loop is held below unit gain.
    fx->setParameter(Fx63SpringLive2::kDecay, 1.0f);
    fx->setParameter(Fx63SpringLive2::kFeedback, 1.0f);
    // The request keeps the unlimited 0.18 x 1 + 1, while the engine's own feedback is the limited
    // one checked next.
    EXPECT_FLOAT_EQ(fx->requestedFeedback(), 1.18f);
    EXPECT_LT(e.feedback() * e.feedbackFilterPeak(), 1.0f);
}

// Feedback at the top of each spring effect, with guitar fed all the way:
// the output stays finite and does not grow over a minute.
TEST(SpringReverbs, FeedbackAtItsTopStaysBoundedForAMinute)
{
    platform::ScopedFlushToZero ftz;
    const float rate = 48000.0f;
    std::vector<std::unique_ptr<FxCommon>> effects;
    auto tank = atRate<FxSpringReverbTank>(rate);
    for (int i : {FxSpringReverbTank::kFeedback, FxSpringReverbTank::kNetwork, FxSpringReverbTank::kMix})
        tank->setParameter(i, 1.0f);
    effects.push_back(std::move(tank));
    auto spring63 = atRate<Fx63SpringLive2>(rate);
    spring63->setParameter(Fx63SpringLive2::kDecay, 1.0f);
    spring63->setParameter(Fx63SpringLive2::kFeedback, 1.0f);
    effects.push_back(std::move(spring63));
    auto hd = atRate<FxSpringReverbHD>(rate);
    // An out-of-range value must not push the loop into growth either.
    hd->setParameter(FxSpringReverbHD::kDecay, 2.0f); // beyond the range
    effects.push_back(std::move(hd));
    for (auto& fx : effects) {
        fx->powerOn(true);
        GuitarSignal guitar(rate, 5);
        std::vector<float> block(1024);
        double middle = 0.0, last = 0.0;
        for (int b = 0; b < static_cast<int>(60.0f * rate / 1024.0f); ++b) {
            guitar.fill(block.data(), 1024);
            float* p = block.data();
            fx->process(&p, &p, 1024);
            double top = 0.0;
            for (float v : block) {
                // This has to come before the maximum: std::max(top, NaN) returns top, so a NaN
                // would otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(v));
                top = std::max(top, static_cast<double>(std::fabs(v)));
            }
            const double seconds = b * 1024.0 / rate;
            // The first 20 seconds are left out as build-up. The peaks of the next two 20-second
            // spans are then compared, where a loop gaining a little on each pass would show as a
            // rise.
            if (seconds >= 20.0 && seconds < 40.0)
                middle = std::max(middle, top);
            else if (seconds >= 40.0)
                last = std::max(last, top);
        }
        // The factor 1.5 leaves room for the guitar's own level changes between the spans.
        EXPECT_LT(last, 1.5 * middle) << typeid(*fx).name();
        EXPECT_LT(last, 100.0) << typeid(*fx).name();
    }
}

TEST(FxSpringReverbHD, SpringLengthRowsAndTexts)
{
    auto fx = atRate<FxSpringReverbHD>(44100.0f);
    EXPECT_EQ(fx->engine().targetDelay(), 1213.0f);
    EXPECT_FLOAT_EQ(fx->engine().feedback(), 0.68f);
    EXPECT_FLOAT_EQ(fx->engine().reverb().getroomsize(), 0.86f);
    EXPECT_FLOAT_EQ(fx->engine().reverb().getdampf0(), 9600.0f);
    fx->setParameter(FxSpringReverbHD::kSpringLength, 1.0f);
    // The knob runs against the table: 1 selects the shortest delay, 970 samples, and 0 the
    // longest, 1389.
    EXPECT_EQ(fx->engine().targetDelay(), 970.0f);
    fx->setParameter(FxSpringReverbHD::kSpringLength, 0.0f);
    EXPECT_EQ(fx->engine().targetDelay(), 1389.0f);

    fx->setParameter(FxSpringReverbHD::kMix, 0.25f);
    EXPECT_EQ(fx->getParameterText(FxSpringReverbHD::kMix), L"Dry 75%  Wet 25%");
    EXPECT_EQ(fx->getParameterText(FxSpringReverbHD::kSprings), L"1 Spring");
    EXPECT_EQ(fx->getParameterText(FxSpringReverbHD::kSprings, 0.1f), L"2 Springs");
    EXPECT_EQ(fx->getParameterTypeAndValueList(FxSpringReverbHD::kSprings),
              (DravikLib::IFxCommon::TypeAndValueList{1, {0.0f, 0.1f}}));
    // 0.3 is not one of the two listed values, so the text reads Error, while the engine still has
    // usable weights.
    fx->setParameter(FxSpringReverbHD::kSprings, 0.3f);
    EXPECT_EQ(fx->getParameterText(FxSpringReverbHD::kSprings), L"Error");
    EXPECT_EQ(fx->engine().springWeight(), 6.0f);
    EXPECT_EQ(fx->engine().tailWeight(), 2.0f);
    fx->setParameter(FxSpringReverbHD::kLow, 1.0f);
    EXPECT_EQ(fx->getParameterText(FxSpringReverbHD::kLow), L"6.0 dB");
    EXPECT_EQ(fx->getParameterText(9), L" ");
}

TEST(FxSpringReverbHD, EachNewChirpPositionArmsOneBurst)
{
    platform::ScopedFlushToZero ftz;
    auto fx = atRate<FxSpringReverbHD>(44100.0f);
    fx->powerOn(true);
    EXPECT_FALSE(fx->chirp().armed());
    fx->setParameter(FxSpringReverbHD::kChirp, 0.1f); // position 1
    EXPECT_TRUE(fx->chirp().armed());
    // The burst takes the delay of the current spring length, 1213 samples at the default.
    EXPECT_EQ(fx->chirp().burstDelay(), 1213);
    // Processing consumes the armed burst. Without this pass the next check could not tell a
    // still-armed burst from a newly armed one.
    testsig::runMono(*fx, std::vector<float>(4096, 0.0f));
    EXPECT_FALSE(fx->chirp().armed());
    fx->setParameter(FxSpringReverbHD::kChirp, 0.12f); // still position 1
    EXPECT_FALSE(fx->chirp().armed());
    fx->setParameter(FxSpringReverbHD::kChirp, 0.05f); // position 0
    EXPECT_TRUE(fx->chirp().armed());
    // A rate change never fires one.
    testsig::runMono(*fx, std::vector<float>(4096, 0.0f));
    fx->fxOnSampleRateChanged();
    EXPECT_FALSE(fx->chirp().armed());
}

TEST(SpringChirp, BurstAppearsAfterItsDelayAndFallsByItsFeedback)
{
    SpringChirp chirp;
    chirp.prepare(961);
    chirp.random().reseed(5);
    // The burst's amplitude and feedback are drawn at random, so the fixed seed makes the test
    // repeatable and the values are read back rather than assumed.
    chirp.arm(221.0f);
    const float a = chirp.amplitude();
    const float fb = chirp.burstFeedback();
    EXPECT_GE(std::fabs(a), 0.7f);
    EXPECT_LE(std::fabs(a), 2.0f);
    EXPECT_GE(fb, 0.3f);
    EXPECT_LT(fb, 0.6f);
    chirp.run(500);
    const float* c = chirp.burst();
    for (int i = 0; i < 220; ++i)
        ASSERT_EQ(c[i], 0.0f) << i;
    // A delay of 221 samples puts the first pulse at index 220; the next follows 221 later, at
    // 441, scaled once more by the feedback.
    EXPECT_FLOAT_EQ(c[220], 0.2f * a);
    EXPECT_FLOAT_EQ(c[441], fb * 0.2f * a);
}

// The two low-passed copies, run side by side, are each the burst through its
// own low-pass, bit for bit, across runs of several lengths.
TEST(SpringChirp, EachCopyIsTheBurstThroughItsLowPass)
{
    SpringChirp chirp;
    chirp.prepare(961);
    chirp.random().reseed(7);
    chirp.arm(300.0f);
    FiltBiquad spring, tail;
    spring.setLP(0.0f, 7000.0f, 0.7f, 22050.0f);
    tail.setLP(0.0f, 250.0f, 0.7f, 22050.0f);
    std::vector<float> c7(961), c250(961);
    for (int m : {500, 1, 59, 7, 960, 300}) {
        // Each run writes its samples from index 0, so the copies must be compared before the next
        // run. The filters keep their state between runs, which is why the reference filters get
        // the same lengths in the same order.
        chirp.run(m);
        spring.vDSP_process(chirp.burst(), c7.data(), static_cast<unsigned>(m));
        tail.vDSP_process(chirp.burst(), c250.data(), static_cast<unsigned>(m));
        for (int i = 0; i < m; ++i) {
            ASSERT_EQ(chirp.spring()[i], c7[static_cast<size_t>(i)]) << m << " " << i;
            ASSERT_EQ(chirp.tail()[i], c250[static_cast<size_t>(i)]) << m << " " << i;
        }
    }
}

TEST(FxSpringReverbHD, MeterReportsOnlyIntoABufferThatHoldsIt)
{
    platform::ScopedFlushToZero ftz;
    auto fx = atRate<FxSpringReverbHD>(48000.0f);
    fx->setParameter(FxSpringReverbHD::kMix, 0.0f);
    fx->powerOn(true);
    testsig::runMono(*fx, std::vector<float>(48000, 0.0f));
    EXPECT_LT(fx->levelDb(), -90.0f);
    EXPECT_EQ(fx->realtimeDataSize(0), 4);
    EXPECT_EQ(fx->realtimeDataSize(1), 0);
    float level = 1.0f;
    EXPECT_TRUE(fx->getRealtimeData(0, &level, 4));
    // The reported level has a floor of -20 dB, although the meter itself reads below -90.
    EXPECT_EQ(level, -20.0f);
    EXPECT_FALSE(fx->getRealtimeData(0, nullptr, 4));
    EXPECT_FALSE(fx->getRealtimeData(1, &level, 4));
    short small = 7;
    EXPECT_FALSE(fx->getRealtimeData(0, &small, 2));
    // A refused request must leave the caller's buffer untouched.
    EXPECT_EQ(small, 7);
}

TEST(SpringReverbs, ResetKeepsAFiniteTailAndClearsOnlyWhatWentNonFinite)
{
    platform::ScopedFlushToZero ftz;
    auto run = [](Fx63SpringLive2& fx, std::vector<float> x) {
        return testsig::runMono(fx, std::move(x), 256);
    };
    const auto guitar = testsig::guitar(24000, 48000.0f);
    auto kept = atRate<Fx63SpringLive2>(48000.0f);
    auto plain = atRate<Fx63SpringLive2>(48000.0f);
    // Both instances need the same history, since only then can a difference after the reset be
    // put down to the reset.
    for (auto* fx : {kept.get(), plain.get()}) {
        fx->powerOn(true);
        run(*fx, guitar);
    }
    kept->reset();
    EXPECT_EQ(run(*kept, std::vector<float>(4800, 0.0f)), run(*plain, std::vector<float>(4800, 0.0f)))
        << "the tail rings on across reset";

    // A NaN mix takes the default; an infinite one sends the wet glide where
    // it cannot come back from by itself, until reset puts it at its target.
    kept->setParameter(Fx63SpringLive2::kMix, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(kept->getParameter(Fx63SpringLive2::kMix), 0.6f);
    kept->setParameter(Fx63SpringLive2::kMix, std::numeric_limits<float>::infinity());
    run(*kept, guitar);
    kept->setParameter(Fx63SpringLive2::kMix, 0.6f);
    // The finite mix has to be set before this, because reset puts the glide at whatever its
    // target is then. Guitar is fed again to show that the rest of the engine recovers as well.
    kept->reset();
    for (float y : run(*kept, guitar))
        ASSERT_TRUE(std::isfinite(y));
}

} // namespace
