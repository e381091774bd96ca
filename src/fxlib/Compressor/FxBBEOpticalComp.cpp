/*
 * Scales the input by a pad, follows its peaks sample by sample, turns that envelope into a gain
 * and writes the input times the gain times a gliding output level. Knob changes arrive in
 * applyParameter, which stores the derived settings that blocks reads. envelope_ holds first the
 * envelope and then the gain, so the follower, the gain pass and Output must keep that order.
 * Envelope, threshold glide and output glide carry on from one block to the next.
 */
#include "Compressor/FxBBEOpticalComp.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const wchar_t* kPadLabels[] = {L"0dB", L"-15dB"};

constexpr FxParam kParams[] = {
    {.name = "Output", .defaultValue = 0.5f},
    {.name = "Compression", .defaultValue = 0.5f},
    switchParam("Pad", 0.0f, kPadLabels, LabelRule::FromHalf),
};

} // namespace

fxBBEOpticalComp::fxBBEOpticalComp() : BlockCompressor(kParams)
{
    reapplyAll();
    onSampleRateChanged();
}

void fxBBEOpticalComp::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    // The centre gives 0 dB, the ends -6 and +6 dB.
    case kOutput: output_ = dbToGain(12.0f * x - 6.0f); break;
    case kCompression:
        // x = 0.5 gives a threshold of -18 dB and, through the exponent 0.55 * 2.5 = 1.375, a
        // ratio of about 23.7.
        thresLin_ = dbToGain((1.0f - x) * 36.0f - 36.0f);
        thresDb_ = gainToDb(thresLin_);
        ratio_ = std::pow(10.0f, (0.9f * x + 0.1f) * 2.5f);
        break;
    // 0.1778 is -15 dB as a linear factor.
    default: pad_ = x >= 0.5f ? 0.1778f : 1.0f; break;
    }
}

std::wstring fxBBEOpticalComp::getParameterText(int index, float value)
{
    return validIndex(index) ? StudioFrame::getParameterText(index, value) : knobText(boundedUnit(value));
}

void fxBBEOpticalComp::onSampleRateChanged()
{
    attack_ = onePoleCoefficient(0.01f, rate());
    release_ = onePoleCoefficient(0.4f, rate());
    reapply({kOutput, kCompression});
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    envelope_.resize(size);
    glide_.resize(size);
}

// The gliding output gain.
struct fxBBEOpticalComp::Output {
    explicit Output(const compressor::Channel<fxBBEOpticalComp>& c)
        : fx(*c.fx), x(c.x), y(c.y), gain(fx.envelope_.data()), so(fx.smoothedOutput_), target(fx.output_),
          settled(glide::settled(so, target, 0.01f))
    {
    }
    void step(int k)
    {
        // settled is decided once, in the constructor, so within a block the level either glides
        // throughout or stays put. Its initialiser reads so and target, which must therefore stay
        // declared above it.
        if (!settled)
            so = so + 0.01f * (target - so);
        y[k] = so * (gain[k] * x[k]);
    }
    bool steady() const { return settled; }
    void runSteady(int n)
    {
        for (int k = 0; k < n; ++k)
            y[k] = so * (gain[k] * x[k]);
    }
    void keep() { fx.smoothedOutput_ = so; }

    fxBBEOpticalComp& fx;
    const float* x;
    float* y;
    const float* gain;
    float so;
    const float target;
    const bool settled;
};

template <class... Channels>
void fxBBEOpticalComp::blocks(int n, const Channels&... channels)
{
    // The pad, the envelope recursion, then the block's logarithms and
    // powers in vector lanes: (d / 10^(Ts/20))^q is 2^(q (log2 d - Ts in octaves)),
    // with the gain 1 wherever the fixed threshold lies above d; then the
    // output.
    for (const auto& c : {channels...})
        for (int k = 0; k < n; ++k)
            c.x[k] = c.fx->pad_ * c.x[k];
    compressor::runLanesOf(
        n,
        [](const compressor::Channel<fxBBEOpticalComp>& c) {
            fxBBEOpticalComp& fx = *c.fx;
            return compressor::PeakFollower(c.x, fx.envelope_.data(), fx.glide_.data(), fx.glideDb_, fx.env_,
                                            fx.thresDb_, 0.01f, fx.attack_, fx.release_);
        },
        channels...);
    for (fxBBEOpticalComp* fx : {channels.fx...}) {
        float* gain = fx->envelope_.data();
        // The gains overwrite the envelope in place. A ratio of 4 gives the exponent -0.75, so
        // with the threshold glide at rest an envelope 12 dB over the threshold is cut by 9 dB.
        dynamics::thresholdGains(gain, fx->glide_.data(), fx->thresDb_ * fastmath::kOctavesPerDb,
                                 1.0f / fx->ratio_ - 1.0f, gain, n);
        // Reads the last gain, so n must be at least 1.
        fx->currentGain_ = gain[n - 1];
    }
    compressor::runLanes<Output>(n, channels...);
}
