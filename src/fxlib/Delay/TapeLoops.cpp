#include "Delay/TapeLoops.h"

#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tapeloops {
namespace {

// Every loop's filters in lanes, lane k for loop k; idle lanes hold zeros.
struct Lanes {
    alignas(32) float lpB0[kMaxLoops], lpA1[kMaxLoops], lpY1[kMaxLoops];
    alignas(32) float hpC[kMaxLoops], hpX1[kMaxLoops], hpY1[kMaxLoops];
    alignas(32) float b0[kMaxSections][kMaxLoops], b1[kMaxSections][kMaxLoops], b2[kMaxSections][kMaxLoops],
        a1[kMaxSections][kMaxLoops], a2[kMaxSections][kMaxLoops], z1[kMaxSections][kMaxLoops],
        z2[kMaxSections][kMaxLoops];
};

template <int V>
using Vec = typename platform::FloatVector<V>::type;

template <int V>
[[gnu::always_inline]] inline Vec<V> load(const float* p)
{
    Vec<V> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int V>
[[gnu::always_inline]] inline void store(float* p, Vec<V> v)
{
    std::memcpy(p, &v, sizeof v);
}

// The filters of S sections over n samples of interleaved lanes (V x G lanes
// a sample), with the arithmetic of FiltOnePole's low-pass and high-pass
// samplers and FiltBiquad::Sampler::stepScalar, lane by lane.
template <int V, int G, int S>
[[gnu::always_inline]] inline void filterLanesOf(Lanes& l, const float* in, float* out, int n)
{
    constexpr int stride = V * G;
    Vec<V> lpB0[G], lpA1[G], lpY1[G], hpC[G], hpX1[G], hpY1[G];
    Vec<V> b0[S][G], b1[S][G], b2[S][G], a1[S][G], a2[S][G], z1[S][G], z2[S][G];
    for (int g = 0; g < G; ++g) {
        lpB0[g] = load<V>(l.lpB0 + g * V);
        lpA1[g] = load<V>(l.lpA1 + g * V);
        lpY1[g] = load<V>(l.lpY1 + g * V);
        hpC[g] = load<V>(l.hpC + g * V);
        hpX1[g] = load<V>(l.hpX1 + g * V);
        hpY1[g] = load<V>(l.hpY1 + g * V);
        for (int s = 0; s < S; ++s) {
            b0[s][g] = load<V>(l.b0[s] + g * V);
            b1[s][g] = load<V>(l.b1[s] + g * V);
            b2[s][g] = load<V>(l.b2[s] + g * V);
            a1[s][g] = load<V>(l.a1[s] + g * V);
            a2[s][g] = load<V>(l.a2[s] + g * V);
            z1[s][g] = load<V>(l.z1[s] + g * V);
            z2[s][g] = load<V>(l.z2[s] + g * V);
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int g = 0; g < G; ++g) {
            Vec<V> x = load<V>(in + i * stride + g * V);
            lpY1[g] = lpB0[g] * x - lpA1[g] * lpY1[g];
            x = lpY1[g];
            hpY1[g] = hpC[g] * (hpY1[g] + x - hpX1[g]);
            hpX1[g] = x;
            x = hpY1[g];
            for (int s = 0; s < S; ++s) {
                const Vec<V> y = b0[s][g] * x + z1[s][g];
                z1[s][g] = b1[s][g] * x + z2[s][g] - a1[s][g] * y;
                z2[s][g] = b2[s][g] * x - a2[s][g] * y;
                x = y;
            }
            store<V>(out + i * stride + g * V, x);
        }
    }
    for (int g = 0; g < G; ++g) {
        store<V>(l.lpY1 + g * V, lpY1[g]);
        store<V>(l.hpX1 + g * V, hpX1[g]);
        store<V>(l.hpY1 + g * V, hpY1[g]);
        for (int s = 0; s < S; ++s) {
            store<V>(l.z1[s] + g * V, z1[s][g]);
            store<V>(l.z2[s] + g * V, z2[s][g]);
        }
    }
}

template <int V, int G>
[[gnu::always_inline]] inline void filterLanesBy(Lanes& l, int sections, const float* in, float* out, int n)
{
    switch (sections) {
    case 1: filterLanesOf<V, G, 1>(l, in, out, n); break;
    case 2: filterLanesOf<V, G, 2>(l, in, out, n); break;
    default: filterLanesOf<V, G, 3>(l, in, out, n); break;
    }
}

using FilterLanes = void(Lanes&, int, int, const float*, float*, int);

// Stride 4 or 8 lanes a sample: one or two registers of four floats.
void filterLanesBaseline(Lanes& l, int stride, int sections, const float* in, float* out, int n)
{
    if (stride == 4)
        filterLanesBy<4, 1>(l, sections, in, out, n);
    else
        filterLanesBy<4, 2>(l, sections, in, out, n);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight lanes in one register; four in the lower half's width.
[[gnu::target("avx2"), gnu::flatten]] void filterLanesAvx2(Lanes& l, int stride, int sections, const float* in,
                                                           float* out, int n)
{
    if (stride == 4)
        filterLanesBy<4, 1>(l, sections, in, out, n);
    else
        filterLanesBy<8, 1>(l, sections, in, out, n);
}

#pragma GCC diagnostic pop

const platform::Kernel<FilterLanes> filterLanes("TapeLoops.filters", filterLanesBaseline, filterLanesAvx2, nullptr);

// One loop sample by sample, the read distances given: the loop as it runs
// alone, for pieces whose reads reach into the piece's own writes.
void runAlone(const Loop& loop, const Options& options, const float* delays, int n)
{
    float fb = *loop.feedback;
    float last = *loop.last;
    FiltOnePole::LowPassSampler lowPass = loop.lowPass->lowPassSampler();
    FiltOnePole::HighPassSampler highPass = loop.highPass->highPassSampler();
    std::array<FiltBiquad::Sampler, kMaxSections> sections;
    for (int s = 0; s < options.sections; ++s)
        sections[static_cast<size_t>(s)] = loop.sections[static_cast<size_t>(s)]->tickSampler();
    for (int i = 0; i < n; ++i) {
        if (options.glides)
            fb += (loop.feedbackTarget - fb) * options.glide;
        loop.line->push(limitFeedback(loop.in[i] + fb * last));
        const float raw = loop.line->read(delays[i]);
        float y = highPass.step(lowPass.step(raw));
        for (int s = 0; s < options.sections; ++s)
            y = sections[static_cast<size_t>(s)].stepScalar(y);
        last = y;
        loop.out[i] = options.unfiltered ? raw : last;
    }
    *loop.feedback = fb;
    *loop.last = last;
    loop.lowPass->keepState(lowPass);
    loop.highPass->keepState(highPass);
    for (int s = 0; s < options.sections; ++s)
        loop.sections[static_cast<size_t>(s)]->keepState(sections[static_cast<size_t>(s)]);
}

// The read distances of up to four loops over the piece, their glides'
// recursions side by side (a missing loop repeats the last one).
void glideFour(Loop* loops, int count, int first, std::array<AutoBuffer, kMaxLoops>& delays, int n)
{
    const int k0 = first, k1 = std::min(first + 1, count - 1), k2 = std::min(first + 2, count - 1),
              k3 = std::min(first + 3, count - 1);
    GlidingDelay g0 = *loops[k0].delay, g1 = *loops[k1].delay, g2 = *loops[k2].delay, g3 = *loops[k3].delay;
    const DelayLine &l0 = *loops[k0].line, &l1 = *loops[k1].line, &l2 = *loops[k2].line, &l3 = *loops[k3].line;
    float* d0 = delays[static_cast<size_t>(k0)].data;
    float* d1 = delays[static_cast<size_t>(k1)].data;
    float* d2 = delays[static_cast<size_t>(k2)].data;
    float* d3 = delays[static_cast<size_t>(k3)].data;
    for (int i = 0; i < n; ++i) {
        const float v0 = l0.clampDelay(g0.step()), v1 = l1.clampDelay(g1.step()), v2 = l2.clampDelay(g2.step()),
                    v3 = l3.clampDelay(g3.step());
        d0[i] = v0;
        d1[i] = v1;
        d2[i] = v2;
        d3[i] = v3;
    }
    // Repeated loops store the same state.
    *loops[k3].delay = g3;
    *loops[k2].delay = g2;
    *loops[k1].delay = g1;
    *loops[k0].delay = g0;
}

} // namespace

void Scratch::reserve(int capacity)
{
    for (auto& buffer : delays)
        buffer.reserve(capacity);
    for (auto& buffer : writes)
        buffer.reserve(capacity);
    raw.reserve(capacity * kMaxLoops);
    filtered.reserve(capacity * kMaxLoops);
}

void run(Loop* loops, int count, const Options& options, Scratch& scratch, int n)
{
    if (n <= 0 || count <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        scratch.delays[static_cast<size_t>(k)].resizeForOverwrite(n);
        scratch.writes[static_cast<size_t>(k)].resizeForOverwrite(n);
    }
    for (int first = 0; first < count; first += 4)
        glideFour(loops, count, first, scratch.delays, n);

    // Side by side only where no read reaches a cell the piece writes.
    bool ahead = true;
    for (int k = 0; k < count; ++k) {
        const float* d = scratch.delays[static_cast<size_t>(k)].data;
        bool near = false;
        for (int i = 0; i < n; ++i)
            near |= !(d[i] >= static_cast<float>(i + 2));
        ahead = ahead && !near;
    }
    if (!ahead) {
        for (int k = 0; k < count; ++k)
            runAlone(loops[k], options, scratch.delays[static_cast<size_t>(k)].data, n);
        return;
    }

    const int stride = count <= 4 ? 4 : kMaxLoops;
    float* raw = scratch.raw.resizeForOverwrite(n * stride);
    float* filtered = scratch.filtered.resizeForOverwrite(n * stride);
    Lanes lanes{};
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        loop.line->readAhead(scratch.delays[static_cast<size_t>(k)].data, raw + k, stride, n);
        lanes.lpB0[k] = loop.lowPass->b0;
        lanes.lpA1[k] = loop.lowPass->a1;
        lanes.lpY1[k] = loop.lowPass->y1;
        lanes.hpC[k] = loop.highPass->hpCoeff;
        lanes.hpX1[k] = loop.highPass->x1;
        lanes.hpY1[k] = loop.highPass->y1;
        for (int s = 0; s < options.sections; ++s) {
            const FiltBiquad& f = *loop.sections[static_cast<size_t>(s)];
            lanes.b0[s][k] = f.b0;
            lanes.b1[s][k] = f.b1;
            lanes.b2[s][k] = f.b2;
            lanes.a1[s][k] = f.a1;
            lanes.a2[s][k] = f.a2;
            lanes.z1[s][k] = f.s1;
            lanes.z2[s][k] = f.s2;
        }
    }
    for (int k = count; k < stride; ++k)
        for (int i = 0; i < n; ++i)
            raw[i * stride + k] = 0.0f;
    filterLanes(lanes, stride, options.sections, raw, filtered, n);

    // Every loop's writes before any output: an output may be an input.
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        // The read distances are spent: their room takes the loop's filtered
        // reads, one after another.
        float* y = scratch.delays[static_cast<size_t>(k)].data;
        for (int i = 0; i < n; ++i)
            y[i] = filtered[i * stride + k];
        float* w = scratch.writes[static_cast<size_t>(k)].data;
        const float* in = loop.in;
        float fb = *loop.feedback;
        // A glide of 0 toward the feedback itself leaves it as it is (but
        // for -0, which the step makes +0).
        const bool steady = !options.glides || (options.glide == 0.0f && loop.feedbackTarget == fb &&
                                                 std::isfinite(fb) && !std::signbit(fb));
        if (steady) {
            w[0] = limitFeedback(in[0] + fb * *loop.last);
            for (int i = 1; i < n; ++i)
                w[i] = limitFeedback(in[i] + fb * y[i - 1]);
        } else {
            float last = *loop.last;
            for (int i = 0; i < n; ++i) {
                fb += (loop.feedbackTarget - fb) * options.glide;
                w[i] = limitFeedback(in[i] + fb * last);
                last = y[i];
            }
        }
        *loop.feedback = fb;
        *loop.last = y[n - 1];
        loop.lowPass->y1 = lanes.lpY1[k];
        loop.highPass->x1 = lanes.hpX1[k];
        loop.highPass->y1 = lanes.hpY1[k];
        for (int s = 0; s < options.sections; ++s) {
            loop.sections[static_cast<size_t>(s)]->s1 = lanes.z1[s][k];
            loop.sections[static_cast<size_t>(s)]->s2 = lanes.z2[s][k];
        }
    }
    for (int k = 0; k < count; ++k) {
        const Loop& loop = loops[k];
        if (options.unfiltered)
            for (int i = 0; i < n; ++i)
                loop.out[i] = raw[i * stride + k];
        else
            std::copy_n(scratch.delays[static_cast<size_t>(k)].data, n, loop.out);
        loop.line->writeBlock(scratch.writes[static_cast<size_t>(k)].data, n);
    }
}

} // namespace tapeloops
