/*
 * Turns a mono signal into that of a small, worn amplifier by running one block in place through a
 * fixed chain of stages. process() copies channel 0 into m_block, processBlock() takes it through
 * compression, three oversampled clipping stages and the filters between them, and the result is
 * copied out. The knobs only change gains and filter designs, which the stages read on the next
 * block. Envelopes, filter histories and the transformer tail carry over from block to block,
 * while m_over and m_bands are scratch memory that several stages use in turn.
 * onSampleRateChanged() has to run before audio, since it sizes the buffers and designs the fixed
 * filters.
 */
#include "Amp/tarnOneLoFiAmp.h"

#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FiniteSamples.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>

namespace {

constexpr int kFactor = 4;
constexpr float kMinus6Db = 0.5011872f;
// An envelope below this is below -30 dB by more than any rounding of its
// level (-30.03 dB).
constexpr float kMidQuiet = 0.0315f;

constexpr tarnOneLoFiAmp::KneeCurve kBoostCurve{0.3f, -0.7f, 0.84139514f, 6.0f, 1.0f, 0.84139514f, 6.0f, 1.0f};
constexpr tarnOneLoFiAmp::KneeCurve kPreampCurve{0.4f, -0.5f, 0.1f, 1.0f, 0.1f, 0.10000002f, 1.0f, 0.10000002f};
constexpr tarnOneLoFiAmp::KneeCurve kPowerCurve{0.07f, -0.1f, 0.84139514f, 50.0f, 1.0f, 0.84139514f, 50.0f, 1.0f};

// Reverse knob law of the high-pass and low-pass controls (the fast-rising
// taper): p(0) = 0, p(1) = 1.0009.
float knobLaw(float v)
{
    return Taper::law(5, v);
}

// Linear interpolation over ascending breakpoints; the end segments continue
// beyond the first and last point. A position on a breakpoint takes the lower
// segment (the maps are continuous, so it does not matter).
float piecewise(std::span<const float> at, std::span<const float> values, float x)
{
    // Needs at least two strictly ascending breakpoints and as many values. The loop stops at the
    // last segment, so segment + 1 stays a valid index. For the volume at 0.65 it stops at segment
    // 3 (0.5 to 0.75), t is 0.6 and the result 0 + 3 * 0.6 = 1.8 dB.
    size_t segment = 0;
    while (segment + 2 < at.size() && x > at[segment + 1])
        ++segment;
    const float t = (x - at[segment]) / (at[segment + 1] - at[segment]);
    return values[segment] + (values[segment + 1] - values[segment]) * t;
}

// A setting that moves linearly through three columns at v = 0, 0.5 and 1.
float threeColumns(float v, float at0, float atHalf, float at1)
{
    // Both branches give atHalf at v = 0.5, so the setting does not jump there. With 5.8, 0 and
    // -8.2, v = 0.25 gives 2.9 and v = 0.75 gives -4.1.
    return v <= 0.5f ? at0 + (atHalf - at0) * (v * 2.0f) : atHalf + (at1 - atHalf) * (v * 2.0f - 1.0f);
}

// The four arrays are read in parallel, so a new breakpoint needs an entry in each. Going up, the
// cut deepens from 0 to -27.5 dB while its frequency climbs from 30 to 115 Hz.
constexpr float kHighPassAt[] = {0.0f, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 1.0f};
constexpr float kHighPassGain[] = {0.0f, -13.0f, -17.0f, -20.0f, -22.0f, -25.0f, -27.5f};
constexpr float kHighPassFreq[] = {30.0f, 45.0f, 65.0f, 78.0f, 90.0f, 100.0f, 115.0f};
constexpr float kHighPassQ[] = {2.5f, 3.0f, 3.5f, 3.8f, 4.0f, 4.0f, 4.0f};

// The position here is 1 minus the knob law, so the first column is the knob fully up, with -40 dB
// on both shelves, and the last is the knob at 0, with both shelves flat.
constexpr float kLowPassAt[] = {0.0f, 0.3f, 0.48f, 0.57f, 0.65f, 0.75f, 0.83f, 1.0f};
constexpr float kLowPass1Gain[] = {-40.0f, -18.0f, -12.0f, -9.0f, -7.0f, -5.0f, -3.0f, 0.0f};
constexpr float kLowPass1Freq[] = {3000.0f, 3400.0f, 7000.0f, 9300.0f, 11300.0f, 12600.0f, 14500.0f, 18500.0f};
constexpr float kLowPass1Q[] = {4.0f, 4.0f, 4.0f, 3.8f, 3.4f, 3.2f, 2.6f, 2.0f};
constexpr float kLowPass2Gain[] = {-40.0f, -18.0f, -8.0f, -5.0f, -3.0f, -1.0f, 0.0f, 0.0f};
constexpr float kLowPass2Freq[] = {8500.0f, 9100.0f, 12200.0f, 14000.0f, 15200.0f, 17000.0f, 17000.0f, 17000.0f};
constexpr float kLowPass2Q[] = {3.5f, 3.5f, 3.5f, 2.6f, 2.4f, 2.4f, 2.4f, 2.4f};

constexpr float kVolumeAt[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kVolumeDb[] = {-50.0f, -12.0f, -3.0f, 0.0f, 3.0f, 6.0f};

// Knobs 0..1; NaN means nothing: the knob goes to its default.
constexpr FxParam kParams[] = {
    {.name = "Texture", .defaultValue = 0.65f},
    {.name = "Compression", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "HighPass", .defaultValue = 0.37f},
    {.name = "LowPass", .defaultValue = 0.37f},
    {.name = "Volume", .defaultValue = 0.65f},
    {.name = "SampleRate", .defaultValue = 0.5f},
};
// Only the count is checked; that the rows stand in the order of Param has to be kept by hand.
static_assert(std::size(kParams) == tarnOneLoFiAmp::kNumParams);

// Adds each filter of a bank to a series, in order.
void addAll(FilterSeries& series, std::span<FiltBiquad> filters)
{
    for (auto& f : filters)
        series.add(f);
}

} // namespace

// Straight through between the knees, a rational bend outside them. On the boost curve 0.5 lies
// 0.2 above the knee and becomes 0.3 + 0.168 / 2.2 = 0.376.
float tarnOneLoFiAmp::KneeCurve::operator()(float x) const
{
    if (x > upperKnee) {
        const float d = x - upperKnee;
        return upperKnee + upperN * d / (upperS * d + upperC);
    }
    if (x < lowerKnee) {
        const float d = x - lowerKnee;
        // d is negative here, so the minus sign keeps the denominator above zero for positive
        // lowerS and lowerC.
        return lowerKnee + lowerN * d / (lowerC - lowerS * d);
    }
    // NaN fails both comparisons and comes out unchanged.
    return x;
}

namespace {

using platform::Isa;

// KneeCurve::operator() lane by lane: both bends computed, one picked, the
// same operations per lane as the scalar curve.
template <Isa isa>
[[gnu::always_inline]] inline platform::FloatsOf<isa> knee(const tarnOneLoFiAmp::KneeCurve& k,
                                                          platform::FloatsOf<isa> x)
{
    const auto du = x - k.upperKnee;
    // In lanes below the knee this denominator can reach zero, on the boost curve at x = 0.3 - 1 /
    // 6. The resulting infinity or NaN does no harm, because the selection at the end takes this
    // bend only where x is above the upper knee.
    const auto upper = k.upperKnee + k.upperN * du / (k.upperS * du + k.upperC);
    const auto dl = x - k.lowerKnee;
    const auto lower = k.lowerKnee + k.lowerN * dl / (k.lowerC - k.lowerS * dl);
    return x > k.upperKnee ? upper : (x < k.lowerKnee ? lower : x);
}

// a[i] = (curve(a[i]) - curve(b[i])) * gain with b, or curve(a[i]) * gain
// without: whole registers of the set's width, the rest through the scalar
// curve.
template <Isa isa>
[[gnu::always_inline]] inline void kneeBody(const tarnOneLoFiAmp::KneeCurve& k, float* a, const float* b, float gain,
                                            int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    int i = 0;
    // With 8 lanes and n = 20 this handles 16 samples and leaves 4 to the scalar loop, so nothing
    // past n is read or written.
    for (; i + lanes <= n; i += lanes) {
        V y = knee<isa>(k, platform::loadFloats<isa>(a + i));
        if (b != nullptr)
            y = y - knee<isa>(k, platform::loadFloats<isa>(b + i));
        platform::storeFloats<isa>(a + i, y * gain);
    }
    for (; i < n; ++i)
        a[i] = (b != nullptr ? k(a[i]) - k(b[i]) : k(a[i])) * gain;
}

using KneeFn = void(const tarnOneLoFiAmp::KneeCurve&, float*, const float*, float, int);

void kneeBaseline(const tarnOneLoFiAmp::KneeCurve& k, float* a, const float* b, float gain, int n)
{
    kneeBody<Isa::Baseline>(k, a, b, gain, n);
}

// kneeBody() has no target of its own: it must be inlined here to be built with this function's
// instruction set. A CPU without AVX2 cannot run this function.
[[gnu::target("avx2")]] void kneeAvx2(const tarnOneLoFiAmp::KneeCurve& k, float* a, const float* b, float gain, int n)
{
    kneeBody<Isa::Avx2>(k, a, b, gain, n);
}

[[gnu::target("avx512f")]] void kneeAvx512(const tarnOneLoFiAmp::KneeCurve& k, float* a, const float* b, float gain,
                                          int n)
{
    kneeBody<Isa::Avx512>(k, a, b, gain, n);
}

// Callers go through this object rather than naming a version, since not every CPU has the wider
// registers.
const platform::Kernel<KneeFn> kneeKernel{"Amp.LoFiAmp.knee", kneeBaseline, kneeAvx2, kneeAvx512};

} // namespace

tarnOneLoFiAmp::tarnOneLoFiAmp()
    : FxFrame(kParams, Storage::BoundedNanAsDefault)
{
    m_toneVoicing[0].setLS(7.0f, 120.0f, 3.0f, rate());
    m_toneVoicing[1].setHS(-7.0f, 280.0f, 3.5f, rate());
    m_toneVoicing[2].setHS(15.0f, 1150.0f, 3.0f, rate());
    m_toneVoicing[3].setPK(-0.6f, 570.0f, 1.5f, rate());

    m_reducer.powerOn(true);
    m_reducer.setParameter(FxSampleRateChanger::kRate, 0.0f);
    // The input compressor's ratio and make-up follow the compression knob.
    SoftKneeCompressor& in = m_inputComp.compressor;
    in.setThreshold(0.4f);
    in.setKnee(1.0f);
    in.setAttack(0.0f);
    in.setRelease(0.05f);
    SoftKneeCompressor& out = m_outputComp.compressor;
    out.setThreshold(0.1f);
    out.setRatio(0.05f);
    out.setKnee(1.0f);
    out.setAttack(0.5f);
    out.setRelease(0.5f);
    out.setMakeUp(1.0f / 6.0f);

    // The defaults go in before the rate setup, which ends by applying the knob values again on
    // top of the designs it resets.
    applyDefaults();
    onSampleRateChanged();
}

void tarnOneLoFiAmp::applyParameter(int index, float value)
{
    switch (index) {
    case kTexture:
        setTexture(value);
        break;
    case kCompression:
        m_inputComp.compressor.setRatio(value);
        // Make-up rises with the ratio setting: knob 0.5 gives 0.104, knob 1 gives 0.208.
        m_inputComp.compressor.setMakeUp(value * 2.5f / 12.0f);
        break;
    case kTone:
        setTone(value);
        break;
    case kHighPass:
        setHighPass(value);
        break;
    case kLowPass:
        setLowPass(value);
        break;
    case kVolume:
        setVolume(value);
        break;
    case kSampleRate:
        // The knob runs against the reducer's own rate setting: fully up sets it to 0, fully down
        // to 1.
        m_reducer.setParameter(FxSampleRateChanger::kRate, 1.0f - value);
        break;
    default:
        break;
    }
}

std::wstring tarnOneLoFiAmp::getParameterText(int index)
{
    // The reducer holds the inverted knob value, so the text has to come from it and not from the
    // knob.
    if (index == kSampleRate)
        return m_reducer.getParameterText(FxSampleRateChanger::kRate);
    return FxFrame::getParameterText(index);
}

std::wstring tarnOneLoFiAmp::getParameterText(int index, float value)
{
    if (index == kSampleRate)
        return m_reducer.getParameterText(FxSampleRateChanger::kRate);
    return FxFrame::getParameterText(index, value);
}

// Any new filter, envelope or delay line needs adding to these lists, or a NaN in it would outlast
// a reset.
void tarnOneLoFiAmp::reset()
{
    // The amp keeps its state across a reset (a power cycle resumes where it
    // stopped). Only a state that went non-finite, from input far beyond full
    // scale, goes back to rest: NaN never leaves a recursion by itself.
    for (std::span<FiltBiquad> group : {std::span<FiltBiquad>(m_toneVoicing), std::span<FiltBiquad>(m_bass),
                                        std::span<FiltBiquad>(m_treble), std::span<FiltBiquad>(m_preVoicing),
                                        std::span<FiltBiquad>(m_lowPassFilters), std::span<FiltBiquad>(m_texture)})
        for (FiltBiquad& f : group)
            f.clearHistoryIfNonFinite();
    for (FiltBiquad* f : {&m_crossHigh, &m_crossLow, &m_presence, &m_highPassFilter})
        f->clearHistoryIfNonFinite();
    for (FiltOnePole* f : {&m_boostInHighPass, &m_boostOutHighPass, &m_preInHighPass, &m_preOutHighPass,
                           &m_powOverHighPass, &m_powOutHighPass})
        f->clearStateIfNonFinite();
    for (FiltAliasing* f : {&m_boostUp, &m_boostDown, &m_preUp, &m_preDown, &m_powUp, &m_powDown})
        f->clearHistoryIfNonFinite();
    for (float* envelope : {&m_midEnvelope, &m_powEnvelope, &m_boostEnvelope})
        clearIfNonFinite(*envelope);
    // The tail is no recursion, but a NaN left in it would spoil the first samples of the next
    // block.
    for (float& past : m_transformer.tail)
        clearIfNonFinite(past);
    m_inputComp.compressor.clearNonFiniteState();
    m_outputComp.compressor.clearNonFiniteState();
    m_reducer.clearNonFiniteState();
}

void tarnOneLoFiAmp::setTexture(float x)
{
    // s covers the filters' whole range in the lower half of the knob and stays at 1 above it,
    // where only the drive still grows: 0 to 6 dB below the middle, 6 to 9 dB above. The default
    // 0.65 gives 6.9 dB, a factor of 2.21. At 0 the four shelves are flat.
    m_texturePos = x;
    const float s = x <= 0.5f ? 2.0f * x : 1.0f;
    m_boostDrive = x <= 0.5f ? std::pow(10.0f, 6.0f * s / 20.0f)
                             : std::pow(10.0f, (6.0f + 3.0f * (2.0f * x - 1.0f)) / 20.0f);
    m_texture[0].setHP(0.0f, 30.0f + 42.0f * s, 0.7f - 0.1f * s, rate());
    m_texture[1].setHS(2.5f * s, 100.0f, 3.0f, rate());
    m_texture[2].setHS(-2.5f * s, 200.0f, 2.65f, rate());
    m_texture[3].setHS(-12.0f * s, 5500.0f, 2.5f, rate());
    m_texture[4].setHS(-18.0f * s, 19000.0f, 2.0f, rate());
}

// At 0.5 all six filters have 0 dB gain and the tone knob does nothing. Turning up cuts the bass
// shelf and lifts the treble shelf, turning down does the reverse, and frequencies and Q move
// along: at 0.75 the bass shelf is -4.1 dB at 140 Hz.
void tarnOneLoFiAmp::setTone(float v)
{
    m_bassPos = (1.0f - v) * 0.5f + 0.25f;
    m_treblePos = v * 0.5f + 0.25f;
    m_bass[0].setLS(threeColumns(v, 5.8f, 0.0f, -8.2f), threeColumns(v, 85.0f, 85.0f, 195.0f),
                    threeColumns(v, 2.0f, 2.0f, 2.5f), rate());
    m_bass[1].setPK(threeColumns(v, -1.5f, 0.0f, 2.5f), threeColumns(v, 400.0f, 400.0f, 540.0f),
                    threeColumns(v, 0.8f, 0.8f, 0.9f), rate());
    m_treble[0].setHS(threeColumns(v, -8.0f, 0.0f, 2.4f), threeColumns(v, 1000.0f, 600.0f, 400.0f),
                      threeColumns(v, 2.5f, 4.0f, 4.5f), rate());
    m_treble[1].setPK(threeColumns(v, 2.2f, 0.0f, -1.6f), threeColumns(v, 500.0f, 450.0f, 360.0f),
                      threeColumns(v, 0.75f, 1.0f, 1.0f), rate());
    m_treble[2].setLS(threeColumns(v, 0.6f, 0.0f, -0.4f), threeColumns(v, 750.0f, 450.0f, 400.0f),
                      threeColumns(v, 4.5f, 4.0f, 4.0f), rate());
    m_treble[3].setHS(threeColumns(v, -0.7f, 0.0f, 0.7f), 5000.0f, 2.5f, rate());
}

void tarnOneLoFiAmp::setHighPass(float v)
{
    m_highPassPos = knobLaw(v);
    const float h = m_highPassPos;
    // The same numbers feed the filter and the read-out, so highPassShelf() reports what is in
    // use.
    m_highPassShelf = {piecewise(kHighPassAt, kHighPassGain, h), piecewise(kHighPassAt, kHighPassFreq, h),
                       piecewise(kHighPassAt, kHighPassQ, h)};
    m_highPassFilter.setLS(m_highPassShelf.gainDb, m_highPassShelf.frequencyHz, m_highPassShelf.q, rate());
}

void tarnOneLoFiAmp::setLowPass(float v)
{
    // The knob law ends at 1.0009, so a knob fully up lands at -0.0009, just before the first
    // breakpoint. piecewise() extends the first segment and gives -40.07 dB instead of failing.
    m_lowPassPos = 1.0f - knobLaw(v);
    const float l = m_lowPassPos;
    m_lowPassShelves[0] = {piecewise(kLowPassAt, kLowPass1Gain, l), piecewise(kLowPassAt, kLowPass1Freq, l),
                           piecewise(kLowPassAt, kLowPass1Q, l)};
    m_lowPassShelves[1] = {piecewise(kLowPassAt, kLowPass2Gain, l), piecewise(kLowPassAt, kLowPass2Freq, l),
                           piecewise(kLowPassAt, kLowPass2Q, l)};
    for (size_t i = 0; i < 2; ++i)
        m_lowPassFilters[i].setHS(m_lowPassShelves[i].gainDb, m_lowPassShelves[i].frequencyHz, m_lowPassShelves[i].q, rate());
}

void tarnOneLoFiAmp::setVolume(float v)
{
    m_volumePos = v;
    m_volumeDb = piecewise(kVolumeAt, kVolumeDb, v);
    // The default 0.65 is 1.8 dB, a factor of 1.23, and with the fixed -6 dB the gain is 0.617. It
    // comes before the power amp's clipping, so the knob sets distortion as well as level.
    m_powInputGain = std::pow(10.0f, m_volumeDb / 20.0f) * kMinus6Db;
}

// Sizes the buffers for the largest block, redesigns everything that depends on the rate and
// clears the three envelopes. The knob settings must be applied last, as several lines here
// overwrite them.
void tarnOneLoFiAmp::onSampleRateChanged()
{
    m_over.reserve(maxBlockSize() * kFactor);
    m_mirrored.reserve(maxBlockSize() * kFactor);
    m_block.reserve(maxBlockSize());
    for (auto& band : m_bands)
        band.reserve(maxBlockSize());
    const float fs = rate();
    // The boost and power-amp envelopes step once per oversampled sample, so their 1 ms
    // coefficient is worked out at four times the host rate.
    const float overCoeff = onePoleCoefficient(0.001f, static_cast<float>(kFactor) * fs);

    for (FiltAliasing* f : {&m_boostUp, &m_boostDown, &m_preUp, &m_preDown, &m_powUp, &m_powDown}) {
        f->setUpSampleFactor(kFactor, rate());
        f->reserveBlock(maxBlockSize());
    }
    for (FiltOnePole* f : {&m_boostInHighPass, &m_boostOutHighPass, &m_preInHighPass, &m_preOutHighPass,
                           &m_powOutHighPass})
        f->setHPF(10.0f, rate());
    // This filter runs on the oversampled signal but is designed at the host rate. Only the ratio
    // of frequency to rate counts, so 2.5 Hz at the host rate acts as 10 Hz at four times that
    // rate.
    m_powOverHighPass.setHPF(10.0f / static_cast<float>(kFactor), rate());
    m_boostCoeff = overCoeff;
    m_boostEnvelope = 0.0f;

    m_preVoicing[0].setLS(-5.0f, 110.0f, 3.0f, rate());
    m_preVoicing[1].setLS(-6.0f, 30.0f, 2.5f, rate());

    // The three-band stage is not oversampled, so its 1 ms attack and 30 ms release use the host
    // rate.
    m_midAttack = onePoleCoefficient(0.001f, fs);
    m_midRelease = onePoleCoefficient(0.03f, fs);
    m_midEnvelope = 0.0f;
    m_crossHigh.setLP(0.0f, 8000.0f, 0.7f, rate());
    m_crossLow.setLP(0.0f, 100.0f, 0.7f, rate());

    m_toneVoicing[0].setLS(7.0f, 120.0f, 3.0f, rate());
    m_toneVoicing[1].setHS(-7.0f, 280.0f, 3.5f, rate());
    m_toneVoicing[2].setHS(15.0f, 1150.0f, 3.0f, rate());
    m_toneVoicing[3].setPK(-0.6f, 570.0f, 1.5f, rate());
    m_presence.setHS(3.0f, 2100.0f, 1.9f, rate());

    m_powInputGain = kMinus6Db; // volume back to unity until the volume is applied again
    m_powCoeff = overCoeff;
    m_powEnvelope = 0.0f;

    // Doubling the samples keeps the reach-back time alike: 3 samples at 48 kHz and 6 at 96 kHz
    // are both 62.5 microseconds. The tail array has room for 6, so a longer delay needs a larger
    // array.
    m_transformer.setDelay(fs > 48000.0f ? 6 : 3);

    setTone(0.5f);
    // Power fades included: the reducer keeps the rate it was made at until
    // it is prepared.
    m_reducer.prepare(rate(), maxBlockSize());
    m_inputComp.prepare(rate());
    m_outputComp.prepare(rate());
    // Brings back the volume gain and the tone setting that were set to fixed values above, and
    // redesigns the knob-driven filters at the new rate.
    reapplyAll();
}

void tarnOneLoFiAmp::SwitchedOnCompressor::process(float* x, int n)
{
    float* io[1] = {x};
    // The power switch decides whether the compressor sees this block at all, and after the block
    // whether it must start again from rest.
    if (power.input(io, io, n, 1))
        compressor.process(x, x, n);
    if (power.output(io, io, n, 1))
        compressor.reset();
}

void tarnOneLoFiAmp::boost(float* block, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* over = m_over.data;
    m_boostInHighPass.HPF_Process(block, block, count);
    m_boostUp.upSampleProcess(block, over, count);
    // The envelope and settings in locals: a store to over[] could alias the
    // members, which would send the envelope through memory every sample.
    const float drive = m_boostDrive;
    const float coeff = m_boostCoeff;
    float envelope = m_boostEnvelope;
    // The envelope runs alone; the curve then runs over the block in vectors.
    for (int i = 0; i < n * kFactor; ++i) {
        // The bias moves with loudness: 0.1 in silence, 0 once the envelope reaches 0.4, and
        // negative beyond. As the curve's knees are not symmetrical, the clipping changes shape
        // with the level.
        const float s = over[i] * drive;
        envelope = envelope + (std::fabs(s) - envelope) * coeff;
        over[i] = s + 0.1f - 0.25f * envelope;
    }
    m_boostEnvelope = envelope;
    kneeKernel(kBoostCurve, over, nullptr, kMinus6Db, n * kFactor);
    m_boostDown.dnSampleProcess(over, block, count);
    FilterSeries out;
    // The bias puts a constant offset on the signal, 0.05 out of the curve in silence. This 10 Hz
    // high-pass removes it before the texture filters and the preamp.
    out.addHighPass(m_boostOutHighPass);
    addAll(out, m_texture);
    out.process(block, block, n);
}

void tarnOneLoFiAmp::preamp(float* block, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* over = m_over.data;
    FilterSeries in;
    in.addHighPass(m_preInHighPass);
    // The two low shelves cut bass ahead of the clipping, so low notes drive it less.
    addAll(in, m_preVoicing);
    in.process(block, block, n);
    m_preUp.upSampleProcess(block, over, count);
    for (int i = 0; i < n * kFactor; ++i) {
        // Gain of 9 dB, then two inverting stages, which leave the polarity as it was. The first
        // holds its output between about -0.5 and 0.6, so the second bends only the positive side:
        // an input of 0.5 becomes -0.491 and passes straight, while -0.5 becomes 0.590 and is bent
        // again to 0.466. The final factor is -12 dB.
        const float stage1 = -kPreampCurve(over[i] * 2.8183827f);
        over[i] = -kPreampCurve(stage1) * 0.25118864f;
    }
    m_preDown.dnSampleProcess(over, block, count);
    m_preOutHighPass.HPF_Process(block, block, count);
}

void tarnOneLoFiAmp::threeBand(float* block, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* low = m_bands[0].data;
    float* mid = m_bands[1].data;
    float* high = m_bands[2].data;
    // high holds the 8 kHz low-pass first, then the band above it.
    m_crossHigh.vDSP_process(block, high, count);
    m_crossLow.vDSP_process(high, low, count);
    constexpr float slope = 1.0f - 1.0f / 1.5f;
    const float attack = m_midAttack;
    const float release = m_midRelease;
    float envelope = m_midEnvelope;
    for (int i = 0; i < n; ++i) {
        // mid has to be taken while high still holds the low-passed signal; the next line
        // overwrites it. As the bands are made by subtraction, they add up to the input again,
        // apart from rounding, when the mid gain is 1.
        mid[i] = high[i] - low[i];
        high[i] = block[i] - high[i];
        const float a = std::fabs(mid[i]);
        // The envelope decays on every sample, and the attack acts only when the input exceeds the
        // decayed value.
        envelope = envelope + (0.0f - envelope) * release;
        if (a > envelope)
            envelope = envelope + (a - envelope) * attack;
        if (envelope < kMidQuiet) {
            // Below -30 dB the gain is 0 dB, a factor of exactly 1.
            block[i] = low[i] + mid[i] * 1.1220185f + high[i];
            continue;
        }
        const float level = envelope < 1e-5f ? -100.0f : 20.0f * std::log10(envelope);
        // Above the threshold of -20 dB the gain falls by a third of a dB per dB, eased in by a
        // parabola from -30 to -10 dB. At -20 dB it gives -0.83 dB, and at -10 dB both formulas
        // give -3.33 dB, so there is no step.
        float gainDb = 0.0f;
        if (level > -30.0f && level < -10.0f)
            gainDb = -slope * (level + 30.0f) * (level + 30.0f) / 40.0f;
        else if (level >= -10.0f)
            gainDb = -slope * (level + 20.0f);
        // The factor 1.122 is 1 dB of make-up. The quiet branch applies it too, otherwise the mid
        // level would jump at -30 dB.
        block[i] = low[i] + mid[i] * std::pow(10.0f, gainDb / 20.0f) * 1.1220185f + high[i];
    }
    m_midEnvelope = envelope;
}

void tarnOneLoFiAmp::powerAmp(float* block, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* over = m_over.data;
    m_powUp.upSampleProcess(block, over, count);
    const float inputGain = m_powInputGain;
    const float coeff = m_powCoeff;
    float envelope = m_powEnvelope;
    float* mirrored = m_mirrored.data;
    for (int i = 0; i < n * kFactor; ++i) {
        const float s = over[i] * inputGain;
        // The cap limits the shift to -0.2. The argument order matters: with NaN second,
        // std::min() returns 0.25, so a bad sample does not stay in the envelope.
        envelope = std::min(0.25f, envelope + (std::fabs(s) - envelope) * coeff);
        const float shift = -0.8f * envelope;
        // Both halves get the same shift and the opposite signal, so silence cancels in their
        // difference. With s = 0.1 and an envelope of 0.05 they are 0.06 and -0.14; the curve
        // gives 0.06 and -0.111, and the difference times 1.778 is 0.304.
        over[i] = s + shift;
        mirrored[i] = -s + shift;
    }
    m_powEnvelope = envelope;
    kneeKernel(kPowerCurve, over, mirrored, 1.7782794f, n * kFactor);
    // Runs before the down-sampling, so its length is the oversampled count.
    m_powOverHighPass.HPF_Process(over, over, count * kFactor);
    m_powDown.dnSampleProcess(over, block, count);
    m_powOutHighPass.HPF_Process(block, block, count);
}

void tarnOneLoFiAmp::Transformer::process(const float* input, float* block, int n)
{
    for (int t = 0; t < n; ++t) {
        // The first delay samples reach back into the previous block, where tail[t] is the input
        // exactly delay samples before input[t].
        const float past = t >= delay ? input[t - delay] : tail[static_cast<size_t>(t)];
        const float d = input[t] - past;
        // Small differences hardly count: d = 0.1 adds 0.003. The weight stops at 0.4, from a
        // difference of about 0.365 on, which keeps the cube from running away on steep edges.
        const float w = std::min(0.4f, 3.0f * d * d);
        block[t] = input[t] + w * d;
    }
    if (n >= delay) {
        std::memcpy(tail.data(), input + (n - delay), sizeof(float) * static_cast<size_t>(delay));
    } else {
        // A block shorter than the delay replaces only part of the tail. With delay 6 and n = 2
        // the newest 4 entries move to the front and the 2 inputs follow. Source and target
        // overlap, hence memmove.
        std::memmove(tail.data(), tail.data() + n, sizeof(float) * static_cast<size_t>(delay - n));
        std::memcpy(tail.data() + (delay - n), input, sizeof(float) * static_cast<size_t>(n));
    }
}

void tarnOneLoFiAmp::processBlock(float* block, int n)
{
    float* one[1] = {block};
    m_inputComp.process(block, n);
    boost(block, n);
    preamp(block, n);
    threeBand(block, n);
    // One channel, with input and output the same buffer, so the reducer too works in place.
    ProcessParam reducerBlock{1, n, one, one, one};
    m_reducer.process(reducerBlock);
    FilterSeries tone;
    addAll(tone, m_toneVoicing);
    addAll(tone, m_treble);
    addAll(tone, m_bass);
    tone.add(m_presence);
    tone.process(block, block, n);
    powerAmp(block, n);
    float* transformerInput = m_bands[0].data; // free again after the three-band stage
    // The transformer looks back at unprocessed input, which writing into the same buffer would
    // already have replaced.
    std::memcpy(transformerInput, block, sizeof(float) * static_cast<size_t>(n));
    m_transformer.process(transformerInput, block, n);
    m_outputComp.process(block, n);
    FilterSeries out;
    out.add(m_highPassFilter);
    addAll(out, m_lowPassFilters);
    out.process(block, block, n);
}

void tarnOneLoFiAmp::process(const ProcessParam& param)
{
    processWithFade(param, [this, param] {
        const int n = param.iNumSamples;
        // An empty block leaves before any buffer is touched.
        if (n <= 0)
            return;
        m_over.resizeTo(n * kFactor);
        m_mirrored.resizeTo(n * kFactor);
        float* block = m_block.resizeTo(n);
        for (auto& band : m_bands)
            band.resizeTo(n);
        // Only channel 0 is read and written. Working on a copy lets the host pass the same buffer
        // for input and output.
        std::memcpy(block, param.inputs[0], sizeof(float) * static_cast<size_t>(n));
        processBlock(block, n);
        std::memcpy(param.outputs[0], block, sizeof(float) * static_cast<size_t>(n));
    });
}
