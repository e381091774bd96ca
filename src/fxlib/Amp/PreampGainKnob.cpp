/*
 * Turns an amplifier type and a knob position into a chain of filters and two gains, then runs
 * audio blocks through that chain. The type selects a table row, and the knob selects a segment of
 * that row's curves, from which the diff filters and both gains are interpolated. Between blocks
 * the filters' running state may sit in the held series instead of the filter objects. Whatever
 * redesigns, switches or forgets a filter therefore calls releaseSeries first, and the next block
 * takes the series again. Processing applies the pre gain alone; the post gain is only computed
 * here.
 */
#include "Amp/PreampGainKnob.h"

#include "Amp/PreampGainKnobTables.h"
#include "Amp/PreampHistory.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"

#include <algorithm>

using namespace preampvoicing;

namespace {

// Guards the table lookups: the setters cap a type at the top only, so a negative one can get this
// far.
bool inRange(int type)
{
    return type >= 0 && type < kNumTypes;
}

// The pass filters ignore the row's gain and are designed at 0 dB. Off leaves the filter's present
// design alone, so callers must keep such a stage out of the series themselves.
void design(FiltBiquad& filter, const BiquadDesign& d, float rate)
{
    switch (d.design) {
    case Design::LowShelf: filter.setLS(d.gainDb, d.freqHz, d.q, rate); break;
    case Design::HighShelf: filter.setHS(d.gainDb, d.freqHz, d.q, rate); break;
    case Design::Peak: filter.setPK(d.gainDb, d.freqHz, d.q, rate); break;
    case Design::LowPass: filter.setLP(0.0f, d.freqHz, d.q, rate); break;
    case Design::HighPass: filter.setHP(0.0f, d.freqHz, d.q, rate); break;
    case Design::Off: break;
    }
}

// Index of the segment that holds x: the first whose upper end is not below
// x; below the first point the first segment, above the last the last one.
int segmentOf(const float* points, int count, float x)
{
    // With points 0, 0.5 and 1, an x of 0.5 gives segment 0, 0.7 gives segment 1, and 1.2 runs out
    // of the loop into segment 1 as well. There must be at least two points, or the result is -1.
    for (int i = 0; i + 1 < count; ++i)
        if (points[i + 1] >= x)
            return i;
    return count - 2;
}

// Nothing clamps x to the segment, which is what extends the curve past its ends: points 0.5 and 1
// with values 2 and 4 give 4.4 at x = 1.1. The two points must differ, since their distance is the
// divisor.
float interpolate(const float* points, const float* values, int i, float x)
{
    return values[i] + (values[i + 1] - values[i]) * (x - points[i]) / (points[i + 1] - points[i]);
}

} // namespace

PreampGainKnob::PreampGainKnob()
{
    setSampleRate(44100.0f);
}

void PreampGainKnob::reserveBlock(int samples)
{
    for (AutoBuffer* b : {&work})
        b->reserve(samples);
}

void PreampGainKnob::setSampleRate(float rate)
{
    // Must precede the redesign, because the state goes back through the list of filters that were
    // on when the series was taken.
    releaseSeries();
    sampleRate = rate;
    LibCommon::sampleRate = rate;
    preHighPass.setSampleRate(rate);
    preLowPass.setSampleRate(rate);
    diffHighPass.setSampleRate(rate);
    diffLowPass.setSampleRate(rate);
    type = std::min(type, kNumTypes - 1);
    updatePreFilter();
    updateDiffFilter();
}

void PreampGainKnob::onSampleRateChanged()
{
    // Pushes this object's own stored rate out again; it does not pick up a rate set elsewhere.
    setSampleRate(sampleRate);
}

void PreampGainKnob::setType(int newType)
{
    releaseSeries();
    type = std::min(newType, kNumTypes - 1);
    updatePreFilter();
    updateDiffFilter();
}

void PreampGainKnob::setGainKnob(float knob)
{
    // The pre filter depends on the type and rate alone, so a knob move redesigns just the diff
    // stages and gains.
    releaseSeries();
    gainKnob = knob;
    updateDiffFilter();
}

std::wstring PreampGainKnob::getFullName() const
{
    return inRange(type) ? kVoicingNames[static_cast<size_t>(type)] : L"??";
}

std::wstring PreampGainKnob::getStatusText() const
{
    switch (type) {
    case 9: case 11: case 36: case 48: case 51: case 60: case 62: return L"On";
    case 10: case 12: case 37: case 49: case 52: case 61: case 63: return L"Off";
    case 22: return L"Blue";
    case 23: return L"Blue Boost";
    case 24: return L"Blue +";
    case 25: return L"Blue Boost+";
    case 26: return L"Red";
    case 27: return L"Red Boost";
    case 28: return L"Red +";
    case 29: return L"Red Boost+";
    case 74: return L"??";
    default: return inRange(type) ? L"" : L"??";
    }
}

void PreampGainKnob::updatePreFilter()
{
    if (!inRange(type))
        return;
    const PreFilterRow& row = kPreFilterRows[static_cast<size_t>(type)];
    preHighPassOn = row.highPassHz > 0.0f;
    // A stage that is off still gets a valid placeholder cutoff; its flag is what keeps it out of
    // the series.
    preHighPass.setHPF(preHighPassOn ? row.highPassHz : 10.0f, sampleRate);
    preLowPassOn = row.lowPassHz > 0.0f;
    preLowPass.setLPF(preLowPassOn ? row.lowPassHz : 8000.0f, sampleRate);
    for (int s = 0; s < kPreStages; ++s) {
        const BiquadDesign& d = row.stages[static_cast<size_t>(s)];
        preStageOn[static_cast<size_t>(s)] = d.design != Design::Off;
        if (d.design != Design::Off)
            design(preStages[static_cast<size_t>(s)], d, sampleRate);
        else
            preStages[static_cast<size_t>(s)].setPK(0.0f, 100.0f, 0.7f, sampleRate);
    }
}

void PreampGainKnob::updateDiffFilter()
{
    if (!inRange(type)) {
        preGain = 1.0f;
        postGain = 1.0f;
        return;
    }
    const DiffFilterRow& row = kDiffFilterRows[static_cast<size_t>(type)];
    float knob = gainKnob;
    // The remap bends the knob before any curve is read: with knobs 0, 0.5, 1 mapped to 0, 0.3, 1,
    // a knob of 0.25 reads the curves at 0.15.
    if (row.remap.points > 0) {
        const int r = segmentOf(row.remap.knob.data(), row.remap.points, knob);
        knob = interpolate(row.remap.knob.data(), row.remap.value.data(), r, knob);
    }
    const int i = segmentOf(row.knob.data(), row.points, knob);
    const float* points = row.knob.data();

    diffHighPassOn = false;
    diffLowPassOn = false;
    for (int s = 0; s < kDiffStages; ++s) {
        const DiffStage& stage = row.stages[static_cast<size_t>(s)];
        diffStageOn[static_cast<size_t>(s)] = stage.design != Design::Off;
        if (stage.design == Design::Off)
            continue;
        // Gain, frequency and Q are interpolated rather than filter coefficients, so each knob
        // position gets a proper design of its own.
        const BiquadDesign d{stage.design, interpolate(points, stage.gainDb.data(), i, knob),
                             interpolate(points, stage.freqHz.data(), i, knob),
                             interpolate(points, stage.q.data(), i, knob)};
        design(diffStages[static_cast<size_t>(s)], d, sampleRate);
    }
    // Interpolated in dB before conversion: halfway between 0 and 20 dB is 10 dB, a factor of
    // about 3.16.
    preGain = dbToGain(interpolate(points, row.preGainDb.data(), i, knob));
    postGain = dbToGain(interpolate(points, row.postGainDb.data(), i, knob));
}

void PreampGainKnob::clearHistory()
{
    // Released before the wipe; a later release would write the old state back over the cleared
    // filters.
    releaseSeries();
    for (FiltOnePole* f : {&preHighPass, &preLowPass, &diffHighPass, &diffLowPass})
        preamphistory::forget(*f);
    for (FiltBiquad& f : preStages)
        preamphistory::forget(f);
    for (FiltBiquad& f : diffStages)
        preamphistory::forget(f);
}

// Taking and releasing the series both build their list here, so the on flags must not change in
// between.
void PreampGainKnob::addTo(FilterSeries& series)
{
    if (preHighPassOn)
        series.addHighPass(preHighPass);
    if (preLowPassOn)
        series.addLowPass(preLowPass);
    for (size_t s = 0; s < preStages.size(); ++s)
        if (preStageOn[s])
            series.add(preStages[s]);
    if (diffHighPassOn)
        series.addHighPass(diffHighPass);
    if (diffLowPassOn)
        series.addLowPass(diffLowPass);
    for (size_t s = 0; s < diffStages.size(); ++s)
        if (diffStageOn[s])
            series.add(diffStages[s]);
}

bool PreampGainKnob::holdSeries()
{
    // After a failed attempt held stays false, so the next block tries again.
    if (!held) {
        FilterSeries filters;
        addTo(filters);
        held = series.hold(filters);
    }
    return held;
}

void PreampGainKnob::releaseSeries()
{
    if (!held)
        return;
    FilterSeries filters;
    addTo(filters);
    series.release(filters);
    held = false;
}

void PreampGainKnob::runSeries(const float* in, float* out, int n)
{
    if (holdSeries()) {
        series.process(in, out, n);
        return;
    }
    FilterSeries filters;
    addTo(filters);
    filters.process(in, out, n);
}

void PreampGainKnob::process(float* in, float* out, int n)
{
    float* w = work.resizeTo(n);
    if (n <= 0)
        return;
    // Filtering goes into the work buffer, so out may be the same buffer as in.
    runSeries(in, w, n);
    for (int k = 0; k < n; ++k)
        out[k] = w[k] * preGain;
}

void PreampGainKnob::processPair(PreampGainKnob& a, float* inA, float* outA, PreampGainKnob& b, float* inB,
                                 float* outB, int n)
{
    float* wa = a.work.resizeTo(n);
    float* wb = b.work.resizeTo(n);
    if (n <= 0)
        return;
    if (a.holdSeries() && b.holdSeries()) {
        // A false return means the pair was not run together, so each channel then runs its own
        // held series over the whole block.
        if (!FilterSeries::HeldSeries::processPair(a.series, inA, wa, b.series, inB, wb, n)) {
            a.series.process(inA, wa, n);
            b.series.process(inB, wb, n);
        }
    } else {
        // At least one series could not be held. runSeries decides again for each channel, so one
        // that did get held still uses it.
        a.runSeries(inA, wa, n);
        b.runSeries(inB, wb, n);
    }
    for (int k = 0; k < n; ++k)
        outA[k] = wa[k] * a.preGain;
    for (int k = 0; k < n; ++k)
        outB[k] = wb[k] * b.preGain;
}
