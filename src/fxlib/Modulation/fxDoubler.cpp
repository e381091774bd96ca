/*
 * Delays the right channel through a one-second circular line while the left passes unchanged and
 * acts as the detector. Each block is cut at step boundaries: the level gathered over one step is
 * judged as the next begins, which may draw a new delay and gain and decides whether that next
 * step may glide toward them. Measures, glides and write position carry over between calls, so a
 * step may span several blocks.
 */
#include "Modulation/fxDoubler.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float delaySeconds(float v)
{
    return 0.017f * v + 0.003f;
}

// The defaults are stored, not applied: the doubler starts at its own
// centre and a restore sets both.
constexpr FxParam kParams[] = {
    {.name = "Base Delay", .defaultValue = 0.5f},
    {.name = "Recentre", .defaultValue = 1.0f},
};

} // namespace

fxDoubler::fxDoubler()
    : FxFrame(kParams, Storage::AsGiven)
    , random_(Random31::deviceSeed())
{
    randomRange_ = 0.01f * rate();
    baseDelay_ = delayTarget_ = delay_ = 0.0115f * rate();
    onSampleRateChanged();
}

void fxDoubler::applyParameter(int index, float value)
{
    // The upper bound leaves room for a draw, which can add up to randomRange_ to the base, and
    // the lower bound of 1 reads the sample just written.
    if (index == kBaseDelay) {
        // Out-of-range values still read inside the line.
        const float longest = static_cast<float>(std::max(length_ - 2, 1)) - randomRange_;
        baseDelay_ = boundedValue(delaySeconds(value) * rate(), 1.0f, std::max(longest, 1.0f), 0.0115f * rate());
        // A re-centre since the last block takes the new base too, so a
        // restore may set the two in either order.
        if (recentred_)
            delay_ = delayTarget_ = baseDelay_;
    } else if (value > 0.5f) {
        delay_ = delayTarget_ = baseDelay_;
        recentred_ = true;
    }
}

std::wstring fxDoubler::getParameterText(int index)
{
    if (index == kBaseDelay)
        return wstringWithFormat(L"%2.0fms", delaySeconds(value(kBaseDelay)) * 1000.0f);
    return FxFrame::getParameterText(index);
}

void fxDoubler::reset()
{
    std::fill_n(line_.data, line_.size, 0.0f);
}

void fxDoubler::onSampleRateChanged()
{
    write_ = 0;
    randomRange_ = 0.01f * rate();
    length_ = std::max(static_cast<int>(rate()), 4);
    line_.resizeTo(length_);
    std::fill_n(line_.data, line_.size, 0.0f);
    // The base delay is bounded by length_ and randomRange_, so both must hold the new rate's
    // values first; the re-centre then moves the delay in use onto the new base.
    reapply({kBaseDelay});
    setParameter(kRecentre, 1.0f);
}

void fxDoubler::process(const ProcessParam& param)
{
    recentred_ = false;
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        if (n <= 0)
            return;
        if (param.inputs[0] != param.outputs[0])
            std::memmove(param.outputs[0], param.inputs[0], sizeof(float) * static_cast<size_t>(n));
        if (param.iChannels < 2)
            return;
        levelSteps_.run(n, n, [&](int at, int count, bool startsStep) {
            if (startsStep)
                endOfStep();
            block(param.inputs[1] + at, param.outputs[0] + at, param.outputs[1] + at, count);
        });
    });
}

void fxDoubler::endOfStep()
{
    level_ = static_cast<float>(std::sqrt(stepSquares_ / static_cast<double>(ControlSteps::kLength)));
    // After a zero level, any positive level divides to infinity and passes the ratio test, while
    // 0/0 is NaN and fails it.
    if (level_ / previousLevel_ > attackRatio_ && stepPeak_ > attackPeak_) {
        delayTarget_ = uniformSample(baseDelay_, baseDelay_ + randomRange_);
        gainTarget_ = std::pow(10.0f, 3.0f * random_.unit() / 20.0f);
    }
    // A peak above 0.03 alone gives a level of at least 0.03 / sqrt(128), about 0.0027, so a step
    // that draws is not silent and its targets wait for a later quiet step.
    silent_ = level_ <= silence_;
    previousLevel_ = level_;
    stepSquares_ = 0.0;
    stepPeak_ = 0.0f;
}

void fxDoubler::block(const float* right, const float* left, float* outRight, int n)
{
    // The step's measures, the glides and the write position run in locals:
    // the stores to the line and the output could alias the members, which
    // would chain every sample through memory.
    double squares = stepSquares_;
    float peak = stepPeak_;
    for (int i = 0; i < n; ++i) {
        const float x = left[i];
        squares += static_cast<double>(x) * x;
        const float a = std::fabs(x);
        if (a > peak) // a NaN never compares greater
            peak = a;
    }
    stepSquares_ = squares;
    stepPeak_ = peak;

    const bool silent = silent_;
    float* line = line_.data;
    const int lengthSamples = length_;
    const auto length = static_cast<float>(lengthSamples);
    const float delayTarget = delayTarget_, gainTarget = gainTarget_, glide = glide_;
    float delay = delay_, gain = gain_;
    int write = write_;
    for (int j = 0; j < n; ++j) {
        if (silent) {
            // Within glide of the target the delay lands on it exactly; otherwise it closes 0.05 %
            // of the gap per sample.
            delay = std::fabs(delayTarget - delay) < glide ? delayTarget : delay + (delayTarget - delay) * glide;
            gain += (gainTarget - gain) * 0.005f;
        }
        line[write] = right[j];
        if (++write == lengthSamples)
            write = 0;
        // With 44100 samples, write at 100 and a delay of 507.15, p is -407.15 and wraps to
        // 43692.85: 0.15 of sample 43692 plus 0.85 of 43693.
        float p = static_cast<float>(write) - delay;
        if (std::floor(p) < 0.0f)
            p += length;
        // A tiny negative p can round up to the full length when wrapped; the clamp then gives f =
        // 1, which reads line[0] rather than past the end.
        const int i = std::min(static_cast<int>(std::floor(p)), lengthSamples - 1);
        const int i1 = i + 1 == lengthSamples ? 0 : i + 1;
        const float f = p - static_cast<float>(i);
        outRight[j] = ((1.0f - f) * line[i] + f * line[i1]) * gain;
    }
    delay_ = delay;
    gain_ = gain;
    write_ = write;
}
