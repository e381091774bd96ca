#pragma once

#include "Common/pitch/PvPhaseVocoder.h"

// What the one-way shifters have in common around their hop: the reset and
// the host and core blocks. A core block queues its input, runs the
// shifter's hop() while at least its intake() core samples wait, and serves
// as many samples as it took.
template <class Shifter>
class PvPlainShifter : public PvPhaseVocoder {
public:
    void reset() { clearState(); }
    // One host block; in and out may be the same buffer.
    void process(float* in, float* out, int n)
    {
        processHost(in, out, n, [this](const float* x, float* y, int m) { core_process(x, y, m); });
    }
    void core_process(const float* in, float* out, int m)
    {
        if (!queueInput(in, m))
            return;
        Shifter& shifter = static_cast<Shifter&>(*this);
        while (inputWaiting() >= shifter.intake())
            shifter.hop();
        serveOutput(out, m);
    }

protected:
    using PvPhaseVocoder::PvPhaseVocoder;
};
