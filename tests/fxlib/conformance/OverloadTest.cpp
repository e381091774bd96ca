// Every effect of the registry at its defaults under a full-scale square on
// the Nyquist frequency and one at 1 kHz, two seconds each, at the common
// host rates: an effect may saturate or clip, but never amplifies a bounded
// input without bound. The output stays at or below +24 dBFS, and once the
// input stops it falls below -90 dBFS within ten seconds, or, where the
// design's defaults ring longer, falls steadily at their rate.
#include "fxlib/conformance/HostileRig.h"
#include "platform/ScopedFlushToZero.h"
#include "support/OverloadRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kPeakLimit = 15.848932f; // +24 dBFS

std::vector<float> rates()
{
    if (hostile::reducedGrid())
        return {48000.0f, 192000.0f};
    return {44100.0f, 48000.0f, 96000.0f, 192000.0f};
}

// Effects whose defaults hold a repeat or a tail that falls slower than the
// rule allows: the feedback or decay their design gives at its default
// settings. Their tail must fall steadily and reach -90 dBFS within the
// given seconds, at the rate it fell over the first ten.
struct DesignedTail {
    double seconds;
    const char* reason;
};

const DesignedTail* designedTail(const std::string& key)
{
    static const std::map<std::string, DesignedTail> keys = {
        {"Delay", {20.0, "feedback 0.4 of a one-second echo"}},
        {"EchorecDelay", {20.0, "swell 0.65 recirculating four heads"}},
        {"OverDrivenResonance", {20.0, "its echo and tail loops at decay 0.68"}},
        {"PingPongDelay", {25.0, "crossed feedback 0.6"}},
        {"VintageEchotape", {25.0, "feedback 1.125 f(0.6) = 0.88 through its band-pass"}},
        {"Nebula", {30.0, "its network's ten-second decay time and its long echo"}},
        {"TimeModeler", {50.0, "feedback T(0.4) once per four-second bar"}},
        {"ReverseDelay", {50.0, "feedback 1.005 x 0.391 of reversed blocks"}},
        {"DelayEchoTape", {45.0, "feedback f(0.5) = 0.7 on three heads"}},
        {"Echoplex", {100.0, "feedback f(0.935 x 0.6) = 0.75 through the tape saturation: about 1 dB less a repeat"}},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &found->second;
}

class OverloadConformance : public ::testing::TestWithParam<std::string> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(OverloadConformance, FullScaleSquaresStayBoundedAndDieAway)
{
    for (float rate : rates()) {
        const float ownSound = overload::ownSoundPeak(GetParam(), rate);
        for (overload::Square square : {overload::Square::Nyquist, overload::Square::OneKilohertz}) {
            SCOPED_TRACE(::testing::Message() << overload::squareName(square) << " at " << rate << " Hz");
            const overload::Result r = overload::measure(GetParam(), rate, square, ownSound);
            EXPECT_TRUE(r.finite) << "output not finite";
            EXPECT_LE(r.peak, kPeakLimit) << "peak " << 20.0 * std::log10(r.peak) << " dBFS";
            if (r.decayed)
                continue;
            const DesignedTail* designed = designedTail(GetParam());
            if (designed == nullptr || !r.finite) {
                ADD_FAILURE() << "still above " << 20.0 * std::log10(r.watchLevel) << " dBFS "
                              << overload::kDecayLimitSeconds << " s after the input stopped";
                continue;
            }
            EXPECT_TRUE(r.fallsSteadily()) << "a designed tail (" << designed->reason << ") that does not fall steadily: "
                                           << ::testing::PrintToString(r.secondPeaksDb) << " dBFS";
            EXPECT_LE(r.projectedSeconds(), designed->seconds)
                << "a designed tail (" << designed->reason << ") too slow to fall";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, OverloadConformance, ::testing::ValuesIn(hostile::conformanceKeys()),
                         hostile::testName);

} // namespace
