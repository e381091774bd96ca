/*
 * Implements four compressor pedals on one shared engine. applyParameter turns knob positions into
 * a threshold, ratio, attack, output level and, on two pedals, a tone filter. For audio, blocks()
 * first follows the input's peaks, then converts the envelopes to gains in place, and lastly calls
 * finish(), which runs the output lane of the concrete pedal. The lanes work on local copies of
 * the smoothed values and store them back at the end of a block. Coefficients that depend on the
 * sample rate are rebuilt by each pedal's onSampleRateChanged.
 */
#include "Compressor/CompressorPedals.h"

#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// The knob laws: B rises fast, P is the audio taper, A the steep one.
constexpr auto lawB = Taper::reverseAudio;
constexpr auto lawP = Taper::audio;
constexpr auto lawA = Taper::steep;

float dbGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

float shelfDb(float v)
{
    // Centre position is flat; the ends give -9 and +9 dB.
    return 18.0f * v - 9.0f;
}

std::wstring bassLevelText(float value)
{
    // The factor 15 must match the one in FxBassComp::applyParameter, or the text would differ
    // from the gain applied.
    return wstringWithFormat(L"%1.1fdB", 15.0f * value);
}

constexpr FxParam kCompParams[] = {
    {.name = "Blend", .defaultValue = 0.7f},
    {.name = "Attack", .defaultValue = 0.4f},
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Compression", .defaultValue = 0.6f},
};

constexpr FxParam kBlueCompParams[] = {
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Attack", .defaultValue = 0.4f},
    {.name = "Compression", .defaultValue = 0.6f},
};

constexpr FxParam kRedCompParams[] = {
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Compression", .defaultValue = 0.22f},
};

constexpr FxParam kBassCompParams[] = {
    {.name = "Compression", .defaultValue = 1.0f},
    {.name = "Level", .defaultValue = 0.0f, .text = bassLevelText},
};

} // namespace

float PedalCompressor::makeUpFor(float thresDb, float ratio)
{
    // The bracket is the level a 0 dB input has after compression; make-up lifts it to -26 dB but
    // never attenuates. Threshold -40 and ratio 4 give -30 dB, so 4 dB of make-up, a gain of about
    // 1.58. A threshold of -20 gives a negative value and thus a gain of 1.
    const float a = -26.0f - (thresDb + (0.0f - thresDb) / ratio);
    return a > 0.0f ? dbGain(a) : 1.0f;
}

void PedalCompressor::setAttack(float seconds)
{
    attackS_ = seconds;
    // One-pole coefficient for a time constant in seconds: 0.01 s at 48 kHz is 480 samples, giving
    // about 0.00208. It depends on rate(), so it must be set again when the rate changes.
    attack_ = 1.0f - std::exp(-1.0f / (seconds * rate()));
}

void PedalCompressor::setRelease(float seconds)
{
    releaseS_ = seconds;
    release_ = 1.0f - std::exp(-1.0f / (seconds * rate()));
}

void PedalCompressor::setLaw(float thresDb, float ratio, bool withMakeUp)
{
    thresDb_ = thresDb;
    // A ratio below 1 would expand, and 0 would divide by zero in makeUpFor, which is therefore
    // given the bounded value.
    ratio_ = std::max(ratio, 1.0f);
    makeUp_ = withMakeUp ? makeUpFor(thresDb_, ratio_) : 1.0f;
}

void PedalCompressor::prepareBuffers()
{
    // At least one element, even for a block size of 0: Blocks advances in steps of capacity(),
    // and a step of 0 would never end its loop.
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    glide_.resize(size);
    gains_.resize(size);
}

void PedalCompressor::process(float** in, float** out, int numSamples)
{
    compressor::Blocks<PedalCompressor>::process(*this, in, out, numSamples);
}

bool PedalCompressor::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    // The exact type has to match because the output lanes cast both channels to the concrete
    // pedal, and one finish() serves the pair. On a mismatch nothing is processed and false is
    // returned.
    return typeid(twin) == typeid(*this) &&
           compressor::Blocks<PedalCompressor>::processPaired(*this, twin, mine, theirs);
}

// out = glided level x gain x make-up.
struct PedalCompressor::Level {
    explicit Level(const Channel& c)
        : fx(*c.fx), x(c.x), y(c.y), gain(fx.gains_.data()), level(fx.smoothedLevel_), target(fx.level_),
          makeUp(fx.makeUp_), settled(glide::settled(level, target, 0.01f))
    {
    }
    void step(int k)
    {
        // Each step covers 1 % of the remaining distance, leaving about 37 % after 100 samples
        // whatever the sample rate. Once settled, the step is skipped.
        if (!settled)
            level = level + 0.01f * (target - level);
        y[k] = level * gain[k] * x[k] * makeUp;
    }
    // Lets stepLanes choose runSteady, which skips keep(); that loses nothing, as level does not
    // change there. In a pair both lanes must be settled.
    bool steady() const { return settled; }
    void runSteady(int n)
    {
        for (int k = 0; k < n; ++k)
            y[k] = level * gain[k] * x[k] * makeUp;
    }
    void keep() { fx.smoothedLevel_ = level; }

    PedalCompressor& fx;
    const float* x;
    float* y;
    const float* gain;
    float level;
    const float target, makeUp;
    // Members are initialised in declaration order, so settled has to stay below the level and
    // target it compares.
    const bool settled;
};

template <class... Channels>
void PedalCompressor::blocks(int n, const Channels&... channels)
{
    // The recursions first, then the block's logarithms and powers in
    // vector lanes, then the output.
    compressor::runLanesOf(
        n,
        [](const Channel& c) {
            PedalCompressor& fx = *c.fx;
            return compressor::PeakFollower(c.x, fx.gains_.data(), fx.glide_.data(), fx.glideDb_, fx.env_,
                                            fx.thresDb_, 0.01f, fx.attack_, fx.release_);
        },
        channels...);
    for (PedalCompressor* fx : {channels.fx...}) {
        // gains_ holds the peak envelope on entry and the gain for each sample afterwards, so this
        // must run after the followers and before finish().
        fx->gain_ = compressor::hardKneeGains(fx->gains_.data(), fx->glide_.data(), fx->thresDb_, fx->ratio_, n);
    }
    const Channel* pair[] = {&channels...};
    // One call covers both channels so that their output lanes can run in one loop; the second
    // pointer is null for a single channel.
    pair[0]->fx->finish(n, *pair[0], sizeof...(channels) > 1 ? pair[sizeof...(channels) - 1] : nullptr);
}

void PedalCompressor::finish(int n, const Channel& a, const Channel* b)
{
    finishWith<Level>(n, a, b);
}

// Compressor ---------------------------------------------------------------

FxComp::FxComp() : PedalCompressor(kCompParams)
{
    // Done in the pedal's own constructor, because a virtual call made while the base is being
    // constructed would not reach this class's applyParameter.
    reapply({kLevel, kTone, kAttack, kCompression, kBlend});
    onSampleRateChanged();
}

void FxComp::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kBlend:
        blend_ = lawB(v);
        break;
    case kAttack:
        // From 0.05 ms up to about 80 ms; a taper value of 0.5 gives about 40 ms.
        setAttack((lawA(v) * 79.95f + 0.05f) / 1000.0f);
        break;
    case kLevel:
        setOutputLevel(dbGain(24.0f * v - 12.0f));
        break;
    case kTone:
        tone_.setHS(shelfDb(v), 1000.0f, 4.0f, rate());
        break;
    default:
        // The threshold equals -40 x lawB(v) dB while the ratio runs from 1 to 15, so one knob
        // moves both: v = 0.6 gives a ratio of 9.4.
        setLaw((1.0f - lawB(v)) * 40.0f - 40.0f, 14.0f * v + 1.0f, true);
        break;
    }
}

void FxComp::onSampleRateChanged()
{
    setRelease(0.5f);
    // Attack and tone are computed from rate() and would keep their old-rate values otherwise.
    // Blend is left out since it does not depend on the rate.
    reapply({kLevel, kTone, kAttack, kCompression});
    prepareBuffers();
}

// The tone filter, with its block call's arithmetic, and the mix.
struct FxComp::Blend {
    explicit Blend(const Channel& c)
        : fx(static_cast<FxComp&>(*c.fx)), x(c.x), y(c.y), gain(fx.gains_.data()), m(fx.makeUp()),
          tone(fx.tone_.tickSampler()), level(fx.smoothedLevel_), blend(fx.smoothedBlend_),
          levelTarget(fx.outputLevel()), blendTarget(fx.blend_),
          settled(glide::settled(level, levelTarget, 0.01f) && glide::settled(blend, blendTarget, 0.01f))
    {
    }
    void step(int k)
    {
        // The filter runs on every sample, even at a blend of 0, so its state follows the signal
        // when the blend is raised.
        const float wet = tone.stepScalar(gain[k] * x[k] * m);
        if (!settled) {
            level = level + 0.01f * (levelTarget - level);
            blend = blend + 0.01f * (blendTarget - blend);
        }
        // Level scales the dry and the compressed part alike, so turning blend does not bypass the
        // level knob.
        y[k] = (blend * wet + (1.0f - blend) * x[k]) * level;
    }
    void keep()
    {
        // The sampler is the lane's own working state; without this the filter would resume the
        // next block from stale values.
        fx.tone_.keepState(tone);
        fx.smoothedLevel_ = level;
        fx.smoothedBlend_ = blend;
    }

    FxComp& fx;
    const float* x;
    float* y;
    const float* gain;
    const float m;
    FiltBiquad::Sampler tone;
    float level, blend;
    const float levelTarget, blendTarget;
    const bool settled;
};

void FxComp::finish(int n, const Channel& a, const Channel* b)
{
    finishWith<Blend>(n, a, b);
}

// BlueComp -----------------------------------------------------------------

FxBlueComp::FxBlueComp() : PedalCompressor(kBlueCompParams)
{
    reapplyAll();
    onSampleRateChanged();
}

void FxBlueComp::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kLevel:
        setOutputLevel(dbGain(30.0f * v - 15.0f));
        break;
    case kTone:
        tone_.setHS(shelfDb(v), 1000.0f, 4.0f, rate());
        break;
    case kAttack:
        setAttack((lawP(v) * 99.9f + 0.1f) / 1000.0f);
        break;
    default:
        // As in FxComp, one knob sets both: the threshold is -50 x lawB(v) dB and the ratio runs
        // from 1 to 20.
        setLaw((1.0f - lawB(v)) * 50.0f - 50.0f, 19.0f * v + 1.0f, true);
        break;
    }
}

void FxBlueComp::onSampleRateChanged()
{
    setRelease(1.0f);
    reapplyAll();
    prepareBuffers();
}

// The level and the tone filter, with its block call's arithmetic.
struct FxBlueComp::Tone {
    explicit Tone(const Channel& c)
        : fx(static_cast<FxBlueComp&>(*c.fx)), x(c.x), y(c.y), gain(fx.gains_.data()), level(fx.smoothedLevel_),
          target(fx.outputLevel()), m(fx.makeUp()), settled(glide::settled(level, target, 0.01f)),
          tone(fx.tone_.tickSampler())
    {
    }
    void step(int k)
    {
        if (!settled)
            level = level + 0.01f * (target - level);
        // Here the level is applied ahead of the filter, so its glide passes through the tone
        // stage too.
        y[k] = tone.stepScalar(level * gain[k] * x[k] * m);
    }
    void keep()
    {
        fx.tone_.keepState(tone);
        fx.smoothedLevel_ = level;
    }

    FxBlueComp& fx;
    const float* x;
    float* y;
    const float* gain;
    float level;
    const float target, m;
    const bool settled;
    FiltBiquad::Sampler tone;
};

void FxBlueComp::finish(int n, const Channel& a, const Channel* b)
{
    finishWith<Tone>(n, a, b);
}

// RedComp ------------------------------------------------------------------

FxRedComp::FxRedComp() : PedalCompressor(kRedCompParams)
{
    reapplyAll();
    onSampleRateChanged();
}

void FxRedComp::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    // Level spans -15 to +15 dB. The other knob lowers the threshold to -50 x lawB(v) dB with a
    // ratio of 100 at v = 0 and above, which is practically limiting: the default 0.22 already
    // gives about 912,000.
    if (index == kLevel)
        setOutputLevel(dbGain(30.0f * v - 15.0f));
    else
        setLaw((1.0f - lawB(v)) * 50.0f - 50.0f, std::pow(10.0f, 18.0f * v + 2.0f), true);
}

void FxRedComp::onSampleRateChanged()
{
    setAttack(0.01f);
    setRelease(1.0f);
    reapplyAll();
    prepareBuffers();
}

// BassComp -----------------------------------------------------------------

FxBassComp::FxBassComp() : PedalCompressor(kBassCompParams)
{
    reapplyAll();
    onSampleRateChanged();
}

void FxBassComp::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    // At v = 0 the ratio is 1, so nothing is compressed; at v = 1 the threshold is -25 dB and the
    // ratio 5. Make-up stays at 1, leaving loudness to the Level knob, which only boosts, from 0
    // to 15 dB.
    if (index == kCompression)
        setLaw(6.0f - 31.0f * v, 4.0f * v + 1.0f, false);
    else
        setOutputLevel(dbGain(15.0f * v));
}

void FxBassComp::onSampleRateChanged()
{
    // Only the fixed attack and release depend on the rate in this pedal; its law and level do
    // not, so no parameter is reapplied.
    setAttack(0.01f);
    setRelease(0.1f);
    prepareBuffers();
}
