/*
 * Applies an input gain, follows the peaks, derives a fixed-ratio gain from the envelope and sends
 * the result through a gliding level and then a taper. applyParameter turns knob values into the
 * settings that blocks reads once per block or per sample. The gain pass writes over envelope_,
 * which Output then reads as the gain, so the passes can't be reordered. The taper works in place
 * on the output and has to come last.
 */
#include "Compressor/FxKeeleyComp.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// The knobs store what the host sets; each law reads the value held to 0..1,
// so no value gives a time of zero or less.
constexpr FxParam kParams[] = {
    {.name = "Sustain", .defaultValue = 0.57f},
    {.name = "Level", .defaultValue = 0.66f},
    {.name = "Attack", .defaultValue = 0.4f},
    {.name = "Input", .defaultValue = 0.5f},
};

} // namespace

fxKeeleyComp::fxKeeleyComp() : BlockCompressor(kParams, Storage::AsGiven)
{
    release_ = onePoleCoefficient(kReleaseSeconds, rate());
    // Type 3 is the taper's default curve.
    taper_.setType(3);
    // The taper's type is set before this call, which passes the level knob on to the taper.
    reapply({kLevel, kInput, kAttack, kSustain});
    onSampleRateChanged();
}

void fxKeeleyComp::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kSustain: thresDb_ = 40.0f * Taper::law(0, x) - 40.0f; break;
    case kLevel:
        // 0 dB lies at x = 0.25; the ends are -9 and +27 dB.
        level_ = dbToGain(36.0f * x - 9.0f);
        taper_.setKnob(x);
        break;
    case kAttack: {
        const float x2 = x * x;
        // The cubic isn't monotonic: it dips to about -0.0092 near x = 0.28. The 1 ms added below
        // keeps the time positive there, at about 0.08 ms, so that offset can't be dropped or
        // reduced much. The default 0.4 gives 1.24 ms and x = 1 about 101 ms.
        const float poly = 1.8518901f * x2 * x - 0.9332086f * x2 + 0.08199962f * x + 0.00040519977f;
        attackS_ = poly * 0.1f + 0.001f;
        attack_ = onePoleCoefficient(attackS_, rate());
        break;
    }
    // 0.5 is unity; the ends are -12 and +12 dB.
    default: input_ = dbToGain(24.0f * x - 12.0f); break;
    }
}

void fxKeeleyComp::onSampleRateChanged()
{
    // The release follows the rate as the attack does.
    release_ = onePoleCoefficient(kReleaseSeconds, rate());
    reapply({kLevel, kInput, kAttack, kSustain});
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    envelope_.resize(size);
    glide_.resize(size);
}

// The gliding output level.
struct fxKeeleyComp::Output {
    explicit Output(const compressor::Channel<fxKeeleyComp>& c)
        : fx(*c.fx), x(c.x), y(c.y), gain(fx.envelope_.data()), sL(fx.smoothedLevel_), target(fx.level_),
          settled(glide::settled(sL, target, 0.01f))
    {
    }
    void step(int k)
    {
        // The flag belongs to the whole block, so a level that arrives during it keeps gliding
        // until the next one.
        if (!settled)
            sL = sL + 0.01f * (target - sL);
        y[k] = sL * (gain[k] * x[k]);
    }
    bool steady() const { return settled; }
    void runSteady(int n)
    {
        for (int k = 0; k < n; ++k)
            y[k] = sL * (gain[k] * x[k]);
    }
    void keep() { fx.smoothedLevel_ = sL; }

    fxKeeleyComp& fx;
    const float* x;
    float* y;
    const float* gain;
    float sL;
    const float target;
    const bool settled;
};

template <class... Channels>
void fxKeeleyComp::blocks(int n, const Channels&... channels)
{
    // The input gain, the envelope recursion, then the block's logarithms
    // and powers in vector lanes, then the output and the taper.
    for (const auto& c : {channels...})
        for (int k = 0; k < n; ++k)
            c.x[k] = c.fx->input_ * c.x[k];
    compressor::runLanesOf(
        n,
        [](const compressor::Channel<fxKeeleyComp>& c) {
            fxKeeleyComp& fx = *c.fx;
            return compressor::PeakFollower(c.x, fx.envelope_.data(), fx.glide_.data(), fx.glideDb_, fx.env_,
                                            fx.thresDb_, 0.01f, fx.attack_, fx.release_);
        },
        channels...);
    for (fxKeeleyComp* fx : {channels.fx...}) {
        float* gain = fx->envelope_.data();
        // The exponent is 1/5 - 1 = -0.8: with the glide at rest, an envelope 10 dB over the
        // threshold gets a gain of -8 dB.
        dynamics::thresholdGains(gain, fx->glide_.data(), fx->thresDb_ * fastmath::kOctavesPerDb,
                                 1.0f / kRatio - 1.0f, gain, n);
        fx->currentGain_ = gain[n - 1];
    }
    compressor::runLanes<Output>(n, channels...);
    // Each channel's object owns its taper, so the glide inside it advances once per block for
    // that channel.
    for (const auto& c : {channels...})
        c.fx->taper_.process(c.y, c.y, static_cast<unsigned>(n));
}
