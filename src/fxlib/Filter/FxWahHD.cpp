#include "Filter/FxWahHD.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

struct Voicing {
    float lowHz, highHz, peakDb;
};

// Sweep corners and the low-pass type's voicing peak (at the upper corner, Q 1).
constexpr std::array<Voicing, 6> kVoicings{{
    {200.0f, 1000.0f, 12.0f},
    {320.0f, 1280.0f, 10.0f},
    {450.0f, 1620.0f, 9.0f},
    {600.0f, 1860.0f, 8.0f},
    {400.0f, 2400.0f, 2.0f},
    {200.0f, 2600.0f, 2.0f},
}};

constexpr float kLog2TenOver40 = 0.0830482024f; // 10^(dB / 40) = 2^(dB log2(10) / 40)

int voicingOf(float v)
{
    if (v < 0.0005f)
        return 1;
    if (v < 0.0015f)
        return 2;
    if (v < 0.0025f)
        return 3;
    if (v < 0.0035f)
        return 4;
    if (v < 0.0045f)
        return 5;
    return 6;
}

FxWahHD::Mode modeOf(float v)
{
    if (v > 0.8f)
        return FxWahHD::kEnvelope;
    if (v > 0.4f)
        return FxWahHD::kLfo;
    return FxWahHD::kManual;
}

float lfoRateOf(float v)
{
    return 1.8f * Taper::law(0, boundedUnit(v)) + 0.2f;
}

struct DryWet {
    float dry, wet;
};

DryWet dryWetOf(float v)
{
    v = boundedUnit(v);
    return v <= 0.5f ? DryWet{1.0f, 2.0f * v} : DryWet{2.0f - 2.0f * v, 1.0f};
}

std::wstring typeText(float v)
{
    // The raw index, so a value past the table reads "error" (it runs the
    // nearest type).
    switch (boundedIndex(1000.0 * static_cast<double>(v), -1, 3)) {
    case 0:
        return L"LPF";
    case 1:
        return L"BPF";
    case 2:
        return L"PKF";
    default:
        return L"error";
    }
}

std::wstring modeText(FxWahHD::Mode mode)
{
    return mode == FxWahHD::kEnvelope ? L"ENVELOPE" : (mode == FxWahHD::kLfo ? L"LFO" : L"MANUAL");
}

std::wstring dryWetText(DryWet mix)
{
    return wstringWithFormat(L"Dry %1.0f%%  Wet %1.0f%%", 100.0f * mix.dry, 100.0f * mix.wet);
}

std::wstring voicingText(float v)
{
    return wstringWithFormat(L"%d", voicingOf(v));
}

std::wstring modeLawText(float v)
{
    return modeText(modeOf(v));
}

std::wstring lfoRateText(float v)
{
    return wstringWithFormat(L"%1.2f Hz", lfoRateOf(v));
}

std::wstring dryWetLawText(float v)
{
    return dryWetText(dryWetOf(v));
}

constexpr const wchar_t* kBoostLabels[] = {L"Boost OFF", L"Boost ON"};
constexpr float kTypeValues[] = {0.0f, 0.001f, 0.002f};
constexpr float kVoicingValues[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f};
constexpr float kModeValues[] = {0.0f, 0.5f, 1.0f};

constexpr FxParam kParams[] = {
    {.name = "Type", .defaultValue = 0.0f, .text = typeText, .choices = kTypeValues},
    {.name = "Voicing", .defaultValue = 0.003f, .text = voicingText, .choices = kVoicingValues},
    {.name = "Resonance", .defaultValue = 0.5f},
    {.name = "Low Tone", .defaultValue = 0.5f},
    {.name = "High Tone", .defaultValue = 0.5f},
    {.name = "Boost Level", .defaultValue = 0.3f},
    switchParam("Boost", 1.0f, kBoostLabels),
    {.name = "Mode", .defaultValue = 1.0f, .text = modeLawText, .choices = kModeValues},
    {.name = "Pedal", .defaultValue = 0.0f},
    {.name = "LFO Rate", .defaultValue = 0.5f, .text = lfoRateText},
    {.name = "Sensitivity", .defaultValue = 0.6f},
    {.name = "Dry/Wet", .defaultValue = 1.0f, .text = dryWetLawText},
};

int preampTubeIndex(std::string_view name)
{
    for (size_t i = 0; i < preampTubeCurves.size(); ++i)
        if (name == preampTubeCurves[i].name)
            return static_cast<int>(i);
    return 0;
}

// The output mix of a step: the resonance and output factor on the wah's
// output, then dry and wet, each gain gliding to its target unless settled.
struct WetMix {
    float gR, gT, gDry, gWet;
    float resonance, factor, dry, wetTarget;

    template <bool gliding>
    [[gnu::always_inline]] float out(float v, float x)
    {
        if constexpr (gliding) {
            gR = gR + (resonance - gR) * 0.01f;
            gT = gT + (factor - gT) * 0.01f;
        }
        const float wet = gR * v * gT;
        if constexpr (gliding) {
            gDry = gDry + (dry - gDry) * 0.001f;
            gWet = gWet + (wetTarget - gWet) * 0.001f;
        }
        return gDry * x + gWet * wet;
    }
};

// The wavefront's middle steps (every stage has a sample) for peaks on the
// vector path: the five stages' state, the mix and the block's buffers.
struct Front {
    FiltOnePole::HighPassSampler hp;
    FiltBiquad::Sampler lowTone, highTone, voicingPeak;
    SweepSection::Stepper wah;
    WetMix mix;
    float out0, out1, out2, out3;
    const float* x;
    const float* s;
    float* y;
};

// Steps 4 .. n - 1 with the edge steps' operations in their order, for
// peaks on the vector path.
template <bool withBoost, bool withVoicing, bool gliding>
[[gnu::always_inline]] inline void middleSteps(Front& front, int n)
{
    // After the first four steps several of the running values are copies
    // of one another: a peak's last output is the next stage's input and its
    // own newest output history, its older output history the next peak's
    // input history, and the boost high-pass's output the first stage's
    // input. Each is carried once here (fewer values to hold in registers
    // across the steps); the same operations run on the same values.
    if (n <= 4)
        return;
    const FiltBiquad::Sampler lo = front.lowTone, hi = front.highTone, vo = front.voicingPeak;
    const float *const wb0 = front.wah.b0, *const wb1 = front.wah.b1, *const wb2 = front.wah.b2;
    const float *const wa1 = front.wah.a1, *const wa2 = front.wah.a2;
    float w1 = front.wah.z1, w2 = front.wah.z2;
    const float hpCoeff = front.hp.hpCoeff;
    float hpX1 = front.hp.x1;
    float o0 = front.out0;                                // the boost high-pass's y1 with the boost
    float l1 = lo.z1, l2 = lo.z2, l3 = lo.z3, l4 = lo.z4; // l3: out1, l4: the high peak's z1
    float h2 = hi.z2, h3 = hi.z3, h4 = hi.z4;             // h3: out2, h4: the voicing peak's z1 (or out3)
    float v2 = vo.z2, v3 = vo.z3, v4 = vo.z4;             // v3: out3 with the voicing peak
    WetMix mix = front.mix;
    const float* const x = front.x;
    const float* const s = front.s;
    float* const y = front.y;
    for (int t = 4; t < n; ++t) {
        const int k = t - 4;
        // SweepSection::Stepper::step.
        const float in = withVoicing ? v3 : h4;
        const float v = wb0[k] * in + w1;
        w1 = wb1[k] * in + w2 - wa1[k] * v;
        w2 = wb2[k] * in - wa2[k] * v;
        y[k] = mix.template out<gliding>(v, x[k]);
        // FiltBiquad::Sampler::stepVector of each peak.
        if constexpr (withVoicing) {
            const float out = vo.b0 * h3 + vo.b1 * h4 + vo.b2 * v2 - vo.a1 * v3 - vo.a2 * v4;
            v2 = h4;
            v4 = v3;
            v3 = out;
        }
        const float high = hi.b0 * l3 + hi.b1 * l4 + hi.b2 * h2 - hi.a1 * h3 - hi.a2 * h4;
        h2 = l4;
        h4 = h3;
        h3 = high;
        const float low = lo.b0 * o0 + lo.b1 * l1 + lo.b2 * l2 - lo.a1 * l3 - lo.a2 * l4;
        l2 = l1;
        l1 = o0;
        l4 = l3;
        l3 = low;
        if constexpr (withBoost) {
            // FiltOnePole::HighPassSampler::step; its last input is the
            // sample before, read again rather than held in a register.
            o0 = hpCoeff * (o0 + s[t] - (t == 4 ? hpX1 : s[t - 1]));
        } else {
            o0 = s[t];
        }
    }
    if constexpr (withBoost) {
        front.hp.x1 = s[n - 1];
        front.hp.y1 = o0;
    }
    front.out0 = o0;
    front.lowTone.z1 = l1;
    front.lowTone.z2 = l2;
    front.lowTone.z3 = l3;
    front.lowTone.z4 = l4;
    front.out1 = l3;
    front.highTone.z1 = l4;
    front.highTone.z2 = h2;
    front.highTone.z3 = h3;
    front.highTone.z4 = h4;
    front.out2 = h3;
    if constexpr (withVoicing) {
        front.voicingPeak.z1 = h4;
        front.voicingPeak.z2 = v2;
        front.voicingPeak.z3 = v3;
        front.voicingPeak.z4 = v4;
        front.out3 = v3;
    } else {
        front.out3 = h4;
    }
    front.wah.z1 = w1;
    front.wah.z2 = w2;
    front.mix = mix;
}

// Out of line, so that the steps' running values have the registers to
// themselves rather than share them with the block's edge steps.
template <bool withBoost, bool withVoicing, bool gliding>
[[gnu::noinline, gnu::flatten]] void runMiddleSteps(Front& front, int n)
{
    middleSteps<withBoost, withVoicing, gliding>(front, n);
}

} // namespace

FxWahHD::FxWahHD()
    : FxFrame(kParams, Storage::AsGiven)
{
    tube_.setPreGain(1.0f);
    tube_.setPostGain(0.5f);
    tube_.setBias(0.0f);
    tube_.poly4SetCurve(preampTubeIndex("12AX7"));
    onSampleRateChanged();
    type_ = -1;
    applyDefaults();
}

void FxWahHD::applyParameter(int index, float value)
{
    const float fs = rate();
    // Continuous values map within their knob's travel: outside it (or NaN)
    // a broken preset would make negative Q, rates or gains.
    const float v = boundedUnit(value);
    switch (index) {
    case kType: {
        // An index past the table runs the nearest type.
        const int type = choiceIndex(value, 3);
        if (type != type_) {
            type_ = type;
            section_.clear();
            outFactor_ = type == 1 ? 0.1f : 1.0f;
            peakReduction_ = type == 0 ? 0.0f : -8.0f;
            reapply({kResonance});
        }
        break;
    }
    case kVoicing: {
        voicing_ = voicingOf(value);
        const Voicing& voicing = kVoicings[static_cast<size_t>(voicing_ - 1)];
        low_ = voicing.lowHz;
        high_ = voicing.highHz;
        voicingPeak_.setPK(voicing.peakDb, clampBelowNyquist(voicing.highHz, fs), 1.0f, fs);
        break;
    }
    case kResonance: {
        const float t = Taper::law(0, v);
        if (type_ == 0) {
            qScale_ = 2.5f * t + 0.5f;
            resonance_ = 1.0f;
        } else {
            qScale_ = 3.3f * t + 0.7f;
            resonance_ = dbToGain(7.0f * t - 1.0f);
        }
        break;
    }
    case kLowTone:
        lowTone_.setPK(30.0f * v - 15.0f, 100.0f, 1.0f, fs);
        break;
    case kHighTone:
        highTone_.setPK(30.0f * v - 15.0f, clampBelowNyquist(3000.0f, fs), 1.0f, fs);
        break;
    case kBoostLevel:
        boostTarget_ = dbToGain(12.0f * v - 3.0f);
        break;
    case kBoostSwitch:
        boostOn_ = value > 0.5f;
        break;
    case kMode:
        mode_ = modeOf(value);
        reapply({mode_ == kEnvelope ? kSensitivity : (mode_ == kLfo ? kLfoRate : kPedal)});
        break;
    case kPedal:
        pedal_ = v;
        break;
    case kLfoRate:
        // At least 0.2 Hz: the counter wraps at every period.
        lfoRate_ = lfoRateOf(value);
        break;
    case kSensitivity:
        sensitivity_ = dbToGain(9.0f * v + 8.0f);
        break;
    case kDryWet: {
        const DryWet mix = dryWetOf(value);
        dry_ = mix.dry;
        wet_ = mix.wet;
        break;
    }
    default:
        break;
    }
}

float FxWahHD::getParameter(int index)
{
    return validIndex(index) ? value(index) : -1.0f;
}

std::wstring FxWahHD::getParameterText(int index)
{
    if (!validIndex(index))
        return L"empty";
    const float v = value(index);
    switch (index) {
    case kType:
        return typeText(v);
    case kVoicing:
        return wstringWithFormat(L"%d", voicing_);
    case kResonance:
        return wstringWithFormat(L"%1.0f", 100.0f * v);
    case kLowTone:
    case kHighTone:
        return wstringWithFormat(L"%1.1f dB", 30.0f * v - 15.0f);
    case kBoostSwitch:
        return boostOn_ ? L"Boost ON" : L"Boost OFF";
    case kMode:
        return modeText(mode_);
    case kLfoRate:
        return wstringWithFormat(L"%1.2f Hz", lfoRate_);
    case kDryWet:
        return dryWetText({dry_, wet_});
    default:
        return wstringWithFormat(L"%1.1f", 10.0f * v);
    }
}

void FxWahHD::reset()
{
    lfoCounter_ = 0;
    section_.clear();
    envelope_.clear();
    dryGain_ = 0.0f;
    wetGain_ = 0.0f;
    // The sections before the wah start from silence too, so no tail of
    // the old signal leaks through the fade-in.
    for (FiltBiquad* f : {&preEmphasis_, &lowTone_, &highTone_, &voicingPeak_})
        f->clearHistory();
    for (FiltOnePole* f : {&highPassIn_, &highPassOut_})
        f->x1 = f->y1 = 0.0f;
}

void FxWahHD::onSampleRateChanged()
{
    const float fs = rate();
    section_.prepare(maxBlockSize());
    const auto capacity = static_cast<size_t>(section_.capacity());
    filtered_.resize(capacity);
    work_.resize(capacity);

    detectorGain_ = 15.008513f;
    envelope_.prepare(fs);
    lfoCounter_ = 0;
    highPassIn_.setHPF(20.0f, fs);
    highPassOut_.setHPF(20.0f, fs);
    preEmphasis_.setPK(6.0f, 800.0f, 1.0f, fs);
    reapply({kType, kVoicing, kResonance, kLowTone, kHighTone, kPedal, kLfoRate, kSensitivity});
}

void FxWahHD::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxWahHD::controls(const float* x, int n)
{
    // The oscillator's raw control, in vector lanes: |cos| makes two sweeps
    // per oscillator period.
    float* c = work_.data();
    if (mode_ == kLfo) {
        const float fs = rate();
        const float lfoRate = lfoRate_;
        int m = lfoCounter_;
        for (int k = 0; k < n; ++k) {
            c[k] = lfoRate * static_cast<float>(m) / fs;
            ++m;
            if (static_cast<float>(m) * lfoRate >= fs)
                m = 0;
        }
        lfoCounter_ = m;
        sweep::cosTurns(c, c, n);
        for (int k = 0; k < n; ++k)
            c[k] = 1.0f - std::sqrt(std::fabs(c[k]));
        pedal_ = c[n - 1];
    }

    // The serial parts side by side, so their recursions overlap: the
    // detector's pre-emphasis (run in every mode, so its history is current
    // when the envelope takes over) and envelope, the glide of the control,
    // and the boost's glide and first high-pass.
    const auto run = [&](auto modeTag, auto boostTag) {
        constexpr Mode mode = decltype(modeTag)::value;
        constexpr bool boost = decltype(boostTag)::value;
        FiltBiquad::Sampler pre = preEmphasis_.sampler();
        FiltOnePole::HighPassSampler hp = highPassIn_.highPassSampler();
        RingMeanEnvelope::Stepper envelope = envelope_.stepper();
        const float scale = detectorGain_ * sensitivity_;
        const float pedal = pedal_, boostTarget = boostTarget_;
        float* s = filtered_.data();
        float control = control_, g = boostGain_, raw = pedal;
        // The pre-emphasis (at 800 Hz) takes the biquad's vector path: its
        // step is called directly, with the tested step for the other path.
        const auto steps = [&](auto vectorTag) {
            constexpr bool vectorPath = decltype(vectorTag)::value;
            for (int k = 0; k < n; ++k) {
                const float d = vectorPath ? pre.stepVector(x[k]) : pre.step(x[k]);
                if constexpr (mode == kEnvelope)
                    raw = envelope.step(std::fabs(d * scale));
                else if constexpr (mode == kLfo)
                    raw = c[k];
                control = control + (raw - control) * 0.001f;
                c[k] = control;
                if constexpr (boost) {
                    g = g + (boostTarget - g) * 0.001f;
                    s[k] = hp.step(g * x[k]);
                }
            }
        };
        if (pre.scalarPath)
            steps(std::false_type{});
        else
            steps(std::true_type{});
        preEmphasis_.keepState(pre);
        control_ = control;
        if constexpr (mode == kEnvelope) {
            envelope_.keep(envelope);
            pedal_ = raw;
        }
        if constexpr (boost) {
            highPassIn_.keepState(hp);
            boostGain_ = g;
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    using Manual = std::integral_constant<Mode, kManual>;
    using Lfo = std::integral_constant<Mode, kLfo>;
    using Envelope = std::integral_constant<Mode, kEnvelope>;
    if (boostOn_) {
        if (mode_ == kEnvelope)
            run(Envelope{}, Yes{});
        else if (mode_ == kLfo)
            run(Lfo{}, Yes{});
        else
            run(Manual{}, Yes{});
    } else {
        if (mode_ == kEnvelope)
            run(Envelope{}, No{});
        else if (mode_ == kLfo)
            run(Lfo{}, No{});
        else
            run(Manual{}, No{});
    }
    meter_.store(control_, std::memory_order_relaxed);
}

void FxWahHD::design(int n)
{
    // The smoothed control of the block is in work_.
    float* L = work_.data();

    // P = T(L)^1.3, through log2 and exp2 (T(0) = 0 gives P = 0).
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    for (int k = 0; k < n; ++k)
        f[k] = Taper::law(0, L[k]);
    sweep::log2(f, q, n);
    sweep::exp2(q, 1.3f, q, n);
    float* P = L;
    for (int k = 0; k < n; ++k)
        P[k] = fastmath::select(f[k] > 0.0f, q[k], 0.0f);

    const float low = low_, high = high_, qScale = qScale_;
    for (int k = 0; k < n; ++k) {
        const float centre = low + (high - low) * P[k];
        f[k] = fastmath::select(centre < low, low, fastmath::select(centre > high, high, centre));
    }
    if (type_ == 0) {
        for (int k = 0; k < n; ++k) {
            q[k] = (8.5f - 5.0f * Taper::law(4, P[k])) * qScale;
            a[k] = 1.0f;
        }
    } else {
        // The band-pass and peaking types lose up to 8 dB of peak as the sweep rises.
        const float peakDb = type_ == 1 ? 40.0f : 20.0f;
        const float reduction = peakReduction_;
        for (int k = 0; k < n; ++k) {
            const float N = Taper::law(4, P[k]);
            const float u = fastmath::select(N > 1.0f, 1.0f, fastmath::select(N > 0.0f, N, 0.0f));
            a[k] = peakDb + reduction * u;
        }
        if (type_ == 1) {
            for (int k = 0; k < n; ++k)
                q[k] = (0.4f - 0.1f * P[k]) * qScale;
        } else {
            for (int k = 0; k < n; ++k)
                q[k] = (2.0f - 1.5f * Taper::law(5, P[k])) * qScale;
        }
    }
    position_ = P[n - 1];
    centre_ = f[n - 1];
    q_ = q[n - 1];
    if (type_ == 0) {
        section_.design(SweepSection::Shape::LowPass, 1.0f, rate(), n);
    } else {
        sweep::exp2(a, kLog2TenOver40, a, n);
        section_.design(SweepSection::Shape::Peak, 1.0f, rate(), n);
    }
}

void FxWahHD::block(float* x, float* y, int n)
{
    if (n <= 0)
        return;
    // The control never depends on the filter: the whole block's control
    // first, then its designs in vector lanes.
    controls(x, n);
    design(n);

    float* s = filtered_.data();
    if (boostOn_)
        // The per-sample form: the vector form's operations in its order, in
        // one pass instead of ten.
        tube_.poly4BiasProcess(s, s, static_cast<unsigned>(n));
    else
        std::memcpy(s, x, sizeof(float) * static_cast<size_t>(n));
    // The rest runs as a wavefront through five stages (the second
    // high-pass, the two tone peaks, the voicing peak, the wah with the mix;
    // a stage that is off passes its input on): at step t stage j filters
    // sample t - j, which stage j - 1 finished at step t - 1, so the stages'
    // recursions run side by side instead of one after another. Each filter
    // sees its samples in order, so the output is that of running them one
    // after another.
    // Settled glides (a step no longer moves them) stay settled while their
    // targets hold, so a block whose four mix glides have all settled runs
    // them as constants, bit for bit the same.
    const auto settled = [](float g, float target, float step) { return g + (target - g) * step == g; };
    const bool mixSettled = settled(resonanceGain_, resonance_, 0.01f) && settled(factorGain_, outFactor_, 0.01f) &&
                            settled(dryGain_, dry_, 0.001f) && settled(wetGain_, wet_, 0.001f);
    const auto finish = [&](auto boost, auto voicing, auto still) {
        constexpr bool withBoost = decltype(boost)::value;
        constexpr bool withVoicing = decltype(voicing)::value;
        constexpr bool gliding = !decltype(still)::value;
        FiltOnePole::HighPassSampler hp = highPassOut_.highPassSampler();
        FiltBiquad::Sampler lowTone = lowTone_.sampler();
        FiltBiquad::Sampler highTone = highTone_.sampler();
        FiltBiquad::Sampler voicingPeak = voicingPeak_.sampler();
        SweepSection::Stepper wah = section_.stepper();
        WetMix mix{resonanceGain_, factorGain_, dryGain_, wetGain_, resonance_, outFactor_, dry_, wet_};
        // Stage outputs of the last step.
        float out0 = 0.0f, out1 = 0.0f, out2 = 0.0f, out3 = 0.0f;
        // Step t; away from the block's edges (4 <= t < n) every stage has a
        // sample, so the middle steps test nothing. Where the three peaks all
        // take the vector path (their corners sit far above its threshold)
        // the middle steps run out of line and call it directly.
        const auto stepAt = [&]<bool edge>(int t) {
            if (!edge || t >= 4) {
                const int k = t - 4;
                const float v = wah.step(k, out3);
                y[k] = mix.template out<gliding>(v, x[k]);
            }
            if (!edge || (t >= 3 && t < n + 3)) {
                if constexpr (withVoicing)
                    out3 = voicingPeak.step(out2);
                else
                    out3 = out2;
            }
            if (!edge || (t >= 2 && t < n + 2))
                out2 = highTone.step(out1);
            if (!edge || (t >= 1 && t < n + 1))
                out1 = lowTone.step(out0);
            if (!edge || t < n) {
                if constexpr (withBoost)
                    out0 = hp.step(s[t]);
                else
                    out0 = s[t];
            }
        };
        for (int t = 0; t < std::min(4, n); ++t)
            stepAt.template operator()<true>(t);
        const bool vectorPaths =
            !lowTone.scalarPath && !highTone.scalarPath && (!withVoicing || !voicingPeak.scalarPath);
        if (vectorPaths) {
            Front front{hp, lowTone, highTone, voicingPeak, wah, mix, out0, out1, out2, out3, x, s, y};
            runMiddleSteps<withBoost, withVoicing, gliding>(front, n);
            hp = front.hp;
            lowTone = front.lowTone;
            highTone = front.highTone;
            voicingPeak = front.voicingPeak;
            wah = front.wah;
            mix = front.mix;
            out0 = front.out0;
            out1 = front.out1;
            out2 = front.out2;
            out3 = front.out3;
        } else
            for (int t = 4; t < n; ++t)
                stepAt.template operator()<false>(t);
        for (int t = n; t < n + 4; ++t)
            stepAt.template operator()<true>(t);
        if constexpr (withBoost)
            highPassOut_.keepState(hp);
        lowTone_.keepState(lowTone);
        highTone_.keepState(highTone);
        if constexpr (withVoicing)
            voicingPeak_.keepState(voicingPeak);
        section_.keepState(wah);
        resonanceGain_ = mix.gR;
        factorGain_ = mix.gT;
        dryGain_ = mix.gDry;
        wetGain_ = mix.gWet;
    };
    using Yes = std::true_type;
    using No = std::false_type;
    const auto withMix = [&](auto boost, auto voicing) {
        if (mixSettled)
            finish(boost, voicing, Yes{});
        else
            finish(boost, voicing, No{});
    };
    if (boostOn_) {
        if (type_ == 0)
            withMix(Yes{}, Yes{});
        else
            withMix(Yes{}, No{});
    } else {
        if (type_ == 0)
            withMix(No{}, Yes{});
        else
            withMix(No{}, No{});
    }
}

bool FxWahHD::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != 0 || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float value = meter_.load(std::memory_order_relaxed);
    std::memcpy(buffer, &value, sizeof value);
    return true;
}

int FxWahHD::realtimeDataSize(int dataId)
{
    return dataId == 0 ? static_cast<int>(sizeof(float)) : 0;
}
