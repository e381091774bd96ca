/*
 * Builds hiss, background loops and crackles in separate buffers, then filters and sums them and
 * adds them to the input. prepare must come first, since it sizes those buffers; process then cuts
 * a call into pieces no longer than they are. All layers draw from one generator in a fixed order,
 * so reordering the draws changes the output for a given seed. The input follower closes a loop:
 * its level at the end of a piece sets how often and how loudly crackles come in later ones.
 */
#include "Modulation/RecordingNoise.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"
#include "Modulation/fxNoiseGeneratorTables.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Base levels of the crackles; B and C follow the input's level.
constexpr float kCrackleLevels[3] = {0.2f, 0.06f, 0.07f};
// In seconds, one entry per crackle source. The first interval is fixed; later ones are drawn
// between the bounds.
constexpr float kFirstIntervals[3] = {3.0f, 1.0f, 1.0f};
constexpr float kLowerBounds[3] = {1.0f, 0.0f, 0.0f};
constexpr float kUpperBounds[3] = {3.0f, 1.0f, 1.0f};

int rounded(float x)
{
    return static_cast<int>(std::lround(x));
}

} // namespace

RecordingNoise::RecordingNoise()
    : random_(std::random_device("/dev/urandom")())
{
    // The spans only point at the tables; no samples are copied.
    crackles_[0].table = crackle_table1;
    crackles_[1].table = crackle_table2;
    crackles_[2].table = crackle_table3;
    for (size_t i = 0; i < crackles_.size(); ++i)
        crackles_[i].level = kCrackleLevels[i];
    low_.tables = {low_table1, low_table2, low_table3, low_table4};
    high_.tables = {high_table1, high_table2, high_table3, high_table4};
}

void RecordingNoise::setGainKnob(float x)
{
    // Only the target moves here; processBlock glides the gain towards it. At x = 0.2 the gain is
    // 0 dB.
    gainTarget_ = std::pow(10.0f, (15.0f * boundedUnit(x) - 3.0f) / 20.0f);
}

void RecordingNoise::setThresholdKnob(float x)
{
    thresholdDb_ = 40.0f * Taper::law(0, boundedUnit(x)) - 40.0f;
}

void RecordingNoise::prepare(float rate, int maxBlock)
{
    rate_ = rate;
    maxBlock_ = maxBlock;
    const float fs = rate_;
    // At low host rates the 10 kHz corner is held below Nyquist by the design.
    hissFilter_.setHP(0.0f, 10000.0f, 0.7f, fs);
    backgroundFilter_.setPK(4.5f, 1000.0f, 0.7f, fs);
    // Per-sample factors for time constants of 20 ms down and 5 ms up, about 0.9989 and 0.9955 at
    // 44100 Hz.
    releaseCoefficient_ = std::exp(-1.0f / (0.02f * fs));
    attackCoefficient_ = std::exp(-1.0f / (0.005f * fs));

    const int most = maxBlock_;
    // Rounds up and adds two, so the rounded count of any piece fits. For 512 samples at 48000 Hz
    // the low loop gets 32 places and uses 29.
    const auto longest = [most, fs](float tableRate) {
        return static_cast<size_t>(std::ceil(static_cast<float>(most) * tableRate / fs)) + 2;
    };
    for (auto* b : {&hiss_, &background_, &crackle_, &fitted_})
        b->assign(static_cast<size_t>(most), 0.0f);
    crackleWork_.assign(longest(kCrackleRate), 0.0f);
    loopWork_.assign(std::max(longest(kLowRate), longest(kHighRate)), 0.0f);

    for (size_t i = 0; i < crackles_.size(); ++i) {
        CrackleSource& c = crackles_[i];
        c.counter = 0;
        // A source's first crackle plays its table from the start; later ones begin at a random
        // place.
        c.position = 0;
        c.playing = false;
        c.intervalSeconds = kFirstIntervals[i];
        c.lowerSeconds = kLowerBounds[i];
        c.upperSeconds = kUpperBounds[i];
    }
    low_.number = 1;
    low_.position = 0;
    high_.number = 1;
    high_.position = 0;
}

void RecordingNoise::process(const float* in, float* out, int n)
{
    const int most = std::max(1, maxBlock_);
    for (int done = 0; done < n; done += most)
        processBlock(in + done, out + done, std::min(most, n - done));
}

void RecordingNoise::addWhiteNoise(int n)
{
    // Filtered with the background in the output loop.
    float* h = hiss_.data();
    // Maps the draw from 0..1 to -1..+1, so the raw hiss peaks at hissLevel_.
    for (int t = 0; t < n; ++t)
        h[t] = (2.0f * unit() - 1.0f) * hissLevel_;
}

void RecordingNoise::addBackNoise(LoopReader& reader, float tableRate, int n)
{
    const float fs = rate_;
    // Loop samples used up by this block: 235 of the high loop for 512 samples at 48000 Hz. A very
    // short block can give 0, and then the reader stays where it is.
    const int k = rounded(static_cast<float>(n) / (fs / tableRate));
    float* work = loopWork_.data();
    for (int j = 0; j < k; ++j) {
        const std::span<const float> table = reader.current();
        work[j] = table[static_cast<size_t>(reader.position)];
        if (++reader.position >= static_cast<int>(table.size())) {
            reader.position = 0;
            int next = reader.number;
            // Draws again until the number differs. Because of the rounding, 1 and 4 each come
            // from a sixth of the range, 2 and 3 from a third each.
            while (next == reader.number)
                next = rounded(3.0f * unit() + 1.0f);
            reader.number = next;
        }
    }
    reader.fit.setParameter(0, 0.0f);
    reader.fit.setParameter(1, fs / tableRate);
    float* fitted = fitted_.data();
    std::fill_n(fitted, n, 0.0f);
    reader.fit.process_fixed_outsize(work, fitted, k, n);
    float* b = background_.data();
    for (int t = 0; t < n; ++t)
        b[t] += fitted[t] * backgroundLevel_;
}

void RecordingNoise::addCrackleNoise(int n)
{
    const float fs = rate_;
    // Made at 44.1 kHz and counted in its samples, then fitted to the block.
    const int m = rounded(static_cast<float>(n) * kCrackleRate / fs);
    // Most blocks hold no crackle: none plays and none fires before the
    // block ends. Then the counters only advance and the block stays silent
    // (the fit of silence after a silent sample is silence).
    bool quiet = m > 0 && crackleFitHeldSilence_;
    // Tests the counter as the loop below would see it at its last sample, hence m - 1. With a 1 s
    // interval and a counter of 43600, 501 samples stay quiet, while 502 reach 44101 and fire.
    for (const CrackleSource& c : crackles_)
        quiet = quiet && !c.playing && !(static_cast<float>(c.counter + m - 1) > c.intervalSeconds * kCrackleRate);
    // Leaving early does not shift the random sequence, since only playing sources draw. crackle_
    // was already cleared by processBlock.
    if (quiet) {
        for (CrackleSource& c : crackles_)
            c.counter += m;
        return;
    }
    // At 44.1 kHz m equals n, so the crackles go straight to the output buffer and need no fit.
    float* work = fs == kCrackleRate ? crackle_.data() : crackleWork_.data();
    std::fill_n(work, m, 0.0f);
    for (int j = 0; j < m; ++j) {
        // The counter restarts at the fire, not at the table's end, so intervals run from start to
        // start. If the source is still playing, its position is left alone and the table goes on.
        for (CrackleSource& c : crackles_)
            if (static_cast<float>(c.counter) > c.intervalSeconds * kCrackleRate) {
                c.playing = true;
                c.counter = 0;
                ++c.fires;
            }
        float sample = 0.0f;
        for (CrackleSource& c : crackles_) {
            if (!c.playing)
                continue;
            const float r = unit();
            const int last = static_cast<int>(c.table.size()) - 1;
            // The step that finds the end adds no sound; it picks the next start and interval. The
            // r drawn above serves as the start: 0.5 with last = 99 gives position 49.
            if (c.position > last) {
                c.playing = false;
                // The next crackle starts somewhere inside the shape.
                c.position = static_cast<int>(r * static_cast<float>(last));
                // A loud input can push the first source's upper bound below its 1 s lower bound;
                // the drawn value still lies between the two.
                c.intervalSeconds = c.lowerSeconds + (c.upperSeconds - c.lowerSeconds) * unit();
            } else {
                sample += r * c.level * c.table[static_cast<size_t>(c.position)];
                ++c.position;
            }
        }
        work[j] = sample;
        for (CrackleSource& c : crackles_)
            ++c.counter;
    }
    if (fs != kCrackleRate) {
        crackleFit_.setParameter(0, 0.0f);
        crackleFit_.setParameter(1, fs / kCrackleRate);
        crackleFit_.process_fixed_outsize(work, crackle_.data(), m, n);
        if (m > 0)
            crackleFitHeldSilence_ = work[m - 1] == 0.0f;
    }
}

RecordingNoise::Dynamics RecordingNoise::crackleDynamics(float levelDb, float thresholdDb)
{
    if (levelDb < thresholdDb)
        return {1.0f, 1.0f};
    const float over = levelDb - thresholdDb;
    // 20 dB over the threshold gives an interval scale of 0.316 and a level scale of 10. The level
    // scale stops growing there, the interval scale stops shrinking at 60 dB over. At the
    // threshold both are 1, so nothing jumps.
    return {std::pow(10.0f, std::max(-30.0f, -0.5f * over) / 20.0f), std::pow(10.0f, std::min(20.0f, over) / 20.0f)};
}

void RecordingNoise::crackle_dynamic_control(float follower)
{
    follower_ = follower;
    // The floor keeps zero out of the logarithm and joins smoothly, as 1e-5 is itself -100 dB.
    const float levelDb = follower < 1e-5f ? -100.0f : 20.0f * std::log10(follower);
    const Dynamics d = crackleDynamics(levelDb, thresholdDb_);
    // Taken by the next interval each source draws, and the next block.
    crackles_[0].upperSeconds = 3.0f * d.intervalScale;
    crackles_[1].upperSeconds = d.intervalScale;
    crackles_[2].upperSeconds = d.intervalScale;
    crackles_[1].level = kCrackleLevels[1] * d.levelScale;
    crackles_[2].level = kCrackleLevels[2] * d.levelScale;
}

void RecordingNoise::processBlock(const float* in, float* out, int n)
{
    // Both loops add into background_, and a quiet crackle block writes nothing, so old samples
    // would otherwise sound again.
    std::fill_n(background_.data(), n, 0.0f);
    std::fill_n(crackle_.data(), n, 0.0f);
    addWhiteNoise(n);
    addBackNoise(low_, kLowRate, n);
    addBackNoise(high_, kHighRate, n);
    addCrackleNoise(n);

    // One loop for the rest, so that the recursions of the two filters, the
    // input follower and the gain glide overlap: the hiss high-pass, the
    // background peak, the sum, the follower over the input (read before the
    // output may overwrite it) and the output.
    FiltBiquad::Sampler hissFilter = hissFilter_.sampler();
    FiltBiquad::Sampler backgroundFilter = backgroundFilter_.sampler();
    const float* hiss = hiss_.data();
    const float* background = background_.data();
    const float* crackle = crackle_.data();
    const float release = releaseCoefficient_, attack = 1.0f - attackCoefficient_;
    float follower = follower_;
    float gain = gain_;
    for (int t = 0; t < n; ++t) {
        const float x = in[t];
        // The decay comes first on each sample, then a louder input pulls the follower up by a
        // share of the difference.
        follower *= release;
        const float level = std::fabs(x);
        if (level > follower)
            follower += (level - follower) * attack;
        const float sum = backgroundFilter.step(background[t]) + hissFilter.step(hiss[t]) + crackle[t];
        // Closes 1% of the gap per sample, about 63% after 100 samples, whatever the block length.
        // As gain_ begins at 0, the noise first fades in.
        gain += (gainTarget_ - gain) * 0.01f;
        out[t] = x + gain * sum;
    }
    gain_ = gain;
    hissFilter_.keepState(hissFilter);
    backgroundFilter_.keepState(backgroundFilter);
    crackle_dynamic_control(follower);
}
