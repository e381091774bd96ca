/*
 * Runs two independent four-filter chains, one per channel, from two sets of eight controls with a
 * link switch between them. A change enters through setParameter, which stores it, has the filters
 * it touches redesigned by applyParameter, and repeats it on the other channel while linked. The
 * right channel's indices are the left's plus kRightOffset, and the mirroring and the design code
 * both rest on that layout. Frequencies come from fixed tables, picked by small parameter values
 * in steps of 0.001.
 */
#include "Filter/fxManleyPultecEQ.h"

#include "Common/filters/FilterSeries.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"
#include "Filter/EQDesign.h"

#include <algorithm>

namespace {

constexpr std::array<float, 5> kLowHz = {20.0f, 30.0f, 60.0f, 90.0f, 120.0f};
constexpr std::array<float, 11> kHighBoostHz = {1000.0f,  1500.0f,  2000.0f,  3000.0f,  4000.0f, 5000.0f,
                                                8000.0f,  10000.0f, 12000.0f, 14000.0f, 16000.0f};
constexpr std::array<float, 5> kHighAttenHz = {4000.0f, 8000.0f, 12000.0f, 16000.0f, 20000.0f};

// Picks a table entry by its number in thousandths, so 0.002 selects entry 2, which is 60 Hz in
// kLowHz. The range passed on ends at the last entry of the table.
template <size_t N>
float choice(const std::array<float, N>& table, float value)
{
    return table[static_cast<size_t>(parameterIndex(value, 0, static_cast<int>(N) - 1))];
}

bool linked(float v)
{
    return v > 0.5f;
}

std::wstring lowFreqText(float value)
{
    return wstringWithFormat(L"%1.0fHz", fxManleyPultecEQ::lowHz(value));
}

std::wstring highBoostFreqText(float value)
{
    return wstringWithFormat(L"%1.1fkHz", fxManleyPultecEQ::highBoostHz(value) / 1000.0f);
}

std::wstring highAttenFreqText(float value)
{
    return wstringWithFormat(L"%1.0fkHz", fxManleyPultecEQ::highAttenHz(value) / 1000.0f);
}

// The choice lists as parameter values: index / 1000.
constexpr float kChoiceValues[] = {0.0f,   0.001f, 0.002f, 0.003f, 0.004f, 0.005f,
                                   0.006f, 0.007f, 0.008f, 0.009f, 0.01f};
constexpr std::span<const float> kFiveChoices(kChoiceValues, 5);
// The choice counts must equal the sizes of the frequency tables, eleven here for kHighBoostHz and
// five above for the other two.
constexpr std::span<const float> kElevenChoices(kChoiceValues, 11);
constexpr const wchar_t* kLinkLabels[] = {L"OFF", L"ON"};

// One channel's eight controls.
constexpr FxParam kLowBoostParam = {.name = "LowBoost", .defaultValue = 0.5f};
constexpr FxParam kLowFreqParam = {.name = "LowFreq", .defaultValue = 0.5f, .text = lowFreqText, .choices = kFiveChoices};
constexpr FxParam kLowAttenParam = {.name = "LowAtten", .defaultValue = 0.5f};
constexpr FxParam kHighBoostParam = {.name = "HighBoost", .defaultValue = 0.5f};
constexpr FxParam kHighBoostFreqParam = {
    .name = "HighBoostFreq", .defaultValue = 0.5f, .text = highBoostFreqText, .choices = kElevenChoices};
constexpr FxParam kHighAttenParam = {.name = "HighAtten", .defaultValue = 0.5f};
constexpr FxParam kHighAttenFreqParam = {
    .name = "HighAttenFreq", .defaultValue = 0.5f, .text = highAttenFreqText, .choices = kFiveChoices};

// The rows are positional and follow Param: left channel, link, right channel. The right HighWidth
// starts at 0.01 and the left at 0.5, so the default high boosts differ, 5.05 dB on the right
// against 7.5 dB on the left.
constexpr FxParam kParams[] = {
    kLowBoostParam, kLowFreqParam, kLowAttenParam, {.name = "HighWidth", .defaultValue = 0.5f},
    kHighBoostParam, kHighBoostFreqParam, kHighAttenParam, kHighAttenFreqParam,
    switchParam("Link", 0.0f, kLinkLabels, LabelRule::FromHalf),
    kLowBoostParam, kLowFreqParam, kLowAttenParam, {.name = "HighWidth", .defaultValue = 0.01f},
    kHighBoostParam, kHighBoostFreqParam, kHighAttenParam, kHighAttenFreqParam,
};

} // namespace

fxManleyPultecEQ::fxManleyPultecEQ()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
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

// Recursive: a linked change calls this method again for the other channel, so the mirrored value
// takes the same path of storing and designing.
void fxManleyPultecEQ::setParameter(int index, float value)
{
    if (!validIndex(index))
        return;
    FxFrame::setParameter(index, value);
    // Switching the link on makes the left channel win, since its eight values overwrite the
    // right's. Each of these calls also mirrors back to the left, which just stores the value
    // already there.
    if (index == kLink && linked(value))
        for (int i = 0; i < kLink; ++i)
            setParameter(kRightOffset + i, this->value(i));
    // mirrorGuard_ is true when mirroring is allowed. It is lowered around the nested call, which
    // would otherwise mirror back without end. The link itself has no partner and is left out.
    if (linked(this->value(kLink)) && mirrorGuard_ && index != kLink) {
        mirrorGuard_ = false;
        // For example, a change of index 4 goes to 13, and a change of 13 goes to 4.
        setParameter(index < kLink ? index + kRightOffset : index - kRightOffset, value);
        mirrorGuard_ = true;
    }
}

void fxManleyPultecEQ::designHighBoost(int channel)
{
    const int base = channel == 0 ? 0 : kRightOffset;
    const float b = value(base + kHighWidth);
    const float boost = value(base + kHighBoost);
    const float hz = highBoostHz(value(base + kHighBoostFreq));
    // With width and boost both at 0.5 this gives 0.75 x 20 x 0.5 = 7.5 dB at a q of 0.65. Width
    // thus moves gain and q together, so a change of any of the three controls needs the whole
    // peak designed again.
    filters_[static_cast<size_t>(channel)][kHighBoostPeak].setPK(eqdesign::gainDb((0.5f * b + 0.5f) * 20.0f * boost), hz,
                                                           eqdesign::quality(0.7f * b + 0.3f, 0.65f), rate());
}

void fxManleyPultecEQ::applyParameter(int index, float)
{
    // The link drives no filter, and its index belongs to neither channel's range.
    if (index == kLink)
        return;
    const int channel = index < kLink ? 0 : 1;
    const int base = channel == 0 ? 0 : kRightOffset;
    auto& f = filters_[static_cast<size_t>(channel)];
    const float lowFreq = lowHz(value(base + kLowFreq));
    // Subtracting the base folds 9..16 onto 0..7, so one set of cases serves both channels.
    switch (index - base) {
    case kLowBoost:
    case kLowFreq:
    case kLowAtten:
        // A new frequency sets both low shelves again.
        f[kLowBoostShelf].setLS(eqdesign::gainDb(16.0f * value(base + kLowBoost)), lowFreq, 1.0f, rate());
        // Boost and attenuation do not cancel when both are up: at 0.5 each they are +8 dB and -10
        // dB, with different q.
        f[kLowAttenShelf].setLS(eqdesign::gainDb(-20.0f * value(base + kLowAtten)), lowFreq, 0.7f, rate());
        break;
    case kHighWidth:
    case kHighBoost:
    case kHighBoostFreq:
        designHighBoost(channel);
        break;
    default:
        f[kHighAttenShelf].setHS(eqdesign::gainDb(-21.0f * value(base + kHighAtten)),
                                 highAttenHz(value(base + kHighAttenFreq)), 1.0f, rate());
        break;
    }
}

// Goes through setParameter with the stored values, so the link rule runs here too: while linked,
// the left values are written over the right ones first.
void fxManleyPultecEQ::onSampleRateChanged()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, value(i));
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
            // Each channel has its own filters, so neither channel's history reaches the other.
            // They are added in the order of the Filter enum, which is the chain order.
            FilterSeries series;
            for (FiltBiquad& f : filters_[static_cast<size_t>(c)])
                series.add(f);
            series.process(param.inputs[c], param.outputs[c], param.iNumSamples);
        }
    });
}
