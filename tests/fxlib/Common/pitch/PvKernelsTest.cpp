/*
 * Holds the spectrum and crossfade kernels to plain scalar formulas, mostly by exact float
 * equality, and the crossfade window tables to their cosine formula. The kernel tests draw input
 * from fixed seeds, so a failure repeats, and most run many lengths, so that elements left over
 * after whole registers are covered. Results are chained: polar supplies the magnitudes and phases
 * that rect, cosines and rescale are then tested with. The first test ties pv::atan2 and
 * pv::sincos to the standard library, which lets later tests use those two as their exact
 * reference.
 */
#include "Common/pitch/PvKernels.h"
#include "Common/pitch/PvOlaWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(PvKernels, Atan2AndSincosFollowTheLibraryClosely)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        // The scale runs from 0.001 to 1000 and multiplies y and x alike, so the angle must come
        // out equally accurate for small and large inputs.
        const float scale = std::pow(10.0f, 3.0f * unit(random));
        const float y = unit(random) * scale, x = unit(random) * scale;
        ASSERT_NEAR(pv::atan2(y, x), std::atan2(y, x), 4e-7f) << y << ", " << x;
        // 3.3 reaches a little past pi on both sides, so sincos is also tried just outside one
        // turn.
        const float phase = 3.3f * unit(random);
        float s, c;
        pv::sincos(phase, s, c);
        ASSERT_NEAR(s, std::sin(phase), 3e-7f) << phase;
        ASSERT_NEAR(c, std::cos(phase), 3e-7f) << phase;
    }
    // The axes and the origin.
    EXPECT_EQ(pv::atan2(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(pv::atan2(0.0f, 2.0f), 0.0f);
    EXPECT_NEAR(pv::atan2(2.0f, 0.0f), 1.5707963f, 2e-7f);
    EXPECT_NEAR(pv::atan2(-2.0f, 0.0f), -1.5707963f, 2e-7f);
    EXPECT_NEAR(pv::atan2(0.0f, -2.0f), 3.1415927f, 3e-7f);
}

// The vector kernels and the scalar forms compute each element alike, also in
// the elements past the last whole register.
TEST(PvKernels, EveryElementMatchesTheScalarForm)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // With registers of four floats, for instance, 1 and 3 never fill one, 13 and 37 leave one
    // element over, and 16, 128 and 512 leave none.
    for (int bins : {1, 3, 4, 13, 16, 37, 128, 512}) {
        std::vector<float> re(static_cast<size_t>(bins)), im(re), previous(re), current(re), expected(re), synthesis(re);
        for (int k = 0; k < bins; ++k) {
            const auto i = static_cast<size_t>(k);
            re[i] = 100.0f * unit(random);
            im[i] = 100.0f * unit(random);
            previous[i] = 3.1f * unit(random);
            current[i] = 3.1f * unit(random);
            // The phase bin k advances by in one hop: 0.3927 is 2 pi * 64 / 1024 rounded, matching
            // the 64-sample hop and the bin width of 44100 / 1024 = 43.06640625 Hz used below.
            expected[i] = 0.3927f * static_cast<float>(k);
            synthesis[i] = 3.1f * unit(random);
        }
        std::vector<float> magnitude(re.size()), phase(re.size()), onlyMagnitude(re.size());
        pv::polar(re.data(), im.data(), magnitude.data(), phase.data(), bins);
        pv::magnitudes(re.data(), im.data(), onlyMagnitude.data(), bins);
        std::vector<float> outRe(re.size()), outIm(re.size());
        pv::rect(magnitude.data(), phase.data(), outRe.data(), outIm.data(), bins);
        std::vector<float> cosine(re.size());
        pv::cosines(phase.data(), cosine.data(), bins);
        // propagate reads and overwrites the synthesis phases in place, so it gets a copy and the
        // originals stay available for the expected values.
        std::vector<float> propagated = synthesis;
        const float invOmega = 1.0f / 0.3927f, binHz = 43.06640625f, hopSeconds = 64.0f / 44100.0f;
        pv::propagate(previous.data(), current.data(), expected.data(), propagated.data(), bins, invOmega, binHz,
                      hopSeconds);
        // The same phase step split in two, with the frequencies kept in between. It must agree
        // with propagate to the last bit.
        std::vector<float> trueFrequency(re.size()), advanced = synthesis;
        pv::binFrequencies(previous.data(), current.data(), expected.data(), trueFrequency.data(), bins, invOmega, binHz);
        pv::advance(trueFrequency.data(), advanced.data(), bins, hopSeconds);
        for (int k = 0; k < bins; ++k) {
            const auto i = static_cast<size_t>(k);
            // Magnitudes are half the length of (re, im), and rect doubles them again. For re = 3
            // and im = 4 the magnitude is 2.5, and rect returns 2.5 * 2 * 0.6 = 3.
            ASSERT_EQ(magnitude[i], 0.5f * std::sqrt(re[i] * re[i] + im[i] * im[i])) << bins << ":" << k;
            ASSERT_EQ(onlyMagnitude[i], magnitude[i]) << bins << ":" << k;
            ASSERT_EQ(phase[i], pv::atan2(im[i], re[i])) << bins << ":" << k;
            float s, c;
            pv::sincos(phase[i], s, c);
            ASSERT_EQ(outRe[i], magnitude[i] * 2.0f * c) << bins << ":" << k;
            ASSERT_EQ(cosine[i], c) << bins << ":" << k;
            ASSERT_EQ(outIm[i], magnitude[i] * 2.0f * s) << bins << ":" << k;
            ASSERT_NEAR(outRe[i], re[i], 1e-4f) << bins << ":" << k;
            // d is how far the measured advance departs from the expected one, in radians, and
            // invOmega turns it into bins. At k = 10, d = 0.03927 is 0.1 bin, so the frequency is
            // 10.1 * 43.066, about 435 Hz.
            const float d = pv::principal((current[i] - previous[i]) - expected[i]);
            const float frequency = (static_cast<float>(k) + d * invOmega) * binHz;
            ASSERT_EQ(propagated[i], pv::principal(synthesis[i] + frequency * hopSeconds * 6.28318548f))
                << bins << ":" << k;
            ASSERT_EQ(advanced[i], propagated[i]) << bins << ":" << k;
        }
    }
}

// Bringing a bin to a magnitude keeps its phase, as resynthesis from the
// bin's own angle does, also for a faint bin; a bin without magnitude takes
// phase 0.
TEST(PvKernels, RescaleKeepsEachBinsPhase)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int bins : {1, 5, 8, 13, 16, 37, 512}) {
        std::vector<float> re(static_cast<size_t>(bins)), im(re), target(re);
        for (size_t i = 0; i < re.size(); ++i) {
            re[i] = 50.0f * unit(random);
            im[i] = 50.0f * unit(random);
            target[i] = 20.0f * std::fabs(unit(random));
        }
        // A silent bin, a faint one and one on the negative real axis.
        re[0] = im[0] = 0.0f;
        // Bins 1 and 2 get special values only where they exist; with one bin just the silent case
        // runs.
        if (bins > 2) {
            // The squares add up to 5e-36, still a normal float, so the magnitude is about 1.1e-18
            // rather than zero and the exact comparison below applies to this bin too.
            re[1] = 1e-18f;
            im[1] = -2e-18f;
            target[1] = 1000.0f;
            re[2] = -3.0f;
            im[2] = 0.0f;
        }
        std::vector<float> magnitude(re.size()), phase(re.size()), expectedRe(re.size()), expectedIm(re.size());
        pv::polar(re.data(), im.data(), magnitude.data(), phase.data(), bins);
        // The reference goes through the angle, while rescale below gets no phase and works from
        // the parts in place.
        pv::rect(target.data(), phase.data(), expectedRe.data(), expectedIm.data(), bins);
        std::vector<float> outRe = re, outIm = im;
        pv::rescale(magnitude.data(), target.data(), outRe.data(), outIm.data(), bins);
        for (size_t i = 0; i < re.size(); ++i) {
            if (magnitude[i] > 0.0f) {
                // The division comes first, and exact equality pins that order. For (3, 4) the
                // magnitude is 2.5, so a target of 5 gives (6, 8), whose halved length is 5.
                ASSERT_EQ(outRe[i], target[i] * (re[i] / magnitude[i])) << bins << ":" << i;
                ASSERT_EQ(outIm[i], target[i] * (im[i] / magnitude[i])) << bins << ":" << i;
            }
            ASSERT_NEAR(outRe[i], expectedRe[i], 2e-6f * target[i] + 1e-30f) << bins << ":" << i;
            ASSERT_NEAR(outIm[i], expectedIm[i], 2e-6f * target[i] + 1e-30f) << bins << ":" << i;
        }
        // Without a magnitude there is no direction to keep, so the target lands wholly in the
        // real part, doubled as in rect.
        EXPECT_EQ(outRe[0], 2.0f * target[0]);
        EXPECT_EQ(outIm[0], 0.0f);
    }
}

TEST(PvKernels, EnvelopeRisesByTheAttackAndFallsTowardTheFloorByTheDecay)
{
    const std::vector<float> magnitude = {2.0f, 1.0f, 0.0f, 5.0f, 3.0f};
    std::vector<float> envelope = {1.0f, 1.0f, 0.5f, 1.0f, 4.0f};
    // The magnitude only decides the direction of a fall, not its goal: the last element drops
    // from 4 to about 3.6 by heading for 0.000001, not for its magnitude of 3. A rise does head
    // for the magnitude: 1 + (5 - 1) * 0.5 = 3.
    pv::envelope(magnitude.data(), envelope.data(), 5, 0.5f, 0.1f);
    EXPECT_EQ(envelope[0], 1.5f);
    EXPECT_EQ(envelope[1], 1.0f + (0.000001f - 1.0f) * 0.1f); // equal is not rising
    EXPECT_EQ(envelope[2], 0.5f + (0.000001f - 0.5f) * 0.1f);
    EXPECT_EQ(envelope[3], 3.0f);
    EXPECT_EQ(envelope[4], 4.0f + (0.000001f - 4.0f) * 0.1f);
}

// Each element weighs the tail by the window read backward and the scaled
// frame by the window read forward, past the last whole register too.
TEST(PvKernels, CrossfadeReadsTheWindowBothWays)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int overlap : {1, 3, 4, 15, 17, 37, 768, 1005}) {
        std::vector<float> tail(static_cast<size_t>(overlap)), window(tail), frame(tail);
        for (size_t i = 0; i < tail.size(); ++i) {
            tail[i] = unit(random);
            // Random values instead of a real window, so that reading a wrong index shows up.
            window[i] = unit(random);
            frame[i] = unit(random);
        }
        std::vector<float> p = frame;
        // The small addition keeps the scale from being a power of two. Scaling then rounds, and
        // the exact comparison can notice a different grouping of the products.
        const float scale = 1.0f / 2048.0f + 1e-9f;
        pv::crossfade(tail.data(), window.data(), p.data(), overlap, scale);
        for (size_t i = 0; i < tail.size(); ++i)
            ASSERT_EQ(p[i], tail[i] * window[tail.size() - 1 - i] + (frame[i] * scale) * window[i])
                << overlap << ":" << i;
    }
}

TEST(PvOlaWindows, TablesFollowTheirFormulaAndEndAtOne)
{
    const auto w768 = olaWindow(768);
    ASSERT_EQ(w768.size(), 768u);
    EXPECT_EQ(w768[0], 0.0f);
    EXPECT_EQ(w768[1], 0.00000419f);
    EXPECT_EQ(w768[766], 0.99999160f);
    for (int length = kOlaWindowShortest; length <= kOlaWindowLongest; ++length) {
        const auto w = olaWindow(length);
        ASSERT_EQ(w.size(), static_cast<size_t>(length));
        // The result points into the table itself instead of holding a copy; its row is the length
        // minus the shortest length.
        ASSERT_EQ(w.data(), ola_window_all[length - kOlaWindowShortest]);
        ASSERT_EQ(w[0], 0.0f) << length;
        ASSERT_EQ(w[static_cast<size_t>(length - 1)], 1.0f) << length;
        // The raw curve ends just short of 1, so each value is divided by the last one to finish
        // at exactly 1. For length 768, h(1) is about 0.00000419, the value expected above.
        const auto h = [length](int i) { return 0.5 - 0.5 * std::cos(3.141592653589793 * i / (length - 0.5)); };
        for (int i = 1; i < length; ++i) {
            const double exact = h(i) / h(length - 1);
            // Eight decimals, then single precision.
            ASSERT_NEAR(w[static_cast<size_t>(i)], exact, 5e-9 + 6e-8 * exact) << length << ":" << i;
            // Rounded neighbours may be equal, but the window must never step down.
            ASSERT_GE(w[static_cast<size_t>(i)], w[static_cast<size_t>(i - 1)]) << length << ":" << i;
        }
    }
    // Lengths just outside the table give an empty result, not the nearest window.
    EXPECT_TRUE(olaWindow(767).empty());
    EXPECT_TRUE(olaWindow(1009).empty());
}

} // namespace
