/*
 * Filters the input, follows the peaks of the filtered signal, computes soft-knee gains and blends
 * the compressed signal with the untouched input. The passes share work_, which holds the filtered
 * signal, and envelope_, which holds the envelope and then the gains. The voicing switch chooses
 * between two sets of knob laws, the piecewise ones below and the shared studio ones. Several
 * settings depend on each other, so applyParameter calls itself through reapply to renew those
 * that follow from a change.
 */
#include "Compressor/FxSquasher.h"

#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// The "Pre" voicing's piecewise-linear laws, segment by segment.
float preLevelDb(float x)
{
    // The pieces meet at -8.28, 0 and 7 dB for x = 0.25, 0.5 and 0.75; the ends are -67.5 and 15
    // dB. Changing one slope means changing the next piece's start as well, or the knob will jump.
    // The same holds for the laws that follow.
    if (x <= 0.25f)
        return 236.88f * x - 67.5f;
    if (x <= 0.5f)
        return 33.12f * (x - 0.25f) - 8.28f;
    if (x <= 0.75f)
        return 28.0f * (x - 0.5f);
    return 32.0f * (x - 0.75f) + 7.0f;
}

float preReleaseSeconds(float x)
{
    // Falls from 1 s through 0.5, 0.23 and 0.13 s to 0.08 s, so it stays positive over the whole
    // knob.
    if (x <= 0.25f)
        return 1.0f - 2.0f * x;
    if (x <= 0.5f)
        return 0.5f - 1.08f * (x - 0.25f);
    if (x <= 0.75f)
        return 0.23f - 0.4f * (x - 0.5f);
    return 0.13f - 0.2f * (x - 0.75f);
}

float preRatio(float x)
{
    // Passes 1.2, 2.6 and 7.86 at the joints and ends at 20, so most of the rise lies in the upper
    // half.
    if (x <= 0.25f)
        return 1.0f + 0.8000002f * x;
    if (x <= 0.5f)
        return 1.2f + 5.5999994f * (x - 0.25f);
    if (x <= 0.75f)
        return 2.6f + 21.04f * (x - 0.5f);
    return 7.86f + 48.56f * (x - 0.75f);
}

float preThresholdDb(float s)
{
    // Runs from -2 dB down to about -56.3 dB, steepest in the first quarter.
    if (s <= 0.25f)
        return -2.0f - 74.4f * s;
    if (s <= 0.5f)
        return -20.6f - 69.369606f * (s - 0.25f);
    if (s <= 0.75f)
        return -37.9424f - 32.437195f * (s - 0.5f);
    return -46.0517f - 40.865997f * (s - 0.75f);
}

// From the product of sustain and ratio knob.
float preMakeUpDb(float o)
{
    // Flat at -1.2 dB until the product reaches 0.125, then rising through 7.7, 11.65, 16.5 and 20
    // dB to 25 dB at 1.
    if (o <= 0.125f)
        return -1.2f;
    if (o <= 0.25f)
        return -1.2f + 71.2f * (o - 0.125f);
    if (o <= 0.375f)
        return 7.7f + 31.6f * (o - 0.25f);
    if (o <= 0.5f)
        return 11.65f + 38.8f * (o - 0.375f);
    if (o <= 0.75f)
        return 16.5f + 14.0f * (o - 0.5f);
    return 20.0f + 20.0f * (o - 0.75f);
}

std::wstring toneText(float x)
{
    return wstringWithFormat(L"%1.1f", 20.0f * (x - 0.5f));
}

std::wstring blendText(float x)
{
    return wstringWithFormat(L"D %1.1f %%, W %1.1f %%", 100.0f * (1.0f - x), 100.0f * x);
}

constexpr const wchar_t* kVoicingLabels[] = {L"Pre", L"Post"};

constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Time", .defaultValue = 0.7f},
    {.name = "Ratio", .defaultValue = 0.5903100f},
    {.name = "Sustain", .defaultValue = 0.4f},
    {.name = "Tone", .defaultValue = 0.5f, .text = toneText},
    {.name = "Blend", .defaultValue = 0.8f, .text = blendText},
    switchParam("Voicing", 0.0f, kVoicingLabels, LabelRule::FromHalf),
};

} // namespace

FxBossCP1XComp::FxBossCP1XComp() : BlockCompressor(kParams), KneeControls(0.0013f, 0.15f)
{
    // kVoicing goes first because the laws of the other knobs read post_.
    reapply({kVoicing, kLevel, kTime, kRatio, kSustain, kTone, kBlend});
    onSampleRateChanged();
}

float FxBossCP1XComp::ratioFor(float x) const
{
    // Used for the stored ratio and for the text of a trial value, so both follow the same law.
    return post_ ? compressor::studioRatio(x) : preRatio(x);
}

void FxBossCP1XComp::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kLevel:
        levelDb_ = post_ ? 40.0f * x - 20.0f : preLevelDb(x);
        level_ = dbToGain(levelDb_);
        break;
    case kTime:
        // In "Pre" the attack is fixed at 1.3 ms and the knob moves the release alone.
        attackS_ = post_ ? compressor::studioAttackSeconds(x) : 0.0013f;
        releaseS_ = post_ ? compressor::studioReleaseSeconds(x) : preReleaseSeconds(x);
        attack_ = onePoleCoefficient(attackS_, rate());
        release_ = onePoleCoefficient(releaseS_, rate());
        break;
    case kRatio:
        ratio_ = ratioFor(x);
        if (!post_) {
            thresOffset_ = 0.0f;
            makeUpOffset_ = 0.0f;
            // Extra offsets apply only in the top quarter of the ratio knob. They are piecewise in
            // sustain and join at s = 0.25, 0.5 and 0.75, with threshold offsets of -6, -12 and -5
            // dB and make-up offsets of 0, 10 and 4 dB. For s = 0.4 they are -9.6 dB and 6 dB.
            if (x > 0.75f) {
                const float s = unitValue(kSustain);
                if (s <= 0.25f) {
                    thresOffset_ = -24.0f * s;
                } else if (s <= 0.5f) {
                    thresOffset_ = -24.0f * (s - 0.25f) - 6.0f;
                    makeUpOffset_ = 40.0f * (s - 0.25f);
                } else if (s <= 0.75f) {
                    thresOffset_ = 28.0f * (s - 0.5f) - 12.0f;
                    makeUpOffset_ = 10.0f - 24.0f * (s - 0.5f);
                } else {
                    thresOffset_ = 8.0f * (s - 0.75f) - 5.0f;
                    makeUpOffset_ = 4.0f;
                }
            }
        }
        // Threshold and make-up use the offsets, and make-up also uses the ratio knob. This call
        // is also how a new ratio reaches applyKnee(), which this case doesn't call itself.
        reapply({kSustain});
        break;
    case kSustain:
        if (post_) {
            thresDb_ = compressor::twoSlopeThresholdDb(x);
            makeUpDb_ = 0.0f;
        } else {
            thresDb_ = preThresholdDb(x) + thresOffset_;
            // With the defaults, 0.4 * 0.59031 is about 0.236, which gives about 6.7 dB before the
            // offset.
            makeUpDb_ = preMakeUpDb(x * unitValue(kRatio)) + makeUpOffset_;
        }
        makeUp_ = dbToGain(makeUpDb_);
        applyKnee();
        break;
    case kTone:
        // Between 0.49 and 0.51 both filters rest at their outer settings, 22 Hz and 10 kHz, so
        // the centre is easy to hit. Turning up raises the high-pass as far as 152 Hz, turning
        // down lowers the low-pass; the two don't act together.
        highPassHz_ = x > 0.51f ? 260.0f * (x - 0.5f) + 22.0f : 22.0f;
        lowPassHz_ = x < 0.49f ? 9000.0f * compressor::knobCurve(2.0f * x) + 1000.0f : 10000.0f;
        // Snaps the last 50 Hz to the resting value.
        if (lowPassHz_ >= 9950.0f)
            lowPassHz_ = 10000.0f;
        highPass_.setHP(0.0f, highPassHz_, 0.7f, rate());
        lowPass_.setLP(0.0f, lowPassHz_, 0.7f, rate());
        break;
    case kBlend: blend_ = x; break;
    default:
        post_ = x >= 0.5f;
        knee_ = post_ ? 0.0f : 0.7f;
        applyKnee();
        // post_ must be set before this. kRatio comes after kSustain and applies it again, so the
        // final threshold and make-up use the new ratio's offsets. Tone is left out because its
        // law is the same in both voicings.
        reapply({kSustain, kRatio, kTime, kLevel, kBlend});
        break;
    }
}

std::wstring FxBossCP1XComp::getParameterText(int index)
{
    if (index == kRatio)
        return compressor::ratioText(ratio_);
    return StudioFrame::getParameterText(index);
}

std::wstring FxBossCP1XComp::getParameterText(int index, float value)
{
    // A trial value is read under the present voicing, without touching the stored ratio.
    if (index == kRatio)
        return compressor::ratioText(ratioFor(boundedUnit(value)));
    return StudioFrame::getParameterText(index, value);
}

void FxBossCP1XComp::onSampleRateChanged()
{
    // Time constants and filter coefficients are the settings derived from the rate; the rest can
    // stay.
    reapply({kTime, kTone});
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    work_.resize(size);
    envelope_.resize(size);
    glide_.resize(size);
}

// The input gain and the two filters, each with the arithmetic of its own
// loop over the block.
struct FxBossCP1XComp::Filters {
    explicit Filters(const compressor::Channel<FxBossCP1XComp>& c)
        : fx(*c.fx), x(c.x), p(fx.work_.data()), si(fx.smoothedInput_), highPass(fx.highPass_.sampler()),
          lowPass(fx.lowPass_.sampler()), inputSettled(glide::settled(si, 1.0f, 0.01f))
    {
    }
    void step(int k)
    {
        // The target is a fixed 1, so once this glide has settled the stage passes the input at
        // unity.
        if (!inputSettled)
            si = si + 0.01f * (1.0f - si);
        // Written to work_ and not back into x, because Output still needs the unfiltered input
        // for the dry part.
        p[k] = lowPass.step(highPass.step(si * x[k]));
    }
    void keep()
    {
        fx.smoothedInput_ = si;
        fx.highPass_.keepState(highPass);
        fx.lowPass_.keepState(lowPass);
    }

    FxBossCP1XComp& fx;
    const float* x;
    float* p;
    float si;
    FiltBiquad::Sampler highPass, lowPass;
    const bool inputSettled;
};

// The blend, the make-up and the level.
struct FxBossCP1XComp::Output {
    explicit Output(const compressor::Channel<FxBossCP1XComp>& c)
        : fx(*c.fx), x(c.x), y(c.y), p(fx.work_.data()), gain(fx.envelope_.data()), sm(fx.smoothedBlend_),
          sL(fx.smoothedLevel_), sM(fx.smoothedMakeUp_), blend(fx.blend_), level(fx.level_), makeUp(fx.makeUp_),
          settled(glide::settled(sm, blend, 0.01f) && glide::settled(sL, level, 0.01f) &&
                  glide::settled(sM, makeUp, 0.01f))
    {
    }
    void step(int k)
    {
        // One moving value is enough to keep all three on the gliding path; the steady loop needs
        // them all at rest.
        if (!settled) {
            sm = sm + 0.01f * (blend - sm);
            sL = sL + 0.01f * (level - sL);
            sM = sM + 0.01f * (makeUp - sM);
        }
        // With a blend of 0.8 the output is 0.2 of the dry input plus 0.8 of the filtered signal
        // times gain and make-up. Make-up leaves the dry part alone, while the level scales both.
        y[k] = ((1.0f - sm) * x[k] + sm * sM * (gain[k] * p[k])) * sL;
    }
    bool steady() const { return settled; }
    void runSteady(int n)
    {
        for (int k = 0; k < n; ++k)
            y[k] = ((1.0f - sm) * x[k] + sm * sM * (gain[k] * p[k])) * sL;
    }
    void keep()
    {
        fx.smoothedBlend_ = sm;
        fx.smoothedLevel_ = sL;
        fx.smoothedMakeUp_ = sM;
    }

    FxBossCP1XComp& fx;
    const float* x;
    float* y;
    const float *p, *gain;
    float sm, sL, sM;
    const float blend, level, makeUp;
    const bool settled;
};

template <class... Channels>
void FxBossCP1XComp::blocks(int n, const Channels&... channels)
{
    // The filters one channel at a time (two channels' filters hold more
    // state than the registers), the envelopes of both in one loop, then
    // the block's
    // logarithms and powers in vector lanes, then the output.
    (compressor::runLanes<Filters>(n, channels), ...);
    compressor::runLanesOf(
        n,
        [](const compressor::Channel<FxBossCP1XComp>& c) {
            FxBossCP1XComp& fx = *c.fx;
            return compressor::PeakFollower(fx.work_.data(), fx.envelope_.data(), fx.glide_.data(), fx.glideDb_,
                                            fx.env_, fx.thresDb_, 0.1f, fx.attack_, fx.release_);
        },
        channels...);
    for (FxBossCP1XComp* fx : {channels.fx...})
        fx->reduction_.publish(compressor::softKneeGains(fx->law_, fx->envelope_.data(), fx->glide_.data(), n));
    compressor::runLanes<Output>(n, channels...);
}

int FxBossCP1XComp::realtimeDataSize(int dataId)
{
    return dataId == 0 ? 4 : 0;
}

bool FxBossCP1XComp::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // Item 0 is the only one here, and it needs room for 4 bytes; other requests are refused
    // before the meter is read.
    if (dataId != 0 || buffer == nullptr || bufferSize < 4)
        return false;
    return compressor::writeMeter(buffer, bufferSize, reduction_.read());
}
