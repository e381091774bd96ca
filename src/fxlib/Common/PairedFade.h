#pragma once

#include "Common/FxCommon.h"

// Runs the two mono instances of a stereo pair through their power switches
// at once: each instance's switch applied as its own process applies it, the
// other's nested inside, so both bodies run as one, both(), where both run,
// and each alone, onlyA() or onlyB(), where only that one runs.
template <class Both, class OnlyA, class OnlyB>
void processPairWithFade(FxCommon& a, const FxCommon::ProcessParam& pa, FxCommon& b, const FxCommon::ProcessParam& pb,
                         Both&& both, OnlyA&& onlyA, OnlyB&& onlyB)
{
    const int n = pa.iNumSamples;
    bool ranA = false;
    a.processWithFade(pa.inputs, pa.outputs, n, 1, [&] {
        ranA = true;
        bool ranB = false;
        b.processWithFade(pb.inputs, pb.outputs, n, 1, [&] {
            ranB = true;
            both();
        });
        if (!ranB)
            onlyA();
    });
    if (!ranA)
        b.processWithFade(pb.inputs, pb.outputs, n, 1, [&] { onlyB(); });
}
