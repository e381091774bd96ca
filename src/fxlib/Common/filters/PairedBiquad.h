#pragma once

#include "Common/filters/BiquadStep.h"
#include "Common/filters/FiltBiquad.h"
#include "platform/VectorDispatch.h"

// Two biquads' samplers in lanes 0 and 1 of one baseline register (the other
// lanes idle at 0), so that one chain of steps runs both: two channels of a
// filter, or the same filter of two instances. Both samplers take the same
// path, the one step is told; each lane does its sampler's float operations
// in the sampler's own order, so each keeps its results bit for bit.
struct PairedBiquad {
    using Pair = platform::FloatsOf<platform::Isa::Baseline>;

    PairedBiquad(const FiltBiquad::Sampler& a, const FiltBiquad::Sampler& b)
        : b0{a.b0, b.b0}, b1{a.b1, b.b1}, b2{a.b2, b.b2}, a1{a.a1, b.a1}, a2{a.a2, b.a2}, z1{a.z1, b.z1},
          z2{a.z2, b.z2}, z3{a.z3, b.z3}, z4{a.z4, b.z4}
    {
    }

    template <bool scalarPath>
    [[gnu::always_inline]] Pair step(Pair x)
    {
        return samplerStep<scalarPath>(x, b0, b1, b2, a1, a2, z1, z2, z3, z4);
    }

    // Lane k's state into s.
    void keep(FiltBiquad::Sampler& s, int k) const
    {
        s.z1 = z1[k];
        s.z2 = z2[k];
        s.z3 = z3[k];
        s.z4 = z4[k];
    }
    // s with the state of lane k.
    FiltBiquad::Sampler lane(FiltBiquad::Sampler s, int k) const
    {
        keep(s, k);
        return s;
    }

    Pair b0, b1, b2, a1, a2, z1, z2, z3, z4;
};
