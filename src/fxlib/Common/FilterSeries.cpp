#include "Common/FilterSeries.h"

#include "platform/CpuFeatures.h"

#include <algorithm>
#include <cstring>

namespace {

// One filter held in locals: its coefficients and state under one layout,
// with the arithmetic of the filter's own sampler (FiltOnePole's low-pass and
// high-pass samplers, FiltBiquad::Sampler's two paths).
struct Link {
    enum Kind : unsigned char { LowPass, HighPass, BiquadScalar, BiquadVector, Gain };
    Kind kind = LowPass;
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f, z3 = 0.0f, z4 = 0.0f;

    float step(float x)
    {
        switch (kind) {
        case LowPass: // y = b0 x - a1 y[n-1]
            z1 = c0 * x - c1 * z1;
            return z1;
        case HighPass: // y = hpCoeff (y[n-1] + x - x[n-1])
            z1 = c0 * (z1 + x - z2);
            z2 = x;
            return z1;
        case Gain:
            return c0 * x;
        case BiquadScalar: {
            const float y = c0 * x + z1;
            z1 = c1 * x + z2 - c3 * y;
            z2 = c2 * x - c4 * y;
            return y;
        }
        default: {
            const float y = c0 * x + c1 * z1 + c2 * z2 - c3 * z3 - c4 * z4;
            z2 = z1;
            z1 = x;
            z4 = z3;
            z3 = y;
            return y;
        }
        }
    }
};

Link linkOf(const FiltOnePole::LowPassSampler& s)
{
    Link l;
    l.kind = Link::LowPass;
    l.c0 = s.b0;
    l.c1 = s.a1;
    l.z1 = s.y1;
    return l;
}

Link linkOf(const FiltOnePole::HighPassSampler& s)
{
    Link l;
    l.kind = Link::HighPass;
    l.c0 = s.hpCoeff;
    l.z1 = s.y1;
    l.z2 = s.x1;
    return l;
}

Link linkOf(const FiltBiquad::Sampler& s)
{
    Link l;
    l.kind = s.scalarPath ? Link::BiquadScalar : Link::BiquadVector;
    l.c0 = s.b0;
    l.c1 = s.b1;
    l.c2 = s.b2;
    l.c3 = s.a1;
    l.c4 = s.a2;
    l.z1 = s.z1;
    l.z2 = s.z2;
    l.z3 = s.z3;
    l.z4 = s.z4;
    return l;
}

// N links in locals over the block.
template <int N>
[[gnu::always_inline]] inline void runLinks(Link* links, const float* in, float* out, int n)
{
    std::array<Link, N> l;
    std::copy_n(links, N, l.begin());
    for (int i = 0; i < n; ++i) {
        float v = in[i];
        // Unrolled, so that every link's state can live in registers.
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k)
            v = l[static_cast<size_t>(k)].step(v);
        out[i] = v;
    }
    std::copy_n(l.begin(), N, links);
}

// Up to six links run together; a longer series runs in groups of six, one
// group over the whole block after the other, which orders every filter's
// arithmetic the same way.
constexpr int kGroup = 6;

[[gnu::always_inline]] inline void runGroupOf(Link* links, int count, const float* in, float* out, int n)
{
    switch (count) {
    case 1: runLinks<1>(links, in, out, n); break;
    case 2: runLinks<2>(links, in, out, n); break;
    case 3: runLinks<3>(links, in, out, n); break;
    case 4: runLinks<4>(links, in, out, n); break;
    case 5: runLinks<5>(links, in, out, n); break;
    default: runLinks<6>(links, in, out, n); break;
    }
}

// A group keeps up to 36 values live from sample to sample; AVX-512's 32
// registers hold most of them, the baseline's 16 far fewer (see
// platform/CpuFeatures.h). Each version has every step inlined.
[[gnu::flatten]] void runGroupBaseline(Link* links, int count, const float* in, float* out, int n)
{
    runGroupOf(links, count, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runGroupAvx2(Link* links, int count, const float* in, float* out, int n)
{
    runGroupOf(links, count, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runGroupAvx512(Link* links, int count, const float* in, float* out,
                                                             int n)
{
    runGroupOf(links, count, in, out, n);
}

const platform::Isa isa = platform::bestIsa();

void runGroup(Link* links, int count, const float* in, float* out, int n)
{
    switch (isa) {
    case platform::Isa::Avx512: runGroupAvx512(links, count, in, out, n); break;
    case platform::Isa::Avx2: runGroupAvx2(links, count, in, out, n); break;
    default: runGroupBaseline(links, count, in, out, n); break;
    }
}

} // namespace

void FilterSeries::addLowPass(FiltOnePole& f)
{
    if (count < kMaxFilters)
        entries[static_cast<size_t>(count++)] = {Kind::LowPass, &f, nullptr};
}

void FilterSeries::addHighPass(FiltOnePole& f)
{
    if (count < kMaxFilters)
        entries[static_cast<size_t>(count++)] = {Kind::HighPass, &f, nullptr};
}

void FilterSeries::add(FiltBiquad& f)
{
    if (count < kMaxFilters)
        entries[static_cast<size_t>(count++)] = {Kind::Biquad, nullptr, &f};
}

void FilterSeries::addGain(float gain)
{
    if (count < kMaxFilters)
        entries[static_cast<size_t>(count++)] = {Kind::Gain, nullptr, nullptr, gain};
}

void FilterSeries::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (count == 0) {
        if (out != in)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    std::array<Link, kMaxFilters> links;
    for (int k = 0; k < count; ++k) {
        const Entry& e = entries[static_cast<size_t>(k)];
        Link& l = links[static_cast<size_t>(k)];
        switch (e.kind) {
        case Kind::LowPass: l = linkOf(e.onePole->lowPassSampler()); break;
        case Kind::HighPass: l = linkOf(e.onePole->highPassSampler()); break;
        case Kind::Biquad: l = linkOf(e.biquad->sampler()); break;
        case Kind::Gain:
            l.kind = Link::Gain;
            l.c0 = e.gain;
            break;
        }
    }
    for (int first = 0; first < count; first += kGroup) {
        runGroup(links.data() + first, std::min(kGroup, count - first), in, out, n);
        in = out;
    }
    for (int k = 0; k < count; ++k) {
        const Entry& e = entries[static_cast<size_t>(k)];
        const Link& l = links[static_cast<size_t>(k)];
        switch (e.kind) {
        case Kind::LowPass:
            e.onePole->keepState(FiltOnePole::LowPassSampler{l.c0, l.c1, l.z1});
            break;
        case Kind::HighPass:
            e.onePole->keepState(FiltOnePole::HighPassSampler{l.c0, l.z2, l.z1});
            break;
        case Kind::Biquad: {
            FiltBiquad::Sampler s;
            s.scalarPath = l.kind == Link::BiquadScalar;
            s.z1 = l.z1;
            s.z2 = l.z2;
            s.z3 = l.z3;
            s.z4 = l.z4;
            e.biquad->keepState(s);
            break;
        }
        case Kind::Gain: break;
        }
    }
}
