#pragma once

#include "Common/FxCommon.h"

#include <array>
#include <vector>

// Four input slots (path A channels 0 and 1, then path B's) and four output
// slots for the effects of a dual-path section, with a powered-on effect run
// past its power fade.
struct DualPathHarness {
    explicit DualPathHarness(FxCommon& effect, int blockSize = 256, float rate = 44100.0f)
        : fx(effect), n(blockSize)
    {
        for (auto& s : in)
            s.assign(static_cast<size_t>(n), 0.0f);
        for (auto& s : out)
            s.assign(static_cast<size_t>(n), 0.0f);
        fx.prepare(rate, fx.maxBlockSize());
        fx.powerOn(true);
        // Two silent blocks carry the switch's fades; the effect's own state
        // is cleared by the reset between them.
        const int fadeBlocks = static_cast<int>(rate * 0.003f) / n + 2;
        for (int b = 0; b < fadeBlocks; ++b)
            run();
        for (auto& s : in)
            std::fill(s.begin(), s.end(), 0.0f);
    }

    // One block of channels per path (1 or 2).
    void run(int channels = 2)
    {
        float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        float* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        FxCommon::ProcessParam p{channels, n, ins, outs, ins};
        fx.process(p);
    }

    void fill(int slot, float value) { std::fill(in[slot].begin(), in[slot].end(), value); }

    FxCommon& fx;
    int n;
    std::array<std::vector<float>, 4> in, out;
};
