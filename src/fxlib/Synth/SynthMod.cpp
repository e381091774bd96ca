/*
 * Adds a delayed copy of the input to the input, the delay swept by a sine and read by linear
 * interpolation. The setters store seconds and hertz; updateSamples() turns delay and depth into
 * samples that fit the line, and process() works from those. The write index, sweep counter and
 * last delayed sample carry over from block to block.
 */
#include "Synth/SynthMod.h"

#include "Common/LibCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kLineSeconds = 0.03;
constexpr float kModeThreeBase = 0.00025f;
constexpr float kModeThreeSpan = 0.00074f;
// A sweep slower than one period in 2^24 samples (0.003 Hz at 48 kHz), or
// stopped, restarts there rather than let the counter overflow.
constexpr int kLongestSweep = 1 << 24;

} // namespace

SynthMod::SynthMod()
{
    onSampleRateChanged();
}

void SynthMod::setSampleRate(float fs)
{
    if (!std::isfinite(fs) || !(fs > 0.0f))
        return;
    sampleRate_ = fs;
    onSampleRateChanged();
}

void SynthMod::onSampleRateChanged()
{
    // At least two cells, so the interpolation has two different neighbours; 44.1 kHz gives 1323.
    // updateSamples() has to follow, as it limits the delay by length_.
    length_ = std::max(2, static_cast<int>(std::lround(kLineSeconds * static_cast<double>(sampleRate_))));
    line_.reserve(length_);
    line_.resizeTo(length_);
    std::fill_n(line_.data, length_, 0.0f);
    write_ = 0;
    counter_ = 0;
    last_ = 0.0f;
    rate_ = rateSetting_;
    mix_ = mixSetting_;
    feedback_ = feedbackSetting_;
    updateSamples();
}

void SynthMod::updateSamples()
{
    delaySamples_ = delaySetting_ * sampleRate_;
    depthSamples_ = depthSetting_ * sampleRate_;
    // The general setters may ask for a sweep the line cannot hold: the read
    // stays within 0 <= centre +- sweep < line length (the modes' own values
    // always lie inside and are kept as they are).
    const float last = static_cast<float>(length_ - 1);
    const float scale = mode_ == 3 ? 1.0f : depthLevel_;
    float sweep = std::fabs(scale * depthSamples_);
    // Half the line is the widest sweep that leaves the clamp below a valid range. At 44.1 kHz and
    // scale 1, a 20 ms depth asks for 882 samples, is cut to 661, and the centre lands on 661 too.
    if (sweep > 0.5f * last) {
        depthSamples_ = scale != 0.0f ? depthSamples_ * (0.5f * last / sweep) : 0.0f;
        sweep = std::fabs(scale * depthSamples_);
    }
    // Only the derived value moves. In mode 1 at 44.1 kHz, depth level 2 sweeps 26.5 samples and
    // lifts the centre from 15.4 to 26.5; level 1 brings 15.4 back from delaySetting_.
    delaySamples_ = std::clamp(delaySamples_, sweep, last - sweep);
}

void SynthMod::loadRow(float rate, float delaySec, float depthSec, float mix, float feedback)
{
    rateSetting_ = rate_ = rate;
    delaySetting_ = delaySec;
    depthSetting_ = depthSec;
    mixSetting_ = mix_ = mix;
    feedbackSetting_ = feedback_ = feedback;
    updateSamples();
}

void SynthMod::setMode(int mode)
{
    // Stored before loadRow(), whose updateSamples() call picks the sweep scale by mode_.
    mode_ = mode;
    switch (mode) {
    case 0: loadRow(1.0f, 0.0053f, 0.0012f, 0.7f, 0.0f); break;
    case 1: loadRow(0.5f, 0.00035f, 0.0003f, 0.4f, 0.0f); break;
    case 2: loadRow(0.3f, 0.002f, 0.0017f, 0.4f, 0.7f); break;
    case 3: loadRow(1.0f, kModeThreeBase + kModeThreeSpan * depthLevel_, 0.0001f, 0.4f, 0.0f); break;
    default: loadRow(1.0f, 0.0053f, 0.0012f, 0.7f, 0.0f); break;
    }
}

void SynthMod::setDepthLevel(float level)
{
    if (!std::isfinite(level))
        return;
    depthLevel_ = level;
    if (mode_ == 3)
        delaySetting_ = kModeThreeBase + kModeThreeSpan * level;
    updateSamples();
}

void SynthMod::setRate(float hz)
{
    if (std::isfinite(hz))
        rateSetting_ = rate_ = hz;
}

void SynthMod::setDelaySec(float seconds)
{
    if (!std::isfinite(seconds))
        return;
    delaySetting_ = seconds;
    updateSamples();
}

void SynthMod::setDepthSec(float seconds)
{
    if (!std::isfinite(seconds))
        return;
    depthSetting_ = seconds;
    updateSamples();
}

void SynthMod::setMix(float mix)
{
    if (std::isfinite(mix))
        mixSetting_ = mix_ = mix;
}

void SynthMod::setFeedback(float feedback)
{
    if (std::isfinite(feedback))
        feedbackSetting_ = feedback_ = feedback;
}

void SynthMod::reset()
{
    std::fill_n(line_.data, length_, 0.0f);
    write_ = 0;
    counter_ = 0;
    last_ = 0.0f;
}

void SynthMod::process(const float* in, float* out, int n)
{
    // The line, counter and last_ stand still in bypass, so a later mode resumes from them unless
    // reset() comes between.
    if (mode_ == 0) {
        if (in != out && n > 0)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    float* line = line_.data;
    const int length = length_;
    const float sweep = sweepSamples();
    const float centre = delaySamples_;
    const float radians = LibCommon::twoPi * rate_;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float d = centre + std::sin(radians * static_cast<float>(counter_) / sampleRate_) * sweep;
        ++counter_;
        if (static_cast<float>(counter_) * rate_ >= sampleRate_ || counter_ >= kLongestSweep)
            counter_ = 0;
        float p = static_cast<float>(write_) - d;
        if (p < 0.0f)
            p += static_cast<float>(length);
        // Adding the length to a tiny negative p can round to exactly length. The index then stays
        // on the last cell and f becomes 1, which reads cell 0 as it should.
        const int i0 = std::min(static_cast<int>(p), length - 1);
        const float f = p - static_cast<float>(i0);
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        // Written before the read, because with a delay under one sample i1 is this very cell. The
        // feedback uses the previous delayed sample, as the current one is not known yet.
        line[write_] = x + feedback_ * last_;
        if (++write_ == length)
            write_ = 0;
        const float y = (1.0f - f) * line[i0] + f * line[i1];
        last_ = y;
        out[i] = x + y * mix_;
    }
}
