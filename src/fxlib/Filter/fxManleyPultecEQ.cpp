#include "Filter/fxManleyPultecEQ.h"

#include "Common/FilterSeries.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"
#include "Filter/EQDesign.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::array<float, 5> kLowHz = {20.0f, 30.0f, 60.0f, 90.0f, 120.0f};
constexpr std::array<float, 11> kHighBoostHz = {1000.0f,  1500.0f,  2000.0f,  3000.0f,  4000.0f, 5000.0f,
                                                8000.0f,  10000.0f, 12000.0f, 14000.0f, 16000.0f};
constexpr std::array<float, 5> kHighAttenHz = {4000.0f, 8000.0f, 12000.0f, 16000.0f, 20000.0f};

template <size_t N>
float choice(const std::array<float, N>& table, float value)
{
    return table[static_cast<size_t>(parameterIndex(value, 0, static_cast<int>(N) - 1))];
}

// The choice lists as parameter values: index / 1000.
std::vector<float> choiceValues(int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<float>(i) / 1000.0f);
    return values;
}

bool linked(float v)
{
    return v > 0.5f;
}

} // namespace

fxManleyPultecEQ::fxManleyPultecEQ()
{
    for (int i = 0; i < kNumParams; ++i) {
        float v = 0.5f;
        if (i == kLink)
            v = 0.0f;
        else if (i == kRightOffset + kHighWidth)
            v = 0.01f;
        setParameter(i, v);
    }
}

float fxManleyPultecEQ::lowHz(float value)
{
    return choice(kLowHz, value);
}

float fxManleyPultecEQ::highBoostHz(float value)
{
    return choice(kHighBoostHz, value);
}

float fxManleyPultecEQ::highAttenHz(float value)
{
    return choice(kHighAttenHz, value);
}

void fxManleyPultecEQ::capability(DravikLib::FxCapability& cap)
{
    cap.channelMode = 2;
}

void fxManleyPultecEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    apply(index);
    if (index == kLink && linked(value))
        for (int i = 0; i < kLink; ++i)
            setParameter(kRightOffset + i, params_[static_cast<size_t>(i)]);
    if (linked(params_[kLink]) && mirrorGuard_ && index != kLink) {
        mirrorGuard_ = false;
        setParameter(index < kLink ? index + kRightOffset : index - kRightOffset, value);
        mirrorGuard_ = true;
    }
}

void fxManleyPultecEQ::designHighBoost(int channel)
{
    const size_t base = channel == 0 ? 0 : kRightOffset;
    const float b = params_[base + kHighWidth];
    const float boost = params_[base + kHighBoost];
    const float hz = highBoostHz(params_[base + kHighBoostFreq]);
    filters_[static_cast<size_t>(channel)][kHighBoostPeak].setPK(eqdesign::gainDb((0.5f * b + 0.5f) * 20.0f * boost), hz,
                                                           eqdesign::quality(0.7f * b + 0.3f, 0.65f), rate());
}

void fxManleyPultecEQ::apply(int index)
{
    if (index == kLink)
        return;
    const int channel = index < kLink ? 0 : 1;
    const size_t base = channel == 0 ? 0 : kRightOffset;
    auto& f = filters_[static_cast<size_t>(channel)];
    const float lowFreq = lowHz(params_[base + kLowFreq]);
    switch (static_cast<int>(index - base)) {
    case kLowBoost:
    case kLowFreq:
    case kLowAtten:
        // A new frequency sets both low shelves again.
        f[kLowBoostShelf].setLS(eqdesign::gainDb(16.0f * params_[base + kLowBoost]), lowFreq, 1.0f, rate());
        f[kLowAttenShelf].setLS(eqdesign::gainDb(-20.0f * params_[base + kLowAtten]), lowFreq, 0.7f, rate());
        break;
    case kHighWidth:
    case kHighBoost:
    case kHighBoostFreq:
        designHighBoost(channel);
        break;
    default:
        f[kHighAttenShelf].setHS(eqdesign::gainDb(-21.0f * params_[base + kHighAtten]),
                                 highAttenHz(params_[base + kHighAttenFreq]), 1.0f, rate());
        break;
    }
}

float fxManleyPultecEQ::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring fxManleyPultecEQ::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring fxManleyPultecEQ::getParameterText(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return FxCommon::getParameterText(index, value);
    if (index == kLink)
        return value < 0.5f ? L"OFF" : L"ON";
    switch (index < kLink ? index : index - kRightOffset) {
    case kLowFreq:
        return wstringWithFormat(L"%1.0fHz", lowHz(value));
    case kHighBoostFreq:
        return wstringWithFormat(L"%1.1fkHz", highBoostHz(value) / 1000.0f);
    case kHighAttenFreq:
        return wstringWithFormat(L"%1.0fkHz", highAttenHz(value) / 1000.0f);
    default:
        return FxCommon::getParameterText(index, value);
    }
}

DravikLib::IFxCommon::TypeAndValueList fxManleyPultecEQ::getParameterTypeAndValueList(int index)
{
    if (index == kLink)
        return {1, {0.0f, 1.0f}};
    if (index >= 0 && index < kNumParams) {
        switch (index < kLink ? index : index - kRightOffset) {
        case kLowFreq:
        case kHighAttenFreq:
            return {1, choiceValues(5)};
        case kHighBoostFreq:
            return {1, choiceValues(11)};
        default:
            break;
        }
    }
    return {0, {0.0f, 1.0f}};
}

void fxManleyPultecEQ::onSampleRateChanged()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}

void fxManleyPultecEQ::reset()
{
    for (auto& channel : filters_)
        for (FiltBiquad& f : channel)
            f.clearHistory();
}

void fxManleyPultecEQ::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        if (param.iNumSamples <= 0)
            return;
        // A mono block runs the left controls only; channels past the second
        // are left alone.
        const int channels = std::min(param.iChannels, 2);
        for (int c = 0; c < channels; ++c) {
            FilterSeries series;
            for (FiltBiquad& f : filters_[static_cast<size_t>(c)])
                series.add(f);
            series.process(param.inputs[c], param.outputs[c], param.iNumSamples);
        }
    });
}
