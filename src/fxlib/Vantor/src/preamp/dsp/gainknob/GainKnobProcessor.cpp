/*
 * Turns one knob position into three filter sections and a linear gain, read from a table of
 * curves sampled along the knob's travel. Choosing a curve only swaps the table. The filters and
 * gain follow at the next setKnob, which reset and setSamplerate also call with the stored
 * position. process then runs the sections in series and applies the gain last.
 */
#include "Vantor/src/preamp/dsp/gainknob/GainKnobProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv::vantor::dsp {

const GainKnobTable* findGainKnobTable(std::string_view id)
{
    for (const auto& entry : gainKnobRegistry)
        if (id == entry.id)
            return entry.table;
    return nullptr;
}

void GainKnobProcessor::initialise(float sampleRate)
{
    sampleRate_ = sampleRate;
    for (auto& section : sections_)
        section.reset();
    knob_ = 0.5f;
    // The curve has to be chosen before setKnob, which reads its table.
    setCurveById("evh_5150iii");
    setKnob(0.5f);
}

void GainKnobProcessor::setCurveById(const char* id)
{
    const GainKnobTable* table = findGainKnobTable(id != nullptr ? id : "");
    if (table == nullptr) {
        std::fprintf(stderr, "ERROR: GainKnobProcessor::setCurveById - Unknown curve ID: %s\n", id != nullptr ? id : "");
        table = findGainKnobTable("evh_5150iii");
    }
    // An unknown id falls back to the default curve, and if that is not found either, the previous
    // table stays in use.
    if (table != nullptr)
        table_ = table;
}

void GainKnobProcessor::setKnob(float knob)
{
    knob_ = knob;
    if (table_ == nullptr) {
        std::fputs("ERROR: GainKnobProcessor::setKnob - No table set!\n", stderr);
        return;
    }
    const GainKnobTable& t = *table_;
    const int N = t.numPoints;
    // A knob that is not a number plays as 0 rather than indexing the table with it.
    const float k = knob >= 0.0f ? std::min(knob, 1.0f) : 0.0f;
    const float p = static_cast<float>(N - 1) * k;
    int i = static_cast<int>(std::floor(p));
    float f = p - static_cast<float>(i);
    // At the top of the travel the last pair is read with full weight on its end, so v[i + 1]
    // stays inside the table. With 11 points, knob 0.25 gives p = 2.5, halfway between points 2
    // and 3, while knob 1 gives i = 9 and f = 1.
    if (i >= N - 1) {
        i = N - 2;
        f = 1.0f;
    }
    // A missing curve reads as 0, which for the extra gain means 0 dB, a factor of 1.
    auto lerp = [&](const float* v) { return v != nullptr ? v[i] * (1.0f - f) + v[i + 1] * f : 0.0f; };

    auto configure = [&](int s, FilterType kind, const float* freq, const float* gain, const float* q) {
        BiquadFilter& section = sections_[static_cast<size_t>(s)];
        if (kind != None && freq != nullptr)
            configureFilter(section, kind, lerp(gain), lerp(freq), lerp(q));
        else
            section.reset();
    };
    configure(0, t.kind1, t.freq1, t.gain1, t.q1);
    configure(1, t.kind2, t.freq2, t.gain2, t.q2);
    configure(2, t.kind3, t.freq3, t.gain3, t.q3);
    extraGain_ = std::pow(10.0f, lerp(t.extraGainDb) * 0.05f);
}

void GainKnobProcessor::reset()
{
    for (auto& section : sections_)
        section.reset();
    setKnob(knob_);
}

void GainKnobProcessor::setSamplerate(float sampleRate)
{
    // The filter designs depend on the rate, so they are redone at the same knob position.
    sampleRate_ = sampleRate;
    setKnob(knob_);
}

float GainKnobProcessor::getCurrentExtraGain_dB() const
{
    return 20.0f * std::log10(extraGain_);
}

void GainKnobProcessor::process(float* in, float* out, int n)
{
    if (table_ != nullptr) {
        std::array<BiquadFilter*, 3> chain{};
        size_t count = 0;
        if (table_->kind1 != None)
            chain[count++] = &sections_[0];
        if (table_->kind2 != None)
            chain[count++] = &sections_[1];
        if (table_->kind3 != None && table_->freq3 != nullptr)
            chain[count++] = &sections_[2];
        // The chain filters in place, so the caller's input buffer is overwritten.
        BiquadFilter::processChain(std::span<BiquadFilter* const>(chain.data(), count), in, n);
    }
    const float gain = extraGain_;
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * gain;
}

// The gain comes before the frequency here but last in configure.
void GainKnobProcessor::configureFilter(BiquadFilter& filter, FilterType kind, float gainDb, float freq, float Q)
{
    switch (kind) {
    case LowPass: filter.configure(BiquadFilter::LowPass, freq, Q, gainDb, sampleRate_); break;
    case HighPass: filter.configure(BiquadFilter::HighPass, freq, Q, gainDb, sampleRate_); break;
    case LowShelf: filter.configure(BiquadFilter::LowShelf, freq, Q, gainDb, sampleRate_); break;
    case HighShelf: filter.configure(BiquadFilter::HighShelf, freq, Q, gainDb, sampleRate_); break;
    case Peaking: filter.configure(BiquadFilter::Peaking, freq, Q, gainDb, sampleRate_); break;
    default: filter.reset(); break;
    }
}

} // namespace qv::vantor::dsp
