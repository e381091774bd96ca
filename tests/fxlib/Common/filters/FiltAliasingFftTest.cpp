/*
 * Runs the same signal through a direct FIR and through its FFT counterpart, in blocks of changing
 * length, and requires closely matching output and identical histories. The FFT objects are set up
 * from the taps of a FiltAliasing, whose history carries the stream from block to block, so either
 * form can take over at a block boundary. The allocation counter wraps just the FFT calls, which
 * must not allocate once set up.
 */
#include "Common/filters/FiltAliasing.h"
#include "Common/filters/FiltAliasingFft.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The 96 kHz stage FIR through FFT convolution against its direct form, over
// blocks of changing length, with a switch to the direct form and back.
TEST(FiltAliasingFft, MatchesTheDirectFirAt96kHz)
{
    constexpr float kRate = 96000.0f;
    FiltAliasing direct, viaFft;
    for (FiltAliasing* f : {&direct, &viaFft}) {
        f->setUpSampleFactor(4, kRate);
        f->reserveBlock(4096);
    }
    // Pins the table that this rate and factor select; with another length the comparison would
    // cover a different filter.
    ASSERT_EQ(direct.length, 288);
    FiltAliasingFft fft;
    fft.setUp(viaFft);
    ASSERT_TRUE(fft.ready(viaFft));

    const int n = 40000;
    std::vector<float> x(static_cast<size_t>(n));
    GuitarSignal(kRate, 3).fill(x.data(), n);
    std::vector<float> a = x, b = x;
    // The lengths add up to 6390, so 40000 samples take six rounds and part of a seventh, whose
    // last block is cut to 39.
    const int blocks[] = {256, 1, 7, 333, 1024, 128, 4096, 33, 512};
    float peak = 0.0f, worst = 0.0f;
    for (int done = 0, i = 0; done < n; ++i) {
        const int m = std::min(blocks[i % 9], n - done);
        direct.vDSP_firProcess(a.data() + done, a.data() + done, static_cast<unsigned>(m));
        // Block 4, 1024 samples from offset 597, goes through the direct form once; the FFT form
        // must then continue from the history it leaves.
        if (i == 4) {
            viaFft.vDSP_firProcess(b.data() + done, b.data() + done, static_cast<unsigned>(m));
        } else {
            AllocationScope count;
            fft.process(viaFft, b.data() + done, m);
            EXPECT_EQ(count.count(), 0u);
        }
        done += m;
    }
    for (int k = 0; k < n; ++k) {
        peak = std::max(peak, std::fabs(a[static_cast<size_t>(k)]));
        worst = std::max(worst, std::fabs(a[static_cast<size_t>(k)] - b[static_cast<size_t>(k)]));
    }
    EXPECT_GT(peak, 0.01f);
    // The limit is relative to a peak above 1 and absolute below it, so a quiet signal does not
    // shrink it.
    EXPECT_LT(worst, 1e-5f * std::max(peak, 1.0f));
    for (int k = 0; k < direct.length - 1; ++k)
        EXPECT_EQ(direct.history().data[k], viaFft.history().data[k]);
}

} // namespace

namespace {

// The decimating FIR through its polyphase branches' transforms against the
// direct form's decimator, for each 96 kHz table, over blocks of changing
// length (the short ones where the transforms do not pay run direct).
TEST(FiltAliasingFftDecimator, MatchesTheDirectDecimatorAt96kHz)
{
    constexpr float kRate = 96000.0f;
    for (int factor : {2, 4, 8}) {
        SCOPED_TRACE(factor);
        FiltAliasing direct, viaFft;
        for (FiltAliasing* f : {&direct, &viaFft}) {
            f->setUpSampleFactor(factor, kRate);
            f->reserveBlock(4096);
        }
        FiltAliasingFftDecimator fft;
        fft.setUp(viaFft.coefficients, viaFft.length, factor);
        ASSERT_TRUE(fft.ready(viaFft.coefficients, viaFft.length, factor));
        const int keep = viaFft.length - 1;
        // Room for the history and the longest block, allocated before counting starts: at factor
        // 4 that is 287 + 4096 * 4 = 16671 floats.
        std::vector<float> w(static_cast<size_t>(4096 * factor + keep));
        // Ensures that the one-sample blocks below take the direct branch, so the hand-over
        // between the two forms is exercised.
        ASSERT_FALSE(fft.pays(1));

        const int blocks[] = {128, 1, 7, 333, 1024, 64, 4096, 33, 512};
        const int n = 12000;
        std::vector<float> x(static_cast<size_t>(n * factor));
        // The source runs at the oversampled rate because each output sample consumes factor
        // inputs.
        GuitarSignal(kRate * static_cast<float>(factor), 5).fill(x.data(), static_cast<int>(x.size()));
        std::vector<float> a(static_cast<size_t>(n)), b(a.size());
        for (int done = 0, i = 0; done < n; ++i) {
            const int m = std::min(blocks[i % 9], n - done);
            const float* in = x.data() + static_cast<size_t>(done * factor);
            direct.dnSampleProcess(in, a.data() + done, static_cast<unsigned>(m));
            if (fft.pays(m)) {
                // The FIR's history, then the block; the last inputs stay.
                std::copy_n(viaFft.history().data, keep, w.data());
                std::copy_n(in, m * factor, w.data() + keep);
                {
                    AllocationScope count;
                    fft.process(w.data(), b.data() + done, m);
                    EXPECT_EQ(count.count(), 0u);
                }
                // Leaves the newest inputs for the next block, whichever form runs it. When the
                // block is shorter than the history, part of the old history moves down with it.
                std::copy_n(w.data() + m * factor, keep, viaFft.history().data);
            } else {
                viaFft.dnSampleProcess(in, b.data() + done, static_cast<unsigned>(m));
            }
            done += m;
        }
        float peak = 0.0f, worst = 0.0f;
        for (size_t k = 0; k < a.size(); ++k) {
            peak = std::max(peak, std::fabs(a[k]));
            worst = std::max(worst, std::fabs(a[k] - b[k]));
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(worst, 1e-5f * std::max(peak, 1.0f));
        // The history holds copied inputs rather than computed results, so exact equality is
        // required here.
        for (int k = 0; k < direct.length - 1; ++k)
            EXPECT_EQ(direct.history().data[k], viaFft.history().data[k]);
    }
}

} // namespace
