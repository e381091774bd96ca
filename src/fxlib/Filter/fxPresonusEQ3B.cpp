/*
 * Designs three peaking bands and a fixed high-pass, which SeriesEQ runs in series. Each band owns
 * three consecutive parameters, and a change of one recomputes the whole band, because width acts
 * on both gain and q and the gain decides which width curve applies. The results are kept per band
 * in gainDb_ and hz_, where the frequency texts read them. The high-pass depends on the sample
 * rate alone, and its switch is read as each block is run.
 */
#include "Filter/fxPresonusEQ3B.h"

#include "Common/StringFormat.h"

namespace {

using Band = fxPresonusEQ3B::Band;

constexpr float kHighPassHz = 80.0f;

bool highPassOn(float v)
{
    return v > 0.5f;
}

float knobDb(float v)
{
    return eqdesign::spanDb(v, 24.0f);
}

// The band's first parameter (its gain); width and frequency follow it.
int firstIndex(Band band)
{
    // Low starts at 1, mid at 4 and high at 7; index 0 is the high-pass switch.
    return 1 + 3 * static_cast<int>(band);
}

constexpr std::array<FxParam, fxPresonusEQ3B::kNumParams> kParams = {{
    {.name = "HighPass", .defaultValue = 0.0f},
    {.name = "LowGain", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "LowWidth", .defaultValue = 0.5f},
    {.name = "LowFreq", .defaultValue = 0.5f},
    {.name = "MidGain", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "MidWidth", .defaultValue = 0.5f},
    {.name = "MidFreq", .defaultValue = 0.5f},
    {.name = "HighGain", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "HighWidth", .defaultValue = 0.5f},
    {.name = "HighFreq", .defaultValue = 0.5f},
}};

} // namespace

fxPresonusEQ3B::fxPresonusEQ3B()
    : SeriesEQ(kParams, false)
{
    applyDefaults();
    // No parameter designs the high-pass, so this call is what sets it up before the first block.
    onSampleRateChanged();
}

float fxPresonusEQ3B::gainFactor(Band band, float gain, float width)
{
    const float b = width;
    // Cuts use one curve for all bands: 1 at zero width, 0.667 at half and 1 again at full. The
    // test is at the knob's 0 dB point, so changing between the cut and boost curves there causes
    // no jump in gain.
    if (!(gain > 0.5f))
        return b <= 0.5f ? 1.0f - 0.666f * b : 0.666f * b + 0.334f;
    // At full width the low boost factor is 1.333, so a knob at +12 dB applies about 16 dB.
    if (band == fxPresonusEQ3B::kLow)
        return b <= 0.5f ? 1.0f - 0.583f * b : 1.25f * b + 0.083f;
    return b <= 0.5f ? 0.833f - 0.5f * b : 1.167f * b;
}

float fxPresonusEQ3B::frequencyHz(Band band, float value)
{
    // Two straight lines meet at mid knob, at 100, 1000 or 10000 Hz, which gives the lower range
    // finer travel. For example, the mid band at 0.75 is 1000 + 4000 x 0.25 = 2000 Hz.
    const float v = value;
    switch (band) {
    case kLow:
        return v <= 0.5f ? 20.0f + 160.0f * v : 100.0f + 400.0f * (v - 0.5f);
    case kMid:
        return v <= 0.5f ? 200.0f + 1600.0f * v : 1000.0f + 4000.0f * (v - 0.5f);
    default:
        return v <= 0.5f ? 2000.0f + 16000.0f * v : 10000.0f + 20000.0f * (v - 0.5f);
    }
}

float fxPresonusEQ3B::quality(Band band, float width)
{
    return band == kHigh ? 0.5f + 0.4f * width : 0.6f + 0.8f * width;
}

void fxPresonusEQ3B::onSampleRateChanged()
{
    filterAt(kHighPassFilter).setHP(0.0f, kHighPassHz, 1.0f, rate());
    SeriesEQ::onSampleRateChanged();
}

void fxPresonusEQ3B::apply(int index)
{
    if (index == kHighPass)
        return;
    // Maps 1..3 to low, 4..6 to mid and 7..9 to high.
    const auto band = static_cast<Band>((index - 1) / 3);
    const int first = firstIndex(band);
    const float gain = value(first), width = value(first + 1), freq = value(first + 2);
    const float hz = frequencyHz(band, freq);
    gainDb_[band] = knobDb(gain) * gainFactor(band, gain, width);
    hz_[band] = hz;
    const float q = eqdesign::quality(quality(band, width), band == kHigh ? 0.7f : 1.0f);
    // This and the second argument of the quality helper are the values the band's own laws give
    // at mid knob.
    const float nominalHz = band == kLow ? 100.0f : (band == kMid ? 1000.0f : 10000.0f);
    // Adding the band number works because the three peaks follow kLowPeak in the same order as
    // Band.
    filterAt(static_cast<int>(kLowPeak) + static_cast<int>(band)).setPK(eqdesign::gainDb(gainDb_[band]), eqdesign::frequencyHz(hz, nominalHz), q, rate());
}

bool fxPresonusEQ3B::filterOn(int k) const
{
    // While the switch is off the high-pass neither runs nor changes its history.
    return k != kHighPassFilter || highPassOn(value(kHighPass));
}

std::wstring fxPresonusEQ3B::getParameterText(int index)
{
    // Checked first, so value is not asked for an index outside the table.
    if (index < 0 || index >= kNumParams)
        return FxFrame::getParameterText(index);
    const float v = value(index);
    switch (index) {
    case kHighPass:
        return highPassOn(v) ? L"High Pass: On" : L"High Pass: Off";
    case kLowGain:
    case kMidGain:
    case kHighGain:
        // Shows the knob's own gain, before the width factor; appliedGainDb gives the scaled one.
        return signedDecibelText(knobDb(v));
    case kLowFreq:
        return wstringWithFormat(L"%1.0fHz", hz_[kLow]);
    case kMidFreq:
        if (hz_[kMid] < 1000.0f)
            return wstringWithFormat(L"%1.0fHz", hz_[kMid]);
        return wstringWithFormat(L"%1.1fkHz", hz_[kMid] / 1000.0f);
    case kHighFreq:
        return wstringWithFormat(L"%1.1fkHz", hz_[kHigh] / 1000.0f);
    default:
        return FxFrame::getParameterText(index, v);
    }
}

