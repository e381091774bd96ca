#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxCommon.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

// The frame of the drive effects (overdrives, distortions, fuzzes, boosts,
// preamp pedals): one instance per channel, parameters stored within 0..1
// (an outside or NaN value is held to the range before any law sees it, so
// no law divides by zero or reads outside a table), indexes outside the
// count ignored, and the block body run through the power fade on channel 0.
//
// The knobs the models glide once per block move once per control step of
// kControlStep samples of the stream instead, wherever the host's blocks
// begin and end: the host's blocks are cut at the steps, so an effect sounds
// the same at every block length and every buffer a model sizes for
// maxBlockSize() is long enough. The body always reads an input that is not
// its output (a block processed in place is copied first) and never sees a
// non-finite input sample (such samples enter as silence) nor one beyond
// kInputBound (held there; 60 dB over full scale, where the drives' gains of
// up to 60 dB more still leave room in a float), so no filter state is
// poisoned by one.
class DriveFx : public FxCommon {
public:
    static constexpr int kMaxParameters = 16;
    static constexpr int kControlStep = 128;
    static constexpr float kInputBound = 1024.0f;

    int getNumParameters() override { return numParameters_; }
    // Holds the value to 0..1, stores it, then applies the model's law.
    void setParameter(int index, float value) override;
    // The stored value; 0 for an index outside the count.
    float getParameter(int index) override;
    using FxCommon::getParameterText;
    // "%1.1f" of ten times the stored value; models with labelled switches
    // give their labels.
    std::wstring getParameterText(int index) override;
    void process(float** in, float** out, int numSamples) override;
    void fxOnSampleRateChanged() override;

    // "%1.1f" of ten times the value ("3.5" for 0.35).
    static std::wstring knobText(float value);

protected:
    explicit DriveFx(int numParameters);

    // The model's law for a parameter whose value (within 0..1) is stored.
    virtual void applyParameter(int index, float value) = 0;
    // Once at the start of every control step: the glides of the knobs the
    // model moves once per block, and what follows from them.
    virtual void stepControls() {}
    // A piece of channel 0 within one control step: 1 <= n <= kControlStep
    // and n <= maxBlockSize(). x is never the memory of y.
    virtual void processBlock(const float* x, float* y, int n) = 0;

    bool validIndex(int index) const { return index >= 0 && index < numParameters_; }
    // The longest piece processBlock is handed: what per-block buffers need.
    int blockCapacity() { return std::min(maxBlockSize(), kControlStep); }
    // The stored values of the indexes given, applied again in that order.
    void reapply(std::initializer_list<int> indexes);
    // For models that take the whole block description: the fade covers its
    // channel count, the body channel 0 only.
    void processDescription(const ProcessParam& param);

private:
    void runBody(const float* in, float* out, int numSamples);

    std::array<float, kMaxParameters> values_{};
    int numParameters_;
    int stepPosition_ = 0; // samples of the current control step already processed
    AutoBuffer input_;
};
