/*
 * Runs a mono delay with a glitch stage in front and a second, "crystal" line that is read
 * backwards at four times the speed. Parameters set targets and gains; body then glides the delay
 * and the modulation toward them sample by sample. The input, with the glitch signal added, is
 * padded and saturated and enters the main line, whose output returns through the tone shelves
 * together with a little of the crystal signal. What is heard is a separate, modulated read of the
 * main line plus the gated crystal. Lines must be prepared before times are applied, and the
 * glitch mode must be known before its mix.
 */
#include "Delay/fxTimelineIce.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// About 80 dB below full scale; anything quieter counts as silence.
constexpr float kGateThreshold = 0.0001f;

// Straight lines through the points, v in 0 .. 1 at quarter steps.
float piecewise(float v, const std::array<float, 5>& points)
{
    // For v = 0.6, x is 2.4, so i = 2 and f = 0.4; on the feedback law that is 0.41 + 0.43 * 0.4 =
    // 0.582. Holding i to 3 lets v = 1 end on the last point with f = 1 and keeps i + 1 inside the
    // table.
    const float x = boundedUnit(v) * 4.0f;
    const int i = std::min(3, static_cast<int>(x));
    const float f = x - static_cast<float>(i);
    return points[static_cast<size_t>(i)] + (points[static_cast<size_t>(i) + 1] - points[static_cast<size_t>(i)]) * f;
}

// One point per quarter turn, so the knob's middle is 540 ms and short times get much of its
// travel.
constexpr std::array<float, 5> kTimeMs = {60.0f, 150.0f, 540.0f, 1800.0f, 2500.0f};
constexpr std::array<float, 5> kFeedbackLaw = {0.0f, 0.0625f, 0.41f, 0.84f, 1.0f};

float freeSeconds(float v)
{
    return piecewise(v, kTimeMs) / 1000.0f;
}

// Takes the value as given, in steps of 0.001, with limits halfway between them: 0.003 is mode 3
// even when slightly rounded. Values below the first limit are mode 0, and whatever passes no
// comparison is mode 7.
int glitchModeOf(float v)
{
    static const float bounds[] = {0.0005f, 0.0015f, 0.0025f, 0.0035f, 0.0045f, 0.0055f, 0.0065f};
    for (int mode = 0; mode < 7; ++mode)
        if (v < bounds[mode])
            return mode;
    return 7;
}

// Follows whether the signal carries anything: toward 1 at the attack
// coefficient while it does, toward 0 at the release coefficient when not.
float gate(float e, float signal, float attack, float release)
{
    // The state stays between 0 and 1 as long as the coefficients do: at a coefficient of 0.01 an
    // open gate goes from 0 to 0.01, then to 0.0199.
    const bool open = std::fabs(signal) >= kGateThreshold;
    const float coefficient = open ? attack : release;
    return (open ? 1.0f : 0.0f) * coefficient + (1.0f - coefficient) * e;
}


std::wstring glitchModeText(float value)
{
    return glitch::modeSettings(glitchModeOf(value)).name;
}

constexpr float kGlitchModes[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f};
constexpr const wchar_t* kTimeModeLabels[] = {L"OFF", L"ON"};
constexpr FxParam kParams[] = {
    {.name = "Time", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.6f},
    {.name = "Mix", .defaultValue = 0.32f},
    {.name = "Glitch Mode", .defaultValue = 0.0f, .text = glitchModeText, .choices = kGlitchModes},
    {.name = "Mod Rate", .defaultValue = 0.3f},
    {.name = "Mod Depth", .defaultValue = 0.6f},
    {.name = "Crystal", .defaultValue = 0.2f},
    {.name = "Tone", .defaultValue = 0.0f},
    switchParam("Time Mode", 0.0f, kTimeModeLabels),
    {.name = "Glitch Mix", .defaultValue = 0.5f},
};
// The time mode picks notes at 0.5 and below, while the texts read
// milliseconds from 0.5 on: kept, stored presets read that way.
constexpr SyncedTime kSyncedTime = {.knobs = {fxTimelineIce::kTime, -1},
                                    .syncSwitch = fxTimelineIce::kTimeMode,
                                    .freeSeconds = freeSeconds,
                                    .onBelowHalf = true,
                                    .timesSyncedAtHalf = true};

} // namespace

// The lines are prepared first because applyTime clamps to their lengths. The modulation rate and
// depth set here are just starting points, from which body glides to the targets.
fxTimelineIce::fxTimelineIce()
    : SyncedDelayFrame(kParams, kSyncedTime)
{
    m_glitchBuffer.prepare(rate());
    m_glitchDelay.prepare(rate());
    delayBuffer.prepare(rate());
    m_crystal.prepare(rate());
    reset();
    m_modRate = 0.08f;
    m_modDepth = 0.0f;
    m_saturator.rationalSetCurve(2);
    m_saturator.setPreGain(1.0f);
    m_saturator.setPostGain(0.5f);
    // A bias makes the curve treat the two halves of a wave differently, which leaves a constant
    // offset; the second DC blocker in body takes it out.
    m_saturator.setBias(0.185f);
    applyDefaults();
    onSampleRateChanged();
}

// Handles what is not a time; the delay itself is set in applyTime. Modulation depth and tone
// depend on the sample rate and must be applied again when it changes.
void fxTimelineIce::applyOtherParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kFeedback:
        m_feedbackGain = piecewise(v, kFeedbackLaw);
        break;
    case kMix:
        // Up to the middle only the wet part rises, after it only the dry part falls: 0.32 gives
        // dry 1 and wet 0.64, 0.75 gives dry 0.5 and wet 1.
        if (v < 0.5f) {
            m_dryGain = 1.0f;
            m_wetGain = 2.0f * v;
        } else {
            m_dryGain = 2.0f - 2.0f * v;
            m_wetGain = 1.0f;
        }
        break;
    case kGlitchMode:
        // The mode is stored before the mix is applied again, because the mix case looks at it:
        // mode 0 forces the mix to 0, and leaving mode 0 brings the knob's value back.
        m_glitchMode = glitchModeOf(value);
        reapply({kGlitchMix});
        InitGlitchType(m_glitchMode);
        break;
    case kModRate:
        m_modRateTarget = Taper::law(0, v) * 10.0f;
        break;
    case kModDepth:
        // Up to 2 ms, counted in samples: the default 0.6 is 57.6 samples at 48 kHz.
        m_modDepthTarget = v * 0.002f * rate();
        break;
    case kCrystal:
        m_crystalAmount = v * 0.5f;
        break;
    case kTone:
        applyTone(v);
        break;
    case kGlitchMix:
        m_glitchMix = m_glitchMode != 0 ? v : 0.0f;
        break;
    default:
        break;
    }
}

// Sets only the target of the main delay; body glides m_currentDelay toward it. The crystal loop
// takes its new length at once, so its two indices are brought back inside here, before body uses
// them.
void fxTimelineIce::applyTime(int knob)
{
    targetDelay_ = delayBuffer.clampDelay(timeSeconds(knob) * rate());
    // The crystal line is as long as the main one; its loop follows the
    // delay, and its indices stay inside a shorter loop.
    m_crystalLength = std::clamp(static_cast<int>(targetDelay_), 4, m_crystal.length());
    // The lower bound of 4 matters in body, where the read pointer steps back by 4 and gets the
    // length added only once.
    if (m_crystalWrite >= m_crystalLength)
        m_crystalWrite = 0;
    const float length = static_cast<float>(m_crystalLength);
    // A pointer beyond a shortened loop is folded into it: 30000 in a loop of 24000 becomes 6000.
    if (!(crystReadPtr < length) || crystReadPtr < 0.0f)
        crystReadPtr = std::fmod(std::fabs(crystReadPtr), length);
}

// Four zones whose gains, frequencies and Q values meet at the borders, so turning the knob gives
// no jump: at 0.5 both sides give -36 dB, 6000 Hz and Q 4. The first half cuts more and more
// treble; the second eases that cut and takes out bass. At 0.6, h is 0.4, the high shelf -27.6 dB
// and the low shelf -6 dB.
void fxTimelineIce::applyTone(float v)
{
    float highGain = 0.0f, highHz = 8000.0f, highQ = 2.6f, lowGain = 0.0f;
    if (v < 0.25f) {
        highGain = -96.0f * v;
    } else if (v < 0.5f) {
        const float c = 4.0f * (v - 0.25f);
        highGain = -24.0f - 12.0f * c;
        highHz = 8000.0f - 2000.0f * c;
        highQ = 2.6f + 1.4f * c;
    } else if (v < 0.75f) {
        const float h = 4.0f * (v - 0.5f);
        highGain = 21.0f * h - 36.0f;
        highHz = 6000.0f;
        highQ = 4.0f - 1.4f * h;
        lowGain = -15.0f * h;
    } else {
        const float e = 4.0f * (v - 0.75f);
        highGain = 2.0f * e - 15.0f;
        highHz = 6000.0f;
        lowGain = -15.0f - 10.0f * e;
    }
    m_toneHighShelf.setHS(highGain, highHz, highQ, rate());
    m_toneLowShelf.setLS(lowGain, 60.0f, 4.0f, rate());
}

// Old glitch sound is dropped before the new settings go in, so one mode's audio is not played
// with another's timing. Lengths are stored in samples, which is why a rate change has to run this
// again.
void fxTimelineIce::InitGlitchType(int mode)
{
    const float fs = rate();
    m_glitchBuffer.restart();
    m_glitchFilter.restart();
    m_glitchDelay.clear();
    const glitch::ModeSettings& s = glitch::modeSettings(mode);
    if (mode == 0) {
        // The other settings may stay as they were, since a mix of 0 keeps the glitch signal out
        // of the sum in body.
        m_glitchMix = 0.0f;
    } else {
        m_glitchDelay.baseDelayMs = s.delay.ms;
        m_glitchDelay.baseDelay = s.delay.ms / 1000.0f * fs;
        m_glitchDelay.mix = s.delay.mix;
        m_glitchDelay.feedback = s.delay.feedback;
        m_glitchDelay.modulator.rateTarget = s.delay.rateHz;
        m_glitchDelay.depth = s.delay.depth;
        m_glitchDelay.modulator.shape = s.delay.shape;

        // Whole samples: a 100 ms grain is 4800 at 48 kHz. The current length is set along with
        // the base so that the first grain already has the new size.
        m_glitchBuffer.baseLength = static_cast<int>(fs * s.buffer.grainMs / 1000.0f);
        m_glitchBuffer.currentLength = m_glitchBuffer.baseLength;
        m_glitchBuffer.speed = s.buffer.speed;
        m_glitchBuffer.repeats = s.buffer.repeats;
        m_glitchBuffer.modulator.rateTarget = s.buffer.rateHz;
        m_glitchBuffer.modulator.shape = s.buffer.shape;
        m_glitchBuffer.speedDepth = s.buffer.speedDepth;
        m_glitchBuffer.repeatDepth = s.buffer.repeatDepth;

        m_glitchFilter.baseCutoff = s.filter.cutoffHz;
        m_glitchFilter.peakGainDb = s.filter.peakDb;
        m_glitchFilter.type = s.filter.type;
        m_glitchFilter.modulator.rateTarget = s.filter.rateHz;
        m_glitchFilter.modulator.shape = s.filter.shape;
        m_glitchFilter.depth = s.filter.depth;
    }
    m_glitchGain = s.gain;
}

float fxTimelineIce::freeTimeMs(float v) const
{
    // A straight line, not the time's law: kept, the texts read that way.
    return 60.0f + 2440.0f * v;
}

// Reports the delay after clamping, and the one being headed for rather than the gliding one.
float fxTimelineIce::timeInUseMs() const
{
    return targetDelay_ / rate() * 1000.0f;
}

// The delay and modulation glides are left where they are, so a reset does not make the read
// position sweep again.
void fxTimelineIce::reset()
{
    delayBuffer.clear();
    m_crystal.clear();
    // The loop's states too, so a reset leaves no tail.
    m_loopState = 0.0f;
    m_crystalFeedback = 0.0f;
    m_inputGate = m_outputGate = 0.0f;
    m_toneHighShelf.clearHistory();
    m_toneLowShelf.clearHistory();
    for (FiltOnePole* f : {&m_inputDcBlocker, &m_outputDcBlocker, &m_crystalHighPass, &m_crystalLowPass})
        f->clearState();
}

// The lines are prepared first, then the states cleared and the filters set, and the parameters
// come last because they need the new line lengths.
void fxTimelineIce::onSampleRateChanged()
{
    const float fs = rate();
    m_currentDelay = delayBuffer.prepareKeeping(fs, m_currentDelay, m_delayRate);
    m_crystal.prepare(fs);
    m_glitchBuffer.prepare(fs);
    m_glitchDelay.prepare(fs);
    // The crystal indices go back to the start because the line may have a new length; applyTime
    // then sets the loop length.
    m_crystalWrite = 0;
    crystReadPtr = 0.0f;
    for (AutoBuffer* buffer : {&m_padded, &m_work, &m_modulation, &m_depths})
        buffer->reserve(maxBlockSize());
    reset();
    // The modulation swings around 3 ms by at most 2 ms, so the added delay stays between 1 and 5
    // ms and cannot turn negative: at 48 kHz 144 samples, plus or minus up to 96.
    m_modBase = fs * 0.003f;
    m_inputDcBlocker.DCBlockSetFc(20.0f, fs);
    m_outputDcBlocker.DCBlockSetFc(20.0f, fs);
    m_attack = onePoleCoefficient(0.006f, fs);
    m_release = onePoleCoefficient(0.08f, fs);
    m_crystalHighPass.setHPF(200.0f, fs);
    m_crystalLowPass.setLPF(10000.0f, fs);
    // Feedback, mix and crystal are left out because they are plain gains that hold at any rate;
    // the glitch mix is applied through the glitch mode.
    reapply({kTime, kGlitchMode, kModRate, kModDepth, kTone, kTimeMode});
}

// Does nothing while the time is free, so a tempo change then leaves the echoes alone.
void fxTimelineIce::onBpmChanged()
{
    if (!followsTempo())
        return;
    // The pending echoes go, the loop's last sample with them.
    delayBuffer.clear();
    m_loopState = 0.0f;
    applyTimes();
    // Jumps instead of gliding: the line has just been emptied, so there is nothing to click, and
    // a glide would bend the pitch of the first new echoes.
    m_currentDelay = targetDelay_;
}

// On an unknown id, a null buffer or one too small for a float it returns false and leaves the
// buffer untouched.
bool fxTimelineIce::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kWetLevel || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    // Relaxed order is enough because this one number stands alone and no other data depends on
    // it. The copy by memcpy asks no float alignment of the caller's buffer.
    const float level = m_publishedLevel.load(std::memory_order_relaxed);
    std::memcpy(buffer, &level, sizeof level);
    return true;
}

int fxTimelineIce::realtimeDataSize(int dataId)
{
    return dataId == kWetLevel ? static_cast<int>(sizeof(float)) : 0;
}

// Channel 0 alone is processed.
void fxTimelineIce::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [this, in, out, numSamples] {
        forEachPiece(numSamples, [&](int done, int n) { body(in[0] + done, out[0] + done, n); });
    });
}

// The first stage reads in and writes g, and the later ones work in place on g, so in stays
// unchanged for body, which still adds it. The order differs by mode because a filter before a
// delay sounds different from one after a varying buffer. The default copies the input, so g is
// filled in any case.
void fxTimelineIce::runGlitch(const float* in, float* g, int n)
{
    const float fs = rate();
    switch (glitch::modeSettings(m_glitchMode).order) {
    case glitch::ModeSettings::kDelayBufferFilter:
        m_glitchDelay.process(in, g, n, fs, m_random);
        m_glitchBuffer.process(g, g, n, m_random, fs);
        m_glitchFilter.process(g, g, n, fs, m_random);
        break;
    case glitch::ModeSettings::kBufferDelayFilter:
        m_glitchBuffer.process(in, g, n, m_random, fs);
        m_glitchDelay.process(g, g, n, fs, m_random);
        m_glitchFilter.process(g, g, n, fs, m_random);
        break;
    case glitch::ModeSettings::kBufferFilterDelay:
        m_glitchBuffer.process(in, g, n, m_random, fs);
        m_glitchFilter.process(g, g, n, fs, m_random);
        m_glitchDelay.process(g, g, n, fs, m_random);
        break;
    default:
        std::copy_n(in, n, g);
        break;
    }
}

void fxTimelineIce::body(const float* in, float* out, int n)
{
    float* padded = m_padded.resizeTo(n);
    float* x = m_work.resizeTo(n);
    // The padded, glitch-mixed input goes to a buffer of its own: the
    // host's input stays as it was, and out may be the input buffer.
    runGlitch(in, x, n);
    // The glitch signal is added on top of the full input, and the sum also serves as the dry
    // signal, so glitches are heard even with no wet part.
    const float glitchScale = m_glitchMix * m_glitchGain;
    for (int k = 0; k < n; ++k)
        padded[k] = (x[k] * glitchScale + in[k]) * kInputPad;
    const unsigned count = static_cast<unsigned>(n);
    // The first blocker keeps an offset in the input from shifting the saturator's working point.
    // padded is left as it is, so the dry part is not saturated.
    m_inputDcBlocker.DCBlockProcess(padded, x, count);
    m_saturator.rationalBiasProcess(x, x, count);
    m_outputDcBlocker.DCBlockProcess(x, x, count);

    const float fs = rate();
    const float omega = LibCommon::twoPi / fs;
    // The wet read's modulation for the whole block first: the glides and
    // the phase step by step, then the cosines in one vector loop.
    float* offsets = m_modulation.resizeTo(n);
    float* depths = m_depths.resizeTo(n);
    {
        // The glides in locals: the stores to the block's arrays could
        // otherwise alias them.
        float modRate = m_modRate, modDepth = m_modDepth;
        const float rateTarget = m_modRateTarget, depthTarget = m_modDepthTarget;
        int counter = m_modCounter;
        for (int k = 0; k < n; ++k) {
            // Per-sample shares of the remaining way: the rate settles over some 100 samples, the
            // depth over some 2000, slowly enough to avoid clicks.
            modRate += (rateTarget - modRate) * 0.01f;
            modDepth += (depthTarget - modDepth) * 0.0005f;
            offsets[k] = omega * modRate * static_cast<float>(counter);
            depths[k] = modDepth;
            ++counter;
            // The counter restarts after one full turn, where the cosine joins up: at 2 Hz and 48
            // kHz after 24000 samples. The second limit stops it from overflowing when the rate is
            // close to 0.
            if (static_cast<float>(counter) * modRate >= fs || counter >= (1 << 30))
                counter = 0;
        }
        m_modRate = modRate;
        m_modDepth = modDepth;
        m_modCounter = counter;
    }
    const float base = m_modBase;
    for (int k = 0; k < n; ++k)
        offsets[k] = fastmath::cos(offsets[k]) * depths[k] + base;
    // The depths are used up: the array takes the wet signal for the meter.
    float* wetSignals = depths;

    const float feedback = m_feedbackGain, crystalAmount = m_crystalAmount;
    const float dry = m_dryGain, wet = m_wetGain;
    const float attack = m_attack, release = m_release;
    const int crystalLength = m_crystalLength;
    const float crystalSize = static_cast<float>(crystalLength);
    float* crystal = m_crystal.data();
    FiltBiquad::Sampler high = m_toneHighShelf.tickSampler();
    FiltBiquad::Sampler low = m_toneLowShelf.tickSampler();
    FiltOnePole::HighPassSampler crystalHigh = m_crystalHighPass.highPassSampler();
    FiltOnePole::LowPassSampler crystalLow = m_crystalLowPass.lowPassSampler();
    const float longest = delayBuffer.longestDelay();
    float s = m_loopState;
    float d = m_currentDelay;
    // The loop's state in locals: the lines' stores could otherwise alias it,
    // and every sample would wait on memory.
    const float target = targetDelay_;
    float crystalFeedback = m_crystalFeedback;
    float inputGate = m_inputGate, outputGate = m_outputGate;
    float readPointer = crystReadPtr;
    int crystalWrite = m_crystalWrite;
    // A delay that has reached its target stays there: its read is split
    // once.
    const bool settled = d == target;
    const DelayLine::Position settledRead = DelayLine::split(d);
    for (int k = 0; k < n; ++k) {
        const float offset = offsets[k];
        // Moving the read position a little each sample bends the pitch instead of clicking.
        // settled is fixed for the whole piece, so a delay that arrives midway uses the cheaper
        // read from the next piece on.
        if (!settled)
            d = glide::snapped(d, target, 5e-5f, 1e-5f);

        // The shelves act on the signal going back into the line, so the first echo is free of
        // them and each later one has passed them once more.
        s = low.stepScalar(high.stepScalar(s));
        // Limited above full scale: with feedback 1 and the crystal's
        // return the loop gain passes 1.
        delayBuffer.push(limitFeedback((crystalFeedback * crystalAmount + s) * feedback + x[k]));

        // The crystal line gets the input and the main loop but not its own return directly; that
        // reaches it only by way of the main line. The gate fades out what is written when the
        // signal falls silent.
        const float toCrystal = feedback * s + x[k];
        inputGate = gate(inputGate, toCrystal, attack, release);
        crystal[crystalWrite] = toCrystal * inputGate;
        if (++crystalWrite >= crystalLength)
            crystalWrite = 0;

        // Two reads of one line: the modulated one is heard, the steady one feeds the loop. Were
        // the modulated read fed back, its wobble would add up with each repeat.
        const float wetRead = delayBuffer.read(std::min(d + offset, longest));
        s = settled ? delayBuffer.read(settledRead) : delayBuffer.read(d);

        // Stepping back 4 samples while the writer goes forward 1 plays the loop reversed and two
        // octaves up. The two meet every fifth of the loop: every 4800 samples for a length of
        // 24000.
        readPointer -= 4.0f;
        if (readPointer < 0.0f)
            readPointer += crystalSize;
        int i = static_cast<int>(readPointer);
        float f = readPointer - static_cast<float>(i);
        // Adding the length to a tiny negative number can round to the length itself: -0.00001 +
        // 24000 is 24000 in a float. The index would then lie past the end, so it goes to 0.
        if (i >= crystalLength) {
            i = 0;
            f = 0.0f;
        }
        const int j = i + 1 >= crystalLength ? 0 : i + 1;
        float c = (1.0f - f) * crystal[i] + f * crystal[j];
        // Follows the raw read, before the filters, and scales just the heard crystal; the part
        // that is fed back does not pass this gate.
        outputGate = gate(outputGate, c, attack, release);
        c = crystalLow.step(crystalHigh.step(c));
        // With m_crystalAmount at most 0.5, no more than a tenth of the crystal signal goes back
        // into the main line, before the feedback gain.
        crystalFeedback = 0.2f * c;

        const float wetSignal = wetRead * wet + c * crystalAmount * outputGate;
        out[k] = (padded[k] * dry + wetSignal) * kOutputMakeup;
        // Overwrites a depth whose use ended when the offsets were computed, so sharing the array
        // loses nothing.
        wetSignals[k] = wetSignal;
    }
    m_meter.UpdatePeaks(wetSignals, n);
    // The loop's locals go back to the members here; one left out would make the next piece start
    // from an old value, heard as a click or a jump.
    m_crystalFeedback = crystalFeedback;
    m_inputGate = inputGate;
    m_outputGate = outputGate;
    crystReadPtr = readPointer;
    m_crystalWrite = crystalWrite;
    m_toneHighShelf.keepState(high);
    m_toneLowShelf.keepState(low);
    m_crystalHighPass.keepState(crystalHigh);
    m_crystalLowPass.keepState(crystalLow);
    m_loopState = s;
    m_currentDelay = d;
    // Published once per piece through the atomic, so getRealtimeData can read the level without
    // touching the meter that body is updating.
    m_publishedLevel.store(m_meter.GetCurrentPeak(), std::memory_order_relaxed);
}
