/*
 * Adds a modulated, equalised copy of the input to the dry signal, with up to two channels
 * processed. process() cuts each host block into pieces for processBlock(), which takes the copy
 * from core_ in Chorus mode or from vibrato() otherwise, then runs it through the fixed voicing
 * sections, the bass and treble shelves and the gliding level. applyParameter() only sets
 * coefficients and targets; the glides in the audio loops move toward them. Rate and Depth reach
 * just the mode selected at that moment, so a mode or sample rate change has to apply them again.
 */
#include "Modulation/FxAcousticChorus.h"

#include "Common/FastMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kModeLabels[] = {L"Vibrato", L"Chorus"};

// applyParameter() switches on these positions, so a new entry or a new order has to be matched in
// the index constants.
constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "Rate", .defaultValue = 0.5f},
    {.name = "Depth", .defaultValue = 0.7f},
    switchParam("Mode", 1.0f, kModeLabels),
};

// gainDb is read for Peak sections only; a HighPass entry uses hz and q.
struct VoicingSection {
    enum Kind { HighPass, Peak } kind;
    float hz, gainDb, q;
};
constexpr std::array<VoicingSection, FxAcousticChorus::kVoicingSections> kVoicing = {{
    {VoicingSection::HighPass, 80.0f, 0.0f, 1.24f},
    {VoicingSection::Peak, 251.0f, -4.05f, 1.0f},
    {VoicingSection::Peak, 774.0f, 1.92f, 0.38f},
    {VoicingSection::Peak, 1600.0f, -2.69f, 1.0f},
}};

constexpr float kBassHz = 200.0f;
constexpr float kTrebleHz = 3000.0f;
constexpr float kShelfSlope = 2.0f;
// Each glide closes this fraction of the remaining distance per sample: 0.01 covers about 63 % of
// a step in 100 samples, 0.0005 needs about 2000.
constexpr float kLevelGlide = 0.01f;
constexpr float kVibratoRateGlide = 0.01f;
constexpr float kVibratoDepthGlide = 0.0005f;
// In Vibrato the dry signal falls from 1 to this share as the level rises.
constexpr float kVibratoDryFloor = 0.4f;

bool chorusText(float mode)
{
    return mode > 0.5f;
}

// Maps 0..1 linearly to -12..+12 dB: 0.5 gives 0 dB, 0.75 gives +6 dB.
float shelfDb(float value)
{
    return 24.0f * boundedUnit(value) - 12.0f;
}

} // namespace

FxAcousticChorus::FxAcousticChorus()
    : FxFrame(kParams, Storage::AsGiven)
{
    reset();
    core_.setRate(0, 4.0f);
    core_.setRate(1, 0.4f);
    for (int side : {0, 1}) {
        core_.setDepth(side, 0.5f);
        core_.setLFOType(side, stereoChorusCore::Sin);
        core_.setNoVoice(side, 2);
    }
    core_.setDelay(0, 1.0f);
    core_.setDelay(1, 0.5f);
    core_.setPan(0, 0.75f);
    core_.setPan(1, 0.25f);
    core_.setWidth(0.4f);
    core_.setMix(1.0f);
    // With mode_ at 0, Rate and Depth applied by onSampleRateChanged() go to the vibrato targets;
    // the core keeps the values set above until Mode selects Chorus.
    mode_ = 0.0f;
    onSampleRateChanged();
    applyDefaults();
}

void FxAcousticChorus::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    const bool chorus = chorusText(mode_);
    switch (index) {
    // Nothing to precompute: processBlock() reads the value itself and glides toward it.
    case kLevel:
        break;
    case kBass:
        for (auto& f : bass_)
            f.setLS(shelfDb(v), kBassHz, kShelfSlope, rate());
        break;
    case kTreble:
        for (auto& f : treble_)
            f.setHS(shelfDb(v), kTrebleHz, kShelfSlope, rate());
        break;
    case kRate: {
        const float p = Taper::law(0, v);
        if (chorus) {
            // For p from 0 to 1 the first side runs at 0.08 to 6 Hz and the second at a tenth of
            // that, so p = 0.5 gives 3.04 and 0.304 Hz.
            const float left = 5.92f * p + 0.08f;
            core_.setRate(0, left);
            core_.setRate(1, left * 0.1f);
        } else {
            // 4 to 10 Hz for p from 0 to 1.
            vibratoRateTarget_ = 6.0f * p + 4.0f;
        }
        break;
    }
    case kDepth:
        if (chorus) {
            core_.setDepth(0, v);
            core_.setDepth(1, v);
        } else {
            vibratoDepthTarget_ = v;
        }
        break;
    case kMode:
        mode_ = v;
        // mode_ must be stored first, because the reapplied Rate and Depth choose their
        // destination from it. Without this step the newly selected mode would run on whatever it
        // was last given.
        reapply({kRate, kDepth});
        break;
    default:
        break;
    }
}

void FxAcousticChorus::reset()
{
    // The filters' memories are part of the tail too; the vibrato and the
    // glides carry on.
    core_.reset();
    for (int c = 0; c < 2; ++c) {
        bass_[static_cast<size_t>(c)].clearHistory();
        treble_[static_cast<size_t>(c)].clearHistory();
        for (auto& f : voicing_[static_cast<size_t>(c)])
            f.clearHistory();
    }
    // Each level step builds on the previous one, so a NaN here would stay in the output for good.
    clearIfNonFinite(level_);
}

void FxAcousticChorus::onSampleRateChanged()
{
    const float fs = rate();
    for (auto& channel : voicing_)
        for (size_t s = 0; s < kVoicing.size(); ++s) {
            const VoicingSection& v = kVoicing[s];
            if (v.kind == VoicingSection::HighPass)
                channel[s].setHP(0.0f, v.hz, v.q, fs);
            else
                channel[s].setPK(v.gainDb, v.hz, v.q, fs);
        }
    core_.setMaxBlockSize(maxBlockSize());
    core_.setSampleRate(fs);
    for (auto* buffers : {&work_, &dry_})
        for (auto& b : *buffers)
            b.reserve(maxBlockSize());
    // The shelf coefficients are computed from rate(), so they are stale once it changes.
    reapply({kRate, kDepth, kBass, kTreble});
}

void FxAcousticChorus::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const int piece = maxBlockSize();
        const int channels = std::min(param.iChannels, 2);
        // With a piece of 512, a block of 1200 samples runs as 512, 512 and 176. The piece must be
        // positive or the loop would not advance.
        for (int done = 0; done < param.iNumSamples; done += piece) {
            float* ins[2] = {param.inputs[0] + done, channels > 1 ? param.inputs[1] + done : nullptr};
            float* outs[2] = {param.outputs[0] + done, channels > 1 ? param.outputs[1] + done : nullptr};
            processBlock(ins, outs, std::min(piece, param.iNumSamples - done), channels);
        }
    });
}

// Modulates the gain, not a delay: the input is scaled by cos² times the depth, so the gain moves
// between 0 and depth and peaks twice per cosine period, 10 times a second at 5 Hz. Both channels
// share one counter and get the same gain. inR is read only when workR is not null.
void FxAcousticChorus::vibrato(const float* inL, const float* inR, float* workL, float* workR, int n)
{
    const float fs = rate();
    const float rateTarget = vibratoRateTarget_, depthTarget = vibratoDepthTarget_;
    float rateHz = vibratoRate_, depth = vibratoDepth_;
    int k = vibratoCounter_;
    for (int i = 0; i < n; ++i) {
        rateHz += (rateTarget - rateHz) * kVibratoRateGlide;
        const float d = depth + (depthTarget - depth) * kVibratoDepthGlide;
        // Snapping lets a depth fading to 0 land on exactly 0 instead of shrinking by 0.05 % a
        // sample through ever smaller values.
        depth = std::fabs(depthTarget - d) < 0.00001f ? depthTarget : d;
        const float t = fastmath::cos(static_cast<float>(k) * LibCommon::twoPi * rateHz / fs);
        ++k;
        // Restarts after one cosine period, which keeps the angle below a full turn: at 44100 Hz
        // and 7 Hz, k returns to 0 on reaching 6300.
        if (static_cast<float>(k) * rateHz >= fs)
            k = 0;
        const float g = t * t * depth;
        workL[i] = g * inL[i];
        if (workR != nullptr)
            workR[i] = g * inR[i];
    }
    vibratoRate_ = rateHz;
    vibratoDepth_ = depth;
    vibratoCounter_ = k;
}

void FxAcousticChorus::processBlock(float** in, float** out, int n, int channels)
{
    if (n <= 0 || channels < 1)
        return;
    const bool stereo = channels > 1;
    float* dryL = dry_[0].resizeTo(n);
    float* dryR = dry_[1].resizeTo(n);
    float* workL = work_[0].resizeTo(n);
    float* workR = work_[1].resizeTo(n);
    // The dry signal is read after the modulated one is made; the host may
    // have handed one buffer as input and output.
    std::copy_n(in[0], n, dryL);
    if (stereo)
        std::copy_n(in[1], n, dryR);

    const bool chorus = boundedUnit(mode_) >= 0.5f;
    if (chorus) {
        float* work[2] = {workL, workR};
        core_.process(in, work, n, channels);
    } else {
        // In mono dryR has not been filled; the null work pointer keeps it from being read.
        vibrato(dryL, dryR, workL, stereo ? workR : nullptr, n);
    }

    // The voicing as a series (both channels' recursions side by side where
    // there are two), then bass and treble per sample, each section with the
    // arithmetic of its block call (the voicing's vector path, the shelves'
    // scalar one).
    FilterSeries voicing[2];
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        for (auto& section : voicing_[static_cast<size_t>(c)])
            voicing[c].add(section);
    // The fallback filters the same buffers in place, so it relies on a false return having left
    // them and the filter memories untouched.
    if (!stereo || !FilterSeries::processPair(voicing[0], workL, workL, voicing[1], workR, workR, n)) {
        voicing[0].process(workL, workL, n);
        if (stereo)
            voicing[1].process(workR, workR, n);
    }
    const float target = value(kLevel);
    float level = level_;
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
        FiltBiquad::Sampler bass = bass_[static_cast<size_t>(c)].tickSampler();
        FiltBiquad::Sampler treble = treble_[static_cast<size_t>(c)].tickSampler();
        const float* dry = c == 0 ? dryL : dryR;
        const float* work = c == 0 ? workL : workR;
        float* y = out[c];
        // Both channels start from the same stored level and follow an identical glide; level_ is
        // written only after the loop, or the second channel would start ahead of the first.
        level = level_;
        for (int i = 0; i < n; ++i) {
            level += (target - level) * kLevelGlide;
            const float wet = treble.stepScalar(bass.stepScalar(work[i]));
            // Vibrato lowers the dry signal as the level rises.
            const float x = dry[i];
            // The vibrato's dry gain is 1 at level 0, 0.7 at 0.5 and 0.4 at 1; in Chorus the dry
            // signal stays at full gain.
            const float d = chorus ? x : x * ((1.0f - level) * 0.6f + kVibratoDryFloor);
            y[i] = d + level * wet;
        }
        // The samplers carry the filter memories through the loop; without handing them back, the
        // next piece would start from old history and could click.
        bass_[static_cast<size_t>(c)].keepState(bass);
        treble_[static_cast<size_t>(c)].keepState(treble);
    }
    level_ = level;
}
