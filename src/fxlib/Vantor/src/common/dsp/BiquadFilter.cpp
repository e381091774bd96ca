#include "Vantor/src/common/dsp/BiquadFilter.h"

#include "Common/filters/FiltBiquad.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Vantor::Common::DSP {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Shorter blocks run the virtual per-sample path, so a first-order section
// keeps its own recursion there.
constexpr int kBlockPathMinimum = 32;

} // namespace

void BiquadFilter::reset()
{
    x1_ = x2_ = y1_ = y2_ = 0.0f;
}

void BiquadFilter::resetCoeff()
{
    b0_ = 1.0f;
    b1_ = b2_ = a1_ = a2_ = 0.0f;
}

namespace {

// The cookbook designs of a corner f (already limited), divided by a0, in
// the precision T: float as the filter stores them, double to check them.
template <class T>
BiquadFilter::Coefficients designAs(BiquadFilter::Type type, T f, T Q, T gainDb, T sampleRate, T* exactDc = nullptr)
{
    const T w0 = T(kTwoPi) * f / sampleRate;
    const T s = std::sin(w0);
    const T c = std::cos(w0);
    const T A = std::pow(T(10.0), gainDb / T(40.0));
    const T alpha = s / (T(2.0) * std::clamp(Q, T(0.1), T(10.0)));
    const T rootA = std::sqrt(A);

    T b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case BiquadFilter::LowPass:
        b0 = (T(1.0) - c) / T(2.0);
        b1 = T(1.0) - c;
        b2 = (T(1.0) - c) / T(2.0);
        a0 = T(1.0) + alpha;
        a1 = -T(2.0) * c;
        a2 = T(1.0) - alpha;
        break;
    case BiquadFilter::HighPass:
        b0 = (T(1.0) + c) / T(2.0);
        b1 = -(T(1.0) + c);
        b2 = (T(1.0) + c) / T(2.0);
        a0 = T(1.0) + alpha;
        a1 = -T(2.0) * c;
        a2 = T(1.0) - alpha;
        break;
    case BiquadFilter::BandPass:
        b0 = alpha;
        b1 = T(0.0);
        b2 = -alpha;
        a0 = T(1.0) + alpha;
        a1 = -T(2.0) * c;
        a2 = T(1.0) - alpha;
        break;
    case BiquadFilter::Notch:
        b0 = T(1.0);
        b1 = -T(2.0) * c;
        b2 = T(1.0);
        a0 = T(1.0) + alpha;
        a1 = -T(2.0) * c;
        a2 = T(1.0) - alpha;
        break;
    case BiquadFilter::Peaking:
        b0 = T(1.0) + alpha * A;
        b1 = -T(2.0) * c;
        b2 = T(1.0) - alpha * A;
        a0 = T(1.0) + alpha / A;
        a1 = -T(2.0) * c;
        a2 = T(1.0) - alpha / A;
        break;
    case BiquadFilter::LowShelf:
        b0 = A * ((A + T(1.0)) - (A - T(1.0)) * c + T(2.0) * rootA * alpha);
        b1 = T(2.0) * A * ((A - T(1.0)) - (A + T(1.0)) * c);
        b2 = A * ((A + T(1.0)) - (A - T(1.0)) * c - T(2.0) * rootA * alpha);
        a0 = (A + T(1.0)) + (A - T(1.0)) * c + T(2.0) * rootA * alpha;
        a1 = -T(2.0) * ((A - T(1.0)) + (A + T(1.0)) * c);
        a2 = (A + T(1.0)) + (A - T(1.0)) * c - T(2.0) * rootA * alpha;
        break;
    case BiquadFilter::HighShelf:
        b0 = A * ((A + T(1.0)) + (A - T(1.0)) * c + T(2.0) * rootA * alpha);
        b1 = -T(2.0) * A * ((A - T(1.0)) + (A + T(1.0)) * c);
        b2 = A * ((A + T(1.0)) + (A - T(1.0)) * c - T(2.0) * rootA * alpha);
        a0 = (A + T(1.0)) - (A - T(1.0)) * c + T(2.0) * rootA * alpha;
        a1 = T(2.0) * ((A - T(1.0)) - (A + T(1.0)) * c);
        a2 = (A + T(1.0)) - (A - T(1.0)) * c - T(2.0) * rootA * alpha;
        break;
    }
    if (exactDc != nullptr)
        *exactDc = (a0 + a1 + a2) / a0;
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0), static_cast<float>(a0),
            static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

// Whether the stored (float) design keeps its poles where the exact one has
// them: inside the unit circle, with 1 + a1 + a2, the distance that sets the
// gain near 0 Hz, true to a half. At a high rate a low corner puts the
// poles so close to 1 that rounding a1 and a2 to float can move one onto or
// past the circle.
bool holdsPoles(const BiquadFilter::Coefficients& k, double exactDc)
{
    const double a1 = k.a1, a2 = k.a2;
    const double dc = 1.0 + a1 + a2;
    return a2 < 1.0 && 1.0 - a1 + a2 > 0.0 && dc > 0.0 && std::fabs(dc - exactDc) <= 0.5 * exactDc;
}

} // namespace

void BiquadFilter::configure(Type type, float freqHz, float Q, float gainDb, float sampleRate)
{
    // Kept below the Nyquist frequency too: a corner above it (a 4.5 kHz
    // shelf at an 8 kHz host rate) folds the poles outside the unit circle.
    float f = clampBelowNyquist(std::clamp(freqHz, 20.0f, 20000.0f), sampleRate);
    Coefficients k = designAs<float>(type, f, Q, gainDb, sampleRate);
    // A corner whose float design cannot hold its poles rises a few per cent
    // at a time until it can (a 20 Hz section at 768 kHz needs about 60 Hz);
    // every design float holds stays as it is.
    for (int tries = 0; tries < 100; ++tries) {
        double exactDc = 0.0;
        designAs<double>(type, f, Q, gainDb, sampleRate, &exactDc);
        if (holdsPoles(k, exactDc))
            break;
        f = clampBelowNyquist(f * 1.06f, sampleRate);
        k = designAs<float>(type, f, Q, gainDb, sampleRate);
    }
    a0_ = k.a0;
    b0_ = k.b0;
    b1_ = k.b1;
    b2_ = k.b2;
    a1_ = k.a1;
    a2_ = k.a2;
}

float BiquadFilter::process(float x)
{
    const float y = recursion(x, x1_, x2_, y1_, y2_);
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void BiquadFilter::processBlock(const float* in, float* out, int n)
{
    if (n < kBlockPathMinimum) {
        processShort(in, out, n);
        return;
    }
    processBlockVDSP(in, out, n);
}

void BiquadFilter::processShort(const float* in, float* out, int n)
{
    Sampler s = sampler();
    for (int i = 0; i < n; ++i)
        out[i] = s.step(in[i]);
    keep(s);
}

void BiquadFilter::processBlockVDSP(const float* in, float* out, int n)
{
    if (isPassThrough()) {
        // A bypassed slot: the output is the input, the history follows it.
        x2_ = y2_ = in[n - 2];
        x1_ = y1_ = in[n - 1];
        if (in != out)
            std::copy(in, in + n, out);
        return;
    }
    const float b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

namespace {

// Up to four sections fused: each keeps its own history and arithmetic.
// c holds b0, b1, b2, a1, a2 and h holds x1, x2, y1, y2 of each section.
template <int N>
void runFused(float* buffer, int n, const float (&coefficients)[4][5], float (&history)[4][4])
{
    // Local copies the output pointer cannot alias, so they stay in registers.
    float c[N][5], h[N][4];
    for (int k = 0; k < N; ++k) {
        for (int j = 0; j < 5; ++j)
            c[k][j] = coefficients[k][j];
        for (int j = 0; j < 4; ++j)
            h[k][j] = history[k][j];
    }
    for (int i = 0; i < n; ++i) {
        float v = buffer[i];
        for (int k = 0; k < N; ++k) {
            // The order of recursion().
            const float y = ((c[k][0] * v + c[k][1] * h[k][0]) + (c[k][2] * h[k][1] - c[k][4] * h[k][3])) - c[k][3] * h[k][2];
            h[k][1] = h[k][0];
            h[k][0] = v;
            h[k][3] = h[k][2];
            h[k][2] = y;
            v = y;
        }
        buffer[i] = v;
    }
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < 4; ++j)
            history[k][j] = h[k][j];
}

} // namespace

namespace {

// A chain cut into groups of up to four filtering sections: active[] the
// filtering sections of a group (indices into the chain), bypassed[] the
// pass-through ones met before the next group, place[] the number of active
// sections before each bypassed one.
struct ChainGroup {
    static constexpr int kSize = 4;
    int active[kSize];
    int bypassed[kSize * 4];
    int place[kSize * 4];
    int count = 0, bypassCount = 0;
};

// Calls run(group) for each group of the chain in order.
template <class Run>
void forEachGroup(std::span<BiquadFilter* const> sections, Run&& run)
{
    ChainGroup g;
    for (size_t i = 0; i < sections.size(); ++i) {
        const bool pass = sections[i]->isPassThrough();
        if (g.bypassCount == ChainGroup::kSize * 4 || (g.count == ChainGroup::kSize && !pass)) {
            run(g);
            g.count = g.bypassCount = 0;
        }
        if (pass) {
            g.bypassed[g.bypassCount] = static_cast<int>(i);
            g.place[g.bypassCount++] = g.count;
        } else {
            g.active[g.count++] = static_cast<int>(i);
        }
    }
    run(g);
}

using v4 = platform::FloatsOf<platform::Isa::Baseline>;

// runFused for two chains of N sections side by side: lane 0 the first
// chain, lane 1 the second (lanes 2 and 3 idle on zeros), each lane with
// runFused's arithmetic, so each chain's output is the one it gives alone.
template <int N>
[[gnu::always_inline]] inline void runFusedPairBody(float* a, float* b, int n, const float (&ca)[4][5],
                                                    const float (&cb)[4][5], float (&ha)[4][4], float (&hb)[4][4])
{
    v4 c[N][5], h[N][4];
    for (int k = 0; k < N; ++k) {
        for (int j = 0; j < 5; ++j)
            c[k][j] = v4{ca[k][j], cb[k][j], 0.0f, 0.0f};
        for (int j = 0; j < 4; ++j)
            h[k][j] = v4{ha[k][j], hb[k][j], 0.0f, 0.0f};
    }
    for (int i = 0; i < n; ++i) {
        v4 v = {a[i], b[i], 0.0f, 0.0f};
        for (int k = 0; k < N; ++k) {
            const v4 y = ((c[k][0] * v + c[k][1] * h[k][0]) + (c[k][2] * h[k][1] - c[k][4] * h[k][3])) - c[k][3] * h[k][2];
            h[k][1] = h[k][0];
            h[k][0] = v;
            h[k][3] = h[k][2];
            h[k][2] = y;
            v = y;
        }
        a[i] = v[0];
        b[i] = v[1];
    }
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < 4; ++j) {
            ha[k][j] = h[k][j][0];
            hb[k][j] = h[k][j][1];
        }
}

using FusedPairFn = void(int, float*, float*, int, const float (&)[4][5], const float (&)[4][5], float (&)[4][4],
                         float (&)[4][4]);

[[gnu::always_inline]] inline void runFusedPairAny(int count, float* a, float* b, int n, const float (&ca)[4][5],
                                                   const float (&cb)[4][5], float (&ha)[4][4], float (&hb)[4][4])
{
    switch (count) {
    case 1: runFusedPairBody<1>(a, b, n, ca, cb, ha, hb); break;
    case 2: runFusedPairBody<2>(a, b, n, ca, cb, ha, hb); break;
    case 3: runFusedPairBody<3>(a, b, n, ca, cb, ha, hb); break;
    case 4: runFusedPairBody<4>(a, b, n, ca, cb, ha, hb); break;
    default: break;
    }
}

// Two channels fill half a register of every set: the wider sets gain only
// their three-operand forms, so each version runs the same four-lane loop.
[[gnu::flatten]] void runFusedPairBaseline(int count, float* a, float* b, int n, const float (&ca)[4][5],
                                           const float (&cb)[4][5], float (&ha)[4][4], float (&hb)[4][4])
{
    runFusedPairAny(count, a, b, n, ca, cb, ha, hb);
}

[[gnu::target("avx2"), gnu::flatten]] void runFusedPairAvx2(int count, float* a, float* b, int n,
                                                            const float (&ca)[4][5], const float (&cb)[4][5],
                                                            float (&ha)[4][4], float (&hb)[4][4])
{
    runFusedPairAny(count, a, b, n, ca, cb, ha, hb);
}

[[gnu::target("avx512f,avx512vl"), gnu::flatten]] void runFusedPairAvx512(int count, float* a, float* b, int n,
                                                                 const float (&ca)[4][5], const float (&cb)[4][5],
                                                                 float (&ha)[4][4], float (&hb)[4][4])
{
    runFusedPairAny(count, a, b, n, ca, cb, ha, hb);
}

// Four sections' coefficients and histories fill more than 16 registers:
// the AVX-512 version uses the vector-length extension's upper 16, and a
// machine without it runs the AVX2 version.
const platform::Kernel<FusedPairFn> runFusedPair{"Vantor.BiquadFilter.chainPair", runFusedPairBaseline,
                                                 runFusedPairAvx2,
                                                 platform::machineHasAvx512vl() ? runFusedPairAvx512 : nullptr};

} // namespace

// The design and history of a group's sections, and back: a bypassed
// section's history becomes the last two samples of the signal at its place,
// as if it had run (in1, in2: the block's last two inputs).
struct BiquadFilter::GroupState {
    float c[ChainGroup::kSize][5], h[ChainGroup::kSize][4];

    void load(std::span<BiquadFilter* const> sections, const ChainGroup& g)
    {
        for (int k = 0; k < g.count; ++k) {
            const BiquadFilter& f = *sections[static_cast<size_t>(g.active[k])];
            c[k][0] = f.b0_, c[k][1] = f.b1_, c[k][2] = f.b2_, c[k][3] = f.a1_, c[k][4] = f.a2_;
            h[k][0] = f.x1_, h[k][1] = f.x2_, h[k][2] = f.y1_, h[k][3] = f.y2_;
        }
    }

    void store(std::span<BiquadFilter* const> sections, const ChainGroup& g, float in1, float in2) const
    {
        for (int k = 0; k < g.count; ++k) {
            BiquadFilter& f = *sections[static_cast<size_t>(g.active[k])];
            f.x1_ = h[k][0], f.x2_ = h[k][1], f.y1_ = h[k][2], f.y2_ = h[k][3];
        }
        for (int j = 0; j < g.bypassCount; ++j) {
            BiquadFilter& f = *sections[static_cast<size_t>(g.bypassed[j])];
            const int before = g.place[j];
            f.x1_ = f.y1_ = before == 0 ? in1 : h[before - 1][2];
            f.x2_ = f.y2_ = before == 0 ? in2 : h[before - 1][3];
        }
    }
};

void BiquadFilter::processChain(std::span<BiquadFilter* const> sections, float* buffer, int n)
{
    if (n < kBlockPathMinimum) {
        for (BiquadFilter* section : sections)
            section->processBlock(buffer, buffer, n);
        return;
    }
    // The sections that filter run in groups of up to four.
    forEachGroup(sections, [&](const ChainGroup& g) {
        GroupState state;
        state.load(sections, g);
        const float in1 = buffer[n - 1], in2 = buffer[n - 2];
        switch (g.count) {
        case 1: runFused<1>(buffer, n, state.c, state.h); break;
        case 2: runFused<2>(buffer, n, state.c, state.h); break;
        case 3: runFused<3>(buffer, n, state.c, state.h); break;
        case 4: runFused<4>(buffer, n, state.c, state.h); break;
        default: break;
        }
        state.store(sections, g, in1, in2);
    });
}

void BiquadFilter::processChainPair(std::span<BiquadFilter* const> a, float* bufferA, std::span<BiquadFilter* const> b,
                                    float* bufferB, int n)
{
    bool alike = n >= kBlockPathMinimum && a.size() == b.size() && bufferA != bufferB;
    for (size_t i = 0; alike && i < a.size(); ++i)
        alike = a[i] != b[i] && a[i]->isPassThrough() == b[i]->isPassThrough();
    if (!alike) {
        processChain(a, bufferA, n);
        processChain(b, bufferB, n);
        return;
    }
    // Alike, both chains cut into the same groups.
    forEachGroup(a, [&](const ChainGroup& g) {
        GroupState stateA, stateB;
        stateA.load(a, g);
        stateB.load(b, g);
        const float inA1 = bufferA[n - 1], inA2 = bufferA[n - 2];
        const float inB1 = bufferB[n - 1], inB2 = bufferB[n - 2];
        runFusedPair(g.count, bufferA, bufferB, n, stateA.c, stateB.c, stateA.h, stateB.h);
        stateA.store(a, g, inA1, inA2);
        stateB.store(b, g, inB1, inB2);
    });
}

float BiquadFilter::getFrequencyResponse(float freqHz, float sampleRate) const
{
    const float w = kTwoPi * freqHz / sampleRate;
    const std::complex<float> z1 = std::polar(1.0f, -w);
    const std::complex<float> z2 = std::polar(1.0f, -2.0f * w);
    const std::complex<float> numerator = b0_ + b1_ * z1 + b2_ * z2;
    const std::complex<float> denominator = 1.0f + a1_ * z1 + a2_ * z2;
    return std::abs(numerator) / std::abs(denominator);
}

} // namespace Vantor::Common::DSP
