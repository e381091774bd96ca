#pragma once

#include "System/DualPathFrame.h"

// Pass-through of the four channel slots of a dual-path block (path A
// channels 0 and 1, then path B's; one channel per path uses slots 0 and 2).
// The middle-effect mixer and splitter each hold one. Its one parameter is
// stored and changes nothing.
class MiddleFxRouting : public DualPathFrame {
public:
    enum Param {
        kUnused, // stored only
        kNumParams
    };

    MiddleFxRouting();
    void reset() override {}
    void onSampleRateChanged() override { reset(); }
    void process(const ProcessParam& param) override;

private:
    void applyParameter(int, float) override {}
};
