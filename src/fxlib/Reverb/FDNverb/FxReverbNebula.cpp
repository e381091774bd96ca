/*
 * Turns a mono or stereo block into a reverb laid under the dry signal. The input gains an
 * octave-up copy of itself, passes a modulated delay and a tap ring, and that early sound feeds a
 * tap echo; the FDN network then runs on the modulated signal plus the echo. Early and late sound
 * are mixed, filtered, optionally crushed, ducked under the dry signal and added to it with
 * smoothed gains. Parameter laws write targets, taps and filter designs which the block stages
 * read. Those laws clamp against ring lengths, so the rings must be sized before any law runs.
 */
#include "Reverb/FDNverb/FxReverbNebula.h"

#include "Common/filters/ChannelSeries.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/ParamBounds.h"
#include "Reverb/ReverbCore/TapEcho.h"
#include "Reverb/ReverbCore/TapRing.h"
#include "Reverb/ReverbCore/WetDucking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Far beyond anything a played signal leaves in the network (full scale is
// 1): a reset clears a network overloaded this far, as it does one that is
// not finite, and keeps any other tail ringing.
constexpr float kOverload = 1000.0f;

constexpr float kEarlyMix = 3.0f;
constexpr float kLateMix = 0.25f;
constexpr float kWetOutput = 0.5f;
// -8 dB as a factor: 10^(-8/20) = 0.398107.
constexpr float kDuckInputGain = 0.398107f;
constexpr int kRestartOffset = 2;

// Tap gains at Size 0. applySize() lowers the last five as Size grows and leaves the first alone.
constexpr float kEarlyGain[6] = {0.1319f, 0.147f, 0.1466f, 0.1429f, 0.139f, 0.1273f};

enum Kind { LP, HP, LS, HS, PK };

// One entry for the filter designs, so that the Nyquist limit below covers them all. The low and
// high passes ignore db and hand on 0.
void design(FiltBiquad& f, Kind kind, float db, float hz, float q, float rate)
{
    // Fixed corners can lie above Nyquist at a low host rate: the 20000 Hz of applyTone() exceeds
    // the 16000 Hz limit of a 32 kHz host.
    const float at = clampBelowNyquist(hz, rate);
    switch (kind) {
    case LP: f.setLP(0.0f, at, q, rate); break;
    case HP: f.setHP(0.0f, at, q, rate); break;
    case LS: f.setLS(db, at, q, rate); break;
    case HS: f.setHS(db, at, q, rate); break;
    case PK: f.setPK(db, at, q, rate); break;
    }
}

// The crusher's k, piecewise linear through its points, each segment closed
// on its upper end.
float crushShape(float v)
{
    // Example: v = 0.3 lies halfway between 0.25 and 0.35, so the result is 0.7 - 0.05 * 0.5 =
    // 0.675.
    static const float xs[] = {0.0f, 0.25f, 0.35f, 0.5f, 0.75f, 1.0f};
    static const float ys[] = {0.7f, 0.7f, 0.65f, 0.37f, 0.12f, 0.06f};
    if (v <= xs[0])
        return ys[0];
    for (int i = 1; i < 6; ++i)
        if (v <= xs[i])
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (v - xs[i - 1]) / (xs[i] - xs[i - 1]);
    // Reached for v above 1, where the curve stays at its last point.
    return ys[5];
}

void zero(std::vector<float>& v)
{
    std::fill(v.begin(), v.end(), 0.0f);
}

// Written as a negated "within" test: a comparison with NaN is false, so NaN counts as beyond, as
// do both infinities. The plain form, fabs(v) > kOverload, would let NaN through.
bool beyondOverload(float v)
{
    return !(std::fabs(v) <= kOverload);
}

// A ring the reset keeps is cleared when it holds an overload.
void clearIfOverloaded(std::vector<float>& v)
{
    if (std::any_of(v.begin(), v.end(), beyondOverload))
        zero(v);
}

// Looks at the delay states both samplers expose. One bad state is enough to clear the filter,
// because a recursion would carry it into the others.
void clearIfOverloaded(FiltBiquad& f)
{
    const FiltBiquad::Sampler s = f.sampler();
    const FiltBiquad::Sampler t = f.tickSampler();
    for (float v : {s.z1, s.z2, s.z3, s.z4, t.z1, t.z2})
        if (beyondOverload(v)) {
            f.clearHistory();
            return;
        }
}

// The default Mix of 0.5 is the knee of its law, with wet and dry targets both at 1; the default
// Tone of 1 puts the tone corners at their top, 20000 Hz.
constexpr FxParam kParams[] = {
    {.name = "Decay", .defaultValue = 0.65f},
    {.name = "Size", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 1.0f},
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Shimmer", .defaultValue = 0.3f},
    {.name = "Mod Depth", .defaultValue = 0.5f},
    {.name = "Mod Rate", .defaultValue = 0.3f},
    {.name = "Crush", .defaultValue = 0.0f},
};

} // namespace

void FxReverbNebula::Ring::size(int length)
{
    // At least one slot, so that data[write] exists even for a length of 0.
    const auto n = static_cast<size_t>(std::max(length, 1));
    // An unchanged length keeps the old samples while write returns to 0. onSampleRateChanged()
    // calls reset() afterwards, which silences these rings.
    if (data.size() != n)
        data.assign(n, 0.0f);
    write = 0;
}

void FxReverbNebula::Ring::clear()
{
    zero(data);
    write = 0;
}

// A quartic that climbs fast and then flattens: 0 gives 0, 0.5 gives about 0.703, and 1 gives
// 1.0009. The slight excess over 1 is why callers clamp or choose their factors with room to
// spare.
float FxReverbNebula::decayLaw(float v)
{
    return 2.1152706f * v - 1.8343599f * v * v + 0.9410628f * v * v * v - 0.2210745f * v * v * v * v;
}

// The opposite bend: 0.5 gives about 0.296 and 1 gives 0.9988, so a dry gain of 1 - mixLaw(1) ends
// near 0.0012, about -58 dB, and not at exactly 0.
float FxReverbNebula::mixLaw(float f)
{
    return 0.37623838f * f + 0.31467932f * f * f + 0.16335705f * f * f * f + 0.1445363f * f * f * f * f;
}

FxReverbNebula::FxReverbNebula()
    : StereoFrame(kParams, Storage::AsGiven)
{
    // Builds the rings, then applies the defaults.
    onSampleRateChanged();
}

// Sets both feedback loops, the tap echo's (loopGainF_) and the network's (loopValue_), with the
// filters that tame long tails. It reads size_, so applySize() runs it again after a change of
// size.
void FxReverbNebula::applyDecay(float v)
{
    const float fs = rate();
    // Ducking deepens with the decay, from 0.2 to 1, so long tails give way more to the playing.
    // The Mix law scales this further through duckScale_.
    duckDepth_ = 0.8f * v + 0.2f;
    const float p1 = decayLaw(v);
    // Below 1 for every value within the knob's travel (the largest is
    // 0.99963); held there whatever the value.
    loopGainF_ = std::min(0.3f + 0.699f * p1, 0.9997f);
    // Size lifts the lower end of the range. At Decay 0.65 and Size 0.5 the law gives 0.819, so
    // the value is 0.865 * 0.819 + 0.125 = 0.833, which the network turns into a loop gain of 0.8
    // + 0.2 * 0.833 = 0.967.
    loopValue_ = std::clamp((0.99f - 0.25f * size_) * p1 + 0.25f * size_, 0.0f, 0.995f);
    network_.setParameter(2, loopValue_);
    float shelfHz = 40.0f, peakDb = -1.1f, highPassHz = 60.0f, lowShelfDb = 0.0f, highShelfDb = 0.0f;
    // Past 0.7 the filters thin the sound progressively; at r = 0 each formula equals its starting
    // value above, so there is no step at the join. At v = 0.85, r is 0.5: loop shelf at 120 Hz,
    // peak -3.55 dB, high-pass 100 Hz, post shelves -3 and -1.5 dB.
    if (static_cast<double>(v) >= 0.7) {
        const float r = (v - 0.7f) / 0.3f;
        shelfHz = 40.0f + 160.0f * r;
        peakDb = -1.1f - 4.9f * r;
        highPassHz = 60.0f + 80.0f * r;
        lowShelfDb = -6.0f * r;
        highShelfDb = -3.0f * r;
    }
    postHighPassHz_ = highPassHz;
    for (int c = 0; c < 2; ++c) {
        // The loop shelf and peak go to the tap echo and act within its feedback. The three post
        // filters act once, on the mixed wet signal.
        design(loopShelf_[static_cast<size_t>(c)], LS, -6.0f, shelfHz, 3.0f, fs);
        design(loopPeak_[static_cast<size_t>(c)], PK, peakDb, 2500.0f, 2.4f, fs);
        design(postHighPass_[static_cast<size_t>(c)], HP, 0.0f, highPassHz, 0.7f, fs);
        design(postLowShelf_[static_cast<size_t>(c)], LS, lowShelfDb, 300.0f, 3.5f, fs);
        design(postHighShelf_[static_cast<size_t>(c)], HS, highShelfDb, 1500.0f, 5.6f, fs);
    }
}

// Stretches the early and echo taps, then refreshes whatever else depends on size: the late
// filters, the network's loop value and the shimmer send.
void FxReverbNebula::applySize(float v)
{
    const double fs = rate();
    const double t = 1.0 + 9.0 * static_cast<double>(v);
    const float h = std::pow(10.0f, -18.0f * v / 20.0f);
    // Two straight pieces that meet at 1.0 for v = 0.5, the second steeper: 0.4 at v = 0 and 2.4
    // at v = 1.
    const float spread = v <= 0.5f ? 0.4f + 1.2f * v : 1.0f + 2.8f * (v - 0.5f);
    // Every tap stays inside its ring whatever the rate.
    const int earlyLongest = earlyRing_[0].length() - 1;
    // The largest usable delay is one less than the ring length; a delay of the full length would
    // land on the slot being written.
    const int echoLongest = echoRing_[0].length() - 1;
    for (int k = 0; k < 6; ++k) {
        // The first tap stays put at every size, while the others move out by up to ten times and
        // drop by up to 18 dB.
        const double scale = k == 0 ? 1.0 : t;
        earlyTaps_[static_cast<size_t>(k)] =
            std::min(roundedSamples(static_cast<double>(kEarlyTapBase[k]) * scale * fs / 44100.0), earlyLongest);
        earlyGains_[static_cast<size_t>(k)] = k == 0 ? kEarlyGain[0] : kEarlyGain[k] * h;
    }
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k) {
            const float product = spread * static_cast<float>(kTapEchoBase[c][k]) * rate();
            echoTaps_[static_cast<size_t>(c)][static_cast<size_t>(k)] =
                std::min(roundedSamples(static_cast<double>(product) / 44100.0), echoLongest);
        }
    // Must be stored before the calls below, since both read size_ and would otherwise work from
    // the previous size.
    size_ = v;
    applyLateFilters();
    applyDecay(boundedUnit(value(kDecay)));
    // The same product as in the Shimmer case of applyParameter(); the two must stay equal, or the
    // send would depend on which knob moved last. Size 1 raises the send by 6 dB.
    shimmerSend_ = boundedUnit(value(kShimmer)) * std::pow(10.0f, 6.0f * size_ / 20.0f);
}

// Two corners fall as Size grows, in straight pieces that meet at 0.25, 0.5 and 0.75, so turning
// the knob gives no jump. At s = 0.6, u is 0.4, and fa = 6300 Hz, fb = 6200 Hz.
void FxReverbNebula::applyLateFilters()
{
    const float s = size_;
    float fa = 8000.0f, fb = 7600.0f;
    if (s > 0.75f) {
        const float u = 4.0f * (s - 0.75f);
        fa = 6000.0f + (5000.0f - 6000.0f) * u;
        fb = 5000.0f + (4600.0f - 5000.0f) * u;
    } else if (s > 0.5f) {
        const float u = 4.0f * (s - 0.5f);
        fa = 6500.0f + (6000.0f - 6500.0f) * u;
        fb = 7000.0f + (5000.0f - 7000.0f) * u;
    } else if (s > 0.25f) {
        const float u = 4.0f * (s - 0.25f);
        fa = 8000.0f + (6500.0f - 8000.0f) * u;
        fb = 7600.0f + (7000.0f - 7600.0f) * u;
    }
    const float fs = rate();
    for (int c = 0; c < 2; ++c) {
        // The same low-pass twice in a row doubles the slope above the corner. The last three
        // filters do not follow Size, but are designed here because they need the sample rate.
        design(late1_[static_cast<size_t>(c)], LP, 0.0f, fa, 0.7f, fs);
        design(late2_[static_cast<size_t>(c)], LP, 0.0f, fa, 0.7f, fs);
        design(late3_[static_cast<size_t>(c)], LS, -16.0f, 65.0f, 2.0f, fs);
        design(late4_[static_cast<size_t>(c)], HS, -26.0f, fb, 3.5f, fs);
        design(late5_[static_cast<size_t>(c)], PK, -9.0f, 472.0f, 2.2f, fs);
    }
}

// Darkens the wet signal as tone_ rises: shelf and low-pass corners slide down through straight
// pieces whose ends meet. At tone_ = 0 the shelf gain is 0 dB and both corners are at 20000 Hz; at
// 0.5 they are at 5500 and 1300 Hz.
void FxReverbNebula::applyTone()
{
    const float t = tone_;
    // The shelf gain of the segments above 0.38; the first two set their own g and reach -49 dB at
    // that point.
    float g = -49.0f, fh, q = 4.5f, fl;
    if (t <= 0.25f) {
        const float u = 4.0f * t;
        g = -48.0f * u;
        fh = 20000.0f - 5200.0f * u;
        q = 4.0f + 0.5f * u;
        fl = 20000.0f - 12500.0f * u;
    } else if (t <= 0.38f) {
        const float u = (t - 0.25f) / 0.13f;
        g = -48.0f - u;
        fh = 14800.0f - 6600.0f * u;
        fl = 7500.0f - 5100.0f * u;
    } else if (t <= 0.5f) {
        const float u = (t - 0.38f) / 0.12f;
        fh = 8200.0f - 2700.0f * u;
        fl = 2400.0f - 1100.0f * u;
    } else if (t <= 0.62f) {
        const float u = (t - 0.5f) / 0.12f;
        fh = 5500.0f - 2300.0f * u;
        fl = 1300.0f - 500.0f * u;
    } else if (t <= 0.75f) {
        const float u = (t - 0.62f) / 0.13f;
        fh = 3200.0f - 2100.0f * u;
        fl = 800.0f - 480.0f * u;
    } else {
        const float u = 4.0f * (t - 0.75f);
        fh = 1100.0f - 800.0f * u;
        q = 4.5f - 0.3f * u;
        fl = 320.0f - 270.0f * u;
    }
    const float fs = rate();
    for (int c = 0; c < 2; ++c) {
        design(toneShelf_[static_cast<size_t>(c)], HS, g, fh, q, fs);
        design(toneLowPass_[static_cast<size_t>(c)], LP, 0.0f, fl, 0.7f, fs);
        // This shelf and the 18000 Hz low-pass do not depend on tone_; they run after the crusher,
        // apart from the two filters above.
        design(toneLowShelf_[static_cast<size_t>(c)], LS, -3.6f, 300.0f, 2.2f, fs);
        design(toneTop_[static_cast<size_t>(c)], LP, 0.0f, 18000.0f, 0.7f, fs);
    }
}

void FxReverbNebula::applyParameter(int index, float value)
{
    // Every law reads the value within the knob's travel: a stray value never
    // puts a tap past its ring or a loop gain at 1.
    const float v = boundedUnit(value);
    const float fs = rate();
    switch (index) {
    case kDecay:
        applyDecay(v);
        break;
    case kSize:
        applySize(v);
        break;
    case kTone:
        // Runs against the knob: Tone 1 gives tone_ = 0, the brightest setting, and Tone 0 gives
        // about 0.7507, the darkest.
        tone_ = 0.75f * decayLaw(1.0f - v);
        applyTone();
        break;
    case kMix:
        // The lower half raises the wet under a full dry signal; the upper half keeps the wet full
        // and fades the dry. Ducking fades with the dry, as there is less of it to make room for:
        // v = 0.75 gives f = 0.5, a dry target of 0.704 and a duck scale of 0.5.
        if (v <= 0.5f) {
            wetTarget_ = 2.0f * v;
            dryTarget_ = 1.0f;
            duckScale_ = 1.0f;
        } else {
            const float f = 2.0f * v - 1.0f;
            wetTarget_ = 1.0f;
            dryTarget_ = 1.0f - mixLaw(f);
            duckScale_ = 1.0f - f;
        }
        break;
    case kShimmer:
        shimmerSend_ = v * std::pow(10.0f, 6.0f * size_ / 20.0f);
        break;
    case kModDepth:
        // Up to 2 ms in samples, the same as modBase_; with the base this makes 4 ms at a swing of
        // 1, within the 5 ms ring.
        depthTarget_ = v * 0.002f * fs;
        break;
    case kModRate:
        // Three pieces joined at rates 3 and 10. Depth shrinks to 0.375 as the rate goes from 3 to
        // 10, because the pitch wobble of a moving delay grows with rate times depth.
        if (v < 0.5f) {
            modRate_ = 2.0f * v * 2.9999f + 0.0001f;
            depthScale_ = 1.0f;
        } else if (v < 0.75f) {
            const float b = 4.0f * (v - 0.5f);
            modRate_ = 3.0f + 7.0f * b;
            depthScale_ = 1.0f - 0.625f * b;
        } else {
            const float c = 4.0f * (v - 0.75f);
            modRate_ = 10.0f + 2.0f * c;
            depthScale_ = 0.375f;
        }
        lfo_.setRate(modRate_);
        break;
    case kCrush: {
        crushAmount_ = crushMix_ = v;
        // More crush means a shorter hold but a larger share of the crushed signal: at 44.1 kHz
        // the hold goes from about 21 samples at v = 0 to about 6 at v = 1.
        const float l = 0.3f + 0.7f * crushShape(v);
        const int h = roundedSamples(static_cast<double>(fs / 44100.0f * mixLaw(l) * 31.0f)) + 1;
        // At least 1, since crushProcess() divides by the hold, and less than the ring, so that
        // write - hold needs a single wrap and never meets the slot just written.
        hold_ = std::clamp(h, 1, static_cast<int>(crushRing_[0].size()) - 1);
        break;
    }
    default:
        break;
    }
}

// Order matters: rings first, then the delays clamped to them, then reset(), and reapplyAll()
// last, because the laws use the new rate and the new ring lengths.
void FxReverbNebula::onSampleRateChanged()
{
    const float fs = rate();
    const double r = fs;
    const int half = roundedSamples(0.5 * r);
    for (int c = 0; c < 2; ++c) {
        auto& shimmer = shimmerRing_[static_cast<size_t>(c)];
        // Reassigned when the length changes, so a repeated call at the same rate keeps the
        // shimmer content; the crush ring below is refilled with zeros regardless.
        if (static_cast<int>(shimmer.size()) != std::max(half, 1))
            shimmer.assign(static_cast<size_t>(std::max(half, 1)), 0.0f);
        auto& mod = modRing_[static_cast<size_t>(c)];
        const int modLength = std::max(roundedSamples(0.005 * r), 4);
        if (static_cast<int>(mod.size()) != modLength)
            mod.assign(static_cast<size_t>(modLength), 0.0f);
        earlyRing_[static_cast<size_t>(c)].size(roundedSamples(0.2 * r));
        echoRing_[static_cast<size_t>(c)].size(half);
        longRing_[static_cast<size_t>(c)].size(half);
        // The crush ring holds the longest hold at every rate (128 samples
        // a 44.1 kHz step would give none below 22.05 kHz).
        const int steps = roundedSamples(r / 44100.0);
        const int crushLength = std::max(128 * steps, roundedSamples(r / 44100.0 * 31.0) + 2);
        crushRing_[static_cast<size_t>(c)].assign(static_cast<size_t>(crushLength), 0.0f);
        crushStart_[static_cast<size_t>(c)] = crushSlope_[static_cast<size_t>(c)] = 0.0f;
        design(earlyShelf_[static_cast<size_t>(c)], HS, -12.5f, 1424.0f, 2.0f, fs);
        design(shimmerHighPass_[static_cast<size_t>(c)], HP, 0.0f, 160.0f, 0.7f, fs);
        design(shimmerLowPass_[static_cast<size_t>(c)], LP, 0.0f, 6000.0f, 0.7f, fs);
    }
    shimmerWrite_ = shimmerRead_ = shimmerCounter_ = 0;
    windowGain_ = 0.0f;
    // Makes the first shimmer sample place the read position behind the write position, so the 0
    // given to shimmerRead_ is not used for a grain.
    restart_ = true;
    modWrite_ = 0;
    crushWrite_ = 0;
    crushCounter_ = 0.0f;
    // 16000 samples at 44.1 kHz, about 363 ms, inside the half-second ring.
    longDelay_ = std::clamp(static_cast<int>(16000.0f * fs / 44100.0f), 1, longRing_[0].length() - 1);
    // At least 5, so that a fifth of the grain, the window's rise, is not zero samples. The upper
    // bound is given as 5 for tiny rings because std::clamp needs its low bound not to exceed its
    // high one.
    grain_ = std::clamp(roundedSamples(3600.0 * r / 44100.0), 5, shimmerRing_[0].size() > 8
                                                                    ? static_cast<int>(shimmerRing_[0].size()) - 4
                                                                    : 5);
    modBase_ = 0.002f * fs;
    lfo_.reset();
    lfo_.setSampleRate(fs);
    lfo_.setType(1);
    lfo_.setDepth(1.0f);
    envelope_ = 0.0f;
    attack_ = onePoleCoefficient(0.0113f, fs);
    release_ = onePoleCoefficient(2.2676f, fs);
    network_.prepare(fs, maxBlockSize());
    // Reserved for the largest block, so block() asks for no more than this while n stays within
    // maxBlockSize().
    for (AutoBuffer* b : {&dryL_, &dryR_, &workL_, &workR_, &shimmerL_, &shimmerR_, &earlyL_, &earlyR_, &echoL_,
                          &echoR_, &mono_, &wetL_, &wetR_, &crushL_, &crushR_, &lfoValues_})
        b->reserve(maxBlockSize());
    reset();
    reapplyAll();
}

// Silences the early, echo and modulation paths outright, but lets the shimmer, crusher, filters
// and network carry on unless they are overloaded.
void FxReverbNebula::reset()
{
    for (int c = 0; c < 2; ++c) {
        earlyRing_[static_cast<size_t>(c)].clear();
        echoRing_[static_cast<size_t>(c)].clear();
        longRing_[static_cast<size_t>(c)].clear();
        zero(modRing_[static_cast<size_t>(c)]);
        loopShelf_[static_cast<size_t>(c)].clearHistory();
        loopPeak_[static_cast<size_t>(c)].clearHistory();
    }
    // The echo loop's fed-back values must go together with its rings, or an old sample would
    // enter the cleared loop.
    recirculated_ = {};
    modWrite_ = 0;
    smoothedDepth_ = smoothedLfo_ = 0.0f;
    lfo_.reset();
    crushWrite_ = 0;
    // The output gains start from 0 and glide to their targets in block(), so the sound fades in
    // after a reset.
    dryGain_ = wetGain_ = 0.0f;
    // The shimmer and crush rings and the filters keep their content, unless
    // an input far beyond full scale overloaded them.
    for (int c = 0; c < 2; ++c) {
        const auto side = static_cast<size_t>(c);
        clearIfOverloaded(shimmerRing_[side]);
        clearIfOverloaded(crushRing_[side]);
        for (auto* bank : {&shimmerHighPass_, &shimmerLowPass_, &earlyShelf_, &late1_, &late2_, &late3_, &late4_,
                           &late5_, &toneShelf_, &toneLowPass_, &toneLowShelf_, &toneTop_, &postHighPass_,
                           &postLowShelf_, &postHighShelf_})
            clearIfOverloaded((*bank)[side]);
        // Start and slope describe one line segment, so they are cleared as a pair.
        if (beyondOverload(crushStart_[side]) || beyondOverload(crushSlope_[side]))
            crushStart_[side] = crushSlope_[side] = 0.0f;
    }
    if (beyondOverload(envelope_))
        envelope_ = 0.0f;
    // The network rings on; only a state that is not finite or overloaded
    // goes to rest.
    network_.reset();
    network_.clearStateBeyond(kOverload);
}

bool FxReverbNebula::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // A refused request leaves the buffer untouched.
    if (dataId != kWetPeak || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    // Relaxed order is enough: the peak is a single value and no other data is read on the
    // strength of it.
    const float peak = published_.load(std::memory_order_relaxed);
    std::memcpy(buffer, &peak, sizeof peak);
    return true;
}

int FxReverbNebula::realtimeDataSize(int dataId)
{
    return dataId == kWetPeak ? static_cast<int>(sizeof(float)) : 0;
}

// Raises the pitch by an octave: the read position moves two slots for each one written. It would
// catch up with the writing, so it works in grains, jumping back at the end of each under a window
// that rises over a fifth, holds, and falls over the last fifth. At 44.1 kHz a grain of 3600 slots
// plays in about 1800 samples.
void FxReverbNebula::shimmerProcess(float** in, float** out, int n, int mode)
{
    const int channels = mode >= 2 ? 2 : 1;
    const int length = static_cast<int>(shimmerRing_[0].size());
    const int g = grain_;
    const int rise = g / 5, flatEnd = (4 * g) / 5;
    const float fifth = static_cast<float>(g) / 5.0f, fourFifths = 4.0f * static_cast<float>(g) / 5.0f;
    const double riseScale = static_cast<double>(g) / 5.0;
    float* ring[2] = {shimmerRing_[0].data(), shimmerRing_[1].data()};
    int write = shimmerWrite_, read = shimmerRead_, counter = shimmerCounter_;
    float gain = windowGain_;
    bool restart = restart_;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c)
            ring[c][write] = in[c][i];
        // The gain computed at the end of the previous pass applies here; a restart overrides it
        // with 0, so the jump of the read position is silent.
        float used = gain;
        if (restart) {
            int start = write - kRestartOffset;
            if (start < 0)
                start += length;
            // Starts grain + 2 slots behind the write position. Reading gains one slot per sample
            // over about half a grain of samples, so it ends about half a grain behind and never
            // overtakes the writing.
            read = start - g;
            if (read < 0)
                read += length;
            restart = false;
            gain = 0.0f;
            counter = 0;
            used = 0.0f;
        }
        for (int c = 0; c < channels; ++c)
            out[c][i] = used * ring[c][read];
        read += 2;
        if (read >= length)
            read -= length;
        counter += 2;
        // With g = 3600 the rise ends at 720 and the fall begins at 2880: a counter of 360 gives
        // 0.5, and so does 3240.
        if (counter < rise)
            gain = static_cast<float>(static_cast<double>(counter) / riseScale);
        else if (counter <= flatEnd)
            gain = 1.0f;
        else
            gain = 1.0f - (static_cast<float>(counter) - fourFifths) / fifth;
        // The counter can step past the grain: 3602 would give a slightly negative gain.
        gain = std::clamp(gain, 0.0f, 1.0f);
        if (counter > g)
            restart = true;
        if (++write >= length)
            write = 0;
    }
    shimmerWrite_ = write;
    shimmerRead_ = read;
    shimmerCounter_ = counter;
    windowGain_ = gain;
    restart_ = restart;
    // The band-pass, 160 to 6000 Hz, works on the output after the ring, so the ring holds
    // unfiltered input.
    FilterSeries band[2];
    for (int c = 0; c < channels; ++c) {
        band[c].add(shimmerHighPass_[static_cast<size_t>(c)]);
        band[c].add(shimmerLowPass_[static_cast<size_t>(c)]);
    }
    processChannels(band, out, out, channels, n);
}

// A delay of about 2 ms swung by the LFO, read between samples by linear interpolation. Both
// channels share one read position. Input and output may be the same buffers, as in block(),
// because a sample enters the ring before its place is overwritten.
void FxReverbNebula::modProcess(float** in, float** out, int n, int mode)
{
    const int channels = mode >= 2 ? 2 : 1;
    float* lfo = lfoValues_.resizeTo(n);
    lfo_.getVector(lfo, n);
    const int length = static_cast<int>(modRing_[0].size());
    const float size = static_cast<float>(length);
    // The read stays inside the ring whatever the depth.
    const float longest = size - 2.0f;
    float* ring[2] = {modRing_[0].data(), modRing_[1].data()};
    const float depthGoal = depthTarget_ * depthScale_, base = modBase_;
    float depth = smoothedDepth_, smoothed = smoothedLfo_;
    int write = modWrite_;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c)
            ring[c][write] = in[c][i];
        // Depth and LFO each move 1% of the way per sample, so a turned knob or a corner in the
        // LFO does not make the delay jump.
        depth += (depthGoal - depth) * 0.01f;
        smoothed += (lfo[i] - smoothed) * 0.01f;
        const float d = std::min(std::max(1.0f, smoothed * depth + base), longest);
        // Example with a ring of 221: write = 10 and d = 88.2 give -78.2, wrapped to 142.8, so
        // slot 142 weighs 0.2 and slot 143 weighs 0.8.
        float p = static_cast<float>(write) - d;
        if (p < 0.0f)
            p += size;
        int i0 = static_cast<int>(p);
        const float fraction = p - static_cast<float>(i0);
        // A tiny negative p plus size can round to size itself, one past the last slot.
        if (i0 >= length)
            i0 = 0;
        const int i1 = i0 + 1 >= length ? 0 : i0 + 1;
        for (int c = 0; c < channels; ++c)
            out[c][i] = (1.0f - fraction) * ring[c][i0] + fraction * ring[c][i1];
        if (++write >= length)
            write = 0;
    }
    smoothedDepth_ = depth;
    smoothedLfo_ = smoothed;
    modWrite_ = write;
}

void FxReverbNebula::earlyProcess(float** in, float** out, int n, int mode)
{
    const int channels = mode >= 2 ? 2 : 1;
    const std::array<float, 6> gains = earlyGains_;
    for (int c = 0; c < channels; ++c) {
        Ring& r = earlyRing_[static_cast<size_t>(c)];
        // The tap ring hands back its new write position, which must be kept for the next block.
        // The shelf that follows is outside the ring's recirculation, so it colours the sound
        // once.
        r.write = runTapRing(r.data.data(), r.length(), r.write, earlyTaps_, gains.data(), kTapEchoRecirculation, in[c],
                             out[c], n);
    }
    FilterSeries shelf[2];
    for (int c = 0; c < channels; ++c)
        shelf[c].add(earlyShelf_[static_cast<size_t>(c)]);
    processChannels(shelf, out, out, channels, n);
}

// Lends each channel's rings, positions and loop filters to runTapEcho(), which takes all channels
// in one call. Unlike the early taps, echo taps and gains differ between left and right.
void FxReverbNebula::echoProcess(float** in, float** out, int n, int mode)
{
    const int channels = mode >= 2 ? 2 : 1;
    TapEchoChannel echo[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        echo[c] = {.ring = echoRing_[side].data.data(),
                   .ringLength = echoRing_[side].length(),
                   .ringWrite = echoRing_[side].write,
                   .taps = echoTaps_[side],
                   .gains = kTapEchoGains[c],
                   .line = longRing_[side].data.data(),
                   .lineLength = longRing_[side].length(),
                   .lineWrite = longRing_[side].write,
                   .fedBack = recirculated_[side],
                   .shelf = &loopShelf_[side],
                   .peak = &loopPeak_[side],
                   .in = in[c],
                   .out = out[c]};
    }
    runTapEcho(echo, channels, loopGainF_, longDelay_, n);
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        // The descriptors hold copies of the positions and the fed-back value; without storing
        // them the next block would resume from the old place.
        echoRing_[side].write = echo[c].ringWrite;
        longRing_[side].write = echo[c].lineWrite;
        recirculated_[side] = echo[c].fedBack;
    }
}

// Replaces the signal by straight lines between samples hold apart, which delays it by hold
// samples. With hold = 4, a segment begun at sample 10 runs from input 6 to input 10, reached at
// sample 14; sample 15 starts the next from input 11.
void FxReverbNebula::crushProcess(float** in, float** out, int n, int mode)
{
    const int channels = mode >= 2 ? 2 : 1;
    const int length = static_cast<int>(crushRing_[0].size());
    const int hold = hold_;
    const float h = static_cast<float>(hold);
    float* ring[2] = {crushRing_[0].data(), crushRing_[1].data()};
    float counter = crushCounter_;
    int write = crushWrite_;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c)
            ring[c][write] = in[c][i];
        // The counter takes the values 0 to hold, so a segment lasts hold + 1 samples.
        if (counter >= h) {
            int at = write - hold;
            if (at < 0)
                at += length;
            for (int c = 0; c < channels; ++c) {
                crushStart_[static_cast<size_t>(c)] = ring[c][at];
                crushSlope_[static_cast<size_t>(c)] = (in[c][i] - ring[c][at]) / h;
            }
            counter = 0.0f;
        } else {
            counter += 1.0f;
        }
        for (int c = 0; c < channels; ++c)
            out[c][i] = crushSlope_[static_cast<size_t>(c)] * counter + crushStart_[static_cast<size_t>(c)];
        if (++write >= length)
            write = 0;
    }
    crushCounter_ = counter;
    crushWrite_ = write;
}

void FxReverbNebula::block(float** in, float** out, int channels, int n)
{
    const bool stereo = channels > 1;
    // dry keeps the untouched input for the ducking and the final mix, since the stages below
    // overwrite work in place.
    float* dry[2] = {dryL_.resizeTo(n), dryR_.resizeTo(n)};
    float* work[2] = {workL_.resizeTo(n), workR_.resizeTo(n)};
    float* shimmer[2] = {shimmerL_.resizeTo(n), shimmerR_.resizeTo(n)};
    float* early[2] = {earlyL_.resizeTo(n), earlyR_.resizeTo(n)};
    float* echo[2] = {echoL_.resizeTo(n), echoR_.resizeTo(n)};
    float* mono = mono_.resizeTo(n);
    float* wet[2] = {wetL_.resizeTo(n), wetR_.resizeTo(n)};
    float* crushed[2] = {crushL_.resizeTo(n), crushR_.resizeTo(n)};
    for (int c = 0; c < channels; ++c) {
        std::memcpy(dry[c], in[c], sizeof(float) * static_cast<size_t>(n));
        std::memcpy(work[c], in[c], sizeof(float) * static_cast<size_t>(n));
    }

    shimmerProcess(work, shimmer, n, channels);
    // The shimmer joins before the modulated delay, so it passes through the early, echo and
    // network stages like the input itself.
    const float send = shimmerSend_;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            work[c][i] += send * shimmer[c][i];
    modProcess(work, work, n, channels);
    earlyProcess(work, early, n, channels);
    echoProcess(early, echo, n, channels);

    float* late[2];
    // Fills late with pointers to the result: work itself in stereo, mono in mono. From here on
    // work no longer holds the modulated signal, while early stays intact for the mix below.
    network_.process_echoed(work, echo, mono, n, stereo, late);
    // Each run of filters in one pass, so that their recursions overlap
    // (the output of the filters one after another, bit for bit), and the
    // two channels' runs side by side.
    FilterSeries lateSeries[2], wetSeries[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        for (FiltBiquad* f : {&late1_[side], &late2_[side], &late3_[side], &late4_[side], &late5_[side]})
            lateSeries[c].add(*f);
        for (FiltBiquad* f : {&toneShelf_[side], &toneLowPass_[side], &postHighPass_[side], &postLowShelf_[side],
                              &postHighShelf_[side]})
            wetSeries[c].add(*f);
    }
    processChannels(lateSeries, late, late, channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            wet[c][i] = kEarlyMix * early[c][i] + kLateMix * late[c][i];
    processChannels(wetSeries, wet, wet, channels, n);
    // While the crusher is off its ring and counter stand still, so switching it on resumes from
    // the content left there.
    if (crushOn()) {
        crushProcess(wet, crushed, n, channels);
        const float mix = crushMix_;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                wet[c][i] = (1.0f - mix) * wet[c][i] + mix * crushed[c][i];
    }
    // Placed after the crusher, so the 18000 Hz low-pass also softens the corners its line
    // segments add.
    FilterSeries last[2];
    for (int c = 0; c < channels; ++c) {
        last[c].add(toneLowShelf_[static_cast<size_t>(c)]);
        last[c].add(toneTop_[static_cast<size_t>(c)]);
    }
    processChannels(last, wet, wet, channels, n);

    // Ducking against the dry signal.
    duckWetUnderDry(dry, wet, stereo, n, kDuckInputGain, attack_, release_, duckDepth_ * duckScale_, envelope_);

    const float dryTarget = dryTarget_, wetTarget = wetTarget_;
    float dryGain = dryGain_, wetGain = wetGain_;
    for (int i = 0; i < n; ++i) {
        // A 1% step per sample covers about 63% of a change in 100 samples, which keeps Mix moves
        // free of clicks.
        dryGain += (dryTarget - dryGain) * 0.01f;
        wetGain += (wetTarget - wetGain) * 0.01f;
        const float l = wetGain * kWetOutput * wet[0][i];
        out[0][i] = dryGain * dry[0][i] + l;
        // The meter sees the wet part alone, after its gain, and in stereo the louder of the two
        // samples with its sign.
        float metered = l;
        if (stereo) {
            const float r = wetGain * kWetOutput * wet[1][i];
            out[1][i] = dryGain * dry[1][i] + r;
            metered = std::fabs(l) > std::fabs(r) ? l : r;
        }
        meter_.UpdatePeak(metered);
    }
    dryGain_ = dryGain;
    wetGain_ = wetGain;
    // Published once per block, for getRealtimeData() to pick up.
    published_.store(meter_.GetCurrentPeak(), std::memory_order_relaxed);
}
