#pragma once

#include "Common/filters/FilterSlot.h"
#include "Common/FxCommon.h"
#include "Common/LibCommon.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace amptest {

// The effects start bypassed: switch one on and run past its power fade on
// silence, so what follows is its own output from clean filter states.
inline void activate(FxCommon& fx)
{
    fx.powerOn(true);
    std::vector<float> zeros(512, 0.0f), out(512);
    for (int i = 0; i < 16; ++i) {
        float* in[1] = {zeros.data()};
        float* o[1] = {out.data()};
        fx.process(in, o, 512);
    }
}

// Runs n samples of the guitar signal through fx in blocks; returns the output.
inline std::vector<float> run(FxCommon& fx, int n, int block = 256, float rate = 44100.0f)
{
    GuitarSignal signal(rate, 3);
    std::vector<float> in(static_cast<size_t>(block)), out(static_cast<size_t>(n));
    for (int done = 0; done < n; done += block) {
        const int length = std::min(block, n - done);
        signal.fill(in.data(), length);
        float* i[1] = {in.data()};
        float* o[1] = {out.data() + done};
        fx.process(i, o, length);
    }
    return out;
}

inline std::vector<float> dry(int n, float rate = 44100.0f)
{
    GuitarSignal signal(rate, 3);
    std::vector<float> out(static_cast<size_t>(n));
    signal.fill(out.data(), n);
    return out;
}

inline float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// A slot's documented settings: gain dB, frequency Hz, q.
struct Settings {
    float gainDb, frequencyHz, q;
};

inline void expectSlot(const FilterSlot& s, int kind, Settings want, float tolerance = 1e-4f)
{
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.kind, kind);
    EXPECT_NEAR(s.gainDb, want.gainDb, tolerance);
    EXPECT_NEAR(s.frequencyHz, want.frequencyHz, tolerance * std::max(1.0f, want.frequencyHz));
    EXPECT_NEAR(s.q, want.q, tolerance);
}

// Restores the library-wide rate a test changes.
class RateScope {
public:
    explicit RateScope(float rate) { LibCommon::sampleRate = rate; }
    ~RateScope() { LibCommon::sampleRate = previous_; }
    RateScope(const RateScope&) = delete;
    RateScope& operator=(const RateScope&) = delete;

private:
    float previous_ = LibCommon::sampleRate;
};

} // namespace amptest
