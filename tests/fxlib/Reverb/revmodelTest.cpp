/*
 * Checks a two-channel comb and allpass reverb by reading its tunings back through accessors and
 * by running seeded noise through it. The block tests compare one run with another, on separate
 * instances or outputs, rather than with stored samples. Channel 0 and channel 1 have different
 * delay lengths, and several tests lean on that to tell the two networks apart. In these tests the
 * sample rate is set before the tunings are read or a block is run, because delay lengths and the
 * damping coefficient depend on it.
 */
#include "Reverb/revmodel.h"

#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace {

std::vector<int> combLengths(const revmodel& r, int channel)
{
    std::vector<int> out;
    for (int k = 0; k < revmodel::kNumCombs; ++k)
        out.push_back(r.combAt(channel, k).length());
    return out;
}

std::vector<int> allpassLengths(const revmodel& r, int channel)
{
    std::vector<int> out;
    for (int k = 0; k < revmodel::kNumAllpasses; ++k)
        out.push_back(r.allpassAt(channel, k).length());
    return out;
}

// A fixed seed gives the same buffer on each call within one build. The standard does not pin down
// the exact output of uniform_real_distribution, so tests should compare two runs with each other
// and not with literal sample values.
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = u(random);
    return v;
}

// The expected values encode float rounding followed by truncation. The last left comb is 1615 at
// 44100 but 3517 at 96000: 1615 * 96000 / 44100 is 3515.6, while 1616 gives 3517.8. The tuning is
// therefore 1616, whose product at 44100 lands just under the integer and loses one. Computing in
// double or rounding to nearest would change such entries.
TEST(Revmodel, DelayLengthsAreTruncatedSinglePrecisionProducts)
{
    revmodel r;
    r.setSampleRate(44100);
    EXPECT_EQ(combLengths(r, 0), (std::vector<int>{1116, 1188, 1276, 1356, 1422, 1490, 1556, 1615}));
    EXPECT_EQ(combLengths(r, 1), (std::vector<int>{1162, 1240, 1322, 1401, 1468, 1536, 1602, 1662}));
    EXPECT_EQ(allpassLengths(r, 0), (std::vector<int>{556, 440, 340, 223}));
    EXPECT_EQ(allpassLengths(r, 1), (std::vector<int>{602, 486, 385, 270}));

    r.setSampleRate(96000);
    EXPECT_EQ(combLengths(r, 0), (std::vector<int>{2429, 2586, 2777, 2951, 3095, 3243, 3387, 3517}));
    EXPECT_EQ(combLengths(r, 1), (std::vector<int>{2529, 2699, 2877, 3051, 3195, 3343, 3487, 3617}));
    EXPECT_EQ(allpassLengths(r, 0), (std::vector<int>{1210, 957, 740, 487}));
    EXPECT_EQ(allpassLengths(r, 1), (std::vector<int>{1310, 1057, 840, 587}));
}

TEST(Revmodel, SizeAndDampingLaws)
{
    revmodel r;
    EXPECT_FLOAT_EQ(r.inputGain(), 0.015f);
    EXPECT_FLOAT_EQ(r.combFeedback(), 0.84f);
    EXPECT_FLOAT_EQ(r.combDamping(), 0.5f);
    EXPECT_FLOAT_EQ(r.wetGain(), 1.0f);
    // The two size setters map the same knob differently: full scale gives a feedback of 0.605
    // here and 0.98 through setroomsize, and the later call wins.
    r.setroomsize_roomMic(1.0f);
    EXPECT_FLOAT_EQ(r.combFeedback(), 0.605f);
    r.setroomsize(1.0f);
    EXPECT_FLOAT_EQ(r.combFeedback(), 0.98f);
    r.setdamp(0.5f);
    // The getter does not return what was set: 0.5 reads back as 1.25, which is 0.5 / 0.4.
    EXPECT_FLOAT_EQ(r.getdamp(), 1.25f);
    r.setSampleRate(44100);
    r.setdampf0(2433.0f);
    // The coefficient is that of a one-pole low-pass, exp(-2 pi f0 / rate): 2433 Hz at 44100 gives
    // exp(-0.3466) = 0.70706. The same corner at 48000 gives 0.72725, so the result depends on the
    // rate in force.
    EXPECT_NEAR(r.combDamping(), 0.70706f, 1e-5f);
    r.setSampleRate(48000);
    r.setdampf0(2433.0f);
    EXPECT_NEAR(r.combDamping(), 0.72725f, 1e-5f);
    r.setwet(1.0f / 3.0f);
    r.setwidth(0.0f);
    // The gain follows 3 * wet * (width / 2 + 0.5), so a wet of 1/3 gives 0.5 at zero width and
    // 1.0 at full width.
    EXPECT_FLOAT_EQ(r.wetGain(), 0.5f);
    r.setwidth(1.0f);
    EXPECT_FLOAT_EQ(r.wetGain(), 1.0f);
}

TEST(Revmodel, BlockPathMatchesThePerSamplePathAndKeepsChannelsApart)
{
    platform::ScopedFlushToZero ftz;
    revmodel block, legacy;
    block.setSampleRate(48000);
    legacy.setSampleRate(48000);
    const int n = 4800;
    auto left = noise(n, 1);
    // The right output starts at 7.0 as a marker, so a write to it shows up even if the value
    // written is silence.
    std::vector<float> right(static_cast<size_t>(n), 0.0f), outL(left.size()), outR(left.size(), 7.0f), ref(left.size());
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int done = 0; done < n; done += 480) {
        float* bi[2] = {in[0] + done, in[1] + done};
        float* bo[2] = {out[0] + done, out[1] + done};
        block.vDSP_process(bi, bo, 1, 480);
        float* li[1] = {in[0] + done};
        float* lo[1] = {ref.data() + done};
        legacy.process(li, lo, 480);
    }
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(outL[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 1e-6f) << i;
    for (float v : outR)
        ASSERT_EQ(v, 7.0f) << "channels 1 writes only the left output";
}

TEST(Revmodel, ExchangeSwapsTheTwoOutputs)
{
    platform::ScopedFlushToZero ftz;
    const int n = 6000;
    // Both inputs carry the same noise, which leaves the tunings as the sole difference between
    // the outputs. A fresh reverb per pass keeps one tail out of the next, and 6000 samples
    // outlast the longest comb (1662 at 44100).
    auto x = noise(n, 2);
    std::vector<float> plain[2], swapped[2];
    for (bool exchange : {false, true}) {
        revmodel r;
        r.setSampleRate(44100);
        r.setExchangeFiltCoef(exchange);
        auto& out = exchange ? swapped : plain;
        out[0].assign(static_cast<size_t>(n), 0.0f);
        out[1].assign(static_cast<size_t>(n), 0.0f);
        std::vector<float> a = x, b = x;
        float* in[2] = {a.data(), b.data()};
        float* o[2] = {out[0].data(), out[1].data()};
        r.vDSP_process(in, o, 2, n);
    }
    EXPECT_EQ(plain[0], swapped[1]);
    EXPECT_EQ(plain[1], swapped[0]);
}

// Both channels' combs run side by side in a stereo block; each output is
// still its own network's, bit for bit: the left as a mono run, the right as
// a mono run on the exchanged (right) tunings. Block lengths cross the
// delays' wraps at every offset a register's step can meet.
TEST(Revmodel, StereoBlockIsEachChannelsNetworkOnItsOwn)
{
    platform::ScopedFlushToZero ftz;
    const int n = 12000;
    const auto left = noise(n, 3), right = noise(n, 4);
    revmodel both, leftAlone, rightAlone;
    for (revmodel* r : {&both, &leftAlone, &rightAlone}) {
        r->setSampleRate(48000);
        r->setroomsize(0.9f);
        r->setdamp(0.3f);
    }
    // The exchange makes channel 0 of this instance use the right-hand tunings, so a mono run can
    // stand for the right side of the stereo block.
    rightAlone.setExchangeFiltCoef(true);
    std::vector<float> outL(left.size()), outR(left.size()), refL(left.size()), refR(left.size());
    const int lengths[] = {1, 7, 8, 9, 15, 16, 17, 128, 333, 1000};
    for (int done = 0, k = 0; done < n; ++k) {
        // The ten lengths add up to 1534, so the pattern starts at a different position in the
        // delays on each cycle. The clamp trims the final block, here from 1000 to 728 samples, to
        // end exactly at n.
        const int m = std::min(lengths[k % std::size(lengths)], n - done);
        std::vector<float> l(left.begin() + done, left.begin() + done + m);
        std::vector<float> r(right.begin() + done, right.begin() + done + m);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data() + done, outR.data() + done};
        both.vDSP_process(in, out, 2, m);
        float* li[1] = {l.data()};
        float* lo[1] = {refL.data() + done};
        leftAlone.vDSP_process(li, lo, 1, m);
        float* ri[1] = {r.data()};
        float* ro[1] = {refR.data() + done};
        rightAlone.vDSP_process(ri, ro, 1, m);
        done += m;
    }
    EXPECT_EQ(outL, refL);
    EXPECT_EQ(outR, refR);
}

TEST(Revmodel, FreezeIgnoresInputAndHoldsTheTail)
{
    platform::ScopedFlushToZero ftz;
    revmodel r;
    r.setSampleRate(44100);
    // Returns the energy of the output block. The reverb is captured by reference, so its tail
    // carries over from one call to the next.
    auto run = [&](std::vector<float> x) {
        std::vector<float> y(x.size());
        float* in[1] = {x.data()};
        float* out[1] = {y.data()};
        r.vDSP_process(in, out, 1, static_cast<int>(x.size()));
        double e = 0.0;
        for (float v : y)
            e += static_cast<double>(v) * v;
        return e;
    };
    run(noise(4410, 3));
    r.setmode(1.0f);
    const double first = run(std::vector<float>(44100, 0.0f));
    const double later = run(noise(44100, 4)); // input is ignored
    EXPECT_GT(first, 0.0);
    // Both runs last one second, so a lossless loop gives nearly equal energy. The 5 % margin
    // allows for the tail not repeating in whole periods within the window.
    EXPECT_NEAR(later / first, 1.0, 0.05);
    r.setmode(0.0f);
    EXPECT_FLOAT_EQ(r.combFeedback(), 0.84f);
}

TEST(Revmodel, RatesAboveNinetySixKilohertzGrowTheMemory)
{
    platform::ScopedFlushToZero ftz;
    revmodel r;
    r.setSampleRate(192000);
    EXPECT_EQ(r.combAt(0, 0).length(), revmodel::delayLength(1116, 192000));
    // At 192000 the longest comb is about 7236 samples (1662 * 192000 / 44100), so a block of 8192
    // takes each delay past its wrap.
    auto x = noise(8192, 5);
    std::vector<float> y(x.size());
    float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), y.data()};
    r.vDSP_process(in, out, 2, 8192);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
    r.setSampleRate(22050); // shorter again: indices come back into range
    r.vDSP_process(in, out, 2, 8192);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
