#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/oscillators/Random31.h"
#include "Common/resamplers/Resample.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The noise of a worn recording added to a mono signal, as a block:
// high-passed white hiss, looped recordings of low and high background
// noise, and three kinds of crackle whose density and loudness rise when the
// input is loud. Crackles are made at 44.1 kHz and fitted to the block, so
// they sound alike at every host rate.
class RecordingNoise {
public:
    // One crackle voice: it fires after a random interval, plays its table
    // once (each sample scaled by a fresh random share) and draws the next
    // interval.
    struct CrackleSource {
        std::span<const float> table;
        int counter = 0; // samples at 44.1 kHz since it last fired
        bool playing = false;
        int position = 0;
        float intervalSeconds = 1.0f;
        float lowerSeconds = 0.0f, upperSeconds = 1.0f;
        float level = 0.0f;
        long fires = 0;
    };

    // Plays one set of background loops; every time a loop ends another of
    // the set (never the same) starts.
    struct LoopReader {
        std::array<std::span<const float>, 4> tables;
        int number = 1; // 1..4
        int position = 0;
        Resample fit; // the loop's rate to the block's

        std::span<const float> current() const { return tables[static_cast<size_t>(number - 1)]; }
    };

    static constexpr float kCrackleRate = 44100.0f;
    static constexpr float kLowRate = 2756.0f;
    static constexpr float kHighRate = 22050.0f;

    // The generator is seeded once from the system; tests seed it themselves.
    RecordingNoise();

    // The filters, followers and buffers for a host rate and its longest
    // block (allocates); the crackles and loops start again.
    void prepare(float rate, int maxBlock);
    // Noise gain 10^((15 x - 3) / 20): -3 to +12 dB.
    void setGainKnob(float x);
    // Crackle threshold 40 T(x) - 40 dB, T the default knob taper.
    void setThresholdKnob(float x);
    void seed(std::uint64_t seed) { random_.reseed(seed); }
    // The input plus the noise, n samples (in pieces of the prepared longest
    // block); in and out may be the same buffer.
    void process(const float* in, float* out, int n);

    const CrackleSource& crackle(int source) const { return crackles_[static_cast<size_t>(source)]; }
    const LoopReader& lowLoop() const { return low_; }
    const LoopReader& highLoop() const { return high_; }
    float thresholdDb() const { return thresholdDb_; }

    // What the input level does to the crackles: the upper bounds of the
    // intervals are scaled by intervalScale, crackles B and C by levelScale.
    struct Dynamics {
        float intervalScale;
        float levelScale;
    };
    static Dynamics crackleDynamics(float levelDb, float thresholdDb);

private:
    void processBlock(const float* in, float* out, int n);
    void addWhiteNoise(int n);
    void addBackNoise(LoopReader& reader, float tableRate, int n);
    void addCrackleNoise(int n);
    // The input follower's level at the end of a block sets the crackles'
    // intervals and levels from the next block on.
    void crackle_dynamic_control(float follower);
    // The next value of the generator scaled to [0, 1).
    float unit() { return static_cast<float>(random_.next()) * (1.0f / 2147483648.0f); }

    std::vector<float> hiss_, background_, crackle_;
    std::vector<float> crackleWork_, loopWork_, fitted_;
    FiltBiquad hissFilter_;       // high-pass 10 kHz
    FiltBiquad backgroundFilter_; // +4.5 dB at 1 kHz
    Resample crackleFit_;
    // The fit's last input sample (it interpolates from it) was 0.
    bool crackleFitHeldSilence_ = true;
    float hissLevel_ = 0.002f;
    float backgroundLevel_ = 4.0f;
    float gainTarget_ = 1.0f;
    float gain_ = 0.0f;
    std::array<CrackleSource, 3> crackles_;
    LoopReader low_, high_;
    float follower_ = 0.0f;
    float thresholdDb_ = -28.15f;
    float releaseCoefficient_ = 0.0f, attackCoefficient_ = 0.0f;
    Random31 random_;
    float rate_ = 44100.0f;
    int maxBlock_ = 1;
};
