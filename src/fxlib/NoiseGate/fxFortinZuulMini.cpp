/*
 * A gate that follows the input's envelope, compares its level in dB with a threshold and lowers
 * the signal below it by a varying ratio. The knob sets the threshold through thresholdOf(), and
 * prepareControl() derives the time coefficients from the sample rate. process() has filtControl
 * fill a buffer of gains for each piece, multiplies the input by them and publishes whether the
 * gate is open. Envelope, ratio and smoothed threshold live in the controller and carry over from
 * block to block.
 */
#include "NoiseGate/fxFortinZuulMini.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Time constants of the controller, seconds.
constexpr float kEnvelopeAttack = 0.002f;
constexpr float kEnvelopeRelease = 0.006f;
constexpr float kRatioAttack = 0.002f;
constexpr float kRatioReleaseSlow = 0.0116f;
constexpr float kRatioReleaseFast = 0.0000788f;
constexpr float kCheckSeconds = 0.02f;

constexpr float kRestingRatio = 2.0f;
constexpr float kSilenceDb = -100.0f;
// The linear value of kSilenceDb, 10^(-100/20), so the level meets the -100 dB floor without a
// step.
constexpr float kSilentEnvelope = 0.00001f;

constexpr float kThresholdAtZero = 0.00013f;
// Past any knob a host sends; keeps the threshold's dB finite.
constexpr float kHighestThreshold = 1000.0f;

} // namespace

void fxFortinZuulMini::filtControl::SetThreshold(float linear)
{
    // Must be above zero and finite: the smoothed threshold in process() is recursive and would
    // carry a non-finite value onward. thresholdOf() sees to this with its bounds.
    thresholdLinear = linear;
    thresholdDb = gainToDb(linear);
}

void fxFortinZuulMini::filtControl::SetAttack(float seconds, int rate)
{
    envAttack = onePoleCoefficient(seconds, static_cast<float>(rate));
}

void fxFortinZuulMini::filtControl::SetRelease(float seconds, int rate)
{
    envRelease = onePoleCoefficient(seconds, static_cast<float>(rate));
}

void fxFortinZuulMini::filtControl::SetCompRateAttack(float seconds, int rate)
{
    ratioAttack = onePoleCoefficient(seconds, static_cast<float>(rate));
}

void fxFortinZuulMini::filtControl::SetCompRateReleaseSlow(float seconds, int rate)
{
    ratioReleaseSlow = onePoleCoefficient(seconds, static_cast<float>(rate));
}

void fxFortinZuulMini::filtControl::SetCompRateReleaseFast(float seconds, int rate)
{
    ratioReleaseFast = onePoleCoefficient(seconds, static_cast<float>(rate));
}

void fxFortinZuulMini::filtControl::SetSNRCheckLength(float seconds, int rate)
{
    checkLength = static_cast<int>(std::floor(seconds * static_cast<float>(rate)));
}

// Four passes over the block, the per-sample recursions apart from the
// logarithms and powers, which then run in vector lanes: the envelope, its
// level in dB, the ratio and gain in dB, the linear gain.
void fxFortinZuulMini::filtControl::process(const float* in, float* gainOut, unsigned n)
{
    float env = envelope;
    const float attack = envAttack, release = envRelease;
    for (unsigned i = 0; i < n; ++i) {
        const float x = std::fabs(in[i]);
        // The release acts on every sample, also while the envelope rises, so a steady input
        // settles below its own size: with attack 0.01 and release 0.004 an input of 1 holds at
        // about 0.716.
        env = env - release * env;
        if (x > env)
            env += attack * (x - env);
        gainOut[i] = env;
    }
    envelope = env;

    for (unsigned i = 0; i < n; ++i) {
        const float e = gainOut[i];
        gainOut[i] = fastmath::select(e < kSilentEnvelope, kSilenceDb, fastmath::gainToDb(e));
    }
    if (n > 0)
        levelDb = gainOut[n - 1];

    const float thrDb = thresholdDb;
    // The lower limit for a signal to count as present. The default knob of 0.4 gives a threshold
    // of 0.0062, about -44.2 dB, and a limit of about -64.3 dB.
    const float presentAbove = thrDb - (20.0f + 30.0f * thresholdLinear);
    float st = smoothedThresholdDb, r = ratio, flag = signalPresent, previous = previousLevelDb;
    std::int32_t isOpen = open;
    int count = sinceCheck;
    for (unsigned i = 0; i < n; ++i) {
        // Opening is tested against the real threshold, while the reduction below uses this
        // gliding one, so a turned knob does not make the gain jump.
        st += 0.01f * (thrDb - st);
        const float level = gainOut[i];
        float gainDb = 0.0f;
        if (level > thrDb) {
            isOpen = 1;
        } else {
            // Right after the threshold is raised the smoothed threshold lags
            // below it, and a level between the two would be boosted (by up
            // to 135 dB for a full knob jump): the gate only ever lowers.
            gainDb = std::min(-r * (st - level), 0.0f);
            // A signal still present draws the ratio toward 0, which takes the reduction away
            // below the threshold as well. Otherwise the ratio climbs back toward 2, where a level
            // 10 dB under the threshold is lowered by 20 dB.
            if (flag == 1.0f) {
                r += ratioAttack * (0.0f - r);
                isOpen = 1;
            } else {
                isOpen = 0;
                // Below 1.5 the step is scaled by (1 / (4.2 - r))^4.68, about 0.0012 at r = 0 and
                // 0.0096 at r = 1.5, so the gate closes gently at first and then faster. From 1.5
                // on the ratio settles exponentially toward 2.
                if (r >= kRestingRatio - 0.5f)
                    r += ratioReleaseSlow * (kRestingRatio - r);
                else if (kRestingRatio - r > 0.001f)
                    r += ratioReleaseFast
                         * fastmath::exp2(4.68f * fastmath::log2(1.0f / (kRestingRatio + 2.2f - r)));
            }
        }
        // An absent signal is looked for on every sample, but once found it is held until the
        // count passes checkLength, 882 samples at 44.1 kHz. A change of more than 0.2 dB from one
        // sample to the next, up or down, marks it as present.
        if (flag == 0.0f || count > checkLength) {
            flag = level > presentAbove && std::fabs(level - previous) > 0.2f ? 1.0f : 0.0f;
            count = 0;
        }
        previous = level;
        ++count;
        gainOut[i] = gainDb;
    }
    smoothedThresholdDb = st;
    ratio = r;
    signalPresent = flag;
    previousLevelDb = previous;
    open = isOpen;
    sinceCheck = count;

    for (unsigned i = 0; i < n; ++i)
        gainOut[i] = fastmath::dbToGain(gainOut[i]);
}

namespace {

constexpr FxParam kParams[] = {{.name = "Threshold", .defaultValue = 0.4f}};

} // namespace

fxFortinZuulMini::fxFortinZuulMini()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    prepareControl();
    gains_.resizeTo(maxBlockSize());
}

// The four pieces meet at their ends: 0.0008 at 0.25, 0.0098 at 0.5 and 0.142 at 0.75, so the
// threshold has no jumps. NaN fails each comparison, reaches the last piece and is left to the
// fallback of boundedValue().
float fxFortinZuulMini::thresholdOf(float value)
{
    float t;
    if (value <= 0.25f)
        t = 0.00268f * value + 0.00013f;
    else if (value <= 0.5f)
        t = 0.036f * (value - 0.25f) + 0.0008f;
    else if (value <= 0.75f)
        t = 0.5288f * (value - 0.5f) + 0.0098f;
    else
        t = 1.192f * (value - 0.75f) + 0.142f;
    return boundedValue(t, kThresholdAtZero, kHighestThreshold, kThresholdAtZero);
}

void fxFortinZuulMini::applyParameter(int, float value)
{
    control_.SetThreshold(thresholdOf(value));
}

// The coefficients and the check length depend on the sample rate, so this must run again whenever
// it changes. It leaves the threshold alone.
void fxFortinZuulMini::prepareControl()
{
    const int wholeRate = static_cast<int>(rate());
    control_.SetAttack(kEnvelopeAttack, wholeRate);
    control_.SetRelease(kEnvelopeRelease, wholeRate);
    control_.SetCompRateAttack(kRatioAttack, wholeRate);
    control_.SetCompRateReleaseSlow(kRatioReleaseSlow, wholeRate);
    control_.SetCompRateReleaseFast(kRatioReleaseFast, wholeRate);
    control_.SetSNRCheckLength(kCheckSeconds, wholeRate);
}

void fxFortinZuulMini::onSampleRateChanged()
{
    reapply({kThreshold});
    prepareControl();
    gains_.resizeTo(maxBlockSize());
}

void fxFortinZuulMini::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const float* in = param.inputs[0];
        float* out = param.outputs[0];
        // The loop advances by this amount, so it is kept at 1 or more.
        const int longest = std::max(gains_.size, 1);
        for (int done = 0; done < param.iNumSamples; done += longest) {
            const int n = std::min(longest, param.iNumSamples - done);
            float* gain = gains_.data;
            // The gains go to their own buffer because the untouched input is still needed for the
            // product; the output may then share the input's buffer.
            control_.process(in + done, gain, static_cast<unsigned>(n));
            for (int i = 0; i < n; ++i)
                out[done + i] = in[done + i] * gain[i];
        }
        // Holds the state after the last sample of the call, so an opening that ends within the
        // block does not show.
        openState_.store(control_.open, std::memory_order_relaxed);
    });
}

bool fxFortinZuulMini::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kOpenState || buffer == nullptr || bufferSize < static_cast<int>(sizeof(std::int32_t)))
        return false;
    const std::int32_t state = openState_.load(std::memory_order_relaxed);
    std::memcpy(buffer, &state, sizeof state);
    return true;
}

int fxFortinZuulMini::realtimeDataSize(int dataId)
{
    return dataId == kOpenState ? static_cast<int>(sizeof(std::int32_t)) : 0;
}
