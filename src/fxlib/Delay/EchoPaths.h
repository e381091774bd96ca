#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"

#include <array>

// The drum echo's two paths' own recursions in one loop: each path's input
// stage (high-pass, tube, treble pre-emphasis) on the signal going into its
// heads, and its tone (low then high shelf) on the heads' sum coming out.
// The four chains of both paths are independent within a piece, so each
// sample steps all of them side by side, the paths in vector lanes, where
// one chain at a time would wait on its own recursion. Each filter keeps the
// arithmetic of its block call (HPF_Process, poly4BiasProcess, the vector
// path of vDSP_process), so the outputs are those of the calls one after
// another, bit for bit.
namespace echopaths {

// The tube's biased quartic: post x quartic(clip(x pre + bias)).
struct Tube {
    float pre = 1.0f, bias = 0.0f, lower = -1.0f, upper = 1.0f, post = 1.0f;
    std::array<float, 5> c{};
};

struct Path {
    float* front = nullptr; // in place: the gained input to the heads' input
    float* back = nullptr;  // in place: the heads' sum to the toned echo
    FiltOnePole::HighPassSampler highPass{};
    Tube tube;
    // The vector path's samplers (FiltBiquad::sampler() with scalarPath
    // false), kept by the caller afterwards.
    FiltBiquad::Sampler emphasis, toneLow, toneHigh;
};

// Two paths over n samples each; the samplers end with the filters' state.
void run(Path& left, Path& right, int n);

} // namespace echopaths
