/*
 * Puts five fuzz circuits behind one set of controls and surrounds them with an octave voice, a
 * dry/wet mix, a five-band equaliser and a level. Each circuit is prepared for the current rate,
 * but processBlock runs only the one chosen by circuit_, and the gain knob reaches only that one.
 * The octave joins either before the circuit, from the pitch shifter, or after it, from the octave
 * unit. Gains and mix weights glide sample by sample towards targets that applyParameter sets.
 */
#include "Distortion/fxFuzzModeler.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const wchar_t* kOctaveOnLabels[] = {L"Octave OFF", L"Octave ON"};
constexpr const wchar_t* kOctaveTypeLabels[] = {L"Vintage", L"Modern"};
constexpr const wchar_t* kFuzzOnLabels[] = {L"FUZZ OFF", L"FUZZ ON"};
constexpr float kCircuitValues[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};

std::wstring circuitText(float value)
{
    const float v = boundedUnit(value);
    const int c = fxFuzzModeler::circuitIndex(v);
    // A value such as 0.5 rounds to index 5, past the five names, and is shown as a knob value
    // instead.
    return c < 5 ? std::wstring(fxFuzzModeler::circuitName(c)) : knobText(v);
}

constexpr std::array<FxParam, fxFuzzModeler::kNumParams> kParams = {{
    switchParam("OctaveOn", 1.0f, kOctaveOnLabels),
    switchParam("OctaveType", 1.0f, kOctaveTypeLabels),
    {.name = "Gain", .defaultValue = 1.0f},
    {.name = "OctaveMix", .defaultValue = 0.42f},
    {.name = "Circuit", .defaultValue = 0.1f, .text = circuitText, .choices = kCircuitValues},
    switchParam("FuzzOn", 1.0f, kFuzzOnLabels),
    {.name = "LowShelf", .defaultValue = 0.25f},
    {.name = "LowPeak", .defaultValue = 0.5f},
    {.name = "LowMidPeak", .defaultValue = 0.5f},
    {.name = "HighMidPeak", .defaultValue = 0.458f},
    {.name = "HighShelf", .defaultValue = 0.25f},
    {.name = "DryWet", .defaultValue = 1.0f},
    {.name = "Level", .defaultValue = 0.8f},
}};

float dbGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// 1 - exp(-1 / (2 rate 0.001)): a 1 ms time constant at twice the rate.
float millisecondAtDoubleRate(float rate)
{
    // At 48000 Hz this is 1 - exp(-1 / 96), about 0.0104 per sample.
    return 1.0f - std::exp(-1.0f / (2.0f * rate * 0.001f));
}

// The entries follow the order of the band parameters from LowShelf to HighShelf: a low shelf,
// three peaks and a high shelf.
constexpr float kEqHz[5] = {600.0f, 100.0f, 400.0f, 2000.0f, 2000.0f};
constexpr float kEqQ[5] = {4.0f, 1.0f, 1.5f, 1.5f, 4.0f};

} // namespace

// --- "60's Vintage" -------------------------------------------------------

fxFuzzModeler::MaestroFZ1A::MaestroFZ1A()
{
    setGain(0.5f);
}

void fxFuzzModeler::MaestroFZ1A::setGain(float g)
{
    knob_ = g;
    // Knob 0.5 gives 19 dB here and 9 dB for the output gain below. These are targets only;
    // process glides to them.
    inTarget_ = dbGain(14.0f * g + 12.0f);
    stageTarget_ = dbGain(14.0f * Taper::law(5, g));
    outTarget_ = dbGain(6.0f * g + 6.0f);
    biasTarget_ = 0.1f + 0.15f * Taper::law(0, g);
}

void fxFuzzModeler::MaestroFZ1A::onSampleRateChanged(float rate, int maxBlock)
{
    stage_.prepare(2, maxBlock, rate);
    inputShelf_.setLS(-20.0f, 55.0f, 2.15f, rate);
    lowPass_.setLPF(3000.0f, rate);
    dcBlocker1_.DCBlockSetFc(20.0f, rate);
    dcBlocker2_.DCBlockSetFc(20.0f, rate);
    outputShelf_.setLS(-30.0f, 115.0f, 2.0f, rate);
    // The coefficient assumes the factor 2 given to the stage above; changing that factor alone
    // would shift the envelope's time constant.
    c_ = millisecondAtDoubleRate(rate);
    setGain(knob_);
}

void fxFuzzModeler::MaestroFZ1A::process(float* t, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i) {
        // One percent of the remaining distance per sample covers about 63 % of a change in 100
        // samples.
        in_ += (inTarget_ - in_) * 0.01f;
        t[i] *= in_;
    }
    inputShelf_.vDSP_process(t, t, count);
    lowPass_.LPF_Process(t, t, count);
    dcBlocker1_.DCBlockProcess(t, t, count);
    stage_.process(t, n, [this](float* s, int m) {
        for (int i = 0; i < m; ++i) {
            stageGain_ += (stageTarget_ - stageGain_) * 0.001f;
            const float v = stageGain_ * s[i];
            envelope_ += (std::fabs(v) - envelope_) * c_;
            // The louder the signal, the further q pushes it off centre, so the two halves clip
            // less alike. It stays between 0 and 1: an envelope of 1 gives 1.5 / 2.5 = 0.6.
            const float q = 1.5f * envelope_ / (1.5f * envelope_ + 1.0f);
            bias_ += (biasTarget_ - bias_) * 0.0001f;
            const float w = bias_ + q + v;
            // The output stays within -1 and 1, with half of that reached at w = 0.1. The constant
            // also keeps the divisor above zero when w is 0.
            s[i] = w / (std::fabs(w) + 0.1f);
        }
    });
    // The bias and envelope shift leave an offset, which has to go before the symmetric output
    // curve below or that curve would clip unevenly too.
    dcBlocker2_.DCBlockProcess(t, t, count);
    for (int i = 0; i < n; ++i) {
        out_ += (outTarget_ - out_) * 0.01f;
        const float u = out_ * t[i];
        t[i] = 0.8f * u / (std::fabs(u) + 1.0f);
    }
    outputShelf_.vDSP_process(t, t, count);
    for (int i = 0; i < n; ++i)
        t[i] *= 0.9f;
}

// --- "Muffin" --------------------------------------------------------------

fxFuzzModeler::BigMuff::BigMuff()
{
    gainTarget = gainFor(knob);
}

float fxFuzzModeler::BigMuff::gainFor(float g)
{
    return dbGain(34.0f * Taper::law(0, g) + 40.0f);
}

void fxFuzzModeler::BigMuff::onSampleRateChanged(float rate, int maxBlock)
{
    stage_.prepare(2, maxBlock, rate);
    // This call takes a pole, not a frequency, so the 20 Hz corner is converted for the rate
    // first.
    setDCBlocker(inputDc_, onePolePole(20.0f, rate));
    highPass_.setHP(-12.0f, 150.0f, 0.7f, rate);
    lowPass_.setLPF(1200.0f, rate);
    // Designed at half the frequency and run at the doubled rate, where it
    // acts at 500 Hz.
    shelf_.setHS(-3.0f, 250.0f, 4.0f, rate);
    peak_.setPK(-6.0f, 1000.0f, 1.0f, rate);
    lowShelf_.setLS(0.0f, 1300.0f, 3.0f, rate);
    highShelf_.setHS(0.0f, 800.0f, 3.0f, rate);
    setDCBlocker(outputDc_, onePolePole(20.0f, rate));
    gainTarget = gainFor(knob);
}

void fxFuzzModeler::BigMuff::process(float* t, int n)
{
    FilterSeries input;
    input.add(inputDc_);
    input.add(highPass_);
    input.addLowPass(lowPass_);
    input.process(t, t, n);
    stage_.process(t, n, [this](float* s, int m) {
        // The shelf runs inside the sample loop at the doubled rate, on a sampler that holds its
        // state for the block. keepState hands that state back; without it the next block would
        // not continue from this one.
        FiltBiquad::Sampler shelf = shelf_.sampler();
        float g = gain_;
        const float target = gainTarget;
        for (int i = 0; i < m; ++i) {
            g += (target - g) * 0.001f;
            // The added 0.05 makes the two halves clip unequally. Silence then gives 0.5 * 0.05 /
            // 1.05, about 0.024, an offset that outputDc_ removes at the end of the chain.
            const float v = g * s[i] + 0.05f;
            s[i] = shelf.step(0.5f * v / (std::fabs(v) + 1.0f));
        }
        gain_ = g;
        shelf_.keepState(shelf);
    });
    runSeries(t, n, {&peak_, &lowShelf_, &highShelf_, &outputDc_});
}

// --- "Si Fuzz" and "Ge Fuzz" -----------------------------------------------

fxFuzzModeler::FaceCircuit::FaceCircuit(float envelopeWeight, float offset, float lowPassBaseHz, bool presence)
    : k_(envelopeWeight), offset_(offset), lowPassBase_(lowPassBaseHz), presence_(presence)
{
    setGain(0.5f);
}

float fxFuzzModeler::FaceCircuit::curve(float u)
{
    // The two rational pieces meet at u = 0, where both give about 0.0148; the constant subtracted
    // from the positive piece makes them join. Neither divisor has a real root, so no input
    // divides by zero. A change to one piece's coefficients must keep the join, or the curve gets
    // a step at zero.
    if (u >= 0.0f)
        return (0.00053892646f + 0.010609055f * u + 0.16036814f * u * u) /
                   (0.021353107f - 0.064329445f * u + u * u) -
               0.010464087f;
    return (0.0019958173f + 0.13065125f * u + 0.014036515f * u * u) / (0.13508347f + 0.2027096f * u + u * u);
}

void fxFuzzModeler::FaceCircuit::setGain(float g)
{
    knob_ = g;
    const float p = Taper::law(0, g);
    stageTarget_ = dbGain(15.0f * p);
    outTarget_ = dbGain(19.5f * g - 5.0f);
    // The corner falls as the gain law rises, from 2000 Hz above the base at p = 0 down to the
    // base at p = 1.
    lowPass_.setLPF(lowPassBase_ + 2000.0f * (1.0f - p), rate_);
}

void fxFuzzModeler::FaceCircuit::onSampleRateChanged(float rate, int maxBlock)
{
    // Stored before setGain is called below, because setGain designs the low-pass from rate_.
    rate_ = rate;
    stage_.prepare(2, maxBlock, rate);
    inputHighPass_.setHPF(20.0f, rate);
    outputHighPass_.setHPF(31.0f, rate);
    peak_.setPK(5.0f, 3500.0f, 0.7f, rate);
    c_ = millisecondAtDoubleRate(rate);
    setGain(knob_);
}

void fxFuzzModeler::FaceCircuit::process(float* t, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    inputHighPass_.HPF_Process(t, t, count);
    lowPass_.LPF_Process(t, t, count);
    stage_.process(t, n, [this](float* s, int m) {
        for (int i = 0; i < m; ++i) {
            stageGain_ += (stageTarget_ - stageGain_) * 0.001f;
            const float v = stageGain_ * s[i];
            envelope_ += (std::fabs(v) - envelope_) * c_;
            // The follower's weight and the offset come from the constructor, which lets one class
            // serve both circuits.
            const float q = k_ * envelope_ / (k_ * envelope_ + 1.0f);
            const float w = q + offset_ + v;
            // The curve flattens near these limits and turns back beyond them, so without the
            // clamp louder samples would come out smaller: w = 0.32 gives about 0.187, while w = 1
            // would give about 0.169.
            s[i] = curve(std::clamp(w, -0.384f, 0.32f));
        }
    });
    outputHighPass_.HPF_Process(t, t, count);
    for (int i = 0; i < n; ++i) {
        out_ += (outTarget_ - out_) * 0.01f;
        const float y = out_ * t[i];
        // A second, symmetric curve holds the output within 0.7 either way; y = 0.1 gives 0.35.
        t[i] = 0.7f * y / (std::fabs(y) + 0.1f);
    }
    if (presence_)
        peak_.vDSP_process(t, t, count);
}

// --- "Blackbox" ------------------------------------------------------------

fxFuzzModeler::ProCoRat::ProCoRat()
{
    setGain(0.5f);
}

void fxFuzzModeler::ProCoRat::setGain(float g)
{
    knob_ = g;
    // The range is 30 to 50 dB, so half travel gives 40 dB, a factor of 100.
    gainTarget_ = dbGain(30.0f + 20.0f * g);
    design();
}

void fxFuzzModeler::ProCoRat::design()
{
    // The gain knob reshapes the signal ahead of the clipper as well as raising it. At 0 both
    // peaks and the high shelf are flat and only the low shelf acts. At 1 the peaks stand at +20
    // dB at 600 Hz and +12 dB at 100 Hz, and the high shelf cuts by 18 dB.
    const float g = knob_, fs = rate_;
    pre_[0].setLS(-24.0f, 300.0f, 1.5f, fs);
    pre_[1].setPK(20.0f * g, 2500.0f - 1900.0f * g, 0.1f + 0.2f * g, fs);
    pre_[2].setHS(-18.0f * g, clampBelowNyquist(9000.0f, fs), 2.0f, fs);
    pre_[3].setPK(12.0f * g, 160.0f - 60.0f * g, 0.2f + 0.28f * g, fs);
}

void fxFuzzModeler::ProCoRat::onSampleRateChanged(float rate, int maxBlock)
{
    rate_ = rate;
    stage_.prepare(2, maxBlock, rate);
    highPass_.setHPF(30.0f, rate);
    setGain(knob_);
}

void fxFuzzModeler::ProCoRat::process(float* t, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    runSeries(t, n, {&pre_[0], &pre_[1], &pre_[2], &pre_[3]});
    for (int i = 0; i < n; ++i) {
        gain_ += (gainTarget_ - gain_) * 0.01f;
        t[i] *= gain_;
    }
    stage_.process(t, n, [](float* s, int m) {
        // The soft curve alone would approach 0.6; it reaches 0.5 at an input of 5, and from there
        // the clamp holds it flat.
        for (int i = 0; i < m; ++i)
            s[i] = std::clamp(0.6f * s[i] / (std::fabs(s[i]) + 1.0f), -0.5f, 0.5f);
    });
    highPass_.HPF_Process(t, t, count);
    // A fixed -4 dB.
    for (int i = 0; i < n; ++i)
        t[i] *= 0.63095737f;
}

// --- the workbench -----------------------------------------------------------

const wchar_t* fxFuzzModeler::circuitName(int index)
{
    static const wchar_t* const kNames[] = {L"60's Vintage", L"Muffin", L"Si Fuzz", L"Ge Fuzz", L"Blackbox"};
    return index >= 0 && index < 5 ? kNames[index] : L"empty";
}

int fxFuzzModeler::circuitIndex(float v)
{
    // Circuits sit a tenth apart on the knob, so 0.26 rounds to index 3. Indices from 5 upwards
    // name no circuit.
    return static_cast<int>(std::roundf(10.0f * boundedUnit(v)));
}

fxFuzzModeler::fxFuzzModeler()
    : DriveFx(kParams)
{
    level_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void fxFuzzModeler::weightsFor(float v, float& first, float& second) const
{
    // The first weight stays 1 up to half travel, the second from there.
    if (v < 0.5f) {
        first = 1.0f;
        // At the mix default of 0.42 the first weight is 1 and the second 0.84; both are 1 at half
        // travel.
        second = 2.0f * v;
    } else {
        first = 1.0f - 2.0f * (v - 0.5f);
        second = 1.0f;
    }
}

void fxFuzzModeler::applyParameter(int index, float v)
{
    switch (index) {
    case kOctaveOn: octaveOn_ = v > 0.5f; break;
    case kOctaveType: modern_ = v > 0.5f; break;
    case kGain:
        // The other circuits keep the gain they last had.
        switch (circuit_) {
        case 0: vintage_.setGain(v); break;
        case 1:
            muff_.knob = v;
            muff_.gainTarget = BigMuff::gainFor(v);
            break;
        case 2: si_.setGain(v); break;
        case 3: ge_.setGain(v); break;
        case 4: rat_.setGain(v); break;
        default: break;
        }
        break;
    case kOctaveMix: weightsFor(v, fuzzTarget_, octTarget_); break;
    case kCircuit:
        circuit_ = circuitIndex(v);
        // The newly chosen circuit may hold an old gain, so the knob is passed on again. circuit_
        // has to be set first, because the gain case picks its receiver by it.
        reapply({kGain, kOctaveMix});
        break;
    case kFuzzOn: fuzzOn_ = v > 0.5f; break;
    case kDryWet:
        // Up to half travel the dry weight stays 1 and the wet one rises.
        if (v <= 0.5f) {
            dryTarget_ = 1.0f;
            wetTarget_ = 2.0f * v;
        } else {
            dryTarget_ = 1.0f - 2.0f * (v - 0.5f);
            wetTarget_ = 1.0f;
        }
        // The level's scale depends on the two weights just set, so it must be worked out again.
        reapply({kLevel});
        break;
    case kLevel: {
        // The scale is 1 when fully dry and falls to 0.6 at half travel, where both signals are at
        // full weight, then stays there. A DryWet of 0.25 gives weights 1 and 0.5, so k is 0.8.
        const float k = dryTarget_ > wetTarget_ ? 0.6f + 0.4f * (dryTarget_ - wetTarget_) : 0.6f;
        level_.setKnob(k * v);
        break;
    }
    default:
        // The remaining indices are the five bands, which must stay consecutive from kLowShelf for
        // this subtraction to find the right slot. The shelf default of 0.25 gives -6 dB.
        eqDb_[static_cast<size_t>(index - kLowShelf)] = 24.0f * v - 12.0f;
        designEq();
        break;
    }
}

void fxFuzzModeler::designEq()
{
    const float fs = rate();
    eq_[0].setLS(eqDb_[0], kEqHz[0], kEqQ[0], fs);
    for (size_t i = 1; i < 4; ++i)
        eq_[i].setPK(eqDb_[i], kEqHz[i], kEqQ[i], fs);
    eq_[4].setHS(eqDb_[4], kEqHz[4], kEqQ[4], fs);
}

std::wstring fxFuzzModeler::getParameterText(int index)
{
    if (!validIndex(index))
        return L"empty";
    const float v = getParameter(index);
    switch (index) {
    case kOctaveMix: return wstringWithFormat(L"Fuzz %1.0f%% Oct %1.0f%%", 100.0f - 100.0f * v, 100.0f * v);
    case kCircuit: return circuitName(circuit_);
    case kLowShelf:
    case kLowPeak:
    case kLowMidPeak:
    case kHighMidPeak:
    case kHighShelf: return wstringWithFormat(L"%1.1f dB", eqDb_[static_cast<size_t>(index - kLowShelf)]);
    case kDryWet: {
        // Repeats the weighting from applyParameter so the text shows the weights aimed for, not
        // the gliding ones: 0.75 reads as 50 % dry and 100 % wet. A change to one place needs the
        // same in the other.
        float dry = 0.0f, wet = 0.0f;
        if (v <= 0.5f) {
            dry = 1.0f;
            wet = 2.0f * v;
        } else {
            dry = 1.0f - 2.0f * (v - 0.5f);
            wet = 1.0f;
        }
        return wstringWithFormat(L"Dry %1.0f%%  Wet %1.0f%%", 100.0f * dry, 100.0f * wet);
    }
    default: return getParameterText(index, v);
    }
}

void fxFuzzModeler::reset()
{
    // The weights in use restart at zero while their targets stay, so the output fades in,
    // covering about 63 % in 1000 samples.
    fuzz_ = oct_ = dry_ = wet_ = 0.0f;
}

void fxFuzzModeler::onSampleRateChanged()
{
    const float fs = rate();
    const int block = blockCapacity();
    work_.reserve(block);
    shifted_.reserve(block);
    analog_.reserve(block);
    octave_.setType(1);
    octave_.prepare(fs, block);
    shifter_.setSampleRate(fs);
    shifter_.setMaxBlockSize(block);
    shifter_.reset();
    // Twelve semitones put the shifted voice one octave up.
    shifter_.setSemitone(12.0f);
    octaveLowPass_.setLP(0.0f, 2400.0f, 0.7f, fs);
    designEq();
    // Idle circuits are prepared too, so a later change of circuit needs no buffer or filter
    // setup.
    vintage_.onSampleRateChanged(fs, block);
    muff_.onSampleRateChanged(fs, block);
    si_.onSampleRateChanged(fs, block);
    ge_.onSampleRateChanged(fs, block);
    rat_.onSampleRateChanged(fs, block);
}

void fxFuzzModeler::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* w = work_.resizeTo(n);
    float* p = shifted_.resizeTo(n);
    float* analog = analog_.resizeTo(n);
    // The shifter runs every block, so its state is current when the octave
    // is switched in.
    std::copy_n(x, n, p);
    shifter_.process(p, p, n);
    for (int i = 0; i < n; ++i)
        p[i] *= 1.5f;
    octaveLowPass_.vDSP_process(p, p, count);
    // The glides run in locals: the buffers written could alias the members.
    const float fuzzTarget = fuzzTarget_, octTarget = octTarget_;
    float f = fuzz_, o = oct_;
    // The modern octave is mixed in ahead of the circuit, so the circuit distorts it together with
    // the input. This branch and the vintage one below exclude each other, so the two weights
    // advance at most once per sample; with the octave off they stand still.
    if (octaveOn_ && modern_) {
        for (int i = 0; i < n; ++i) {
            f += (fuzzTarget - f) * 0.001f;
            o += (octTarget - o) * 0.001f;
            w[i] = f * x[i] + o * p[i];
        }
    } else {
        std::copy_n(x, n, w);
    }
    switch (circuit_) {
    case 0: vintage_.process(w, n); break;
    case 1: muff_.process(w, n); break;
    case 2: si_.process(w, n); break;
    case 3: ge_.process(w, n); break;
    case 4: rat_.process(w, n); break;
    // An index without a circuit leaves w as it is, so the mix below receives it undistorted.
    default: break;
    }
    // The vintage octave is made from the circuit's output and mixed with it afterwards, so it
    // does not pass through the circuit itself.
    if (octaveOn_ && !modern_) {
        octave_.process(w, analog, n);
        for (int i = 0; i < n; ++i) {
            f += (fuzzTarget - f) * 0.001f;
            o += (octTarget - o) * 0.001f;
            w[i] = f * w[i] + o * analog[i];
        }
    }
    // The glides go back to the members so the next block carries on from here without a jump.
    fuzz_ = f;
    oct_ = o;
    const float dryTarget = dryTarget_, wetTarget = wetTarget_;
    float dry = dry_, wet = wet_;
    if (fuzzOn_) {
        for (int i = 0; i < n; ++i) {
            dry += (dryTarget - dry) * 0.001f;
            wet += (wetTarget - wet) * 0.001f;
            y[i] = dry * x[i] + wet * w[i];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            dry += (dryTarget - dry) * 0.001f;
            // With the fuzz off the wet weight fades instead of stopping, which avoids a click;
            // about 37 % is left after 1000 samples. The dry weight still follows its own target.
            wet -= wet * 0.001f;
            y[i] = dry * x[i] + wet * w[i];
        }
    }
    dry_ = dry;
    wet_ = wet;
    // The equaliser and level work on the finished mix, so they also shape the dry signal.
    runSeries(y, n, {&eq_[0], &eq_[1], &eq_[2], &eq_[3], &eq_[4]});
    level_.process(y, y, count);
}
