/*
 * Turns a guitar signal into three synth voices that follow its pitch and loudness. The first
 * input channel feeds an envelope follower and, band-limited, a pitch detector; the detected note
 * sets the rate of three oscillators, whose output passes through a level, a low-pass, the
 * envelope and a pan before joining the dry input. Parameter changes land in stored times, ratios
 * and targets, which block() reads as it runs. onSampleRateChanged() has to come before any
 * processing, because it reserves the buffers block() writes without checking their size.
 */
#include "Synth/FxGuitarSynth.h"

#include "Common/DspMath.h"
#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDetectorSensitivity = 0.5f;
constexpr float kDetectorQ = 0.7f;
constexpr float kDetectorHighPassHz = 40.0f;
constexpr float kDetectorLowPassHz = 5000.0f;
// block() uses half of this, about 7.5, so an input of 0.01 reads as a level of 0.075, just above
// the gate.
constexpr float kInputScale = 15.008513f;
// About -43.5 dBFS: quieter input never opens the envelope.
constexpr float kGateLevel = 0.05f;
// Share of the remaining distance covered per sample: about 63 % after 100 samples, so the glide
// gets shorter in time as the rate rises.
constexpr float kGlide = 0.01f;
constexpr float kHalfPower = 0.70710677f;

// One value per setting, in the column order of kVoiceParamNames. The middle value 0.5 means no
// shift, no detune and a centred pan.
constexpr std::array<float, FxGuitarSynth::kVoiceParams> voiceDefaults(int v)
{
    // Only voice 1 sounds by default.
    return {0.0f, v == 0 ? 1.0f : 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.01f, v == 0 ? 0.5f : 0.0f, 0.5f};
}

constexpr std::string_view kVoiceParamNames[FxGuitarSynth::kVoices][FxGuitarSynth::kVoiceParams] = {
    {"Wave 1", "Mode 1", "Fixed Freq 1", "Shift 1", "Detune 1", "Duty 1", "Cutoff 1", "Q 1", "Level 1", "Pan 1"},
    {"Wave 2", "Mode 2", "Fixed Freq 2", "Shift 2", "Detune 2", "Duty 2", "Cutoff 2", "Q 2", "Level 2", "Pan 2"},
    {"Wave 3", "Mode 3", "Fixed Freq 3", "Shift 3", "Detune 3", "Duty 3", "Cutoff 3", "Q 3", "Level 3", "Pan 3"},
};

// Lays the table out as the global parameters followed by one run of settings per voice.
// applyParameter() and getParameterText() undo the same arithmetic: with ten settings a voice,
// "Shift 2" (v = 1, p = 3) sits at kFirstVoice + 13.
constexpr std::array<FxParam, FxGuitarSynth::kNumParams> makeParams()
{
    std::array<FxParam, FxGuitarSynth::kNumParams> t = {{
        {.name = "Attack", .defaultValue = 0.1f},
        {.name = "Release", .defaultValue = 0.15f},
        {.name = "Dry", .defaultValue = 0.5f},
        {.name = "Wet", .defaultValue = 0.5f},
    }};
    for (int v = 0; v < FxGuitarSynth::kVoices; ++v) {
        const auto voice = voiceDefaults(v);
        for (int p = 0; p < FxGuitarSynth::kVoiceParams; ++p)
            t[static_cast<size_t>(FxGuitarSynth::kFirstVoice + v * FxGuitarSynth::kVoiceParams + p)] = {
                .name = kVoiceParamNames[v][p], .defaultValue = voice[static_cast<size_t>(p)]};
    }
    return t;
}

constexpr std::array<FxParam, FxGuitarSynth::kNumParams> kParams = makeParams();

// Indexed by Voice::wave, so the order decides which stored value selects which wave; reordering
// it changes the sound of saved settings.
constexpr int kWaveTypes[6] = {WaveGenerator::Sine,       WaveGenerator::Triangle,  WaveGenerator::Square,
                               WaveGenerator::WhiteNoise, WaveGenerator::PinkNoise, WaveGenerator::RandomLevel};

} // namespace

FxGuitarSynth::FxGuitarSynth()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (int v = 0; v < kVoices; ++v)
        voices_[static_cast<size_t>(v)].generator = WaveGenerator(0x9e37'79b9ULL + static_cast<std::uint64_t>(v));
    detector_.setSensitivity(kDetectorSensitivity);
    attackCoeff_ = onePoleCoefficient(attackTime_, rate());
    releaseCoeff_ = onePoleCoefficient(releaseTime_, rate());
    for (Voice& v : voices_)
        v.lowPass.setLP(0.0f, 16000.0f, 0.7f, rate());
    applyDefaults();
    onSampleRateChanged();
}

// Uses the stored corner and Q together, so either may be set first: the later call completes the
// pair.
void FxGuitarSynth::designLowPass(Voice& v)
{
    // The design keeps the corner below Nyquist: the default 15997 Hz would
    // otherwise make the filter unstable at 22.05 kHz.
    v.lowPass.setLP(0.0f, v.cutoffHz, v.q, rate());
}

// Expects x already within 0 .. 1, as applyParameter() delivers it.
void FxGuitarSynth::setVoiceParameter(Voice& v, int which, float x)
{
    switch (which) {
    case kWave:
        // Six equal ranges: 0.5 gives 3, white noise. The cap matters at x = 1 alone, where the
        // product is 6, one past the table.
        v.wave = std::min(static_cast<int>(std::floor(6.0f * x)), 5);
        v.generator.setType(kWaveTypes[v.wave]);
        break;
    case kMode:
        v.mode = kEnvModePitch;
        break;
    case kFixedFreq:
        v.fixedHz = 1980.0f * Taper::audio(x) + 20.0f;
        break;
    case kShift:
        // Whole semitones from -24 to 24: x = 0.75 gives 12, a ratio of 2. takeNote in block()
        // reads the ratio, so a change is heard from the next note step.
        v.shift = std::round(48.0f * x - 24.0f);
        v.transpose = std::exp2(v.shift / 12.0f);
        break;
    case kDetune:
        // Cents from -50 to 50; x = 1 gives a ratio of about 1.029.
        v.detune = 100.0f * x - 50.0f;
        v.fineTune = std::exp2(v.detune / 1200.0f);
        break;
    case kDuty:
        v.generator.setDuty(x);
        break;
    case kCutoff:
        v.cutoffHz = 15950.0f * Taper::reverseSteep(x) + 50.0f;
        designLowPass(v);
        break;
    case kQ:
        // The offset keeps Q above zero where the taper gives zero.
        v.q = 19.99f * Taper::reverseSteep(x) + 0.01f;
        designLowPass(v);
        break;
    case kLevel:
        v.level = x;
        break;
    case kPan:
        v.pan = x;
        break;
    default:
        break;
    }
}

void FxGuitarSynth::applyParameter(int index, float value)
{
    // Laws read the value within 0 .. 1 (not a number as 0): a time, a
    // level or a corner beyond would make the envelope or a filter run away.
    const float x = boundedUnit(value);
    switch (index) {
    case kAttack:
        // 0.1 to 1 second; the default 0.1 gives 190 ms. The time is kept beside the coefficient
        // for the parameter's text.
        attackTime_ = 0.9f * x + 0.1f;
        attackCoeff_ = onePoleCoefficient(attackTime_, rate());
        break;
    case kRelease:
        releaseTime_ = 0.98f * x + 0.02f;
        releaseCoeff_ = onePoleCoefficient(releaseTime_, rate());
        break;
    case kDry:
        // Sets just the target; block() glides to it, which avoids a click.
        dryTarget_ = x;
        break;
    case kWet:
        wetTarget_ = x;
        break;
    default: {
        // Quotient is the voice, remainder the setting: offset 13 is voice index 1, setting 3.
        const int offset = index - kFirstVoice;
        setVoiceParameter(voices_[static_cast<size_t>(offset / kVoiceParams)], offset % kVoiceParams, x);
        break;
    }
    }
}

// Reads the values in use rather than the stored ones, so a stored value outside 0 .. 1 shows as
// the limit that is applied.
std::wstring FxGuitarSynth::getParameterText(int index)
{
    switch (index) {
    case kAttack: return wstringWithFormat(L"atk %1.1f ms", attackTime_ * 1000.0f);
    case kRelease: return wstringWithFormat(L"rls %1.1f ms", releaseTime_ * 1000.0f);
    case kDry: return wstringWithFormat(L"dry %1.1f", dryTarget_ * 100.0f);
    case kWet: return wstringWithFormat(L"wet %1.1f", wetTarget_ * 100.0f);
    default: break;
    }
    // Keeps the voices_ subscript below within its bounds.
    if (index < kFirstVoice || index >= kNumParams)
        return FxFrame::getParameterText(index);
    const int offset = index - kFirstVoice;
    const Voice& v = voices_[static_cast<size_t>(offset / kVoiceParams)];
    switch (offset % kVoiceParams) {
    case kWave: return v.generator.getTypeName();
    case kMode: return L"ENV + PITCH";
    case kFixedFreq: return wstringWithFormat(L"freq %1.1f", v.fixedHz);
    case kShift: return wstringWithFormat(L"shift %1.1f", v.shift);
    case kDetune: return wstringWithFormat(L"detune %1.1f", v.detune);
    case kDuty: return wstringWithFormat(L"duty %1.1f", v.generator.getDuty());
    case kCutoff: return wstringWithFormat(L"filter %1.1f", v.cutoffHz);
    case kQ: return wstringWithFormat(L"filterQ %1.1f", v.q);
    case kLevel: return wstringWithFormat(L"voiceLV %1.1f", v.level);
    default: return wstringWithFormat(L"pan %1.1f", v.pan);
    }
}

// Dropping the envelope silences the voices until the input passes the gate again. Filters with
// finite histories, the detector and the dry and wet glides carry on as they were.
void FxGuitarSynth::reset()
{
    envelope_ = 0.0f;
    // A huge or broken input may have left a recursion without a number.
    detectorHighPass_.clearHistoryIfNonFinite();
    detectorLowPass_.clearHistoryIfNonFinite();
    for (Voice& v : voices_)
        v.lowPass.clearHistoryIfNonFinite();
}

void FxGuitarSynth::onSampleRateChanged()
{
    const int most = maxBlockSize();
    for (AutoBuffer* b : {&analysis_, &detectorInput_, &envelopeBuffer_, &left_, &right_})
        b->reserve(most);
    for (AutoBuffer& b : voiceBuffers_)
        b.reserve(most);
    const float fs = rate();
    // Forces sine and duty 0.5 whatever the parameters say, so the parameters have to be applied
    // again afterwards.
    for (Voice& v : voices_) {
        v.generator.setSampleRate(fs);
        v.generator.setDepth(1.0f);
        v.generator.setDuty(0.5f);
        v.generator.setType(WaveGenerator::Sine);
    }
    detector_.setSampleRate(fs);
    detector_.setMaxBlockSize(most);
    detector_.reset();
    noteSteps_.reset();
    detectorHighPass_.setHP(0.0f, kDetectorHighPassHz, kDetectorQ, fs);
    detectorLowPass_.setLP(0.0f, kDetectorLowPassHz, kDetectorQ, fs);
    // Has to stay last: the envelope coefficients and the voice low-passes depend on the new rate,
    // and the loop above has overwritten each wave and duty.
    reapplyAll();
}

void FxGuitarSynth::process(const ProcessParam& param)
{
    // Channels past the second are ignored, and with one channel the second pointers stay null.
    const int channels = std::min(param.iChannels, 2);
    if (channels < 1)
        return;
    processWithFade(param.inputs, param.outputs, param.iNumSamples, channels, [&] {
        const int most = maxBlockSize();
        float* in[2] = {param.inputs[0], channels > 1 ? param.inputs[1] : nullptr};
        float* out[2] = {param.outputs[0], channels > 1 ? param.outputs[1] : nullptr};
        // The buffers hold maxBlockSize() samples, so longer calls are cut: with 512, a call of
        // 1000 runs as 512 and 488.
        for (int done = 0; done < param.iNumSamples; done += most) {
            const int n = std::min(most, param.iNumSamples - done);
            float* pieceIn[2] = {in[0] + done, channels > 1 ? in[1] + done : nullptr};
            float* pieceOut[2] = {out[0] + done, channels > 1 ? out[1] + done : nullptr};
            block(pieceIn, pieceOut, channels, n);
        }
    });
}

void FxGuitarSynth::block(float* const* in, float* const* out, int channels, int n)
{
    if (n <= 0)
        return;
    float* analysis = analysis_.data;
    std::copy_n(in[0], n, analysis);

    float* env = envelopeBuffer_.data;
    float e = envelope_;
    for (int i = 0; i < n; ++i) {
        const float level = std::fabs(analysis[i] * kInputScale * 0.5f);
        // The gate holds back the rise alone; an open envelope decays freely. Release heads for
        // zero, not for the level: from 0.5 with a level of 0.3, it falls below 0.3 before the
        // attack lifts it again. A sample that is not a number fails the comparison and takes the
        // release branch, so it stays out of the envelope.
        if (level > e && level > kGateLevel)
            e += (level - e) * attackCoeff_;
        else
            e -= e * releaseCoeff_;
        env[i] = e;
    }
    envelope_ = e;

    float* detectorIn = detectorInput_.data;
    const auto count = static_cast<unsigned>(n);
    // The detector gets a filtered copy; the envelope above has followed the full-band input.
    detectorHighPass_.process(analysis, detectorIn, count);
    detectorLowPass_.process(detectorIn, detectorIn, count);
    // A step's voices play the note found by the step's start.
    const auto takeNote = [this] {
        const float note = detector_.getDetectedPitchFreq();
        for (Voice& voice : voices_)
            voice.generator.setRate(note * voice.transpose * voice.fineTune);
    };
    // Steps run on across blocks, so pitch changes do not depend on the host's block length: with
    // 128-sample steps and 100-sample blocks, the second block's first 28 samples finish the
    // running step. The note is taken before the step's own samples reach the detector; swapping
    // the two would make it depend on how the step was cut.
    noteSteps_.run(n, n, [&](int at, int length, bool startsStep) {
        if (startsStep)
            takeNote();
        detector_.detect_process(detectorIn + at, length);
        for (int v = 0; v < kVoices; ++v)
            voices_[static_cast<size_t>(v)].generator.getVector(voiceBuffers_[static_cast<size_t>(v)].data + at, length);
    });
    for (int v = 0; v < kVoices; ++v) {
        Voice& voice = voices_[static_cast<size_t>(v)];
        float* buffer = voiceBuffers_[static_cast<size_t>(v)].data;
        for (int i = 0; i < n; ++i)
            buffer[i] *= voice.level;
        // Filtering comes before the envelope is applied in the mix, so filter ringing fades with
        // the note while the oscillators run on.
        voice.lowPass.process(buffer, buffer, count);
    }

    const float* a1 = voiceBuffers_[0].data;
    const float* a2 = voiceBuffers_[1].data;
    const float* a3 = voiceBuffers_[2].data;
    float* left = left_.data;
    float* right = right_.data;
    // Pan has no effect here. The mono sum equals left plus right of the stereo case, as the two
    // pan weights add up to 1; a centred voice gets about 0.354 on each side.
    if (channels == 1) {
        for (int i = 0; i < n; ++i)
            left[i] = (a1[i] * env[i] + a2[i] * env[i] + a3[i] * env[i]) * kHalfPower;
    } else {
        const float p1 = voices_[0].pan, p2 = voices_[1].pan, p3 = voices_[2].pan;
        for (int i = 0; i < n; ++i) {
            const float v1 = a1[i] * env[i], v2 = a2[i] * env[i], v3 = a3[i] * env[i];
            left[i] = ((1.0f - p1) * v1 + (1.0f - p2) * v2 + (1.0f - p3) * v3) * kHalfPower;
            right[i] = (p1 * v1 + p2 * v2 + p3 * v3) * kHalfPower;
        }
    }

    float master = master_, dry = dry_, wet = wet_;
    for (int i = 0; i < n; ++i) {
        // The target is fixed at 1, and neither a parameter nor reset() moves this gain.
        master += (1.0f - master) * kGlide;
        dry += (dryTarget_ - dry) * kGlide;
        wet += (wetTarget_ - wet) * kGlide;
        // Each channel's input sample is read before its output is written, so a channel may be
        // processed in place.
        const float x0 = in[0][i];
        out[0][i] = (dry * x0 + wet * left[i]) * master;
        if (channels > 1) {
            const float x1 = in[1][i];
            out[1][i] = (dry * x1 + wet * right[i]) * master;
        }
    }
    master_ = master;
    dry_ = dry;
    wet_ = wet;
}
