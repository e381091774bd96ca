/*
 * Builds a wet signal from early reflections and a reverb network, colours it by type and adds it
 * to the dry input. applyParameter turns knobs into loop, filter and mix values, and selectType
 * loads a whole row of kTypes. block cuts the audio into steps so that the shimmer return can be
 * read and rewritten in one stretch, and step carries out the chain, with chorus or phaser near
 * its end for some types. An output far beyond full scale only sets overloaded_; the memories are
 * cleared at the next reset, not by step.
 */
#include "Reverb/fxAmbientReverbX.h"

#include "Common/filters/ChannelSeries.h"
#include "Common/filters/FilterSeries.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Shelf {
    float db, hz, q;
};

struct TypeRow {
    const wchar_t* name;
    float loopLow, loopHigh;      // network loop parameter range
    float dcDecay, hfDecay, xover; // network parameters 3, 4 and 5
    float feed;                   // reflections into the network
    float earlyGain, reverbGain;  // final mix
    float delayMs;                // output delays
    Shelf earlyShelf, outputShelf;
};

// Row order is the type number, which step also compares with kShimmer, kShine and the others.
// Plate and PlateMod hold the same numbers, as do Shimmer and Shine: the second of each pair
// differs by the chorus that step adds.
constexpr TypeRow kTypes[fxAmbientReverbX::kNumTypes] = {
    {L"Plate", 0.5f, 0.8f, 0.03f, 0.9f, 0.0f, 0.05f, 0.02f, 0.93f, 3.0f, {-12.5f, 1424.0f, 2.0f}, {3.0f, 2500.0f, 2.0f}},
    {L"PlateMod", 0.5f, 0.8f, 0.03f, 0.9f, 0.0f, 0.05f, 0.02f, 0.93f, 3.0f, {-12.5f, 1424.0f, 2.0f},
     {3.0f, 2500.0f, 2.0f}},
    {L"Shimmer", 0.6f, 0.9f, 0.5f, 0.4f, 0.19f, 0.25f, 0.02f, 0.97f, 25.0f, {-12.5f, 1424.0f, 1.0f},
     {-6.0f, 2000.0f, 1.0f}},
    {L"Shine", 0.6f, 0.9f, 0.5f, 0.4f, 0.19f, 0.25f, 0.02f, 0.97f, 25.0f, {-12.5f, 1424.0f, 1.0f},
     {-6.0f, 2000.0f, 1.0f}},
    {L"Pherb", 0.6f, 0.9f, 0.5f, 0.4f, 0.19f, 0.25f, 0.02f, 0.97f, 25.0f, {-12.5f, 1424.0f, 1.0f},
     {-12.0f, 1800.0f, 1.0f}},
};

// The type number of a knob value, -1 for one outside the five types.
int typeOf(float v)
{
    // 0.45 gives 4.5 and so type 4. 0.6 gives 6, past the last type, and returns -1, on which
    // applyParameter keeps the type it has.
    const int t = boundedIndex(static_cast<double>(10.0f * v), -1, 100);
    return t < fxAmbientReverbX::kNumTypes ? t : -1;
}

std::wstring typeText(float v)
{
    return fxAmbientReverbX::typeName(v);
}

constexpr float kTypeValues[] = {0.0f, 0.15f, 0.25f, 0.35f, 0.45f};
constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.2f},
    {.name = "Tone", .defaultValue = 0.3f},
    {.name = "Decay", .defaultValue = 0.4f},
    {.name = "Type", .defaultValue = 0.2f, .text = typeText, .choices = kTypeValues},
};

constexpr float kTwoPi = 6.28318530717958647692f;

// Far beyond anything a played signal leaves in the reverb (full scale is 1).
constexpr float kOverload = 1000.0f;

// True when a sample is not finite or its magnitude exceeds kOverload.
bool beyond(const float* x, int n)
{
    bool within = true;
    // NaN fails every comparison, so it counts as beyond.
    for (int i = 0; i < n; ++i)
        within = within && std::fabs(x[i]) <= kOverload;
    return !within;
}

} // namespace

const wchar_t* fxAmbientReverbX::typeName(float v)
{
    return nameOfStep(v, {0.1f, 0.2f, 0.3f, 0.4f}, {L"Plate", L"PlateMod", L"Shimmer", L"Shine", L"Pherb"});
}

fxAmbientReverbX::fxAmbientReverbX()
    : StereoFrame(kParams, Storage::AsGiven)
{
    for (auto& ring : rings_)
        ring.assign(kChorusRing, 0.0f);
    reset();
    early_.setDelayTapType(0);
    network_.setParameter(0, 0.0f);
    chorusRate_ = 1.2f;
    chorusDepthFactor_ = 0.002f;
    depth_ = 0.0f;
    phaserRate_ = 2.0f;
    phaserDepth_ = -0.15f;
    phaserCentre_ = -0.6f;
    phaserFeedback_ = 0.6f;
    onSampleRateChanged();
}

void fxAmbientReverbX::onSampleRateChanged()
{
    const float r = rate();
    const int most = std::max(1, maxBlockSize());

    ringWrite_ = 0;
    for (auto& ring : rings_)
        std::fill(ring.begin(), ring.end(), 0.0f);
    // The chorus delay swings between 0.0021 - 0.0006 and 0.0021 + 0.0006 seconds, about 66 to 119
    // samples at 44.1 kHz. It must stay above one sample, so that both interpolated slots are
    // already written, and below the ring's length.
    centre_ = 0.0021f * r;
    depthTarget_ = chorusDepthFactor_ * r * 0.3f;
    depth_ = 0.0f;
    phaserStages_ = {};

    octave_.setSampleRate(r);
    octave_.setMaxBlockSize(most);
    octave_.reset();
    octave_.setSemitone(12.0f);

    crystal_.setSampleRate(r);
    crystal_.setSemitone(12.0f);
    crystal_.setWetLevel(1.0f);
    crystal_.setDryLevel(1.0f);
    crystal_.setFeedback(0.92f);
    crystal_.setDelayTime(0.0f);
    crystal_.setSliceTime(0.3f);

    smoother_.setSampleRate(r);
    smoother_.setMaxBlockSize(most);
    smoother_.reset();
    smoother_.setSemitone(0.0f);
    smoother_.setAttack(0.001f);
    smoother_.setDecay(0.05f);

    shimmerPeak_.setPK(6.0f, 200.0f, 0.5f, r);
    shimmerLowPass_.setLP(0.0f, clampBelowNyquist(4500.0f, r), 0.7f, r);
    shimmerHighPass_.setHP(0.0f, 40.0f, 0.7f, r);

    early_.setSampleRate(r);
    early_.reserveBlock(most);
    network_.prepare(r, most);
    for (PreDelay& d : delays_)
        d.setSampleRate(r);

    for (AutoBuffer* b : {&earlyMono_, &mono_, &shimmer_, &dryLeft_, &dryRight_, &late_})
        b->reserve(most);
    shimmerReturn_ = {};
    returnSteps_.reset();

    reapplyAll();
}

// Clears the phaser stages and the mono work buffers, while the chorus rings, the delays and the
// phaser's last output are kept unless an earlier step has set overloaded_.
void fxAmbientReverbX::reset()
{
    std::fill(earlyMono_.data, earlyMono_.data + earlyMono_.size, 0.0f);
    std::fill(mono_.data, mono_.data + mono_.size, 0.0f);
    phaserStages_ = {};
    // The tail rings on through a power cycle, unless the reverb was driven
    // far beyond full scale: a phase vocoder fed such a signal goes to NaN
    // and would stay there, so an overload clears every memory.
    network_.clearStateBeyond(kOverload);
    if (overloaded_)
        clearOverload();
}

void fxAmbientReverbX::clearOverload()
{
    overloaded_ = false;
    // A ring the same size is cleared without allocating.
    early_.setSampleRate(rate());
    network_.clearStateBeyond(0.0f);
    for (PreDelay& d : delays_)
        d.reset();
    for (PreDelay& d : delays_)
        d.setDelay(kTypes[type_].delayMs);
    crystal_.reset();
    smoother_.reset();
    octave_.reset();
    shimmerReturn_ = {};
    for (auto& ring : rings_)
        std::fill(ring.begin(), ring.end(), 0.0f);
    phaserLast_ = {};
    for (FiltBiquad* f : {&earlyShelf_, &shimmerPeak_, &shimmerLowPass_, &shimmerHighPass_, &outputShelves_[0],
                          &outputShelves_[1], &tones_[0], &tones_[1]})
        f->clearHistory();
}

void fxAmbientReverbX::selectType(int t)
{
    const TypeRow& row = kTypes[t];
    const float r = rate();
    type_ = t;
    // Every row spans 0.3 from loopLow to loopHigh, so with this table the factor 0.3 below and
    // the decay knob's law agree to rounding: Plate at decay 0.4 gives 0.62 either way. A row with
    // another span would make them differ.
    loopLow_ = row.loopLow;
    loopHigh_ = row.loopHigh;
    // A new type sets the loop from 0.3 of the decay, not from the type's
    // range as the decay knob does, until the decay is next set: kept, the
    // stored sound of a preset depends on it.
    loopValue_ = loopLow_ + 0.3f * decay_;
    network_.setParameter(2, loopValue_);
    network_.setParameter(3, row.dcDecay);
    network_.setParameter(4, row.hfDecay);
    network_.setParameter(5, row.xover);
    feed_ = row.feed;
    earlyGain_ = row.earlyGain;
    reverbGain_ = row.reverbGain;
    for (PreDelay& d : delays_)
        d.setDelay(row.delayMs);
    early_.setFeedback(0.3f);
    earlyShelf_.setHS(row.earlyShelf.db, clampBelowNyquist(row.earlyShelf.hz, r), row.earlyShelf.q, r);
    for (FiltBiquad& f : outputShelves_)
        f.setHS(row.outputShelf.db, clampBelowNyquist(row.outputShelf.hz, r), row.outputShelf.q, r);
}

void fxAmbientReverbX::applyParameter(int index, float value)
{
    // Within the knob's travel: decay above 1 would take the network's loop
    // and the crystal feedback to 1 and beyond, where the tail grows.
    const float x = boundedUnit(value);
    switch (index) {
    case kLevel:
        level_ = 0.75f * x;
        break;
    case kTone:
        toneHz_ = 500.0f + 9500.0f * x;
        for (FiltBiquad& f : tones_)
            f.setLP(0.0f, clampBelowNyquist(toneHz_, rate()), 0.7f, rate());
        break;
    case kDecay:
        decay_ = x;
        loopValue_ = loopLow_ + (loopHigh_ - loopLow_) * x;
        network_.setParameter(2, loopValue_);
        shimmerAmount_ = 0.15f * x;
        crystal_.setFeedback(0.13f * x + 0.5f);
        break;
    case kType: {
        const int t = typeOf(value);
        if (t >= 0)
            selectType(t);
        break;
    }
    default:
        break;
    }
}

void fxAmbientReverbX::block(float** in, float** out, int channels, int n)
{
    // step treats count slots from position() as one straight stretch, so no step may run past the
    // end of the return ring. The channel pointers are moved on by at to match.
    returnSteps_.run(n, n, [&](int at, int count, bool) {
        float* stepIns[2] = {in[0] + at, channels > 1 ? in[1] + at : nullptr};
        float* stepOuts[2] = {out[0] + at, channels > 1 ? out[1] + at : nullptr};
        step(stepIns, stepOuts, channels, count);
    });
}

void fxAmbientReverbX::step(float** in, float** out, int channels, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    const bool stereo = channels > 1;
    // The reflections are written to the outputs while the inputs are still
    // needed: the inputs are copied first, so the host may hand one buffer
    // for both (and its input is never changed).
    float* dry[2] = {dryLeft_.resizeTo(n), dryRight_.resizeTo(n)};
    for (int c = 0; c < channels; ++c)
        std::memcpy(dry[c], in[c], sizeof(float) * count);
    float* m = mono_.resizeTo(n);
    for (int i = 0; i < n; ++i)
        m[i] = stereo ? 0.5f * (dry[0][i] + dry[1][i]) : dry[0][i];

    early_.process(dry, out, n, channels);
    float* e = earlyMono_.resizeTo(n);
    for (int i = 0; i < n; ++i)
        e[i] = stereo ? 0.5f * (out[0][i] + out[1][i]) : out[0][i];
    const float feed = feed_;
    if (type_ == kShimmer || type_ == kShine) {
        float* s = shimmer_.resizeTo(n);
        // The reflections' shelf and the shimmer's peak, independent of
        // each other, as a pair: each recursion fills the other's waits.
        FilterSeries shelf, peak;
        shelf.add(earlyShelf_);
        peak.add(shimmerPeak_);
        FilterSeries::processPairOrApart(shelf, e, e, peak, m, s, n);
        crystal_.process(s, s, n);
        smoother_.process(s, s, n);
        // X of kShimmerReturn samples ago.
        const float amount = shimmerAmount_;
        // x is read as the old return here and refilled further down with the new one, in the same
        // slots. Filling it first would overwrite the return before it is heard.
        float* x = shimmerReturn_.data() + returnSteps_.position();
        for (int c = 0; c < channels; ++c) {
            float* o = out[c];
            const float* d = dry[c];
            for (int i = 0; i < n; ++i) {
                const float back = amount * x[i];
                o[i] = s[i] + d[i] + back;
                o[i] += feed * e[i];
            }
        }
        if (stereo)
            network_.process_stereo(out, out, n);
        else
            network_.process_mono(out[0], out[0], n);
        float* late = late_.resizeTo(n);
        for (int i = 0; i < n; ++i)
            late[i] = stereo ? 0.5f * (out[0][i] + out[1][i]) : out[0][i];
        // The network's output goes up an octave and later returns to its input, so each trip
        // round raises it by another twelve semitones, and the two filters behind it thin out both
        // ends of the spectrum every time.
        octave_.process(late, x, n);
        FilterSeries back;
        back.add(shimmerHighPass_);
        back.add(shimmerLowPass_);
        back.process(x, x, n);
    } else {
        earlyShelf_.vDSP_process(e, e, count);
        // From here dry also holds the reflections at feed, and the closing loop adds this same
        // buffer, so for these types that share reaches the output whatever the level knob says.
        // In the shimmer branch dry stays the plain input.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                dry[c][i] += feed * e[i];
        if (stereo)
            network_.process_stereo(dry, out, n);
        else
            network_.process_mono(dry[0], out[0], n);
    }

    FilterSeries shelves[2];
    for (int c = 0; c < channels; ++c)
        shelves[c].add(outputShelves_[static_cast<size_t>(c)]);
    processChannels(shelves, out, out, channels, n);
    // Only the network's sound is delayed, by 3 or 25 ms depending on the type, which leaves the
    // reflections in e ahead of it.
    for (int c = 0; c < channels; ++c)
        delays_[static_cast<size_t>(c)].process(out[c], out[c], n);

    if (type_ == kPlateMod || type_ == kShine)
        chorus(out, channels, n);
    else if (type_ == kPherb)
        phaser(out, channels, n);

    const float level = level_, ge = earlyGain_, gr = reverbGain_;
    FilterSeries tones[2];
    for (int c = 0; c < channels; ++c) {
        float* o = out[c];
        // The level and the tone filter act on the wet sum alone; the dry signal joins after them
        // and keeps its full level and top.
        for (int i = 0; i < n; ++i)
            o[i] = level * (ge * e[i] + gr * o[i]);
        tones[c].add(tones_[static_cast<size_t>(c)]);
    }
    processChannels(tones, out, out, channels, n);
    for (int c = 0; c < channels; ++c) {
        float* o = out[c];
        for (int i = 0; i < n; ++i)
            o[i] += dry[c][i];
        // Once set, the flag stops further scans until a reset clears it. The buffer is checked
        // after the dry signal is added, so a wild input counts too.
        overloaded_ = overloaded_ || beyond(o, n);
    }
}

void fxAmbientReverbX::chorus(float** out, int channels, int n)
{
    const float r = rate();
    const float step = kTwoPi * chorusRate_ / r;
    for (int i = 0; i < n; ++i) {
        // Closes 0.05 % of the gap per sample, a time constant of 2000 samples or about 45 ms at
        // 44.1 kHz, so after a rate change the sweep grows from nothing instead of jumping in.
        depth_ += 0.0005f * (depthTarget_ - depth_);
        const float d = centre_ + depth_ * std::cos(step * static_cast<float>(chorusCounter_));
        ++chorusCounter_;
        // Restarts after one full cycle, 36750 samples at 1.2 Hz and 44.1 kHz. The cosine is back
        // at its start there, so nothing jumps, and the argument stays small enough for float
        // precision.
        if (static_cast<float>(chorusCounter_) * chorusRate_ >= r)
            chorusCounter_ = 0;
        float p = static_cast<float>(ringWrite_) - d;
        if (p < 0.0f)
            p += static_cast<float>(kChorusRing);
        int k = static_cast<int>(std::floor(p));
        const float f = p - static_cast<float>(k);
        // A p just below 0 can round to the ring's length once the length is added, one slot past
        // the end; the clamp brings it back inside. f is taken before the clamp and so stays from
        // 0 up to 1.
        k = std::clamp(k, 0, kChorusRing - 1);
        const int k1 = k >= kChorusRing - 1 ? 0 : k + 1;
        for (int c = 0; c < channels; ++c) {
            float* ring = rings_[static_cast<size_t>(c)].data();
            ring[ringWrite_] = out[c][i];
            out[c][i] = 0.5f * out[c][i] + 0.5f * ((1.0f - f) * ring[k] + f * ring[k1]);
        }
        if (++ringWrite_ >= kChorusRing)
            ringWrite_ = 0;
    }
}

void fxAmbientReverbX::phaser(float** out, int channels, int n)
{
    const float r = rate();
    const float step = kTwoPi * phaserRate_ / r;
    for (int i = 0; i < n; ++i) {
        const float l = 0.5f + 0.5f * std::sin(step * static_cast<float>(phaserCounter_));
        ++phaserCounter_;
        if (static_cast<float>(phaserCounter_) * phaserRate_ >= r)
            phaserCounter_ = 0;
        // l runs from 0 to 1, so a sweeps from -0.6 to -0.75. Its magnitude must stay below 1, or
        // the allpass stages become unstable.
        const float a = phaserCentre_ + phaserDepth_ * l;
        for (int c = 0; c < channels; ++c) {
            // The stages pass every frequency at unity gain, so feeding back 0.6 keeps the loop
            // stable, and the gain swings with frequency between about 1 / 1.6 and 1 / 0.4, or
            // 0.63 to 2.5.
            float x = out[c][i] + phaserFeedback_ * phaserLast_[static_cast<size_t>(c)];
            for (int s = 0; s < kPhaserStages; ++s) {
                Allpass& ap = phaserStages_[static_cast<size_t>(c)][static_cast<size_t>(s)];
                const float y = a * x + ap.x1 - a * ap.y1;
                ap.x1 = x;
                ap.y1 = y;
                x = y;
            }
            out[c][i] = x;
            phaserLast_[static_cast<size_t>(c)] = x;
        }
    }
}
