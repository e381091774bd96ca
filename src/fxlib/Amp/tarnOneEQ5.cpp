/*
 * Runs five filter bands, each set by five consecutive parameters: gain, frequency, q, kind and
 * switch. A table built at compile time supplies their names, defaults and texts. applyParameter
 * splits an index into band and field, limits the value, stores it in the band's slot and, for all
 * but the switch, has updateEQ redesign that filter. Texts for stored settings are read back from
 * the slots, so they show the limited values.
 */
#include "Amp/tarnOneEQ5.h"

#include "Amp/AmpTypeValues.h"
#include "Common/ParameterIndex.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// The value texts name the band; the switch's reads "on" whatever its value.
constexpr wchar_t kGainFormat[] = L"EQ%d %1.2f dB";
constexpr wchar_t kFrequencyFormat[] = L"EQ%d %1.2f Hz";
constexpr wchar_t kQFormat[] = L"EQ%d %1.2f Q";
constexpr wchar_t kKindFormat[] = L"EQ%d %1.0f type";

// Band and format are template arguments, so each pairing is its own plain function taking just a
// value. The formats must stay named arrays with static storage, since a string literal cannot be
// a template argument. Bands count from 0 in the text.
template <int band, const wchar_t* format>
std::wstring bandText(float value)
{
    return wstringWithFormat(format, band, value);
}

template <int band>
std::wstring onText(float)
{
    return wstringWithFormat(L"EQ%d on", band);
}

constexpr float kBandFrequencies[tarnOneEQ5::kNumBands] = {60, 120, 250, 500, 1000};
constexpr auto kKindValues = ampTypeValues<5>();

// Band by band: gain, frequency, q, kind and switch, in physical units.
template <size_t... bands>
constexpr std::array<FxParam, tarnOneEQ5::kNumParams> eqParams(std::index_sequence<bands...>)
{
    std::array<FxParam, tarnOneEQ5::kNumParams> params{};
    // The band arrives as a type so that b is a constant expression, which bandText<b, ...>
    // requires. Band 3 fills entries 15 to 19.
    auto addBand = [&params]<int b>(std::integral_constant<int, b>) {
        FxParam* p = &params[static_cast<size_t>(b * tarnOneEQ5::kNumFields)];
        // The last band starts half a decibel up.
        p[tarnOneEQ5::kGain] = {.name = "Gain", .defaultValue = b == 4 ? 0.5f : 0.0f, .text = bandText<b, kGainFormat>};
        p[tarnOneEQ5::kFrequency]
            = {.name = "Frequency", .defaultValue = kBandFrequencies[b], .text = bandText<b, kFrequencyFormat>};
        p[tarnOneEQ5::kQ] = {.name = "Q", .defaultValue = 0.7f, .text = bandText<b, kQFormat>};
        p[tarnOneEQ5::kKind]
            = {.name = "Kind", .defaultValue = 0.0f, .text = bandText<b, kKindFormat>, .choices = kKindValues};
        p[tarnOneEQ5::kOn] = {.name = "On", .defaultValue = 0.0f, .text = onText<b>};
    };
    (addBand(std::integral_constant<int, static_cast<int>(bands)>{}), ...);
    return params;
}

constexpr auto kParams = eqParams(std::make_index_sequence<tarnOneEQ5::kNumBands>{});

// Indexed by a slot's kind, so the order must follow the kind constants from kPeaking to
// kHighPass.
const wchar_t* const kKindFormats[] = {L"EQ%d PK type", L"EQ%d LS type", L"EQ%d HS type", L"EQ%d LP type",
                                       L"EQ%d HP type"};

// Any kind beyond the five named ones reads as "xx"; the bound only keeps
// the index of wild values representable.
constexpr int kKindLimit = 1000000;

} // namespace

tarnOneEQ5::tarnOneEQ5()
    : FilterSlotFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOneEQ5::applyParameter(int index, float value)
{
    // Index 13 gives band 2, field 3: that band's kind.
    const int b = index / kNumFields;
    FilterSlot& band = slots_[static_cast<size_t>(b)];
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
    default:
        // The switch is no input to the filter design, so updateEQ is not called. Exactly 0.5
        // counts as off.
        band.on = value > 0.5f;
        break;
    }
}

void tarnOneEQ5::updateEQ(int b)
{
    FilterSlot& band = slots_[static_cast<size_t>(b)];
    band.set(band.gainDb, band.frequencyHz, band.q, band.kind, rate());
}

std::wstring tarnOneEQ5::getParameterText(int index)
{
    // Without this check, -1 would divide to band 0 with remainder -1 and read as that band's
    // switch.
    if (index < 0 || index >= kNumParams)
        return L"";
    const int b = index / kNumFields;
    const FilterSlot& band = slots_[static_cast<size_t>(b)];
    switch (index % kNumFields) {
    case kGain:
        // A gain set to 80 was stored as 50, so 50 is what gets formatted.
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
    return validIndex(index) ? FxFrame::getParameterText(index, value) : L"";
}

void tarnOneEQ5::processBlock(const float* in, float* out, int n)
{
    runSlots(in, out, n);
}
