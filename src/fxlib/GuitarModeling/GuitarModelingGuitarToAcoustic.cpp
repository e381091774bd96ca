/*
 * Runs a signal through two compressors in series, sixteen equaliser sections and one output gain,
 * working in the caller's output buffer. The type and pickup setters store their value and call
 * applySettings, which designs the sections from the voicing tables and writes the compressor
 * parameters again. A rate change does the same, then prepares the compressors for the new rate at
 * their present block maximum.
 */
#include "GuitarModeling/GuitarModelingGuitarToAcoustic.h"

#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "GuitarModeling/GuitarModelingVoicingTables.h"

GuitarModelingGuitarToAcoustic::GuitarModelingGuitarToAcoustic()
{
    prepare(DravikLib::kDefaultMaxBlockSize);
    applySettings();
    for (fxGuitarToAcousticComp& comp : comps_)
        comp.powerOn(true);
}

void GuitarModelingGuitarToAcoustic::prepare(int maxBlock)
{
    for (fxGuitarToAcousticComp& comp : comps_)
        comp.setMaxBlockSize(maxBlock);
}

void GuitarModelingGuitarToAcoustic::setSampleRate(float rate)
{
    if (!DravikLib::isUsableSampleRate(rate))
        return;
    sampleRate_ = rate;
    onSampleRateChanged();
}

void GuitarModelingGuitarToAcoustic::onSampleRateChanged()
{
    applySettings();
    for (fxGuitarToAcousticComp& comp : comps_)
        comp.prepare(sampleRate_, comp.maxBlockSize());
}

void GuitarModelingGuitarToAcoustic::setPickUpPosition(int position)
{
    pickUpPosition_ = position;
    applySettings();
}

void GuitarModelingGuitarToAcoustic::setTargetAcousticType(int type)
{
    acousticType_ = type;
    applySettings();
}

void GuitarModelingGuitarToAcoustic::applySettings()
{
    // Another type keeps the sections in place; they stay designed for the
    // current rate, as the type they came from is remembered.
    if (acousticType_ == 0 || acousticType_ == 1)
        designedType_ = acousticType_;
    // designedType_ starts at 1 and takes only 0 or 1, so this index stays inside the two-row
    // table. With type 0 in place, setting type 5 makes acousticType_ 5 but designs row 0 again.
    const auto& sections = voicing::kAcousticEq[static_cast<size_t>(designedType_)];
    for (int i = 0; i < kNumSections; ++i)
        voicing::design(sections_[static_cast<size_t>(i)], sections[static_cast<size_t>(i)], sampleRate_);
    outputGainDb_ = voicing::kAcousticOutputGainDb;
    outputGain_ = dbToGain(outputGainDb_);
    // c is the compressor, not the acoustic type: both types share these settings.
    for (size_t c = 0; c < comps_.size(); ++c)
        for (int i = 0; i < fxGuitarToAcousticComp::kNumParams; ++i)
            comps_[c].setParameter(i, voicing::kAcousticCompSettings[c][static_cast<size_t>(i)]);
}

void GuitarModelingGuitarToAcoustic::process(const float* in, float* out, int count)
{
    if (count <= 0)
        return;
    // Only this step reads in; the rest works on out alone, so the two may be the same buffer.
    comps_[0].process(in, out, count);
    comps_[1].process(out, out, count);
    FilterSeries series;
    for (FiltBiquad& section : sections_)
        series.add(section);
    series.addGain(outputGain_);
    series.process(out, out, count);
}
