#include "VolNormalization/ComputeLKFS.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Sample Count"},
    {.name = "Energy"},
    {.name = "Loudness"},
};

} // namespace

ComputeLKFS::ComputeLKFS()
    : FxFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
}

void ComputeLKFS::onSampleRateChanged()
{
    // The two-stage K-weighting, designed at the running rate rather than with
    // fixed 48 kHz coefficients. The memories are kept across a redesign.
    for (int c = 0; c < 2; ++c) {
        filters[2 * c].setHS(4.0f, 1500.0f, 4.0092955f, rate());
        filters[2 * c + 1].setHP(0.0f, 38.0f, 0.5f, rate());
    }
}

void ComputeLKFS::applyParameter(int index, float value)
{
    switch (index) {
    case kSampleCount:
        // Truncated as a cast would, bounded (NaN gives 0): a count never
        // converts undefinedly and never goes negative.
        sample_count = boundedIndex(static_cast<double>(value), 0, INT_MAX);
        break;
    case kEnergy:
        value = std::isnan(value) ? 0.0f : value;
        energy = {value, value};
        break;
    case kLoudness:
        value = std::isnan(value) ? 0.0f : value;
        loudness = {value, value};
        break;
    default:
        break;
    }
}

float ComputeLKFS::getParameter(int index)
{
    return index == kLoudness ? getLKFS() : 0.0f;
}

std::wstring ComputeLKFS::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

float ComputeLKFS::getLKFS()
{
    if (sample_count != 0) {
        for (int c = 0; c < 2; ++c)
            loudness[c] = 10.0f * std::log10(energy[c] / static_cast<float>(sample_count)) - 0.691f;
    } else {
        loudness = {0.0f, 0.0f};
    }
    return std::max(loudness[0], loudness[1]);
}

void ComputeLKFS::reset()
{
    // The running sums and the filter memories stay across power switching
    // and resets. A sum that input far beyond full scale made infinite (or
    // NaN) can never come back, so then the measurement starts again, its
    // filters at rest too (a finite memory that large would overflow the sum
    // once more).
    for (auto& f : filters)
        f.clearHistoryIfNonFinite();
    if (!std::isfinite(energy[0]) || !std::isfinite(energy[1])) {
        energy = {0.0f, 0.0f};
        sample_count = 0;
        for (auto& f : filters)
            f.clearHistory();
    }
}

void ComputeLKFS::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int n = param.iNumSamples;
        if (n <= 0)
            return;
        const int channels = std::min(param.iChannels, 2);
        for (int c = 0; c < channels; ++c) {
            float* x = param.inputs[c];
            filters[2 * c].vDSP_process(x, x, static_cast<unsigned>(n));
            filters[2 * c + 1].vDSP_process(x, x, static_cast<unsigned>(n));
            float sum = energy[c];
            for (int i = 0; i < n; ++i)
                sum += x[i] * x[i];
            energy[c] = sum;
        }
        // A sink: its output is silence, the same whether or not the host
        // hands one buffer as input and output (in place the weighted
        // signal would otherwise be heard).
        for (int c = 0; c < param.iChannels; ++c)
            std::fill(param.outputs[c], param.outputs[c] + n, 0.0f);
        sample_count += n;
    });
}
