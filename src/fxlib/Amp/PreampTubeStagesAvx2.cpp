// The AVX2 kernel of the preamp's two-stage pipeline
// (PreampTubeStagesLanes.h).
#include "Amp/PreampTubeStagesLanes.h"

#include "platform/VectorDispatch.h"

namespace preampstages {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The three biquads of both chains in one register: the first stage's wave
// in lanes 0 to 3 (its first biquad in 0 and 1, its second two samples
// behind in 2 and 3), the second stage's biquad in lanes 4 and 5 (6 and 7
// idle, their coefficients 0), each lane with its own filter's float
// operations, so one step does the work of three.
struct Avx2TwoStagesPack {
    using V = platform::FloatsOf<platform::Isa::Avx2>;
    V b0, b1, b2, a1, a2, z1, z2, z3, z4;

    [[gnu::always_inline]] static V joined(Pair low, Pair high)
    {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    [[gnu::always_inline]] static Pair lowOf(V v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
    [[gnu::always_inline]] static Pair highOf(V v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
    // The first stage's lanes of fresh and the second's of old, or the
    // other way round.
    template <bool First>
    [[gnu::always_inline]] static V merged(V fresh, V old)
    {
        if constexpr (First)
            return __builtin_shufflevector(fresh, old, 0, 1, 2, 3, 12, 13, 14, 15);
        else
            return __builtin_shufflevector(old, fresh, 0, 1, 2, 3, 12, 13, 14, 15);
    }

    Avx2TwoStagesPack(const PairBiquad& p0, const PairBiquad& p1, const PairBiquad& q)
    {
        const PairBiquad w = twoInOne(p0, p1);
        b0 = joined(w.b0, q.b0);
        b1 = joined(w.b1, q.b1);
        b2 = joined(w.b2, q.b2);
        a1 = joined(w.a1, q.a1);
        a2 = joined(w.a2, q.a2);
        z1 = joined(w.z1, q.z1);
        z2 = joined(w.z2, q.z2);
        z3 = joined(w.z3, q.z3);
        z4 = joined(w.z4, q.z4);
    }
    template <bool First, bool Second>
    [[gnu::always_inline]] void step(Pair firstIn, Pair secondIn, Pair& firstOut, Pair& secondOut)
    {
        const V x = joined(firstIn, secondIn);
        if constexpr (First && Second) {
            const V y = directFormOneStep(x, b0, b1, b2, a1, a2, z1, z2, z3, z4);
            firstOut = lowOf(y);
            secondOut = highOf(y);
        } else {
            V n1 = z1, n2 = z2, n3 = z3, n4 = z4;
            const V y = directFormOneStep(x, b0, b1, b2, a1, a2, n1, n2, n3, n4);
            z1 = merged<First>(n1, z1);
            z2 = merged<First>(n2, z2);
            z3 = merged<First>(n3, z3);
            z4 = merged<First>(n4, z4);
            if constexpr (First)
                firstOut = lowOf(y);
            else
                secondOut = highOf(y);
        }
    }
    void takeFirst(PairBiquad& p0, PairBiquad& p1) const
    {
        PairBiquad w = p0;
        w.z1 = lowOf(z1);
        w.z2 = lowOf(z2);
        w.z3 = lowOf(z3);
        w.z4 = lowOf(z4);
        apart(w, p0, p1);
    }
    void takeSecond(PairBiquad& q) const
    {
        q.z1 = highOf(z1);
        q.z2 = highOf(z2);
        q.z3 = highOf(z3);
        q.z4 = highOf(z4);
    }
};

#pragma GCC diagnostic pop

} // namespace

[[gnu::target("avx2"), gnu::flatten]] void runTwoStagesAvx2(TwoStages& stages, float* xa, float* xb, int m)
{
    runTwoStagesOf<Avx2TwoStagesPack>(stages, xa, xb, m);
}

} // namespace preampstages
