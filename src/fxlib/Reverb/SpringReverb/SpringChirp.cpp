/*
 * Sends a short pulse round a delay ring and filters the result into two copies. arm() only sets
 * up a burst; the next run() injects it, and ring state carries over between blocks. prepare()
 * must come first, as it sizes run()'s buffers.
 */
#include "Reverb/SpringReverb/SpringChirp.h"

#include "Common/filters/FilterSeries.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInternalRate = 22050.0f;
constexpr std::array<float, 8> kPulse = {0.2f, 0.8f, 1.6f, 0.8f, 0.2f, -0.2f, -0.6f, -0.2f};

} // namespace

SpringChirp::SpringChirp()
    : ring_(kRingLength, 0.0f), random_(Random31::deviceSeed())
{
}

void SpringChirp::prepare(int longestInternalBlock)
{
    for (AutoBuffer* b : {&pulse_, &c_, &c7_, &c250_})
        std::fill_n(b->resizeTo(longestInternalBlock), longestInternalBlock, 0.0f);
    lowPass7k_.setLP(0.0f, 7000.0f, 0.7f, kInternalRate);
    lowPass250_.setLP(0.0f, 250.0f, 0.7f, kInternalRate);
}

void SpringChirp::arm(float springDelay)
{
    trigger_ = true;
    // Staying below kRingLength means one added ring length always brings a negative read index
    // back into range.
    d2_ = std::clamp(static_cast<int>(std::round(springDelay)), 1, kRingLength - 1);
    feedback_ = 0.3f + 0.3f * random_.unit();
    amplitude_ = 0.7f + 1.3f * random_.unit();
    if (random_.unit() > 0.5f)
        amplitude_ = -amplitude_;
}

void SpringChirp::run(int m)
{
    float* pulse = pulse_.data;
    std::fill_n(pulse, m, 0.0f);
    if (trigger_)
        for (int i = 0; i < std::min(m, static_cast<int>(kPulse.size())); ++i)
            pulse[i] = kPulse[static_cast<size_t>(i)] * amplitude_;
    float* c = c_.data;
    for (int i = 0; i < m; ++i) {
        ring_[static_cast<size_t>(write_)] = feedback_ * last_ + pulse[i];
        write_ = write_ + 1 == kRingLength ? 0 : write_ + 1;
        // write_ has already stepped, so a delay of 1 reads the sample just stored; last_ feeds
        // the next sample, making each pass exactly d2_ samples long.
        const int read = write_ - d2_;
        last_ = ring_[static_cast<size_t>(read < 0 ? read + kRingLength : read)];
        c[i] = last_;
    }
    // Cleared so later blocks only recirculate the ring.
    trigger_ = false;
    // The two low-passes of the burst side by side.
    FilterSeries spring, tail;
    spring.add(lowPass7k_);
    tail.add(lowPass250_);
    FilterSeries::processPairOrApart(spring, c, c7_.data, tail, c, c250_.data, m);
}
