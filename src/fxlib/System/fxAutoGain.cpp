#include "System/fxAutoGain.h"

#include "Common/DspMath.h"
#include "Common/LaneMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kNoPeak = -10000.0f;
constexpr float kPeakTarget = 0.5f; // -6 dBFS

// Linear interpolation inside one segment of the map. A segment of zero
// width (breakpoints or levels made equal through the parameters) answers its
// upper end instead of 0 / 0.
float segment(float lowValue, float highValue, float x, float lowX, float highX)
{
    if (highX == lowX)
        return highValue;
    return lowValue + (highValue - lowValue) * (x - lowX) / (highX - lowX);
}

// out = g in over a block, peaks[0] and peaks[1] raised to the largest
// magnitudes of in and of out, a register at a time. The largest magnitude
// is the same in any order, and a NaN is passed over as std::max passes
// over it: greater(|x|, peak) is peak < |x| ? |x| : peak.
template <platform::Isa isa>
[[gnu::always_inline]] inline void scaleWithPeaks(const float* in, float g, float* out, int n, float* peaks)
{
    using V = platform::FloatsOf<isa>;
    using M = platform::IntsOf<isa>;
    using O = platform::LaneOps<isa>;
    constexpr int W = platform::lanesOf(isa);
    V ins = lanes::splat<V>(peaks[0]), outs = lanes::splat<V>(peaks[1]);
    int i = 0;
    for (; i + W <= n; i += W) {
        const V x = platform::loadFloats<isa>(in + i);
        const V y = g * x;
        platform::storeFloats<isa>(out + i, y);
        const V xm = reinterpret_cast<V>(reinterpret_cast<M>(x) & 0x7fffffff);
        const V ym = reinterpret_cast<V>(reinterpret_cast<M>(y) & 0x7fffffff);
        O::greater(ins, xm, ins);
        O::greater(outs, ym, outs);
    }
    float inMax = peaks[0], outMax = peaks[1];
    for (int j = 0; j < W; ++j) {
        inMax = std::max(inMax, ins[j]);
        outMax = std::max(outMax, outs[j]);
    }
    for (; i < n; ++i) {
        const float x = in[i];
        const float y = g * x;
        out[i] = y;
        inMax = std::max(inMax, std::fabs(x));
        outMax = std::max(outMax, std::fabs(y));
    }
    peaks[0] = inMax;
    peaks[1] = outMax;
}

using ScaleFn = void(const float*, float, float*, int, float*);

[[gnu::flatten]] void scaleBaseline(const float* in, float g, float* out, int n, float* peaks)
{
    scaleWithPeaks<platform::Isa::Baseline>(in, g, out, n, peaks);
}
[[gnu::target("avx2"), gnu::flatten]] void scaleAvx2(const float* in, float g, float* out, int n, float* peaks)
{
    scaleWithPeaks<platform::Isa::Avx2>(in, g, out, n, peaks);
}
[[gnu::target("avx512f"), gnu::flatten]] void scaleAvx512(const float* in, float g, float* out, int n, float* peaks)
{
    scaleWithPeaks<platform::Isa::Avx512>(in, g, out, n, peaks);
}

const platform::Kernel<ScaleFn> scaleKernel{"fxAutoGain.scale", scaleBaseline, scaleAvx2, scaleAvx512};

constexpr const wchar_t* kOffOn[] = {L"Off", L"On"};
constexpr float kSearchValues[] = {0.0f, 1.0f, 2.0f};

// A value that is not a number means nothing: the control goes to its
// default. The map's ranges are the ones its controls offer.
constexpr FxParam kParams[] = {
    {.name = "Search", .defaultValue = 0.0f, .labels = kOffOn, .choices = kSearchValues},
    {.name = "Search Length", .defaultValue = 0.25f},
    {.name = "Level", .defaultValue = 0.85f},
    {.name = "Map Pos 1", .defaultValue = 0.7f, .lo = 0.75f, .hi = 1.0f},
    {.name = "Map Pos 2", .defaultValue = 0.5f, .lo = 0.5f, .hi = 0.75f},
    {.name = "Map Pos 3", .defaultValue = 0.3f, .lo = 0.25f, .hi = 0.5f},
    {.name = "Map Pos 4", .defaultValue = 0.2f, .lo = 0.0f, .hi = 0.25f},
    {.name = "Map dB 0", .defaultValue = 6.0f, .lo = 0.0f, .hi = 12.0f},
    {.name = "Map dB 1", .defaultValue = -6.0f, .lo = -6.0f, .hi = 0.0f},
    {.name = "Map dB 2", .defaultValue = -12.0f, .lo = -12.0f, .hi = -6.0f},
    {.name = "Map dB 3", .defaultValue = -24.0f, .lo = -24.0f, .hi = -12.0f},
    {.name = "Map dB 4", .defaultValue = -36.0f, .lo = -48.0f, .hi = -24.0f},
    {.name = "Map dB 5", .defaultValue = -60.0f, .lo = -100.0f, .hi = -48.0f},
};

} // namespace

fxAutoGain::fxAutoGain()
    : FxFrame(kParams, Storage::NanAsDefault)
{
    // The map first, so that the level knob is mapped through it.
    for (int i = kNumParams - 1; i >= 0; --i)
        setParameter(i, param(i).defaultValue);
    // The documented start is exactly 0 dB; the map gives it to within float rounding.
    level_db = 0.0f;
    target_gain = 1.0f;
}

void fxAutoGain::applyParameter(int index, float value)
{
    switch (index) {
    case kSearch:
        if (value > 1.5f) {
            continuous = true;
            armed = true;
            setParameter(kLevel, 0.85f);
        } else if (value > 0.5f) {
            continuous = false;
            armed = true;
            setParameter(kLevel, 1.0f);
        } else {
            continuous = false;
            armed = false;
        }
        break;
    case kSearchLength:
        search_seconds = std::round(value * 8.0f) + 2.0f;
        break;
    case kLevel:
        target_gain = setLevelValue(value);
        break;
    default:
        if (index <= kMapPos4)
            map_pos[static_cast<size_t>(index - 2)] = value;
        else
            map_db[static_cast<size_t>(index - kMapDb0)] = value;
        // The level follows its map whichever is written last: a preset
        // restores the knob before the map.
        target_gain = setLevelValue(FxFrame::value(kLevel));
        break;
    }
}

std::wstring fxAutoGain::getParameterText(int index)
{
    switch (index) {
    case kSearch:
        return armed ? L"On" : L"Off";
    case kSearchLength:
        return wstringWithFormat(L"%1.1f sec", search_seconds);
    case kLevel:
        return wstringWithFormat(L"%1.1f dB", level_db);
    default:
        return getParameterText(index, getParameter(index));
    }
}

float fxAutoGain::setLevelValue(float pos)
{
    const float x = boundedUnit(pos);
    const float p1 = map_pos[1], p2 = map_pos[2], p3 = map_pos[3], p4 = map_pos[4];
    const auto& L = map_db;
    float level;
    if (x >= p1)
        level = segment(L[1], L[0], x, p1, 1.0f);
    else if (x >= p2)
        level = segment(L[2], L[1], x, p2, p1);
    else if (x >= p3)
        level = segment(L[3], L[2], x, p3, p2);
    else if (x >= p4)
        level = segment(L[4], L[3], x, p4, p3);
    else
        level = segment(L[5], L[4], x, 0.0f, p4);
    level_db = level;
    return dbToGain(level);
}

float fxAutoGain::getNewParameterValue(float db)
{
    const auto& L = map_db;
    const float p1 = map_pos[1], p2 = map_pos[2], p3 = map_pos[3], p4 = map_pos[4];
    // Not std::clamp: the levels come from parameters and may arrive out of order.
    const float d = db < L[5] ? L[5] : (db > L[0] ? L[0] : db);
    float x;
    if (d >= L[1])
        x = segment(p1, 1.0f, d, L[1], L[0]);
    else if (d >= L[2])
        x = segment(p2, p1, d, L[2], L[1]);
    else if (d >= L[3])
        x = segment(p3, p2, d, L[3], L[2]);
    else if (d >= L[4])
        x = segment(p4, p3, d, L[4], L[3]);
    else
        x = segment(0.0f, p4, d, L[5], L[4]);
    return std::clamp(x, 0.0f, 1.0f);
}

void fxAutoGain::reset()
{
    search_count = 0;
    search_peak = kNoPeak;
    armed = false;
    state = 0;
    // The level and the gliding gain stay, unless an infinite level on the
    // map left the glide where it cannot come back from.
    if (!std::isfinite(cur_gain))
        cur_gain = std::isfinite(target_gain) ? target_gain : 1.0f;
}

void fxAutoGain::onSampleRateChanged()
{
    reset();
}

int fxAutoGain::realtimeDataSize(int dataId)
{
    return dataId >= kInputPeak0 && dataId <= kOutputPeak1 ? static_cast<int>(sizeof(float)) : 0;
}

bool fxAutoGain::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // The size is checked as well: one float is written, never past the caller's room.
    if (buffer == nullptr || realtimeDataSize(dataId) == 0 || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    static constexpr int kMeterSlot[4] = {0, 2, 1, 3};
    const float peak = published_meters[static_cast<size_t>(kMeterSlot[dataId])].load(std::memory_order_relaxed);
    const float db = std::clamp(gainToDb(peak), -60.0f, 0.0f);
    const float m = (db + 60.0f) / 60.0f;
    *static_cast<float*>(buffer) = m;
    return true;
}

void fxAutoGain::apply_gain_process_mono(const float* in, float* inPeak, float* out, float* outPeak, int n, int mode)
{
    const float k = mode == 0 ? 0.001f : (mode == 1 ? 0.01f : 0.0f);
    float g = cur_gain;
    float inMax = *inPeak, outMax = *outPeak;
    if (g + (target_gain - g) * k == g) {
        // A glide that a step no longer moves holds for the whole block.
        float peaks[2] = {inMax, outMax};
        scaleKernel(in, g, out, n, peaks);
        *inPeak = peaks[0];
        *outPeak = peaks[1];
        return;
    }
    for (int i = 0; i < n; ++i) {
        g += (target_gain - g) * k;
        const float x = in[i];
        const float y = g * x;
        out[i] = y;
        inMax = std::max(inMax, std::fabs(x));
        outMax = std::max(outMax, std::fabs(y));
    }
    cur_gain = g;
    *inPeak = inMax;
    *outPeak = outMax;
}

void fxAutoGain::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        const bool stereo = param.iChannels == 2;
        if (armed && search_count == 0 && state == 0) {
            armed = false;
            state = 1;
        }
        const bool searching = state != 0 || armed;

        if (searching) {
            const float g = cur_gain;
            for (int c = 0; c < (stereo ? 2 : 1); ++c) {
                const float* x = param.inputs[c];
                for (int i = 0; i < n; ++i) {
                    const float a = std::fabs(x[i]) * g;
                    if (a > kPeakTarget && a > search_peak)
                        search_peak = a;
                }
            }
            if (!continuous && n > 0)
                search_count += n;
            if (search_peak > 0.0f) {
                // Only ever lowers: the level that would put this peak at -6 dBFS.
                const float db = gainToDb(kPeakTarget / search_peak * target_gain);
                setParameter(kLevel, getNewParameterValue(db));
                search_peak = kNoPeak;
            }
        }

        std::array<float, 4> meters{};
        const int mode = searching ? 1 : 0;
        if (n > 0) {
            apply_gain_process_mono(param.inputs[0], &meters[0], param.outputs[0], &meters[1], n, mode);
            if (stereo)
                apply_gain_process_mono(param.inputs[1], &meters[2], param.outputs[1], &meters[3], n, mode);
        }
        for (size_t k = 0; k < meters.size(); ++k)
            published_meters[k].store(meters[k], std::memory_order_relaxed);

        if (state == 1 && static_cast<float>(search_count) >= rate() * search_seconds)
            reset();
    });
}
