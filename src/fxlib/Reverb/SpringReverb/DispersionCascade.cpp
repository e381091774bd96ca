#include "Reverb/SpringReverb/DispersionCascade.h"

#include "Common/filters/FilterSeries.h"
#include "Common/filters/FilterSeriesLanes.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <array>

namespace {

using filterseries::Link;

// Eight lanes in two SSE2 registers, lane k of the pair being lane k % 4 of
// register k / 4; the steps of filterseries::runWave, whose lanes only take
// their input from the lane below.
struct PairedSseLanes {
    struct V {
        __m128 lo, hi;
    };
    using M = V;
    static constexpr int W = 8;
    static V load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    static void store(float* p, V v)
    {
        _mm_storeu_ps(p, v.lo);
        _mm_storeu_ps(p + 4, v.hi);
    }
    static V broadcast(float x) { return {_mm_set1_ps(x), _mm_set1_ps(x)}; }
    static V add(V a, V b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
    static V sub(V a, V b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
    static V mul(V a, V b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
    static __m128 pick4(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a)); }
    static V pick(M m, V a, V b) { return {pick4(m.lo, a.lo, b.lo), pick4(m.hi, a.hi, b.hi)}; }
    static __m128 mask4(unsigned bits)
    {
        const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
        const __m128i set = _mm_and_si128(_mm_set1_epi32(static_cast<int>(bits)), laneBits);
        return _mm_castsi128_ps(_mm_cmpeq_epi32(set, laneBits));
    }
    static M mask(unsigned bits) { return {mask4(bits & 15u), mask4(bits >> 4)}; }
    static M both(M a, M b) { return {_mm_and_ps(a.lo, b.lo), _mm_and_ps(a.hi, b.hi)}; }
    static M either(M a, M b) { return {_mm_or_ps(a.lo, b.lo), _mm_or_ps(a.hi, b.hi)}; }
    static float top(V v) { return _mm_cvtss_f32(_mm_shuffle_ps(v.hi, v.hi, 3)); }

    // Lane k takes lane k - 1 (across the registers' seam), lane 0 a zero.
    struct I {};
    static I fromEither(const int*, unsigned) { return {}; }
    static V take(V y, V x, I, M entry)
    {
        const __m128 low = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(y.lo), 4));
        // [lo3, lo3, hi0, hi0], then [lo3, hi0, hi1, hi2].
        const __m128 seam = _mm_shuffle_ps(y.lo, y.hi, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 high = _mm_shuffle_ps(seam, y.hi, _MM_SHUFFLE(2, 1, 2, 0));
        return pick(entry, {low, high}, x);
    }
};

Link linkOf(const FiltBiquad& f)
{
    const FiltBiquad::Sampler s = f.sampler();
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

void keepLink(FiltBiquad& f, const Link& l)
{
    FiltBiquad::Sampler s;
    s.scalarPath = l.kind == Link::BiquadScalar;
    s.z1 = l.z1;
    s.z2 = l.z2;
    s.z3 = l.z3;
    s.z4 = l.z4;
    f.keepState(s);
}

[[gnu::flatten]] void waveBaseline(Link* links, int count, const float* in, float* out, int n)
{
    filterseries::runWaveOf<PairedSseLanes>(filterseries::kindsOf(links, count), links, count, in, out, n);
}

// A wave of up to eight filters at a time, one wave after the other.
void cascadeBaseline(FiltBiquad* const* filters, int count, const float* in, float* out, int n)
{
    constexpr int kRun = PairedSseLanes::W;
    std::array<Link, kRun> links;
    for (int first = 0; first < count; first += kRun, in = out) {
        const int run = std::min(kRun, count - first);
        for (int j = 0; j < run; ++j)
            links[static_cast<size_t>(j)] = linkOf(*filters[first + j]);
        waveBaseline(links.data(), run, in, out, n);
        for (int j = 0; j < run; ++j)
            keepLink(*filters[first + j], links[static_cast<size_t>(j)]);
    }
}

// The wider sets' waves are FilterSeries' own: one register of eight or
// sixteen lanes, whose steps are bound by the arithmetic more than by the
// recursion's wait.
void cascadeSeries(FiltBiquad* const* filters, int count, const float* in, float* out, int n)
{
    for (int first = 0; first < count; first += FilterSeries::kMaxFilters, in = out) {
        FilterSeries series;
        for (int k = first; k < std::min(count, first + FilterSeries::kMaxFilters); ++k)
            series.add(*filters[k]);
        series.process(in, out, n);
    }
}

const platform::Kernel<void(FiltBiquad* const*, int, const float*, float*, int)> cascadeKernel(
    "SpringCore.dispersionCascade", cascadeBaseline, cascadeSeries, cascadeSeries);

} // namespace

void runDispersionCascade(std::span<FiltBiquad* const> filters, const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    cascadeKernel(filters.data(), static_cast<int>(filters.size()), in, out, n);
}
