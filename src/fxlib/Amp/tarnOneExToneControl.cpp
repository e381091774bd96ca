#include "Amp/tarnOneExToneControl.h"

#include "Common/DspMath.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

tarnOneExToneControl::tarnOneExToneControl()
{
    onSampleRateChanged();
    setParameter(kType, 0.0f);
    setParameter(kValue, 0.5f);
}

void tarnOneExToneControl::setParameter(int index, float value)
{
    if (index == kType) {
        type_ = parameterIndex(value, -1, kNumExToneTypes - 1);
        resetAllFilters();
        setParameter(kValue, params_[kValue]);
        params_[kType] = value;
    } else if (index == kValue) {
        value_ = value;
        updateToneFilters();
        params_[kValue] = value;
    }
}

float tarnOneExToneControl::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring tarnOneExToneControl::typeText(float value) const
{
    if (type_ < 0)
        return wstringWithFormat(L"%1.1f", value * 10.0f);
    return wstringWithFormat(exToneType(type_).name);
}

std::wstring tarnOneExToneControl::getParameterText(int index)
{
    if (index == kType)
        return typeText(params_[kType]);
    return getParameterText(index, getParameter(index));
}

std::wstring tarnOneExToneControl::getParameterText(int index, float value)
{
    if (index == kType)
        return typeText(value);
    return wstringWithFormat(L"%1.1f", value * 10.0f);
}

DravikLib::IFxCommon::TypeAndValueList tarnOneExToneControl::getParameterTypeAndValueList(int index)
{
    if (index != kType)
        return {0, {0.0f, 1.0f}};
    std::vector<float> values;
    for (int i = 0; i < kNumExToneTypes; ++i)
        values.push_back(static_cast<float>(i) / 1000.0f);
    return {1, values};
}

void tarnOneExToneControl::resetAllFilters()
{
    for (auto& s : slots_)
        s.reset();
    outputGain_ = 1.0f;
}

void tarnOneExToneControl::updateToneFilters()
{
    if (type_ < 0 || type_ >= kNumExToneTypes)
        return;
    const ExToneType& t = exToneType(type_);
    // The tables cover the knob's travel only; a value outside it (or NaN)
    // reads the nearest end instead of extrapolating into unstable designs.
    const float v = std::fmax(0.0f, std::fmin(1.0f, value_));
    const float x = t.xOffset + t.xScale * v;
    const auto& rows = t.rows;
    size_t seg = 0;
    while (seg + 2 < rows.size() && !(x <= rows[seg + 1].x))
        ++seg;
    const ExToneRow& a = rows[seg];
    const ExToneRow& b = rows[seg + 1];
    const float f = (x - a.x) / (b.x - a.x);
    auto lerp = [f](float from, float to) { return from + (to - from) * f; };
    for (size_t k = 0; k < t.kinds.size(); ++k) {
        FilterSlot& s = slots_[k];
        s.set(lerp(a.slots[k][0], b.slots[k][0]), lerp(a.slots[k][1], b.slots[k][1]),
              lerp(a.slots[k][2], b.slots[k][2]), t.kinds[k]);
        s.on = true;
    }
    outputGain_ = dbToGain(lerp(a.outputDb, b.outputDb));
}

void tarnOneExToneControl::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        float* work = work_.resizeTo(numSamples);
        std::copy_n(in[0], numSamples, work);
        for (auto& s : slots_)
            s.run(work, numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[0][i] = work[i] * outputGain_;
    });
}

void tarnOneExToneControl::reset()
{
    // The frame resets between a power fade-out and the fade-in; the old
    // filter memories would ring into the silence that starts the fade-in.
    for (auto& s : slots_)
        s.clearHistory();
}

void tarnOneExToneControl::onSampleRateChanged()
{
    work_.reserve(maxBlockSize());
    setParameter(kType, params_[kType]);
    setParameter(kValue, params_[kValue]);
}
