/*
 * Turns knob values into filter settings and gains, and runs audio blocks through the reverb they
 * shape. A low cut feeds the early reflections, a share of these is added back to the low-cut
 * signal, and the sum drives the late network. The network's output is filtered, offset on the
 * right, pre-delayed, given width and balance, and mixed with the dry copy. An algorithm row also
 * sets the ranges the decay and late-level knobs work in, so those knobs must be applied again
 * after a row is loaded.
 */
#include "Reverb/FDNverb/FxReverbProRackX.h"

#include "Common/filters/ChannelSeries.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Far beyond anything a played signal leaves in the network (full scale is
// 1): a reset clears a network overloaded this far, as it does one that is
// not finite, and keeps any other tail ringing.
constexpr float kOverload = 1000.0f;

struct Shelf {
    float db, hz, q;
};

// One algorithm's fixed settings. The min and max pairs are the ends between which the Decay and
// High Decay knobs interpolate, so the same knob position gives different network values per row.
struct AlgorithmRow {
    const wchar_t* name;
    // 0.9 gives a gain of 0.98, 0.2 gives 0.84.
    float loop;      // network loop parameter a: gain 0.8 + 0.2 a
    // At 0 the early reflections add nothing to the network's input, and so nothing to the output.
    float send;      // early send w
    Shelf earlyHigh; // early high shelf
    Shelf lateLow, lateHigh;
    float decayMin, decayMax, highMin, highMax;
    float crossover; // network crossover parameter c
};

// The row position is the index that algorithmOf derives from the knob, so reordering rows changes
// what a stored knob value selects.
constexpr AlgorithmRow kRows[FxReverbProRackX::kAlgorithms] = {
    {L"Ambient Hall", 0.9f, 0.0f, {-15.0f, 1864.0f, 1.14f}, {-6.0f, 245.0f, 3.8f}, {-6.0f, 6040.0f, 4.0f}, 0.3f, 0.7f,
     0.08f, 0.3f, 0.2f},
    {L"Medium Hall", 0.6f, 0.1f, {-15.0f, 1900.0f, 1.2f}, {2.0f, 125.0f, 3.8f}, {-9.6f, 2500.0f, 4.0f}, 0.08f, 0.5f,
     0.05f, 0.4f, 0.3f},
    {L"Natural Hall", 0.7f, 0.05f, {-14.8f, 1900.0f, 1.18f}, {-3.2f, 125.0f, 3.8f}, {-12.0f, 2440.0f, 4.0f}, 0.1f,
     0.6f, 0.05f, 0.4f, 0.25f},
    {L"Long Plate", 0.8f, 0.05f, {-0.4f, 1855.0f, 1.1f}, {-3.0f, 192.0f, 3.8f}, {1.2f, 3800.0f, 4.0f}, 0.03f, 0.4f,
     0.1f, 0.5f, 0.2f},
    {L"Rich Plate", 0.7f, 0.1f, {-0.4f, 1855.0f, 1.14f}, {-3.2f, 200.0f, 3.8f}, {1.2f, 6000.0f, 4.0f}, 0.05f, 0.3f,
     0.3f, 0.4f, 0.3f},
    {L"Short Plate", 0.5f, 0.1f, {-0.4f, 1855.0f, 1.14f}, {-3.2f, 200.0f, 3.8f}, {1.2f, 6000.0f, 4.0f}, 0.07f, 0.3f,
     0.2f, 0.4f, 0.3f},
    {L"Studio A", 0.2f, 0.3f, {-15.0f, 1600.0f, 1.1f}, {-6.0f, 180.0f, 4.0f}, {-9.2f, 5000.0f, 4.0f}, 0.04f, 0.15f,
     0.03f, 0.12f, 0.3f},
    {L"Studio B", 0.4f, 0.2f, {-15.0f, 1600.0f, 1.1f}, {-6.0f, 180.0f, 4.0f}, {-9.2f, 5000.0f, 4.0f}, 0.055f, 0.2f,
     0.03f, 0.16f, 0.15f},
};

// Scales the knob by ten, so 0.3 gives 3 and 0.9 gives 9, past the last row. Results from -1 to
// 100 are possible, so callers must check the index before using it on kRows.
int algorithmOf(float v)
{
    return boundedIndex(static_cast<double>(10.0f * v), -1, 100);
}

// Drops to one decimal from 10 dB up in either direction: -3.25 reads "-3.25dB", 12 reads
// "+12.0dB". Zero takes the plus sign.
std::wstring gainText(float x)
{
    if (x <= -10.0f)
        return wstringWithFormat(L"%1.1fdB", x);
    if (x < 0.0f)
        return wstringWithFormat(L"%1.2fdB", x);
    if (x < 10.0f)
        return wstringWithFormat(L"+%1.2fdB", x);
    return wstringWithFormat(L"+%1.1fdB", x);
}

std::wstring algorithmText(float v)
{
    const int k = algorithmOf(v);
    if (k >= 0 && k < FxReverbProRackX::kAlgorithms)
        return kRows[k].name;
    return knobText(v);
}

// Uses the same law as the kLowCut case, so the two must change together: 0.5 reads "-8.00dB" and
// 1 reads "0.00dB".
std::wstring lowCutText(float v)
{
    const float x = 16.0f * v - 16.0f;
    return wstringWithFormat(x > -10.0f ? L"%1.2fdB" : L"%1.1fdB", x);
}

std::wstring preDelayText(float v)
{
    const float x = 100.0f * v;
    return wstringWithFormat(x < 10.0f ? L"%1.1fms" : L"%1.0fms", x);
}

std::wstring earlyLevelText(float v)
{
    const float x = 18.0f * v - 9.0f;
    return wstringWithFormat(x > 0.0f ? L"+%1.1fdB" : L"%1.1fdB", x);
}

std::wstring percentText(float v)
{
    return wstringWithFormat(L"%1.0f%%", 100.0f * v);
}

// Names the side that is turned down, matching kBalance: 0.25 reads "R:-6.0dB", 0.75 reads
// "L:-6.0dB", and the centre reads "L:0.0dB".
std::wstring balanceText(float v)
{
    if (v < 0.5f)
        return wstringWithFormat(L"R:%.1fdB", 24.0f * v - 12.0f);
    return wstringWithFormat(L"L:%.1fdB", 24.0f * (1.0f - v) - 12.0f);
}

std::wstring eq1FrequencyText(float v)
{
    const float f1 = 1980.0f * v + 20.0f;
    return wstringWithFormat(f1 < 100.0f ? L"%1.2fHz" : (f1 < 1000.0f ? L"%1.1fHz" : L"%1.0fHz"), f1);
}

std::wstring eq2FrequencyText(float v)
{
    return wstringWithFormat(L"%1.0fHz", 4000.0f * v + 4000.0f);
}

std::wstring eqGainText(float v)
{
    return gainText(24.0f * v - 12.0f);
}

constexpr float kAlgorithmValues[] = {0.0f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f};
// With these defaults the algorithm is row 3, Long Plate, and Balance and both EQ gains sit at 0
// dB. Width at 0.5 is not neutral: it already raises the side signal and lowers the mid.
constexpr FxParam kParams[] = {
    {.name = "Algorithm", .defaultValue = 0.3f, .text = algorithmText, .choices = kAlgorithmValues},
    {.name = "Low Cut", .defaultValue = 0.5f, .text = lowCutText},
    {.name = "Pre Delay", .defaultValue = 0.3f, .text = preDelayText},
    {.name = "Early Level", .defaultValue = 0.25f, .text = earlyLevelText},
    {.name = "Early Tone", .defaultValue = 0.5f},
    {.name = "Late Level", .defaultValue = 0.5f},
    {.name = "Decay", .defaultValue = 0.25f},
    {.name = "High Decay", .defaultValue = 0.25f},
    {.name = "Width", .defaultValue = 0.5f, .text = percentText},
    {.name = "Balance", .defaultValue = 0.5f, .text = balanceText},
    {.name = "EQ1 Frequency", .defaultValue = 0.5f, .text = eq1FrequencyText},
    {.name = "EQ1 Gain", .defaultValue = 0.5f, .text = eqGainText},
    {.name = "EQ2 Frequency", .defaultValue = 0.5f, .text = eq2FrequencyText},
    {.name = "EQ2 Gain", .defaultValue = 0.5f, .text = eqGainText},
    {.name = "Mix", .defaultValue = 0.25f, .text = percentText},
};

// Kind 0 makes a low shelf, 1 a high shelf and any other value a peak. The frequency is limited
// first, because a corner at or above half the sample rate cannot be designed.
void design(FiltBiquad& f, int kind, const Shelf& s, float rate)
{
    const float hz = clampBelowNyquist(s.hz, rate);
    if (kind == 0)
        f.setLS(s.db, hz, s.q, rate);
    else if (kind == 1)
        f.setHS(s.db, hz, s.q, rate);
    else
        f.setPK(s.db, hz, s.q, rate);
}

} // namespace

// The pointer refers to static text, so the caller must not free it. An index outside the table
// gives an empty string.
const wchar_t* FxReverbProRackX::algorithmName(int k)
{
    return k >= 0 && k < kAlgorithms ? kRows[k].name : L"";
}

FxReverbProRackX::FxReverbProRackX()
    : StereoFrame(kParams, Storage::AsGiven)
{
    reset();
    // The ring gets its size here, before onSampleRateChanged, which only clears the elements that
    // exist. block indexes it without a size check.
    offsetRing_.assign(kOffsetRing, 0.0f);
    offsetWrite_ = offsetRead_ = 0;
    offset_ = static_cast<int>(0.002f * rate());
    early_.setDelayTapType(1);
    network_.setParameter(0, 0.0f);
    onSampleRateChanged();
    // The algorithm last: it sets the decays and the late level again
    // within its own ranges.
    reapply({kLowCut, kPreDelay, kEarlyLevel, kEarlyTone, kLateLevel, kDecay, kHighDecay, kWidth, kBalance,
             kEq1Frequency, kEq1Gain, kEq2Frequency, kEq2Gain, kMix, kAlgorithm});
    meterCount_ = 0;
    meterPeak_ = 0.0f;
    level_.store(0.0f, std::memory_order_relaxed);
}

// Needs k within the table; applyParameter checks it. Shelves are designed for the current rate,
// so the row has to be loaded again when the rate changes.
void FxReverbProRackX::loadAlgorithm(int k)
{
    const AlgorithmRow& row = kRows[k];
    const float fs = rate();
    algorithm_ = k;
    network_.setParameter(2, row.loop);
    earlySend_ = row.send;
    for (int c = 0; c < 2; ++c) {
        design(earlyShelf_[static_cast<size_t>(c)], 1, row.earlyHigh, fs);
        design(lateLow_[static_cast<size_t>(c)], 0, row.lateLow, fs);
        design(lateHigh_[static_cast<size_t>(c)], 1, row.lateHigh, fs);
    }
    range6Min_ = row.decayMin;
    range6Max_ = row.decayMax;
    range7Min_ = row.highMin;
    range7Max_ = row.highMax;
    // The new ranges must be in place first, since the decay laws read them. For Long Plate a
    // Decay of 0.25 gives 0.03 + 0.25 * 0.37 = 0.1225.
    reapply({kDecay, kHighDecay});
    network_.setParameter(5, row.crossover);
    // Half the full late-level span, the same for every row: the knob then runs from -24 to 0 dB.
    range5Min_ = 0.0f;
    range5Max_ = 0.5f;
    reapply({kLateLevel});
}

// Reads both knobs through value() because one filter needs both, so a changed knob must be stored
// before this runs. The frequency spans 20 to 2000 Hz and the gain -12 to +12 dB.
void FxReverbProRackX::designEq1()
{
    const float f1 = 1980.0f * boundedUnit(value(kEq1Frequency)) + 20.0f;
    const float gain = 24.0f * boundedUnit(value(kEq1Gain)) - 12.0f;
    for (FiltBiquad& f : eq1_)
        f.setLS(gain, clampBelowNyquist(f1, rate()), 0.7f, rate());
}

// Works like designEq1 over 4000 to 8000 Hz. At sample rates of 16 kHz or less the top of that
// range reaches half the rate, where the clamp takes effect.
void FxReverbProRackX::designEq2()
{
    const float f2 = 4000.0f * boundedUnit(value(kEq2Frequency)) + 4000.0f;
    const float gain = 24.0f * boundedUnit(value(kEq2Gain)) - 12.0f;
    for (FiltBiquad& f : eq2_)
        f.setLS(gain, clampBelowNyquist(f2, rate()), 0.7f, rate());
}

void FxReverbProRackX::applyParameter(int index, float value)
{
    // Every law reads the value within the knob's travel, so a stray value
    // never reaches a gain, a delay or a network setting out of range.
    const float v = boundedUnit(value);
    switch (index) {
    case kAlgorithm: {
        // Takes the raw value rather than v: a negative value then fails the check and keeps the
        // current algorithm instead of being pulled to 0 and loading the first row.
        const int k = algorithmOf(value);
        if (k >= 0 && k < kAlgorithms)
            loadAlgorithm(k);
        break;
    }
    case kLowCut:
        for (FiltBiquad& f : lowCut_)
            f.setLS(16.0f * v - 16.0f, 120.0f, 4.0f, rate());
        break;
    case kPreDelay:
        for (PreDelay& d : preDelay_)
            d.setDelay(100.0f * v);
        break;
    case kEarlyLevel:
        earlyGain_ = dbToGain(18.0f * v - 9.0f);
        break;
    // The boost stays at 7.5 dB; the knob moves its centre from 250 to 1000 Hz, with 625 Hz at
    // 0.5.
    case kEarlyTone:
        for (FiltBiquad& f : earlyPeak_)
            f.setPK(7.5f, clampBelowNyquist(750.0f * v + 250.0f, rate()), 1.0f, rate());
        break;
    case kLateLevel: {
        // The algorithm's range is applied before the dB law: 0.5 within 0 to 0.5 gives r = 0.25,
        // hence -12 dB.
        const float r = range5Min_ + v * (range5Max_ - range5Min_);
        lateGain_ = dbToGain(48.0f * r - 24.0f);
        break;
    }
    case kDecay:
        decayArgument_ = range6Min_ + v * (range6Max_ - range6Min_);
        network_.setParameter(3, decayArgument_);
        break;
    case kHighDecay:
        highDecayArgument_ = range7Min_ + v * (range7Max_ - range7Min_);
        network_.setParameter(4, highDecayArgument_);
        break;
    // Side and mid move by equal dB in opposite directions: 0.5 gives about +6 and -6 dB, and 0
    // leaves the image unchanged.
    case kWidth:
        sideGain_ = dbToGain(12.0f * v);
        midGain_ = dbToGain(-12.0f * v);
        break;
    // Only one side is ever lowered while the other is set back to 1, so crossing the centre
    // leaves no old attenuation behind.
    case kBalance:
        if (v <= 0.5f) {
            rightGain_ = dbToGain(24.0f * v - 12.0f);
            leftGain_ = 1.0f;
        } else {
            leftGain_ = dbToGain(24.0f * (1.0f - v) - 12.0f);
            rightGain_ = 1.0f;
        }
        break;
    case kEq1Frequency:
    case kEq1Gain:
        designEq1();
        break;
    case kEq2Frequency:
    case kEq2Gain:
        designEq2();
        break;
    case kMix:
        mix_ = v;
        break;
    default:
        break;
    }
}

void FxReverbProRackX::reset()
{
    // The network keeps ringing through a power cycle; only a state that is
    // not finite goes back to rest.
    network_.reset();
    network_.clearStateBeyond(kOverload);
}

// Rates and buffers come first, because the laws applied afterwards compute coefficients from the
// rate. Width, Balance and Mix are not reapplied, as their gains do not depend on it.
void FxReverbProRackX::onSampleRateChanged()
{
    const float fs = rate();
    reset();
    early_.setSampleRate(fs);
    early_.reserveBlock(maxBlockSize());
    network_.prepare(fs, maxBlockSize());
    for (PreDelay& d : preDelay_)
        d.setSampleRate(fs);
    for (AutoBuffer* b : {&dryLeft_, &dryRight_, &workLeft_, &workRight_, &earlyLeft_, &earlyRight_})
        b->reserve(maxBlockSize());
    reapply({kAlgorithm, kLowCut, kEq1Frequency, kEq1Gain, kEq2Frequency, kEq2Gain, kPreDelay, kEarlyLevel,
             kEarlyTone, kLateLevel, kDecay, kHighDecay});
    // One second at 44.1 kHz holds the offset at any rate up to 22 MHz.
    std::fill(offsetRing_.begin(), offsetRing_.end(), 0.0f);
    offsetWrite_ = offsetRead_ = 0;
    // About 2 ms: 88 samples at 44.1 kHz. Staying below kOffsetRing lets block bring a negative
    // read position back with a single addition.
    offset_ = boundedIndex(static_cast<double>(0.002f * fs), 0, kOffsetRing - 1);
}

bool FxReverbProRackX::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != kOutputLevel || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float db = level_.load(std::memory_order_relaxed);
    // Silence is stored as minus infinity, the logarithm of a zero peak, and comes out as -20
    // here. On failure the method returns earlier and leaves the buffer untouched.
    const float level = std::isnan(db) ? -20.0f : std::clamp(db, -20.0f, 3.0f);
    std::memcpy(buffer, &level, sizeof level);
    return true;
}

int FxReverbProRackX::realtimeDataSize(int dataId)
{
    return dataId == kOutputLevel ? static_cast<int>(sizeof(float)) : 0;
}

// Handles one or two channels. The output is written only in the final mix, after the dry copy and
// all wet processing are finished.
void FxReverbProRackX::block(float** in, float** out, int channels, int n)
{
    const bool stereo = channels > 1;
    // The host's buffers are only read here: the dry copies, and the work
    // signals the late path runs in, are the effect's own, so in and out
    // may be the same buffers.
    float* dry[2] = {dryLeft_.resizeTo(n), dryRight_.resizeTo(n)};
    float* work[2] = {workLeft_.resizeTo(n), workRight_.resizeTo(n)};
    float* early[2] = {earlyLeft_.resizeTo(n), earlyRight_.resizeTo(n)};
    FilterSeries lowCut[2];
    for (int c = 0; c < channels; ++c) {
        std::memcpy(dry[c], in[c], sizeof(float) * static_cast<size_t>(n));
        lowCut[c].add(lowCut_[static_cast<size_t>(c)]);
    }
    processChannels(lowCut, in, work, channels, n);

    early_.process(work, early, n, channels);
    const float ge = earlyGain_, w = earlySend_;
    // Shelf, peak and gain in one pass, their recursions overlapping, the
    // two channels side by side.
    FilterSeries earlySeries[2];
    for (int c = 0; c < channels; ++c) {
        earlySeries[c].add(earlyShelf_[static_cast<size_t>(c)]);
        earlySeries[c].add(earlyPeak_[static_cast<size_t>(c)]);
        earlySeries[c].addGain(ge);
    }
    processChannels(earlySeries, early, early, channels, n);
    // The early signal joins the network's input and is not mixed to the output directly, so its
    // level also depends on the algorithm's send.
    for (int c = 0; c < channels; ++c) {
        float* e = early[c];
        float* x = work[c];
        for (int i = 0; i < n; ++i)
            x[i] += w * e[i];
    }
    if (stereo)
        network_.process_stereo(work, work, n);
    else
        network_.process_mono(work[0], work[0], n);

    const float gl = lateGain_;
    FilterSeries late[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        late[c].add(lateLow_[side]);
        late[c].add(lateHigh_[side]);
        late[c].addGain(gl);
        late[c].add(eq1_[side]);
        late[c].add(eq2_[side]);
    }
    processChannels(late, work, work, channels, n);
    for (int c = 0; c < channels; ++c) {
        float* x = work[c];
        // Only the second channel passes the offset ring, so the right wet signal lags the left
        // and a mono run skips it. Writing before reading makes an offset of 0 return the current
        // sample.
        if (c == 1) {
            float* ring = offsetRing_.data();
            const int d = offset_;
            int wr = offsetWrite_, rd = offsetRead_;
            for (int i = 0; i < n; ++i) {
                ring[wr] = x[i];
                rd = wr - d;
                if (rd < 0)
                    rd += kOffsetRing;
                x[i] = ring[rd];
                if (++wr >= kOffsetRing)
                    wr = 0;
            }
            offsetWrite_ = wr;
            offsetRead_ = rd;
        }
        // Placed after the network, so it delays the whole wet signal and leaves the dry one in
        // time.
        preDelay_[static_cast<size_t>(c)].process(x, x, n);
    }

    const float m = mix_;
    if (stereo) {
        const float gM = midGain_, gS = sideGain_, gL = leftGain_, gR = rightGain_;
        const float* l = work[0];
        const float* r = work[1];
        for (int i = 0; i < n; ++i) {
            // With both gains at 1 this restores l and r. With l = 1, r = 0 and Width at 0.5, mid
            // is about 0.25 and side about 1, giving 1.25 left and -0.75 right before balance and
            // mix.
            const float mid = 0.5f * (l[i] + r[i]) * gM;
            const float side = 0.5f * (l[i] - r[i]) * gS;
            out[0][i] = m * gL * (mid + side) + (1.0f - m) * dry[0][i];
            out[1][i] = m * gR * (mid - side) + (1.0f - m) * dry[1][i];
        }
    } else {
        // Mono has no side signal, so width and balance do not apply.
        for (int i = 0; i < n; ++i)
            out[0][i] = m * work[0][i] + (1.0f - m) * dry[0][i];
    }

    // The meter: a peak over 50 ms, then its level in dB.
    const float window = 0.05f * rate();
    int counted = meterCount_;
    float peak = meterPeak_;
    for (int i = 0; i < n; ++i) {
        if (static_cast<float>(counted) < window) {
            // Measures the first channel's final output, dry part included. A NaN sample fails the
            // comparison inside std::max and leaves the peak as it was.
            peak = std::max(peak, std::fabs(out[0][i]));
            ++counted;
        } else {
            level_.store(20.0f * std::log10(peak), std::memory_order_relaxed);
            counted = 0;
            peak = 0.0f;
        }
    }
    meterCount_ = counted;
    meterPeak_ = peak;
}
