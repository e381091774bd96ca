#include "Synth/FxBossSY1Synth.h"

#include "Common/FiniteSamples.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGateThreshold = 0.82f;
constexpr float kGlide = 0.01f;
constexpr float kDecay = 0.1f;
constexpr float kToneQ = 4.0f;
constexpr float kDepthDivisor = 10.0f;
constexpr float kLeastModDepth = 0.01f;
// The voice sum scaled by -40 dB: the analyser's magnitudes drive 110
// oscillators, whose sum at unit gain reached +34 dBFS for a phrase peaking
// at -6 dBFS; scaled, the synth at its defaults peaks about as high as the
// guitar that plays it.
constexpr float kVoiceSumScale = 0.01f;

struct ModeRow {
    const wchar_t* name;
    int typeFirst;
    float dutyFirst;
    int typeSecond;
    float dutySecond;
    float multiplierFirst, multiplierSecond;
    float gainFirst, gainSecond;
    int secondModulatorMode;
};

constexpr ModeRow kModes[3] = {
    {L"Lead", WaveGenerator::Square, 0.2f, WaveGenerator::Square, 0.2f, 0.5f, 2.0f, 1.0f, 1.0f, 2},
    {L"String", WaveGenerator::SawUp, 0.5f, WaveGenerator::SawDown, 0.5f, 0.5f, 2.0f, 1.0f, 1.0f, 3},
    {L"Pad", WaveGenerator::Square, 0.29f, WaveGenerator::Square, 0.3f, 1.0f, 2.0f, 1.5f, 0.75f, 1},
};

// round(2 x) when it names a mode, otherwise -1 (out of range or not a number).
int modeOf(float value)
{
    const double r = std::round(2.0 * static_cast<double>(value));
    return r >= 0.0 && r <= 2.0 ? static_cast<int>(r) : -1;
}

constexpr float kBinHz = 43.06641f;

constexpr FxParam kParams[] = {
    {.name = "Mode", .defaultValue = 0.0f},      {.name = "Tone", .defaultValue = 1.0f},
    {.name = "Level", .defaultValue = 0.0f},     {.name = "Mod Depth", .defaultValue = 1.0f},
    {.name = "Attack", .defaultValue = 0.5f},
};

} // namespace

FxBossSY1Synth::FxBossSY1Synth()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (size_t g = 0; g < generators_.size(); ++g) {
        generators_[g] = WaveGenerator(0x51'0000ULL + g);
        bankOrder_[g] = &generators_[g];
    }
    gate_.setThreshold(kGateThreshold);
    applyDefaults();
    onSampleRateChanged();
}

void FxBossSY1Synth::setWaveForm(int typeFirst, float dutyFirst, int typeSecond, float dutySecond)
{
    for (int v = 0; v < kVoices; ++v) {
        WaveGenerator& a = generators_[static_cast<size_t>(v)];
        WaveGenerator& b = generators_[static_cast<size_t>(kVoices + v)];
        a.setType(typeFirst);
        a.setDuty(dutyFirst);
        b.setType(typeSecond);
        b.setDuty(dutySecond);
    }
}

void FxBossSY1Synth::setWavePitch(float multiplierFirst, float multiplierSecond)
{
    multiplierFirst_ = multiplierFirst;
    multiplierSecond_ = multiplierSecond;
}

void FxBossSY1Synth::setAttack(float x)
{
    const float attack = std::pow(10.0f, -4.0f * boundedUnit(x));
    analyser_.setAttack(std::clamp(attack, 0.0001f, 1.0f));
    analyser_.setDecay(kDecay);
}

void FxBossSY1Synth::updateSynthParameter(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    const ModeRow& row = kModes[mode];
    setWaveForm(row.typeFirst, row.dutyFirst, row.typeSecond, row.dutySecond);
    setWavePitch(row.multiplierFirst, row.multiplierSecond);
    gainFirst_ = row.gainFirst;
    gainSecond_ = row.gainSecond;
    for (int v = 0; v < kVoices; ++v) {
        bankGains_[static_cast<size_t>(v)] = gainFirst_ * kVoiceSumScale;
        bankGains_[static_cast<size_t>(kVoices + v)] = gainSecond_ * kVoiceSumScale;
    }
    modSecond_.setMode(row.secondModulatorMode);
    setAttack(attackValue_);
    modFirst_.setMode(4);
}

void FxBossSY1Synth::applyMode(float value)
{
    mode_ = modeOf(value);
    updateSynthParameter(mode_);
    // The mixes follow the depth whichever is written last: a preset
    // restores the mode before the depth, a host may do otherwise.
    applyModDepth(boundedUnit(this->value(kModDepth)));
}

void FxBossSY1Synth::applyTone(float x)
{
    // Three pieces, continuous: -55 dB at 500 Hz, -45 dB at 1650 Hz,
    // -25 dB at 3000 Hz, 0 dB at 5000 Hz.
    float gainDb, cornerHz;
    if (x < 0.25f) {
        gainDb = 40.0f * x - 55.0f;
        cornerHz = 4600.0f * x + 500.0f;
    } else if (x < 0.5f) {
        gainDb = 80.0f * (x - 0.25f) - 45.0f;
        cornerHz = 5400.0f * (x - 0.25f) + 1650.0f;
    } else {
        gainDb = 50.0f * (x - 0.5f) - 25.0f;
        cornerHz = 4000.0f * (x - 0.5f) + 3000.0f;
    }
    tone_.setHS(gainDb, cornerHz, kToneQ, rate());
}

void FxBossSY1Synth::applyModDepth(float x)
{
    modFirst_.setDepthLevel(x);
    modSecond_.setDepthLevel(x);
    if (x < kLeastModDepth) {
        modFirst_.setMix(0.0f);
        modSecond_.setMix(0.0f);
    } else {
        modFirst_.setMix(0.7f);
        modSecond_.setMix(0.6f * x);
    }
}

void FxBossSY1Synth::applyParameter(int index, float value)
{
    // The laws read 0 .. 1 (not a number as 0); the mode reads the value
    // itself, and one outside names no mode.
    const float x = boundedUnit(value);
    switch (index) {
    case kMode:
        applyMode(value);
        break;
    case kTone:
        applyTone(x);
        break;
    case kLevel:
        levelTarget_ = std::pow(10.0f, x);
        break;
    case kModDepth:
        applyModDepth(x);
        break;
    default:
        attackValue_ = value;
        setAttack(value);
        break;
    }
}

std::wstring FxBossSY1Synth::getParameterText(int index)
{
    const float value = this->value(index);
    switch (index) {
    case kMode:
        if (mode_ >= 0 && mode_ <= 2)
            return kModes[mode_].name;
        return wstringWithFormat(L"%1.1f", value * 10.0f);
    case kLevel:
        return wstringWithFormat(L"Level %1.2f dB", 20.0f * std::log10(levelTarget_));
    case kModDepth:
        if (!(value >= kLeastModDepth))
            return L"0.0";
        return wstringWithFormat(L"%1.1f", value * 10.0f);
    case kAttack:
        return wstringWithFormat(L"Attack %1.2f", value);
    default:
        return wstringWithFormat(L"%1.1f", value * 10.0f);
    }
}

void FxBossSY1Synth::reset()
{
    for (FiltBiquad* f : {&inLowPass_, &inShelfA_, &inShelfB_, &inHighPass_, &inLowShelf_, &outPeak_,
                          &outHighPass_, &tone_})
        f->clearHistoryIfNonFinite();
}

void FxBossSY1Synth::onSampleRateChanged()
{
    const float fs = rate();
    const int most = maxBlockSize();
    work_.reserve(most);
    decimated_.reserve(most / kDecimation + 2);
    gate_.prepare(most);
    analyser_.setMaxBlockSize(most / kDecimation + 2);

    // Designs at or above Nyquist (the 10 and 11 kHz sections at 22.05 kHz)
    // are held below it by the shared designs.
    inLowPass_.setLP(0.0f, 10000.0f, 0.7f, fs);
    inShelfA_.setHS(-20.0f, 11000.0f, 5.5f, fs);
    inShelfB_.setHS(-20.0f, 11000.0f, 5.5f, fs);
    inHighPass_.setHP(0.0f, 40.0f, 0.7f, fs);
    inLowShelf_.setLS(-30.0f, 30.0f, 4.0f, fs);
    outPeak_.setPK(-9.0f, 500.0f, 0.7f, fs);
    outHighPass_.setHP(0.0f, 30.0f, 0.7f, fs);

    for (int k = 0; k < kBins; ++k) {
        trueFreqs_[static_cast<size_t>(k)] = static_cast<float>(k) * kBinHz;
        magnitudes_[static_cast<size_t>(k)] = 0.0f;
    }
    for (WaveGenerator& g : generators_) {
        g.reset();
        g.setType(WaveGenerator::Sine);
        g.setDepth(0.0f);
        g.setRate(0.0f);
        g.setSampleRate(fs);
    }
    // The decimated signal runs at fs / 2 while the analyser takes it for
    // fs: it reports every frequency twice over, which the voices halve.
    analyser_.setSampleRate(fs);
    analyser_.reset();
    analyser_.setDecay(kDecay);
    analyser_.setAttack(1.0f);
    decimator_.reset();
    binSteps_.reset();

    applyTone(boundedUnit(value(kTone)));
    modFirst_.setSampleRate(fs);
    modSecond_.setSampleRate(fs);
    gate_.setSampleRate(fs);
    applyMode(value(kMode));
    applyModDepth(boundedUnit(value(kModDepth)));
}

void FxBossSY1Synth::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int most = maxBlockSize();
        for (int done = 0; done < numSamples; done += most)
            block(in[0] + done, out[0] + done, std::min(most, numSamples - done));
    });
}

void FxBossSY1Synth::takeBins()
{
    analyser_.getBinMagnitude(magnitudes_.data(), kBins);
    analyser_.getBinTrueFreq(trueFreqs_.data(), kBins);
    for (int k = 1; k < kBins; ++k) {
        const float m = finiteOr(magnitudes_[static_cast<size_t>(k)], 0.0f);
        const float f = finiteOr(trueFreqs_[static_cast<size_t>(k)], 0.0f);
        const float partialHz = (f > 0.0f ? f : 0.0f) / static_cast<float>(kDecimation);
        WaveGenerator& a = generators_[static_cast<size_t>(k - 1)];
        WaveGenerator& b = generators_[static_cast<size_t>(kVoices + k - 1)];
        a.setDepth(m / kDepthDivisor);
        b.setDepth(m / kDepthDivisor);
        a.setRate(partialHz * multiplierFirst_);
        b.setRate(partialHz * multiplierSecond_);
    }
}

void FxBossSY1Synth::block(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    float* work = work_.data;
    gate_.process(in, work, n);
    // The five input sections in series, sample by sample, so that their
    // recursions overlap; each does what its own process() would.
    auto lowPass = inLowPass_.tickSampler();
    auto shelfA = inShelfA_.tickSampler();
    auto shelfB = inShelfB_.tickSampler();
    auto highPass = inHighPass_.tickSampler();
    auto lowShelf = inLowShelf_.tickSampler();
    float gain = inputGain_;
    for (int i = 0; i < n; ++i) {
        float x = lowPass.stepScalar(work[i]);
        x = shelfA.stepScalar(x);
        x = shelfB.stepScalar(x);
        x = highPass.stepScalar(x);
        x = lowShelf.stepScalar(x);
        gain += (1.0f - gain) * kGlide;
        work[i] = x * gain;
    }
    inLowPass_.keepState(lowPass);
    inShelfA_.keepState(shelfA);
    inShelfB_.keepState(shelfB);
    inHighPass_.keepState(highPass);
    inLowShelf_.keepState(lowShelf);
    inputGain_ = gain;

    // Halved with the read position carried across blocks: a block mapped on
    // its own onto floor(n / 2) samples would run the analyser at a rate
    // that follows the block length (7-sample blocks would sound every
    // voice 2.7 semitones sharp, one-sample blocks never reach it at all).
    decimator_.setParameter(0, 0.0f);
    decimator_.setParameter(1, 1.0f / static_cast<float>(kDecimation));
    binSteps_.run(n, n, [&](int at, int length, bool startsStep) {
        if (startsStep)
            takeBins();
        int halved = 0;
        decimator_.process(work + at, decimated_.data, length, &halved);
        analyser_.process(decimated_.data, nullptr, halved);
        bank_.render(bankOrder_.data(), bankGains_.data(), 2 * kVoices, out + at, length);
    });

    auto peak = outPeak_.tickSampler();
    auto lowCut = outHighPass_.tickSampler();
    float level = level_;
    for (int i = 0; i < n; ++i) {
        const float x = lowCut.stepScalar(peak.stepScalar(out[i]));
        level += (levelTarget_ - level) * kGlide;
        out[i] = x * level;
    }
    outPeak_.keepState(peak);
    outHighPass_.keepState(lowCut);
    level_ = level;
    modFirst_.process(out, out, n);
    modSecond_.process(out, out, n);
    tone_.process(out, out, count);
}
