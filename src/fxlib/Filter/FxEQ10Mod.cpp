/*
 * Runs a graphic equaliser in two stages: parallel band-passes mixed into the dry signal, then a
 * serial chain and an output level. applyParameter turns each knob into coefficients, a band
 * weight, a level target or an on/off flag, and process reads these for the block. For speed,
 * process copies the bands' coefficients and history into a lane layout, runs the kernel chosen
 * for the processor, and hands the history back to the FiltBiquad objects. These objects therefore
 * stay the owners of the state between blocks, which is what reset clears.
 */
#include "Filter/FxEQ10Mod.h"

#include "Common/filters/FilterSeries.h"
#include "Common/StringFormat.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kBandHz[FxEQ10Mod::kNumBands] = {60.0f, 120.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f};
constexpr float kBandQ = 1.5f;
constexpr float kShelfQ = 4.0f;

float bandGainDb(float v)
{
    return 30.0f * v - 15.0f;
}

float levelDb(float v)
{
    return 24.0f * v - 12.0f;
}

// Shared by the knob text and applyParameter, so the knob reads "Off" exactly when the filter is
// left out of the chain.
bool lowCutIsOn(float v)
{
    return v > 0.0f;
}

bool highCutIsOn(float v)
{
    return v < 1.0f;
}

// The eight band-passes side by side, one per lane: coefficients, the
// direct-form history (x[n-1], x[n-2], y[n-1], y[n-2]) and the weights.
constexpr int kLanes = FxEQ10Mod::kNumBands;
struct ParallelBands {
    float b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
    float x1[kLanes], x2[kLanes], y1[kLanes], y2[kLanes];
    float w[kLanes];
};

// out = x + w1 b1 + ... + w8 b8, summed in band order, where bk is band k's
// band-pass of x. Each lane steps its band with FiltBiquad::vDSP_process's
// arithmetic (direct form I), so every version gives the same floats.
template <platform::Isa isa>
[[gnu::always_inline]] inline void bandsBody(ParallelBands& p, const float* in, float* out, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    // The lane count must divide eight: eight lanes need one register, four lanes two. Sixteen
    // lanes would give zero registers, and no band would be run.
    constexpr int regs = kLanes / lanes;
    V b0[regs], b1[regs], b2[regs], a1[regs], a2[regs], x1[regs], x2[regs], y1[regs], y2[regs], w[regs];
    for (int r = 0; r < regs; ++r) {
        const int o = r * lanes;
        b0[r] = platform::loadFloats<isa>(p.b0 + o);
        b1[r] = platform::loadFloats<isa>(p.b1 + o);
        b2[r] = platform::loadFloats<isa>(p.b2 + o);
        a1[r] = platform::loadFloats<isa>(p.a1 + o);
        a2[r] = platform::loadFloats<isa>(p.a2 + o);
        x1[r] = platform::loadFloats<isa>(p.x1 + o);
        x2[r] = platform::loadFloats<isa>(p.x2 + o);
        y1[r] = platform::loadFloats<isa>(p.y1 + o);
        y2[r] = platform::loadFloats<isa>(p.y2 + o);
        w[r] = platform::loadFloats<isa>(p.w + o);
    }
    for (int i = 0; i < n; ++i) {
        // The sample is read before out[i] is written, so in and out may be the same buffer.
        const float x = in[i];
        const V xv = V{} + x;
        float sum = x;
        for (int r = 0; r < regs; ++r) {
            const V y = b0[r] * xv + b1[r] * x1[r] + b2[r] * x2[r] - a1[r] * y1[r] - a2[r] * y2[r];
            // The older value moves first; storing xv in x1 before this line would lose x[n-1].
            x2[r] = x1[r];
            x1[r] = xv;
            y2[r] = y1[r];
            y1[r] = y;
            const V weighted = w[r] * y;
            // The lanes are added one at a time because float addition depends on grouping; a
            // horizontal register add could round differently from one width to another.
            for (int k = 0; k < lanes; ++k)
                sum += weighted[k];
        }
        out[i] = sum;
    }
    // Only the history changed in the loop, so coefficients and weights are not written back.
    for (int r = 0; r < regs; ++r) {
        const int o = r * lanes;
        platform::storeFloats<isa>(p.x1 + o, x1[r]);
        platform::storeFloats<isa>(p.x2 + o, x2[r]);
        platform::storeFloats<isa>(p.y1 + o, y1[r]);
        platform::storeFloats<isa>(p.y2 + o, y2[r]);
    }
}

using BandsFn = void(ParallelBands&, const float*, float*, int);

void bandsBaseline(ParallelBands& p, const float* in, float* out, int n)
{
    bandsBody<platform::Isa::Baseline>(p, in, out, n);
}

// The shared body is force-inlined, so it is compiled here with AVX2 enabled while the rest of the
// code keeps the baseline instruction set.
[[gnu::target("avx2")]] void bandsAvx2(ParallelBands& p, const float* in, float* out, int n)
{
    bandsBody<platform::Isa::Avx2>(p, in, out, n);
}

// Eight bands fill one AVX2 register; AVX-512 machines run that version.
const platform::Kernel<BandsFn> bandsKernel{"FxEQ10Mod.bands", bandsBaseline, bandsAvx2, nullptr};

std::wstring bandText(float value)
{
    return signedDecibelText(bandGainDb(value));
}

std::wstring levelText(float value)
{
    return signedDecibelText(levelDb(value));
}

std::wstring lowCutText(float value)
{
    if (!lowCutIsOn(value))
        return L"Off";
    const float hz = FxEQ10Mod::lowCutHz(value);
    return wstringWithFormat(hz < 100.0f ? L"%1.1fHz" : L"%1.0fHz", hz);
}

constexpr FxParam kBand = {.name = "Band", .defaultValue = 0.5f, .text = bandText};
// The entries stand in the order of FxEQ10Mod::Param, with the eight copies of kBand filling
// indices 1 to 8.
constexpr FxParam kParams[] = {
    {.name = "LowShelf", .defaultValue = 0.5f, .text = bandText},
    kBand, kBand, kBand, kBand, kBand, kBand, kBand, kBand,
    {.name = "HighShelf", .defaultValue = 0.5f, .text = bandText},
    {.name = "Level", .defaultValue = 0.5f, .text = levelText},
    {.name = "LowCut", .defaultValue = 0.0f, .text = lowCutText},
    // Its text follows the rate: FxEQ10Mod::getParameterText.
    {.name = "HighCut", .defaultValue = 1.0f},
};

} // namespace

FxEQ10Mod::FxEQ10Mod()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

// Four straight segments that meet at 50, 100 and 250 Hz, so the corner never jumps as the knob
// turns. For example, v = 0.3375 lies halfway through the second segment and gives f = 50 + 50 *
// 0.5 = 75 Hz.
float FxEQ10Mod::lowCutHz(float value)
{
    const double v = value;
    double f;
    if (v <= 0.175)
        f = 10.0 + 40.0 * v / 0.175;
    else if (v <= 0.5)
        f = 50.0 + 50.0 * (v - 0.175) / 0.325;
    else if (v <= 0.8)
        f = 100.0 + 150.0 * (v - 0.5) / 0.3;
    else
        f = 250.0 + 250.0 * (v - 0.8) / (1.0 - 0.8);
    return eqdesign::frequencyHz(static_cast<float>(f), 10.0f);
}

float FxEQ10Mod::highCutHz(float value, float rate)
{
    const double v = value;
    double f;
    if (v <= 0.175)
        f = 5000.0 + 2500.0 * v / 0.175;
    else if (v <= 0.5)
        f = 7500.0 + 2500.0 * (v - 0.175) / 0.325;
    else if (v <= 0.8)
        f = 10000.0 + 10000.0 * (v - 0.5) / 0.3;
    else
        f = 20000.0 + (static_cast<double>(rate) / 2.0 - 20000.0) * (v - 0.8) / (1.0 - 0.8);
    return eqdesign::frequencyHz(static_cast<float>(f), 20000.0f);
}

void FxEQ10Mod::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kLowShelf:
        lowShelf_.setLS(eqdesign::gainDb(bandGainDb(v)), 30.0f, kShelfQ, fs);
        break;
    case kHighShelf:
        highShelf_.setHS(eqdesign::gainDb(bandGainDb(v)), 16000.0f, kShelfQ, fs);
        break;
    case kLevel:
        level_.setTarget(eqdesign::levelGain(levelDb(v)));
        break;
    case kLowCut:
        lowCutOn_ = lowCutIsOn(v);
        // A cut that is off keeps its old coefficients, since process skips it; turning it on
        // designs it afresh.
        if (lowCutOn_)
            lowCut_.setHP(0.0f, lowCutHz(v), 1.0f, fs);
        break;
    case kHighCut:
        highCutOn_ = highCutIsOn(v);
        if (highCutOn_)
            highCut_.setLP(0.0f, highCutHz(v, fs), 0.707f, fs);
        break;
    default: {
        const int k = index - kFirstBand;
        // The band-pass itself does not depend on the knob, only on the rate. It is set here so
        // that reapplying the knobs after a rate change redesigns it too.
        bands_[static_cast<size_t>(k)].setBP(0.0f, kBandHz[k], kBandQ, fs);
        // The dry signal already carries each band once, so the weight is only the difference: 0
        // dB gives 0, +6 dB about 0.995, and -15 dB about -0.82, which subtracts part of the band.
        weights_[static_cast<size_t>(k)] = eqdesign::levelGain(bandGainDb(v)) - 1.0f;
        break;
    }
    }
}

std::wstring FxEQ10Mod::getParameterText(int index, float value)
{
    if (index != kHighCut)
        return FxFrame::getParameterText(index, value);
    if (!highCutIsOn(value))
        return L"Off";
    const float hz = highCutHz(value, rate());
    return wstringWithFormat(hz < 10000.0f ? L"%1.1fHz" : L"%1.0fHz", hz);
}

const FiltBiquad& FxEQ10Mod::filter(int index) const
{
    switch (index) {
    case kLowShelf: return lowShelf_;
    case kHighShelf: return highShelf_;
    case kLowCut: return lowCut_;
    case kHighCut: return highCut_;
    // The clamp keeps the array access in range for an index without a filter: kLevel gives 9,
    // which becomes 7, the last band.
    default: return bands_[static_cast<size_t>(std::clamp(index - kFirstBand, 0, kNumBands - 1))];
    }
}

void FxEQ10Mod::onSampleRateChanged()
{
    reapplyAll();
}

void FxEQ10Mod::reset()
{
    for (FiltBiquad* f : {&lowShelf_, &highShelf_, &lowCut_, &highCut_})
        f->clearHistory();
    for (FiltBiquad& f : bands_)
        f.clearHistory();
}

void FxEQ10Mod::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        if (numSamples <= 0)
            return;
        // The bands carry their state in the vector path's layout: every one
        // lies above the biquad's scalar threshold (40 Hz).
        ParallelBands lanes;
        for (int k = 0; k < kNumBands; ++k) {
            // The sampler's z1 to z4 are x[n-1], x[n-2], y[n-1] and y[n-2]; the copy back below
            // must use the same order or the bands would resume from mixed-up history.
            const FiltBiquad::Sampler s = bands_[static_cast<size_t>(k)].sampler();
            lanes.b0[k] = s.b0;
            lanes.b1[k] = s.b1;
            lanes.b2[k] = s.b2;
            lanes.a1[k] = s.a1;
            lanes.a2[k] = s.a2;
            lanes.x1[k] = s.z1;
            lanes.x2[k] = s.z2;
            lanes.y1[k] = s.z3;
            lanes.y2[k] = s.z4;
            lanes.w[k] = weights_[static_cast<size_t>(k)];
        }
        // From here on the work is done in place on out[0], which is why the bands must run first:
        // they alone read the input.
        bandsKernel(lanes, in[0], out[0], numSamples);
        for (int k = 0; k < kNumBands; ++k) {
            FiltBiquad::Sampler s;
            s.z1 = lanes.x1[k];
            s.z2 = lanes.x2[k];
            s.z3 = lanes.y1[k];
            s.z4 = lanes.y2[k];
            bands_[static_cast<size_t>(k)].keepState(s);
        }

        FilterSeries series;
        series.add(lowShelf_);
        series.add(highShelf_);
        // The chain is rebuilt for each block, so a cut switched on or off by a knob joins or
        // leaves at the next block.
        if (lowCutOn_)
            series.add(lowCut_);
        if (highCutOn_)
            series.add(highCut_);
        series.process(out[0], out[0], numSamples);
        level_.process(out[0], out[0], numSamples);
    });
}
