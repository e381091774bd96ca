/*
 * Mixes a list of generators into one output buffer, sixteen at a time. For each chunk of samples,
 * the state of a group is copied from its generators into a Lanes block, a kernel picked by the
 * group's mix of shapes advances it, and the changed fields are copied back. A group with a shape
 * the kernels don't cover uses the generators' own getVector instead. Both routes add into the
 * same sixteen-column rows, which are folded into the output once every group has run. Since state
 * returns to the generators after each chunk, chunks must run in time order.
 */
#include "Synth/WaveGeneratorBank.h"

#include "platform/VectorLanes.h"

#include <algorithm>
#include <cstring>

namespace {

using platform::Isa;

// The state of one register of generators (up to 16), as a kernel loads and
// stores it. Masks are -1 (set) or 0.
struct Lanes {
    alignas(64) float counter[16];
    alignas(64) float rate[16];
    alignas(64) float rateTarget[16];
    alignas(64) float depth[16];
    alignas(64) float depthTarget[16];
    alignas(64) float duty[16];
    alignas(64) float dutyTarget[16];
    alignas(64) float level[16];
    alignas(64) float sampleRate[16];
    alignas(64) float slew[16];
    alignas(64) float slewRounded[16];
    alignas(64) float gain[16];
    alignas(64) float fixedDuty[16];
    alignas(64) int rounded[16];
    alignas(64) int fixed[16];
    alignas(64) int square[16];
};

template <Isa isa>
struct Lane {
    static constexpr int lanes = platform::lanesOf(isa);
    // Registers per sixteen-lane group.
    static constexpr int registers = WaveGeneratorBank::kColumns / lanes;
    using V = platform::FloatsOf<isa>;
    using I = platform::IntsOf<isa>;

    [[gnu::always_inline]] static V load(const float* p)
    {
        V v;
        // Copying through memcpy puts no alignment or aliasing demand on the pointer, which
        // matters for rows and lane offsets narrower than 64 bytes.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static I loadInt(const int* p)
    {
        I v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }

    // Whether any lane of a comparison's mask is set.
    [[gnu::always_inline]] static bool any(const I& mask) { return platform::LaneOps<isa>::any(mask); }

    // WaveGenerator::wholePart, lane by lane.
    [[gnu::always_inline]] static V whole(V x)
    {
        // Clearing the sign bit gives the magnitude.
        const V magnitude = reinterpret_cast<V>(reinterpret_cast<I>(x) & 0x7fffffff);
        // From 2^23 upwards a float has no fractional part, so such lanes are returned as they
        // are. A NaN fails the comparison and also passes through.
        const I small = magnitude < 8388608.0f;
        // Large lanes are swapped for 0 before the conversion, because they may not fit an int.
        const V inRange = small ? x : V{} + 0.0f;
        V t = __builtin_convertvector(__builtin_convertvector(inRange, I), V);
        // The conversion truncates towards zero, so negative fractions need one step down: -2.5
        // becomes -2, which is greater than -2.5, and ends as -3.
        t = t > inRange ? t - 1.0f : t;
        return small ? t : x;
    }
};

// One sixteen-lane group over n samples, its registers interleaved so that
// their recursions overlap. Each lane does WaveGenerator::getValue and
// updateCnt's float operations in their order; partial rows are sixteen
// floats apart.
template <Isa isa, bool squares, bool triangles, bool rounded>
[[gnu::always_inline]] inline void laneBody(Lanes& s, float* partial, int n)
{
    using L = Lane<isa>;
    using V = typename L::V;
    using I = typename L::I;
    constexpr int R = L::registers;
    constexpr int W = L::lanes;
    V counter[R], rate[R], depth[R], duty[R], level[R];
    for (int r = 0; r < R; ++r) {
        counter[r] = L::load(s.counter + r * W);
        rate[r] = L::load(s.rate + r * W);
        depth[r] = L::load(s.depth + r * W);
        duty[r] = L::load(s.duty + r * W);
        level[r] = L::load(s.level + r * W);
    }
    const V infinity = V{} + __builtin_inff();

    for (int j = 0; j < n; ++j) {
        float* row = partial + j * WaveGeneratorBank::kColumns;
        for (int r = 0; r < R; ++r) {
            const int at = r * W;
            rate[r] = rate[r] + (L::load(s.rateTarget + at) - rate[r]) * WaveGenerator::kRateGlide;
            depth[r] = depth[r] + (L::load(s.depthTarget + at) - depth[r]) * WaveGenerator::kDepthGlide;
            duty[r] = duty[r] + (L::load(s.dutyTarget + at) - duty[r]) * WaveGenerator::kDutyGlide;
            // The period is in samples, as the counter advances by 1 per sample. A rate of 0 gives
            // an infinite period.
            const V period = L::load(s.sampleRate + at) / rate[r];
            V u = counter[r];
            // The counter was wrapped against the previous sample's period, and a gliding rate may
            // have shortened it since. With the counter at 99.5 and the period now 99, u becomes
            // 0.5. Only the phase read here is wrapped; the counter itself is wrapped further
            // down.
            const I beyond = u >= period;
            if (L::any(beyond)) [[unlikely]]
                u = beyond ? u - L::whole(u / period) * period : u;

            V squareValue{}, triangleValue{};
            if constexpr (squares) {
                const V D = duty[r] * period;
                V step = L::load(s.slew + at);
                if constexpr (rounded) {
                    // Rounded lanes use the plain step while the level lies strictly within the
                    // corner band, and the scaled step outside it. The test reads the level before
                    // this sample moves it.
                    const I inside = (level[r] > -WaveGenerator::kRoundedCorner) &
                                     (level[r] < WaveGenerator::kRoundedCorner);
                    step = (L::loadInt(s.rounded + at) & ~inside) ? L::load(s.slewRounded + at) : step;
                }
                // The square is slew-limited: the level falls towards -1 while u < D and rises
                // towards 1 for the rest of the period, by one step per sample. From 0.9 with a
                // step of 0.25, up is 1.15 and is held at 1. A NaN level fails both comparisons
                // and so lands on a limit.
                const V down = level[r] - step;
                const V up = level[r] + step;
                const V lower = down > -1.0f ? down : V{} - 1.0f;
                const V upper = up < 1.0f ? up : V{} + 1.0f;
                squareValue = u < D ? lower : upper;
                // In a mixed group the triangle lanes must keep their level, because it is written
                // back to their generators too.
                if constexpr (triangles)
                    level[r] = L::loadInt(s.square + at) ? squareValue : level[r];
                else
                    level[r] = squareValue;
            }
            if constexpr (triangles) {
                const V d = L::loadInt(s.fixed + at) ? L::load(s.fixedDuty + at) : duty[r];
                const V D = d * period;
                // x climbs from 0 to 1 over the first D samples and falls back over the rest. With
                // period 100 and d 0.25, u = 10 gives 0.4 and a value of -0.2, while u = 40 gives
                // 0.8 and 0.6. Both sides are computed in each lane, so a NaN on the side not
                // chosen is dropped.
                const V x = u < D ? u / D : 1.0f - (u - D) / (period - D);
                triangleValue = 2.0f * x - 1.0f;
            }
            V value;
            if constexpr (squares && triangles)
                value = L::loadInt(s.square + at) ? squareValue : triangleValue;
            else if constexpr (squares)
                value = squareValue;
            else
                value = triangleValue;
            // Depth scales the output only; the stored level stays unscaled, so the slew limits
            // remain -1 and 1.
            value = value * depth[r];
            L::store(row + at, L::load(row + at) + value * L::load(s.gain + at));

            V c = counter[r] + 1.0f;
            // An infinite period holds the counter at 0 rather than letting it grow without end.
            c = period < infinity ? c : V{} + 0.0f;
            // Subtracting the period, not resetting to 0, keeps the fraction: 99.75 + 1 against a
            // period of 100.25 leaves 0.5.
            c = c >= period ? c - period : c;
            const I still = c >= period;
            // One subtraction is not enough when the period is very short. With period 0.4 and
            // counter 0.3, c goes from 1.3 to 0.9, and the whole-period step brings it to about
            // 0.1.
            if (L::any(still)) [[unlikely]]
                c = still ? c - L::whole(c / period) * period : c;
            counter[r] = c;
        }
    }
    for (int r = 0; r < R; ++r) {
        L::store(s.counter + r * W, counter[r]);
        L::store(s.rate + r * W, rate[r]);
        L::store(s.depth + r * W, depth[r]);
        L::store(s.duty + r * W, duty[r]);
        L::store(s.level + r * W, level[r]);
    }
}

using LaneFn = void(Lanes&, float*, int);

template <bool squares, bool triangles, bool rounded>
void bodyBaseline(Lanes& s, float* p, int n)
{
    laneBody<Isa::Baseline, squares, triangles, rounded>(s, p, n);
}
// The shared body has to be inlined into this function to be compiled for its instruction set; the
// same holds for the AVX-512 wrapper.
template <bool squares, bool triangles, bool rounded>
[[gnu::target("avx2"), gnu::flatten]] void bodyAvx2(Lanes& s, float* p, int n)
{
    laneBody<Isa::Avx2, squares, triangles, rounded>(s, p, n);
}
template <bool squares, bool triangles, bool rounded>
[[gnu::target("avx512f"), gnu::flatten]] void bodyAvx512(Lanes& s, float* p, int n)
{
    laneBody<Isa::Avx512, squares, triangles, rounded>(s, p, n);
}

template <bool squares, bool triangles, bool rounded>
platform::Kernel<LaneFn> kernel(const char* name)
{
    return {name, bodyBaseline<squares, triangles, rounded>, bodyAvx2<squares, triangles, rounded>,
            bodyAvx512<squares, triangles, rounded>};
}

const platform::Kernel<LaneFn> squaresKernel = kernel<true, false, false>("synth.waveBank.squares");
const platform::Kernel<LaneFn> roundedKernel = kernel<true, false, true>("synth.waveBank.roundedSquares");
const platform::Kernel<LaneFn> trianglesKernel = kernel<false, true, false>("synth.waveBank.triangles");
// A mixed group may hold any of the five shapes, so rounding is compiled in and the per-lane masks
// decide who uses it.
const platform::Kernel<LaneFn> mixedKernel = kernel<true, true, true>("synth.waveBank.mixed");

// Separate bits, so that a group's shapes can be OR-ed together and equality with one value means
// that no other family is present.
enum Family { kSquares = 1, kTriangles = 2, kOther = 4 };

int familyOf(int type)
{
    switch (type) {
    case WaveGenerator::Square:
    case WaveGenerator::RoundedSquare: return kSquares;
    case WaveGenerator::Triangle:
    case WaveGenerator::SawUp:
    case WaveGenerator::SawDown: return kTriangles;
    default: return kOther;
    }
}

} // namespace

void WaveGeneratorBank::render(WaveGenerator* const* generators, const float* gains, int count, float* out, int n)
{
    for (int done = 0; done < n; done += kChunk)
        renderChunk(generators, gains, count, out + done, std::min(kChunk, n - done));
}

// n must not exceed kChunk, the number of rows partial_ and values scratch_ can hold. Generators
// sharing a group must be distinct: each lane works on its own copy, so one listed twice would
// advance only once there.
void WaveGeneratorBank::renderChunk(WaveGenerator* const* generators, const float* gains, int count, float* out,
                                    int n)
{
    if (n <= 0)
        return;
    float* partial = partial_.data();
    std::fill_n(partial, n * kColumns, 0.0f);
    Lanes lanes;
    for (int first = 0; first < count; first += kColumns) {
        const int used = std::min(kColumns, count - first);
        int families = 0;
        bool anyRounded = false;
        for (int k = 0; k < used; ++k) {
            families |= familyOf(generators[first + k]->type_);
            anyRounded = anyRounded || generators[first + k]->type_ == WaveGenerator::RoundedSquare;
        }
        // Column k is the same on this route as in the kernels, so the order of summation does not
        // depend on which one a group takes.
        if ((families & kOther) != 0) {
            // A group holding another shape runs generator by generator.
            for (int k = 0; k < used; ++k) {
                generators[first + k]->getVector(scratch_.data(), n);
                const float gain = gains[first + k];
                for (int j = 0; j < n; ++j)
                    partial[j * kColumns + k] = partial[j * kColumns + k] + scratch_[static_cast<size_t>(j)] * gain;
            }
            continue;
        }
        for (int k = 0; k < kColumns; ++k) {
            if (k >= used) {
                // A spare lane: rate 0 (an infinite period), depth and gain 0,
                // adding nothing.
                lanes.counter[k] = lanes.rate[k] = lanes.rateTarget[k] = 0.0f;
                lanes.depth[k] = lanes.depthTarget[k] = lanes.gain[k] = 0.0f;
                // A duty of 0 would make D = 0 times infinity, a NaN that depth and gain 0 could
                // not cancel.
                lanes.duty[k] = lanes.dutyTarget[k] = lanes.fixedDuty[k] = 0.5f;
                lanes.level[k] = 0.0f;
                // 1 / 0 gives the infinite period; 0 / 0 would give NaN.
                lanes.sampleRate[k] = 1.0f;
                lanes.slew[k] = lanes.slewRounded[k] = 0.0f;
                lanes.rounded[k] = lanes.fixed[k] = 0;
                lanes.square[k] = families == kSquares ? -1 : 0;
                continue;
            }
            const WaveGenerator& g = *generators[first + k];
            lanes.counter[k] = g.counter_;
            lanes.rate[k] = g.rate_;
            lanes.rateTarget[k] = g.rateTarget_;
            lanes.depth[k] = g.depth_;
            lanes.depthTarget[k] = g.depthTarget_;
            lanes.duty[k] = g.duty_;
            lanes.dutyTarget[k] = g.dutyTarget_;
            lanes.level[k] = g.level_;
            lanes.sampleRate[k] = g.sampleRate_;
            lanes.slew[k] = g.slewStep_;
            lanes.slewRounded[k] = g.slewStep_ * WaveGenerator::kRoundedSlewShare;
            lanes.gain[k] = gains[first + k];
            // Plain triangles also receive the saw-down duty here, but their fixed mask is 0, so
            // the kernel uses their gliding duty.
            lanes.fixedDuty[k] = g.type_ == WaveGenerator::SawUp ? WaveGenerator::kSawUpDuty : WaveGenerator::kSawDownDuty;
            lanes.rounded[k] = g.type_ == WaveGenerator::RoundedSquare ? -1 : 0;
            lanes.fixed[k] = g.type_ == WaveGenerator::SawUp || g.type_ == WaveGenerator::SawDown ? -1 : 0;
            lanes.square[k] = familyOf(g.type_) == kSquares ? -1 : 0;
        }
        if (families == kSquares)
            (anyRounded ? roundedKernel : squaresKernel)(lanes, partial, n);
        else if (families == kTriangles)
            trianglesKernel(lanes, partial, n);
        else
            mixedKernel(lanes, partial, n);
        // Only the fields the recursion changes go back, and only for used lanes, as spare ones
        // have no generator behind them.
        for (int k = 0; k < used; ++k) {
            WaveGenerator& g = *generators[first + k];
            g.counter_ = lanes.counter[k];
            g.rate_ = lanes.rate[k];
            g.depth_ = lanes.depth[k];
            g.duty_ = lanes.duty[k];
            g.level_ = lanes.level[k];
        }
    }
    // Float addition depends on its order, so regrouping these sums can change the result. Column
    // 13, for example, joins column 5 in s8[5], which then joins s8[1] in s4[1].
    for (int j = 0; j < n; ++j) {
        const float* p = partial + j * kColumns;
        float s8[8], s4[4];
        for (int c = 0; c < 8; ++c)
            s8[c] = p[c] + p[c + 8];
        for (int c = 0; c < 4; ++c)
            s4[c] = s8[c] + s8[c + 4];
        out[j] = (s4[0] + s4[2]) + (s4[1] + s4[3]);
    }
}
