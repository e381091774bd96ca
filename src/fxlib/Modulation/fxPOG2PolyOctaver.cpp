/*
 * Turns one input channel into a sum of octave voices. The input goes through the spectral
 * smoother, and the result feeds four pitch shifters side by side; each voice then takes its level
 * and filters in one shared loop, and a modulated delay of the upper voices is added. Knob changes
 * set gains, targets and filter designs that block() picks up. onSampleRateChanged() must run
 * before the first block, as it sizes the work buffers and sets up the engines.
 */
#include "Modulation/fxPOG2PolyOctaver.h"

#include "Common/ParamBounds.h"
#include "Common/pitch/PvKernels.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kVoiceGain = 4.0f;
constexpr float kDetuneRateHz = 2.0f;
constexpr float kDepthPerUnit = 0.002f;  // seconds of swing per unit of the detune knob
constexpr float kBaseDelaySeconds = 0.0021f;
constexpr float kDepthGlide = 0.0005f;
constexpr float kSmootherDecay = 0.1f;

// Four steps on thresholds 0.2, 0.5 and 0.8 ("below", so 0.2 picks the
// second); a value past the last, out of range or not a number, the fourth.
int fourWayStep(float value)
{
    if (value < 0.2f)
        return 0;
    if (value < 0.5f)
        return 1;
    if (value < 0.8f)
        return 2;
    return 3;
}

constexpr float kQ[4] = {0.7f, 1.0f, 2.0f, 4.0f};
constexpr const wchar_t* kQText[4] = {L"0.7f", L"1.0f", L"2.0f", L"4.0f"};
constexpr const wchar_t* kModeText[4] = {L"BYPASS", L"ATTACK", L"ATTACK+LP", L"ATTACK+LP+DETUNE"};

std::wstring modeText(float value)
{
    return kModeText[fourWayStep(value)];
}

std::wstring qText(float value)
{
    return kQText[fourWayStep(value)];
}

constexpr float kFourWayChoices[] = {0.0f, 0.3f, 0.6f, 1.0f};

constexpr FxParam kParams[] = {
    {.name = "Dry Level", .defaultValue = 0.6f},
    {.name = "Two Down Level", .defaultValue = 0.15f},
    {.name = "One Down Level", .defaultValue = 0.43f},
    {.name = "One Up Level", .defaultValue = 0.01f},
    {.name = "Two Up Level", .defaultValue = 0.01f},
    {.name = "Mode", .defaultValue = 0.0f, .text = modeText, .choices = kFourWayChoices},
    {.name = "Filter Q", .defaultValue = 0.0f, .text = qText, .choices = kFourWayChoices},
    {.name = "Attack", .defaultValue = 0.1f},
    {.name = "Filter Frequency", .defaultValue = 0.05f},
    {.name = "Detune", .defaultValue = 0.1f},
};

} // namespace

fxPOG2PolyOctaver::fxPOG2PolyOctaver()
    : StereoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

float fxPOG2PolyOctaver::filterCutoffHz() const
{
    // Reads the stored knob, not the value handed to applyParameter(), so the stored value has to
    // be current before setLowPasses() runs. The default 0.05 gives 1150 Hz.
    return 1000.0f + 3000.0f * boundedUnit(value(kFilterFrequency));
}

void fxPOG2PolyOctaver::setLowPasses()
{
    const float cutoff = filterCutoffHz();
    for (FiltBiquad& f : lowPass_)
        f.setLP(0.0f, cutoff, q_, rate());
}

void fxPOG2PolyOctaver::applyParameter(int index, float value)
{
    // Continuous laws keep to the knob's travel, so a stray value never
    // reaches a gain, a delay or a filter design as a non-number.
    const float v = boundedUnit(value);
    switch (index) {
    case kDryLevel:
    case kTwoDownLevel:
    case kOneDownLevel:
    case kOneUpLevel:
    case kTwoUpLevel:
        // The first five parameters stand in the same order as levels_, so the index serves as the
        // slot; reordering the enum would swap the voices' levels.
        levels_[static_cast<size_t>(index)] = v;
        break;
    case kMode:
        mode_ = fourWayStep(value);
        break;
    case kFilterQ:
        q_ = kQ[fourWayStep(value)];
        setLowPasses();
        break;
    case kAttack:
        // The coefficient falls as the knob rises: 0.1 gives 10^-0.4, about 0.4, and 1 gives
        // 0.0001.
        smoother_.setAttack(std::clamp(std::pow(10.0f, -4.0f * v), 0.0001f, 1.0f));
        smoother_.setDecay(kSmootherDecay);
        // Makeup is 0 dB at 0.5 and +10 dB at 1; the default 0.1 gives -8 dB, a gain of about 0.4.
        // Zero is its own case with gain 1, where the formula would give -10 dB.
        attackGain_ = v != 0.0f ? std::pow(10.0f, (20.0f * v - 10.0f) / 20.0f) : 1.0f;
        break;
    case kFilterFrequency:
        setLowPasses();
        break;
    case kDetune:
        // In samples, so it is reapplied when the rate changes. At 48 kHz the full knob gives 96
        // against a base delay of 100.8, so a settled swing bottoms out at 4.8 samples.
        detuneTarget_ = rate() * kDepthPerUnit * v;
        break;
    default:
        break;
    }
}

std::wstring fxPOG2PolyOctaver::getParameterText(int index)
{
    if (index == kFilterQ)
        return wstringWithFormat(L"Q:%1.1ff", q_);
    return StereoFrame::getParameterText(index);
}

void fxPOG2PolyOctaver::reset()
{
    // Everything that holds signal: the shifters' and smoother's frames and
    // queues, the detune line and the filters, so nothing plays on after a
    // power cycle.
    oneDown_.reset();
    twoDown_.reset();
    oneUp_.reset();
    twoUp_.reset();
    smoother_.reset();
    // The write index, depth glide and swing phase carry on; with the line zeroed they hold no old
    // sound.
    detuneLine_ = {};
    for (FiltBiquad& f : lowPass_)
        f.clearHistory();
    oneUpShelf_.clearHistory();
    twoUpShelf_.clearHistory();
    for (FiltOnePole* f : {&oneDownHighPass_, &twoDownHighPass_}) {
        f->x1 = 0.0f;
        f->y1 = 0.0f;
    }
}

void fxPOG2PolyOctaver::onSampleRateChanged()
{
    for (AutoBuffer* b : {&dry_, &twoDownVoice_, &oneDownVoice_, &oneUpVoice_, &twoUpVoice_, &detuneVoice_, &smoothed_,
                          &swing_})
        b->reserve(maxBlockSize());
    auto prepare = [this](auto& engine) {
        engine.setSampleRate(rate());
        engine.setMaxBlockSize(maxBlockSize());
        engine.reset();
    };
    prepare(oneUp_);
    prepare(twoUp_);
    prepare(oneDown_);
    prepare(twoDown_);
    prepare(smoother_);
    oneUp_.setSemitone(12.0f);
    twoUp_.setSemitone(24.0f);
    oneDown_.setSemitone(-12.0f);
    twoDown_.setSemitone(-24.0f);
    smoother_.setSemitone(0.0f);
    smoother_.setDecay(kSmootherDecay);
    smoother_.setAttack(1.0f);

    detuneLine_ = {};
    writeIndex_ = 0;
    baseDelay_ = rate() * kBaseDelaySeconds;

    oneUpShelf_.setHS(-15.0f, 4000.0f, 1.0f, rate());
    twoUpShelf_.setHS(-15.0f, 8000.0f, 1.0f, rate());
    // The high-passes' pole at this instance's rate.
    oneDownHighPass_.hpCoeff = std::exp(LibCommon::pi * -2.0f * 300.0f / rate());
    twoDownHighPass_.hpCoeff = std::exp(LibCommon::pi * -2.0f * 100.0f / rate());

    // These knobs depend on the rate or, like the attack, were overwritten by the setup above, so
    // they are applied last.
    reapply({kFilterQ, kAttack, kFilterFrequency, kDetune});
}

void fxPOG2PolyOctaver::block(float** in, float** out, int channels, int n)
{
    const float* input = in[0];
    float* dry = dry_.resizeTo(n);
    float* twoDown = twoDownVoice_.resizeTo(n);
    float* oneDown = oneDownVoice_.resizeTo(n);
    float* oneUp = oneUpVoice_.resizeTo(n);
    float* twoUp = twoUpVoice_.resizeTo(n);
    float* detune = detuneVoice_.resizeTo(n);
    float* smoothed = smoothed_.resizeTo(n);

    std::copy_n(input, n, dry);
    // The smoother runs even when its output is dropped below, so its frames are current when the
    // attack knob is raised.
    smoother_.process(dry, smoothed, n);
    const float makeup = kVoiceGain * attackGain_;
    for (int i = 0; i < n; ++i)
        dry[i] = smoothed[i] * makeup;
    // At attack zero the plain input takes over, for the shifters as well as the dry voice, and
    // without the makeup gain.
    if (boundedUnit(value(kAttack)) == 0.0f)
        std::copy_n(input, n, dry);

    // The shifters share the (smoothed) dry voice as their input.
    twoDown_.process(dry, twoDown, n);
    oneDown_.process(dry, oneDown, n);
    oneUp_.process(dry, oneUp, n);
    twoUp_.process(dry, twoUp, n);

    // This must stay after the shifters: in bypass mode the dry voice alone goes back to the plain
    // input, while the shifted voices keep the smoothed one.
    if (mode_ == bypass)
        std::copy_n(input, n, dry);

    // Each voice at its gain and level through its filters, all five in one
    // loop so that their recursions overlap; every filter keeps its own
    // arithmetic and order.
    const bool dryLowPass = mode_ == attackLowPass || mode_ == attackLowPassDetune;
    const float dryLevel = levels_[0], twoDownLevel = levels_[1], oneDownLevel = levels_[2];
    const float oneUpLevel = levels_[3], twoUpLevel = levels_[4];
    // Each sampler runs the filter's state through the loop; keepState() afterwards hands it back,
    // so the next block carries on from this one's end.
    FiltBiquad::Sampler dryLp = lowPass_[0].tickSampler();
    FiltBiquad::Sampler twoDownLp = lowPass_[1].tickSampler();
    FiltBiquad::Sampler oneDownLp = lowPass_[2].tickSampler();
    FiltBiquad::Sampler oneUpLp = lowPass_[3].tickSampler();
    FiltBiquad::Sampler twoUpLp = lowPass_[4].tickSampler();
    FiltOnePole::HighPassSampler oneDownHp = oneDownHighPass_.highPassSampler();
    FiltOnePole::HighPassSampler twoDownHp = twoDownHighPass_.highPassSampler();
    FiltBiquad::Sampler oneUpShelf = oneUpShelf_.sampler();
    FiltBiquad::Sampler twoUpShelf = twoUpShelf_.sampler();
    for (int i = 0; i < n; ++i) {
        const float d = dry[i] * dryLevel;
        dry[i] = dryLowPass ? dryLp.stepScalar(d) : d;
        twoDown[i] = twoDownHp.step(twoDownLp.stepScalar((twoDown[i] * kVoiceGain) * twoDownLevel));
        oneDown[i] = oneDownHp.step(oneDownLp.stepScalar((oneDown[i] * kVoiceGain) * oneDownLevel));
        oneUp[i] = oneUpShelf.step(oneUpLp.stepScalar((oneUp[i] * kVoiceGain) * oneUpLevel));
        twoUp[i] = twoUpShelf.step(twoUpLp.stepScalar((twoUp[i] * kVoiceGain) * twoUpLevel));
    }
    if (dryLowPass)
        lowPass_[0].keepState(dryLp);
    lowPass_[1].keepState(twoDownLp);
    lowPass_[2].keepState(oneDownLp);
    lowPass_[3].keepState(oneUpLp);
    lowPass_[4].keepState(twoUpLp);
    oneDownHighPass_.keepState(oneDownHp);
    twoDownHighPass_.keepState(twoDownHp);
    oneUpShelf_.keepState(oneUpShelf);
    twoUpShelf_.keepState(twoUpShelf);

    // Runs even with the detune knob at zero, so the line stays filled and the swing keeps moving;
    // the sum below then leaves the voice out.
    detuneVoice(dry, oneUp, twoUp, detune, n);

    const bool withDetune = boundedUnit(value(kDetune)) > 0.0f;
    float* o = out[0];
    for (int i = 0; i < n; ++i) {
        float sum = dry[i] + twoDown[i] + oneDown[i] + oneUp[i] + twoUp[i];
        if (withDetune)
            sum += detune[i];
        o[i] = sum;
    }
    if (channels > 1)
        std::copy_n(o, n, out[1]);
}

void fxPOG2PolyOctaver::detuneVoice(const float* dry, const float* oneUp, const float* twoUp, float* detune, int n)
{
    const float fs = rate();
    const float line = static_cast<float>(kDetuneLine);
    // The read stays inside the line whatever the depth and rate.
    const float longest = line - 2.0f;
    const bool dryIntoLine = mode_ == attackLowPassDetune;
    // The 2 Hz swing of the block, its cosines taken together.
    float* swing = swing_.resizeTo(n);
    for (int i = 0; i < n; ++i) {
        swing[i] = LibCommon::twoPi * kDetuneRateHz * static_cast<float>(phaseCounter_) / fs;
        // The counter spans one 2 Hz cycle: at 48 kHz it runs from 0 to 23999. The test is "at or
        // past", so a counter left high by a drop in the sample rate also returns to zero.
        phaseCounter_ = static_cast<float>(phaseCounter_ + 1) * kDetuneRateHz >= fs ? 0 : phaseCounter_ + 1;
    }
    pv::cosines(swing, swing, n);
    // The glide and the write index in locals: the line's stores could
    // otherwise alias them and hold every sample up.
    float depth = smoothedDepth_;
    const float target = detuneTarget_, base = baseDelay_;
    int writeIndex = writeIndex_;
    float* cells = detuneLine_.data();
    for (int i = 0; i < n; ++i) {
        // Closes 0.05% of the gap per sample, a time constant of about 42 ms at 48 kHz, so a knob
        // move glides the delay instead of jumping it.
        depth += (target - depth) * kDepthGlide;
        const float delay = std::clamp(base + depth * swing[i], 0.0f, longest);

        // With the write index at 50 and a delay of 100.75, the read is -50.75 and wraps to
        // 9949.25: cells 9949 and 9950 at weights 0.75 and 0.25.
        float read = static_cast<float>(writeIndex) - delay;
        if (read < 0.0f)
            read += line;
        // Adding the line length to a tiny negative read can round to exactly that length, one
        // past the last cell.
        if (read >= line)
            read -= line;
        // read is not negative: truncation is its floor.
        const int i0 = std::min(static_cast<int>(read), kDetuneLine - 1);
        const int i1 = i0 == kDetuneLine - 1 ? 0 : i0 + 1;
        const float fraction = read - static_cast<float>(i0);

        float input = oneUp[i] + twoUp[i];
        if (dryIntoLine)
            input += dry[i];
        // Written before the read below, so a delay under one sample interpolates towards the
        // present input, not towards a value a whole line old.
        cells[writeIndex] = input;
        writeIndex = writeIndex == kDetuneLine - 1 ? 0 : writeIndex + 1;

        detune[i] = 0.5f * ((1.0f - fraction) * cells[i0] + fraction * cells[i1]);
    }
    smoothedDepth_ = depth;
    writeIndex_ = writeIndex;
}
