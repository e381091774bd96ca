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

// The whole of a paired effect's processPaired: twin must be another T with
// the same block length (else nothing runs and the answer is false); then
// both(a, inA, outA, b, inB, outB, n) runs where both instances are on and
// one(x, in, out, n) where only x is.
template <class T, class Both, class One>
bool processTwinWithFade(T& self, DravikLib::IFxCommon& twin, const FxCommon::ProcessParam& mine,
                         const FxCommon::ProcessParam& theirs, Both&& both, One&& one)
{
    auto* other = dynamic_cast<T*>(&twin);
    if (other == nullptr || other == &self || mine.iNumSamples != theirs.iNumSamples)
        return false;
    const int n = mine.iNumSamples;
    float* inA = mine.inputs[0];
    float* outA = mine.outputs[0];
    float* inB = theirs.inputs[0];
    float* outB = theirs.outputs[0];
    processPairWithFade(
        self, mine, *other, theirs, [&] { both(self, inA, outA, *other, inB, outB, n); },
        [&] { one(self, inA, outA, n); }, [&] { one(*other, inB, outB, n); });
    return true;
}
