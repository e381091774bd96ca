#include "Common/pitch/PvKernels.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <array>
#include <cstring>

// One kernel per instruction set runs every step of the phase-vocoder
// engines: each is the loop of its set's register width over the job's
// arrays, and the elements past the last whole register of the set go
// through the baseline loop, the last few padded into one register.
namespace pv {

namespace {

using platform::Isa;

constexpr float envelopeFloor = 0.000001f;

enum class Step : unsigned char {
    Polar,
    Magnitudes,
    Propagate,
    Frequencies,
    Advance,
    Rect,
    Rescale,
    Cosines,
    Envelope,
    Crossfade
};

// One step over count elements: the arrays it reads, the arrays it writes
// (an in-place step reads them first) and its constants.
struct Job {
    Step step = Step::Polar;
    int count = 0;
    std::array<const float*, 3> in{};
    std::array<float*, 2> out{};
    std::array<float, 3> constant{};
    // Propagation: the bin of element 0. Crossfade: where in the window
    // element 0 reads backward (the window read forward is in[1]).
    int first = 0;
};

template <Isa isa>
struct Lane {
    using V = platform::FloatsOf<isa>;
    using I = platform::IntsOf<isa>;
    static constexpr int lanes = platform::lanesOf(isa);

    static constexpr float pi = 3.14159274f;
    static constexpr float twoPi = 6.28318548f;
    static constexpr float invTwoPi = 0.159154937f;
    static constexpr float halfPi = 1.57079637f;
    static constexpr float quarterPi = 0.785398163f;
    static constexpr float tanEighthPi = 0.414213562f;
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer.
    static constexpr float roundingShift = 12582912.0f;
    static constexpr float twoOverPi = 0.636619772f;
    // pi / 2 in three parts; the first two have few enough bits that their
    // products with a small integer are exact.
    static constexpr float halfPiHigh = 1.5703125f;
    static constexpr float halfPiMid = 4.837512969970703125e-4f;
    static constexpr float halfPiLow = 7.54978995489188216e-8f;

    [[gnu::always_inline]] static V load(const float* p) { return platform::loadFloats<isa>(p); }
    [[gnu::always_inline]] static void store(float* p, V v) { platform::storeFloats<isa>(p, v); }

    // The lanes of p[-lanes + 1] .. p[0], last first.
    [[gnu::always_inline]] static V loadReversed(const float* p)
    {
        const V v = load(p - (lanes - 1));
        V r;
        for (int j = 0; j < lanes; ++j)
            r[j] = v[lanes - 1 - j];
        return r;
    }

    [[gnu::always_inline]] static V abs(V v) { return reinterpret_cast<V>(reinterpret_cast<I>(v) & 0x7fffffff); }

    // |a| with the sign of s.
    [[gnu::always_inline]] static V withSignOf(V a, V s)
    {
        return reinterpret_cast<V>((reinterpret_cast<I>(a) & 0x7fffffff) |
                                   (reinterpret_cast<I>(s) & static_cast<int>(0x80000000u)));
    }

    // The magnitude of a packed bin, 0.5 |bin|; a square root is exact in
    // IEEE arithmetic, so every set agrees.
    [[gnu::always_inline]] static V magnitude(V re, V im)
    {
        V sum = re * re + im * im;
        platform::LaneOps<isa>::squareRoot(sum);
        return sum * 0.5f;
    }

    // The baseline's registers have no blend, and a select costs three bit
    // operations there: its steps take the forms below that need none. The
    // wider sets blend in one instruction and keep the selects. Both forms
    // give the same bits.
    static constexpr bool blends = isa != Isa::Baseline;

    [[gnu::always_inline]] static V principal(V x)
    {
        V y = x + pi;
        const I whole = __builtin_convertvector(y * invTwoPi, I);
        y = y - __builtin_convertvector(whole, V) * twoPi;
        if constexpr (blends)
            y = y < 0.0f ? y + twoPi : y;
        else
            // y + 0 where y is not negative: the same y, but for -0, which
            // becomes +0; both give -pi below.
            y = y + reinterpret_cast<V>((y < 0.0f) & reinterpret_cast<I>(V{} + twoPi));
        return y - pi;
    }

    // Octant reduction to |z| <= tan(pi / 8) and the odd polynomial of the
    // classic single-precision arctangent there.
    [[gnu::always_inline]] static V atan2(V y, V x)
    {
        const V ax = abs(x);
        const V ay = abs(y);
        const I yLarger = ay > ax;
        V larger, smaller;
        if constexpr (blends) {
            larger = yLarger ? ay : ax;
            smaller = yLarger ? ax : ay;
        } else {
            // The two exchanged where y is the larger, through the bits that differ.
            const I exchanged = (reinterpret_cast<I>(ay) ^ reinterpret_cast<I>(ax)) & yLarger;
            larger = reinterpret_cast<V>(reinterpret_cast<I>(ax) ^ exchanged);
            smaller = reinterpret_cast<V>(reinterpret_cast<I>(ay) ^ exchanged);
        }
        // Above tan(pi / 8) the ratio t = smaller / larger becomes
        // (t - 1) / (t + 1), taken as one division. 0 / 0 at the origin gives
        // NaN in that lane; the angle there is 0. Without blends, a step that
        // does not apply takes or adds +0, which leaves its value as it is:
        // smaller and larger are never -0, nor is p where it is not reduced.
        const I reduced = smaller > larger * tanEighthPi;
        V numerator, denominator, z;
        if constexpr (blends) {
            numerator = reduced ? smaller - larger : smaller;
            denominator = reduced ? smaller + larger : larger;
            z = larger > 0.0f ? numerator / denominator : V{} + 0.0f;
        } else {
            numerator = smaller - reinterpret_cast<V>(reinterpret_cast<I>(larger) & reduced);
            denominator = larger + reinterpret_cast<V>(reinterpret_cast<I>(smaller) & reduced);
            z = reinterpret_cast<V>(reinterpret_cast<I>(numerator / denominator) & (larger > 0.0f));
        }
        const V z2 = z * z;
        const V p = (((0.0805374449538f * z2 - 0.138776856032f) * z2 + 0.199777106478f) * z2 - 0.333329491539f) *
                        z2 * z +
                    z;
        V a;
        if constexpr (blends)
            a = reduced ? p + quarterPi : p;
        else
            a = p + reinterpret_cast<V>(reinterpret_cast<I>(V{} + quarterPi) & reduced);
        a = yLarger ? halfPi - a : a;
        a = x < 0.0f ? pi - a : a;
        return withSignOf(a, y);
    }

    [[gnu::always_inline]] static void sincos(V x, V& sine, V& cosine)
    {
        const V j = (x * twoOverPi + roundingShift) - roundingShift;
        const V r = ((x - j * halfPiHigh) - j * halfPiMid) - j * halfPiLow;
        const V z = r * r;
        const V s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
        const V c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                    0.5f * z + 1.0f;
        const I quadrant = __builtin_convertvector(j, I);
        if constexpr (blends) {
            const auto swap = (quadrant & 1) != 0;
            const auto sineNegative = (quadrant & 2) != 0;
            const auto cosineNegative = ((quadrant + 1) & 2) != 0;
            const V sw = swap ? c : s;
            const V cw = swap ? s : c;
            sine = sineNegative ? -sw : sw;
            cosine = cosineNegative ? -cw : cw;
            return;
        }
        // The odd quadrants exchange the two (the bits that differ, flipped
        // where all of a lane is set), and quadrants 2 and 3 negate the sine,
        // 1 and 2 the cosine: the sign bit flipped, as a negation does.
        const I is = reinterpret_cast<I>(s), ic = reinterpret_cast<I>(c);
        const I exchanged = (is ^ ic) & -(quadrant & 1);
        sine = reinterpret_cast<V>((is ^ exchanged) ^ ((quadrant & 2) << 30));
        cosine = reinterpret_cast<V>((ic ^ exchanged) ^ (((quadrant + 1) & 2) << 30));
    }
};

// The whole registers of the set over the job; returns how many elements
// they covered.
template <Isa isa>
[[gnu::always_inline]] inline int runLanes(const Job& job)
{
    using L = Lane<isa>;
    using V = typename L::V;
    const int n = job.count;
    const auto [a, b, c] = job.in;
    const auto [x, y] = job.out;
    int k = 0;
    switch (job.step) {
    case Step::Polar:
        for (; k + L::lanes <= n; k += L::lanes) {
            const V re = L::load(a + k);
            const V im = L::load(b + k);
            L::store(x + k, L::magnitude(re, im));
            L::store(y + k, L::atan2(im, re));
        }
        break;
    case Step::Magnitudes:
        for (; k + L::lanes <= n; k += L::lanes)
            L::store(x + k, L::magnitude(L::load(a + k), L::load(b + k)));
        break;
    case Step::Propagate:
    case Step::Frequencies: {
        const auto [invOmega, binHz, hopSeconds] = job.constant;
        const int first = job.first;
        V index;
        for (int j = 0; j < L::lanes; ++j)
            index[j] = static_cast<float>(j);
        const bool advance = job.step == Step::Propagate;
        for (; k + L::lanes <= n; k += L::lanes) {
            const V d = L::principal((L::load(b + k) - L::load(a + k)) - L::load(c + k));
            const V frequency = ((index + static_cast<float>(first + k)) + d * invOmega) * binHz;
            if (advance)
                L::store(x + k, L::principal(L::load(x + k) + frequency * hopSeconds * L::twoPi));
            else
                L::store(x + k, frequency);
        }
        break;
    }
    case Step::Advance: {
        const float hopSeconds = job.constant[2];
        for (; k + L::lanes <= n; k += L::lanes)
            L::store(x + k, L::principal(L::load(x + k) + L::load(a + k) * hopSeconds * L::twoPi));
        break;
    }
    case Step::Rect:
        for (; k + L::lanes <= n; k += L::lanes) {
            V s, cs;
            L::sincos(L::load(b + k), s, cs);
            const V packed = L::load(a + k) * 2.0f;
            L::store(x + k, packed * cs);
            L::store(y + k, packed * s);
        }
        break;
    case Step::Rescale:
        for (; k + L::lanes <= n; k += L::lanes) {
            const V m = L::load(a + k);
            const V t = L::load(b + k);
            const auto sounding = m > 0.0f;
            // re / m and im / m are 2 cos and 2 sin of the bin's phase:
            // bounded by 2 however small the bin, where a gain t / m could
            // overflow. The lanes without magnitude divide by one and are
            // replaced.
            const V divisor = sounding ? m : V{} + 1.0f;
            const V cs = L::load(x + k) / divisor;
            const V s = L::load(y + k) / divisor;
            L::store(x + k, sounding ? t * cs : t * 2.0f);
            L::store(y + k, sounding ? t * s : V{} + 0.0f);
        }
        break;
    case Step::Cosines:
        for (; k + L::lanes <= n; k += L::lanes) {
            V s, cs;
            L::sincos(L::load(a + k), s, cs);
            L::store(x + k, cs);
        }
        break;
    case Step::Envelope: {
        const float attack = job.constant[0], decay = job.constant[1];
        for (; k + L::lanes <= n; k += L::lanes) {
            const V m = L::load(a + k);
            const V e = L::load(x + k);
            const V rising = e + (m - e) * attack;
            const V falling = e + (envelopeFloor - e) * decay;
            L::store(x + k, m > e ? rising : falling);
        }
        break;
    }
    case Step::Crossfade: {
        // a: the tail, b: the window, read forward and from its last index back.
        const float scale = job.constant[0];
        const float* reversed = b + job.first;
#pragma GCC unroll 2
        for (; k + L::lanes <= n; k += L::lanes)
            L::store(x + k, L::load(a + k) * L::loadReversed(reversed - k) + (L::load(x + k) * scale) * L::load(b + k));
        break;
    }
    }
    return k;
}

using RunFn = int(const Job&);

int runBaseline(const Job& job)
{
    return runLanes<Isa::Baseline>(job);
}
[[gnu::target("avx2"), gnu::flatten]] int runAvx2(const Job& job)
{
    return runLanes<Isa::Avx2>(job);
}
[[gnu::target("avx512f"), gnu::flatten]] int runAvx512(const Job& job)
{
    return runLanes<Isa::Avx512>(job);
}

const platform::Kernel<RunFn> kernel{"pv.steps", runBaseline, runAvx2, runAvx512};

constexpr int kPad = Lane<Isa::Baseline>::lanes;

// The job from element k on.
Job from(Job job, int k)
{
    for (auto& p : job.in)
        if (p != nullptr)
            p += k;
    for (auto& p : job.out)
        if (p != nullptr)
            p += k;
    job.count -= k;
    // The window moved on by k too, and element 0 now reads k earlier.
    job.first += job.step == Step::Crossfade ? -2 * k : k;
    return job;
}

void run(const Job& whole)
{
    if (whole.count <= 0)
        return;
    int k = kernel(whole);
    if (k < whole.count && kernel.isa() != Isa::Baseline)
        k += runBaseline(from(whole, k));
    if (k == whole.count)
        return;
    Job job = from(whole, k);
    const int rest = job.count;
    if (job.step == Step::Crossfade) {
        // One lane's arithmetic, the window read backward.
        const float* tail = job.in[0];
        const float* window = job.in[1];
        const float scale = job.constant[0];
        float* p = job.out[0];
        for (int i = 0; i < rest; ++i)
            p[i] = tail[i] * window[job.first - i] + (p[i] * scale) * window[i];
        return;
    }
    // The last elements padded with zeros into one baseline register; the
    // arrays a step writes are copied in too, for the steps that read them.
    float in[3][kPad] = {}, out[2][kPad] = {};
    const auto bytes = sizeof(float) * static_cast<size_t>(rest);
    for (size_t j = 0; j < job.in.size(); ++j)
        if (job.in[j] != nullptr) {
            std::memcpy(in[j], job.in[j], bytes);
            job.in[j] = in[j];
        }
    std::array<float*, 2> targets = job.out;
    for (size_t j = 0; j < job.out.size(); ++j)
        if (job.out[j] != nullptr) {
            std::memcpy(out[j], job.out[j], bytes);
            job.out[j] = out[j];
        }
    job.count = kPad;
    runBaseline(job);
    for (size_t j = 0; j < targets.size(); ++j)
        if (targets[j] != nullptr)
            std::memcpy(targets[j], out[j], bytes);
}

} // namespace

void polar(const float* re, const float* im, float* magnitude, float* phase, int bins)
{
    run({.step = Step::Polar, .count = bins, .in = {re, im, nullptr}, .out = {magnitude, phase}});
}

void magnitudes(const float* re, const float* im, float* magnitude, int bins)
{
    run({.step = Step::Magnitudes, .count = bins, .in = {re, im, nullptr}, .out = {magnitude, nullptr}});
}

void propagate(const float* previous, const float* current, const float* expected, float* synthesis, int bins,
               float invOmega, float binHz, float hopSeconds)
{
    run({.step = Step::Propagate,
         .count = bins,
         .in = {previous, current, expected},
         .out = {synthesis, nullptr},
         .constant = {invOmega, binHz, hopSeconds}});
}

void binFrequencies(const float* previous, const float* current, const float* expected, float* frequency, int bins,
                    float invOmega, float binHz)
{
    run({.step = Step::Frequencies,
         .count = bins,
         .in = {previous, current, expected},
         .out = {frequency, nullptr},
         .constant = {invOmega, binHz, 0.0f}});
}

void advance(const float* frequency, float* synthesis, int bins, float hopSeconds)
{
    run({.step = Step::Advance,
         .count = bins,
         .in = {frequency, nullptr, nullptr},
         .out = {synthesis, nullptr},
         .constant = {0.0f, 0.0f, hopSeconds}});
}

void rect(const float* magnitude, const float* phase, float* re, float* im, int bins)
{
    run({.step = Step::Rect, .count = bins, .in = {magnitude, phase, nullptr}, .out = {re, im}});
}

void rescale(const float* magnitude, const float* target, float* re, float* im, int bins)
{
    run({.step = Step::Rescale, .count = bins, .in = {magnitude, target, nullptr}, .out = {re, im}});
}

void cosines(const float* phase, float* out, int count)
{
    run({.step = Step::Cosines, .count = count, .in = {phase, nullptr, nullptr}, .out = {out, nullptr}});
}

void envelope(const float* magnitude, float* envelope, int bins, float attack, float decay)
{
    run({.step = Step::Envelope,
         .count = bins,
         .in = {magnitude, nullptr, nullptr},
         .out = {envelope, nullptr},
         .constant = {attack, decay, 0.0f}});
}

void crossfade(const float* tail, const float* window, float* p, int overlap, float scale)
{
    run({.step = Step::Crossfade,
         .count = overlap,
         .in = {tail, window, nullptr},
         .out = {p, nullptr},
         .constant = {scale, 0.0f, 0.0f},
         .first = overlap - 1});
}

namespace {

using Base = Lane<Isa::Baseline>;

Base::V broadcast(float x)
{
    return Base::V{} + x;
}

} // namespace

float principal(float x)
{
    return Base::principal(broadcast(x))[0];
}

float atan2(float y, float x)
{
    return Base::atan2(broadcast(y), broadcast(x))[0];
}

void sincos(float x, float& sine, float& cosine)
{
    Base::V s, c;
    Base::sincos(broadcast(x), s, c);
    sine = s[0];
    cosine = c[0];
}

} // namespace pv
