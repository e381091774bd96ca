/*
 * Checks the 2x, 4x and 8x rate steps of the Oversampler against a slow model and against the
 * response of its half-band filter tables. The model repeats the filter's start-up and history
 * handling, so both must see the same blocks in the same order. Other tests compare two instances
 * fed the same data, which shows whether rejected calls, a reset or a rate change leave anything
 * behind in the filter state.
 */
#include "Vantor/src/common/dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Vantor::DSP::Oversampler;
namespace Coeffs = Vantor::DSP::Coeffs;

// Evaluates the seven second-order sections on the unit circle and multiplies their responses. A
// row holds b0, b1, b2, a0, a1, a2; a0 at index 3 is skipped, as the formula takes it to be 1.
// Frequency is in cycles per sample, so 0.5 is the Nyquist limit.
double magnitudeDb(const float (*sos)[6], double cyclesPerSample)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * cyclesPerSample);
    std::complex<double> h = 1.0;
    for (int k = 0; k < 7; ++k) {
        const double b0 = sos[k][0], b1 = sos[k][1], b2 = sos[k][2], a1 = sos[k][4], a2 = sos[k][5];
        h *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h));
}

TEST(VantorOversampler, HalfBandFilterPassesAQuarterAndStopsFromPoint29)
{
    EXPECT_NEAR(magnitudeDb(Coeffs::HB13_SOS_DN, 0.0), 0.0, 1e-4);
    // Putting a zero after each sample halves the mean level, so the up table carries a gain of 2,
    // about 6.02 dB, to make up for it.
    EXPECT_NEAR(magnitudeDb(Coeffs::HB13_SOS_UP, 0.0), 20.0 * std::log10(2.0), 1e-4);
    double passMin = 0.0, passMax = -1e9, stopMax = -1e9;
    for (int i = 0; i < 20000; ++i) {
        // 0.25 at the doubled rate is the Nyquist limit of the lower rate, so this sweep covers
        // the whole band that has to survive.
        const double f = 0.25 * i / 20000.0;
        passMin = std::min(passMin, magnitudeDb(Coeffs::HB13_SOS_DN, f));
        passMax = std::max(passMax, magnitudeDb(Coeffs::HB13_SOS_DN, f));
    }
    for (int i = 0; i <= 20000; ++i)
        stopMax = std::max(stopMax, magnitudeDb(Coeffs::HB13_SOS_DN, 0.29 + 0.21 * i / 20000.0));
    EXPECT_GE(passMin, -0.01);
    EXPECT_LE(passMax, 0.001);
    // The stop band ripples at 120 dB; the printed coefficients keep it within 0.001 dB.
    EXPECT_LE(stopMax, -119.999);
    EXPECT_NEAR(magnitudeDb(Coeffs::HB13_SOS_DN, 0.255), -6.0, 0.5);
}

// The cascade as documented, section by section over the block with the
// history records; the first call of two samples or more runs the first two
// samples through the per-sample cascade and seeds the records from them.
struct ReferenceCascade {
    const float (*c)[6];
    double rec[7][4] = {}; // x2, x1, y2, y1 per section
    bool primed = false;

    std::vector<float> run(std::vector<float> x)
    {
        size_t start = 0;
        // A first call with fewer than two samples skips this, runs from zero records and leaves
        // the cascade unprimed. Once primed, later calls of any length go straight to the section
        // loop.
        if (!primed && x.size() >= 2) {
            float s[7][2] = {};
            float y[2];
            for (int i = 0; i < 2; ++i) {
                float v = x[static_cast<size_t>(i)];
                for (int k = 0; k < 7; ++k) {
                    // Transposed direct form II: s holds two states per section, and the output v
                    // of one section is the input of the next.
                    const float o = c[k][0] * v + s[k][0];
                    s[k][0] = c[k][1] * v - c[k][4] * o + s[k][1];
                    s[k][1] = c[k][2] * v - c[k][5] * o;
                    v = o;
                }
                y[i] = v;
            }
            rec[0][0] = x[0], rec[0][1] = x[1], rec[0][2] = y[0], rec[0][3] = y[1];
            // Sections after the first take the output of the whole cascade as both their input
            // and output history, not their own intermediate values. Seeding them with the true
            // values would change the samples that follow, and the comparison would no longer
            // hold.
            for (int k = 1; k < 7; ++k)
                rec[k][0] = y[0], rec[k][1] = y[1], rec[k][2] = y[0], rec[k][3] = y[1];
            // The records above need the raw input, so it is overwritten only now.
            x[0] = y[0];
            x[1] = y[1];
            primed = true;
            start = 2;
        }
        for (int k = 0; k < 7; ++k) {
            // Each section finishes the block before the next one reads it. With a block of
            // exactly two samples at priming, start equals the size and nothing more is filtered.
            for (size_t i = start; i < x.size(); ++i) {
                const double v = x[i];
                const double o = c[k][0] * v + c[k][1] * rec[k][1] + c[k][2] * rec[k][0] - c[k][4] * rec[k][3] - c[k][5] * rec[k][2];
                // Shift the older value out before storing the new one. The output record stays in
                // double, while the next section reads the sample rounded to float.
                rec[k][0] = rec[k][1], rec[k][1] = v, rec[k][2] = rec[k][3], rec[k][3] = o;
                x[i] = static_cast<float>(o);
            }
        }
        return x;
    }
};

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& s : v)
        s = d(random);
    return v;
}

TEST(VantorOversampler, StepsFollowTheDocumentedCascadeAcrossBlocks)
{
    Oversampler os(48000.0, 512);
    ReferenceCascade up{Coeffs::HB13_SOS_UP}, down{Coeffs::HB13_SOS_DN};
    unsigned seed = 1;
    // The first block of one sample becomes two after stuffing, just enough to prime both models.
    // The rest mix odd, tiny and full-size blocks up to the 512 given to the constructor, so the
    // history has to carry over at uneven places.
    for (int n : {1, 2, 3, 5, 7, 13, 128, 1, 64, 512, 6, 300}) {
        SCOPED_TRACE(n);
        const auto in = noise(n, seed++);
        std::vector<float> stuffed(static_cast<size_t>(2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            stuffed[static_cast<size_t>(2 * i)] = in[static_cast<size_t>(i)];
        const auto expectedUp = up.run(stuffed);
        std::vector<float> raised(static_cast<size_t>(2 * n));
        os.upsampleTo2x(in.data(), raised.data(), n);
        for (size_t i = 0; i < raised.size(); ++i)
            ASSERT_NEAR(raised[i], expectedUp[i], 2e-5f) << "up " << i;

        // The down model is fed the real upsampled signal, not the expected one, so rounding
        // differences of the up step do not count against the down step.
        const auto filtered = down.run(raised);
        std::vector<float> lowered(static_cast<size_t>(n));
        os.downsampleFrom2x(raised.data(), lowered.data(), 2 * n);
        // Decimation keeps the even samples of the filtered signal: output 3 is filtered sample 6.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(lowered[static_cast<size_t>(i)], filtered[static_cast<size_t>(2 * i)], 2e-5f) << "down " << i;
    }
}

TEST(VantorOversampler, ConstantOneComesBackAtOneFromEveryRate)
{
    Oversampler os(48000.0, 256);
    const std::vector<float> ones(256, 1.0f);
    std::vector<float> x2(512), x4(1024), x8(2048), back4(1024), back2(512), out(256), direct(256);
    // The count passed to each step is its input length, going up and coming down. Only the last
    // sample of the fourth block is checked, when the filters have settled.
    for (int block = 0; block < 4; ++block) {
        os.upsampleTo2x(ones.data(), x2.data(), 256);
        os.upsampleFrom2xTo4x(x2.data(), x4.data(), 512);
        os.upsampleFrom4xTo8x(x4.data(), x8.data(), 1024);
        os.downsampleFrom8xTo4x(x8.data(), back4.data(), 2048);
        os.downsampleFrom4xTo2x(back4.data(), back2.data(), 1024);
        os.downsampleFrom2x(back2.data(), out.data(), 512);
    }
    for (float v : {x2.back(), x4.back(), x8.back(), back4.back(), back2.back(), out.back()})
        EXPECT_NEAR(v, 1.0f, 1e-5f);

    // The eight-to-one step shares the down steps' histories and gives the same.
    Oversampler a(48000.0, 256), b(48000.0, 256);
    // Repeating the block compares the carried histories too, not just the first outputs.
    for (int block = 0; block < 3; ++block) {
        a.downsampleFrom8xTo4x(x8.data(), back4.data(), 2048);
        a.downsampleFrom4xTo2x(back4.data(), back2.data(), 1024);
        a.downsampleFrom2x(back2.data(), out.data(), 512);
        b.downsampleFrom8xTo1x(x8.data(), direct.data(), 2048);
        EXPECT_EQ(out, direct);
    }
}

TEST(VantorOversampler, InvalidCountsChangeNothing)
{
    Oversampler used(48000.0, 64), fresh(48000.0, 64);
    const auto in = noise(64, 9);
    std::vector<float> out(64, 7.0f);
    // 5 is not a multiple of 2 and 12 is not a multiple of 8; zero and negative counts are refused
    // as well. The sevens in out show that nothing was written.
    used.downsampleFrom2x(in.data(), out.data(), 5);
    used.downsampleFrom8xTo1x(in.data(), out.data(), 12);
    used.upsampleTo2x(in.data(), out.data(), 0);
    used.downsampleFrom2x(in.data(), out.data(), -4);
    EXPECT_EQ(out, std::vector<float>(64, 7.0f));

    std::vector<float> a(64), b(64);
    // Equal output from a fresh instance shows that the refused calls neither primed the down
    // filter nor moved its history.
    used.downsampleFrom2x(in.data(), a.data(), 64);
    fresh.downsampleFrom2x(in.data(), b.data(), 64);
    EXPECT_EQ(a, b);
    EXPECT_EQ(used.getLatencySamples(), 3);
}

TEST(VantorOversampler, ResetAndRateChangeReturnToTheStartState)
{
    // The two instances have different rates on purpose: their equal output shows that the
    // filtering does not depend on the rate.
    Oversampler os(48000.0, 128), fresh(96000.0, 128);
    const auto in = noise(128, 4);
    std::vector<float> a(256), b(256);
    os.upsampleTo2x(in.data(), a.data(), 128);
    os.reset();
    os.upsampleTo2x(in.data(), a.data(), 128);
    fresh.upsampleTo2x(in.data(), b.data(), 128);
    EXPECT_EQ(a, b);
    // No reset call here: the rate change alone has to clear the history.
    os.setSampleRate(44100.0);
    os.upsampleTo2x(in.data(), a.data(), 128);
    EXPECT_EQ(a, b);
}

// A tone at 0.2 of the host rate raised to 2x leaves its image at 0.4 of the
// new rate, which the filter stops by at least 120 dB in theory; in single
// precision the image stays more than 110 dB down.
TEST(VantorOversampler, UpsamplingRejectsTheImage)
{
    const int n = 4096;
    Oversampler os(48000.0, n);
    std::vector<float> in(n), out(2 * n);
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 0.2 * i));
    os.upsampleTo2x(in.data(), out.data(), n);
    // The second pass overwrites the first, leaving the start-up transient out of the measurement.
    os.upsampleTo2x(in.data(), out.data(), n);
    auto amplitude = [&](double cycles) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 2 * n; ++i) {
            // The Hann window is zero at the block start, which hides the phase jump there: 4096 *
            // 0.2 = 819.2 cycles is not a whole number. It also keeps leakage from the tone off
            // the image.
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (2 * n));
            sum += window * out[static_cast<size_t>(i)] * std::polar(1.0, -2.0 * M_PI * cycles * i);
        }
        return std::abs(sum);
    };
    const double wanted = amplitude(0.1), image = amplitude(0.4);
    EXPECT_GT(20.0 * std::log10(wanted / image), 110.0);
}

} // namespace
