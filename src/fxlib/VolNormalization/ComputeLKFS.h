#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"

#include <array>
#include <cstdint>

// Loudness meter of the loudness twin chain: K-weights the signal reaching
// it (in place) and integrates the mean square per channel since the owner
// last reset the sums through parameters 0 and 1. A sink: its output is
// silence, in place or not.
class ComputeLKFS : public FxFrame {
public:
    enum Param {
        kSampleCount, // samples per channel accumulated; written truncated to an integer
        kEnergy,      // both running sums of squares
        kLoudness,    // reading measures, LKFS; writing sets both results until the next read
        kNumParams
    };

    ComputeLKFS();

    // Nothing written is read back: the loudness reads a measurement, the
    // rest 0, and the stored texts read the same.
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    // Ungated mean square of each channel in LKFS; the larger of the two.
    float getLKFS();
    // Power switching and resets leave finite running sums alone.
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }

private:
    void applyParameter(int index, float value) override;

    std::array<float, 2> energy{};
    std::array<float, 2> loudness{};
    // Wide: a measurement nobody restarts runs past 2^31 samples in a day.
    std::int64_t sample_count = 0;
    // Pre-filter shelf and high-pass of channel 0, then of channel 1.
    std::array<FiltBiquad, 4> filters;
};
