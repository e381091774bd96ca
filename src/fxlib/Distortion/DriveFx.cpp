/*
 * Cuts the host's blocks into pieces that never cross a control step and hands each to the model's
 * processBlock(). Both entry points run runBody() through the power fade, and the position within
 * the step persists between calls, so one step may span several host blocks.
 */
#include "Distortion/DriveFx.h"


#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Whether every sample lies within the bound (NaN does not), in a loop
// without branches that the compiler vectorises.
bool allWithin(const float* x, int n, float bound)
{
    std::uint32_t outside = 0;
    // NaN fails <=, so the negated test counts it as outside.
    for (int i = 0; i < n; ++i)
        outside |= static_cast<std::uint32_t>(!(std::fabs(x[i]) <= bound));
    return outside == 0;
}

} // namespace

DriveFx::DriveFx(std::span<const FxParam> params)
    : FxFrame(params)
{
    input_.resizeTo(maxBlockSize());
}

void DriveFx::fxOnSampleRateChanged()
{
    if (input_.size != maxBlockSize())
        input_.resizeTo(maxBlockSize());
    FxCommon::fxOnSampleRateChanged();
}

void DriveFx::process(float** in, float** out, int numSamples)
{
    const int n = std::max(numSamples, 0);
    processWithFade(in, out, n, 1, [&] {
        if (in != nullptr && out != nullptr)
            runBody(in[0], out[0], n);
    });
}

void DriveFx::processDescription(const ProcessParam& param)
{
    const int n = std::max(param.iNumSamples, 0);
    processWithFade(param.inputs, param.outputs, n, param.iChannels, [&] {
        if (param.iChannels >= 1 && param.inputs != nullptr && param.outputs != nullptr)
            runBody(param.inputs[0], param.outputs[0], n);
    });
}

void DriveFx::runBody(const float* in, float* out, int numSamples)
{
    if (in == nullptr || out == nullptr)
        return;
    const int longest = std::max(1, std::min({maxBlockSize(), input_.size, kControlStep}));
    for (int done = 0; done < numSamples;) {
        if (stepPosition_ == 0)
            stepControls();
        // From position 100, with room for 128, a block of 300 runs as 28, 128, 128 and 16, with
        // stepControls() called before each piece but the first.
        const int n = std::min({numSamples - done, kControlStep - stepPosition_, longest});
        const float* x = in + done;
        // A separate input within the bound is read directly; otherwise the piece goes through
        // input_, so that writing y cannot change samples of x still to be read.
        if (x == out + done || !allWithin(x, n, kInputBound)) {
            for (int i = 0; i < n; ++i)
                input_.data[i] = std::isfinite(x[i]) ? std::clamp(x[i], -kInputBound, kInputBound) : 0.0f;
            x = input_.data;
        }
        processBlock(x, out + done, n);
        done += n;
        stepPosition_ = (stepPosition_ + n) % kControlStep;
    }
}
