#include "Amp/tarnOneEQ5.h"

#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>

namespace {

constexpr float kDefaults[tarnOneEQ5::kNumParams] = {
    0, 60, 0.7f, 0, 0, 0, 120, 0.7f, 0, 0, 0, 250, 0.7f, 0, 0, 0, 500, 0.7f, 0, 0, 0.5f, 1000, 0.7f, 0, 0,
};

const wchar_t* const kKindFormats[] = {L"EQ%d PK type", L"EQ%d LS type", L"EQ%d HS type", L"EQ%d LP type",
                                       L"EQ%d HP type"};

// Any kind beyond the five named ones reads as "xx"; the bound only keeps
// the index of wild values representable.
constexpr int kKindLimit = 1000000;

} // namespace

tarnOneEQ5::tarnOneEQ5()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, kDefaults[i]);
    onSampleRateChanged();
}

void tarnOneEQ5::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    const int b = index / kNumFields;
    FilterSlot& band = bands_[static_cast<size_t>(b)];
    switch (index % kNumFields) {
    case kGain:
        band.gainDb = std::clamp(value, -50.0f, 50.0f);
        updateEQ(b);
        break;
    case kFrequency:
        band.frequencyHz = std::clamp(value, 30.0f, 20000.0f);
        updateEQ(b);
        break;
    case kQ:
        band.q = std::clamp(value, 0.2f, 100.0f);
        updateEQ(b);
        break;
    case kKind:
        band.kind = parameterIndex(value, -kKindLimit, kKindLimit);
        updateEQ(b);
        break;
    case kOn:
        band.on = value > 0.5f;
        break;
    }
    params_[static_cast<size_t>(index)] = value;
}

float tarnOneEQ5::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

void tarnOneEQ5::updateEQ(int b)
{
    FilterSlot& band = bands_[static_cast<size_t>(b)];
    band.set(band.gainDb, band.frequencyHz, band.q, band.kind);
}

std::wstring tarnOneEQ5::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    const int b = index / kNumFields;
    const FilterSlot& band = bands_[static_cast<size_t>(b)];
    switch (index % kNumFields) {
    case kGain:
        return getParameterText(index, band.gainDb);
    case kFrequency:
        return getParameterText(index, band.frequencyHz);
    case kQ:
        return getParameterText(index, band.q);
    case kKind:
        if (band.kind >= kPeaking && band.kind <= kHighPass)
            return wstringWithFormat(kKindFormats[band.kind], b);
        return wstringWithFormat(L"EQ%d xx type", b);
    default:
        return wstringWithFormat(band.on ? L"EQ%d on" : L"EQ%d off", b);
    }
}

std::wstring tarnOneEQ5::getParameterText(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    const int b = index / kNumFields;
    switch (index % kNumFields) {
    case kGain:
        return wstringWithFormat(L"EQ%d %1.2f dB", b, value);
    case kFrequency:
        return wstringWithFormat(L"EQ%d %1.2f Hz", b, value);
    case kQ:
        return wstringWithFormat(L"EQ%d %1.2f Q", b, value);
    case kKind:
        return wstringWithFormat(L"EQ%d %1.0f type", b, value);
    default:
        return wstringWithFormat(L"EQ%d on", b);
    }
}

DravikLib::IFxCommon::TypeAndValueList tarnOneEQ5::getParameterTypeAndValueList(int index)
{
    if (index >= 0 && index < kNumParams && index % kNumFields == kKind)
        return {1, {0.0f, 0.001f, 0.002f, 0.003f, 0.004f}};
    return {0, {0.0f, 1.0f}};
}

void tarnOneEQ5::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        float* work = work_.resizeTo(numSamples);
        std::copy_n(in[0], numSamples, work);
        for (auto& band : bands_)
            band.run(work, numSamples);
        std::copy_n(work, numSamples, out[0]);
    });
}

void tarnOneEQ5::reset()
{
    // Called between a power fade-out and the fade-in: no ringing of the old
    // signal into the fade-in.
    for (auto& band : bands_)
        band.clearHistory();
}

void tarnOneEQ5::onSampleRateChanged()
{
    work_.reserve(maxBlockSize());
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}
