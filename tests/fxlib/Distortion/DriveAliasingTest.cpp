// Every drive at its highest gain, fed a 3 kHz sine at -6 dBFS at 44.1 kHz:
// what its nonlinear stages fold back into the band (content at frequencies
// that are not multiples of 3 kHz) stays 60 dB below the fundamental.
#include "fxlib/Distortion/DriveTestSupport.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr float kRate = 44100.0f;
// 147 samples hold exactly ten periods of 3 kHz; every harmonic and every
// alias of the oversampled stages then lies on a multiple of 300 Hz.
constexpr int kPeriod = 147;
constexpr int kBinHz = 300;

struct Spectrum {
    double fundamental = 0.0; // power at 3 kHz
    double aliases = 0.0;     // power at every multiple of 300 Hz that is not one of 3 kHz
};

Spectrum measure(const std::vector<float>& y, size_t from, size_t length)
{
    Spectrum s;
    const int bins = static_cast<int>(kRate / 2.0f) / kBinHz;
    for (int k = 1; k <= bins; ++k) {
        std::complex<double> sum = 0.0;
        const double w = -2.0 * M_PI * k * kBinHz / kRate;
        for (size_t i = 0; i < length; ++i)
            sum += static_cast<double>(y[from + i]) * std::polar(1.0, w * static_cast<double>(i));
        const double power = std::norm(sum);
        if (k == 10)
            s.fundamental = power;
        else if (k % 10 != 0)
            s.aliases += power;
    }
    return s;
}

TEST(DriveAliasing, FoldedContentStaysSixtyDecibelsBelowTheFundamentalAtTopGain)
{
    platform::ScopedFlushToZero ftz;
    for (const auto& d : drivetest::driveKeys()) {
        SCOPED_TRACE(d.key);
        auto fx = drivetest::makeMono(d.key, kRate);
        for (const auto& [index, value] : d.topGain)
            fx->setParameter(index, value);
        const int settle = static_cast<int>(kRate) / kPeriod * kPeriod * 2;
        const int length = kPeriod * 60;
        const auto in = testsig::sine(3000.0f, 0.5f, settle + length, kRate);
        const auto out = drivetest::runBlocks(*fx, in, 64);
        const Spectrum s = measure(out, static_cast<size_t>(settle), static_cast<size_t>(length));
        const double belowDb = 10.0 * std::log10(s.fundamental / s.aliases);
        EXPECT_GE(belowDb, 60.0) << "aliases " << belowDb << " dB below the fundamental";
    }
}

} // namespace
