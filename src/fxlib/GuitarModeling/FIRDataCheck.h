#pragma once

#include "Common/FxFrame.h"

#include <vector>

// Holds one designed FIR (2048 taps, 8192 bytes of binary data 0) and turns
// it to minimum phase when its energy sits in the middle, so that the first
// half of the taps holds the filter. Carried as an effect only for its binary
// data; created inside the guitar-modelling effects, never by the registry.
// Designs allocate: use it off the audio thread.
class FIRDataCheck : public FxFrame {
public:
    static constexpr int kTapCount = 2048;
    static constexpr int kDataBytes = kTapCount * static_cast<int>(sizeof(float));

    FIRDataCheck();
    ~FIRDataCheck() override = default;

    void onSampleRateChanged() override {}
    void process(float** in, float** out, int numSamples) override;

    // Index 0 only: copies the held taps (8192 bytes) once taps were set.
    bool getBinaryData(int dataId, void* buffer, int bufferSize) override;
    // 8192 for index 0 once taps were set, else 0.
    int getBinaryDataSize(int dataId) override;
    // Index 0 with 8192 bytes: holds the taps and runs MinimumPhaseCheck on
    // them, returning whether they were transformed.
    bool setBinaryData(int dataId, void* data, int size) override;

    // Copies n taps in; when the first quarter holds some energy
    // (e1 = sum |h| over taps 0 .. n/4 - 1 above 0.00001) and the middle
    // quarter (taps n/4 + n/8 onward, n/4 of them) more than three times as
    // much, replaces them by their minimum-phase form and returns true.
    bool MinimumPhaseCheck(const float* taps, int n);

    const std::vector<float>& taps() const { return taps_; }

private:
    // The one parameter is only stored.
    void applyParameter(int, float) override {}
    bool hasData_ = false;
    std::vector<float> taps_ = std::vector<float>(kTapCount, 0.0f);
};
