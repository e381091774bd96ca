#pragma once

#include "Common/LibCommon.h"
#include "Common/oscillators/Random31.h"

#include <array>
#include <cmath>
#include <string>

class WaveGeneratorBank;

// The synth oscillator: one of ten wave shapes at an audio-rate frequency in
// Hz, scaled by a depth. Rate, depth and duty glide toward their set values
// sample by sample (0.05 %, 1 % and 0.1 % of the distance), so an owner can
// set them once per block without clicks. The squares are slew-limited (they
// cross from -1 to +1 in 0.1 ms); the pink noise is white noise through a
// bank of one-pole low-passes two octaves apart. The noise shapes draw from
// the generator's own random source (seeded once, never the C library's
// locked rand()).
class WaveGenerator {
public:
    enum Type {
        Sine,
        Cosine,
        Triangle,
        Square,
        RoundedSquare,
        SawUp,
        SawDown,
        WhiteNoise,
        PinkNoise,
        RandomLevel,
        kNumTypes
    };

    static constexpr int kMaxPinkSections = 10;

    // Designed for 44.1 kHz until the owner sets its rate; the seed
    // starts the noise shapes' random source.
    explicit WaveGenerator(std::uint64_t seed = 0x5eed'0001ULL);

    // Stores the rate and rebuilds what follows from it: the slew step and
    // the pink bank (its states cleared).
    void setSampleRate(float fs);
    void onSampleRateChanged();
    float sampleRate() const { return sampleRate_; }

    // 10 and above select Sine; other values are stored as they are (a type
    // below 0 plays as Sine).
    void setType(int type) { type_ = type >= kNumTypes ? Sine : type; }
    int getType() const { return type_; }
    // Targets. A rate below 0 is taken as 0; values that are not finite are
    // ignored.
    void setRate(float hz);
    float getRate() const { return rateTarget_; }
    void setDepth(float depth);
    float getDepth() const { return depthTarget_; }
    // Duty target 0.2 + 0.6 x (0.2 to 0.8 for x from 0 to 1).
    void setDuty(float x);
    float getDuty() const { return dutyTarget_; }
    // Stored for the owner; no shape reads them.
    void setPhase(float phase) { phase_ = phase; }
    float getPhase() const { return phase_; }
    void setFlutter(int on, float amount, float speed)
    {
        flutterOn_ = on;
        flutterAmount_ = amount;
        flutterSpeed_ = speed;
    }
    // Allocates the text: not for the audio thread.
    std::wstring getTypeName() const;

    // One value (the glides step; the counter does not advance).
    float getValue();
    // The counter advances one sample.
    void updateCnt();
    // n consecutive values.
    void getVector(float* out, int n);
    // Counter, level and pink states to 0, rate to 1 Hz, depth to 0; the
    // targets, the type and the duty stay.
    void reset();

    float currentRate() const { return rate_; }
    float currentDepth() const { return depth_; }
    float currentDuty() const { return duty_; }
    float counter() const { return counter_; }
    float level() const { return level_; }
    float slewStep() const { return slewStep_; }
    int pinkSections() const { return pinkCount_; }
    float pinkCoefficient(int k) const { return pink_[static_cast<size_t>(k)].coefficient; }
    float pinkGain(int k) const { return pink_[static_cast<size_t>(k)].gain; }
    float pinkNormalisation() const { return pinkNorm_; }
    Random31& random() { return random_; }

    // Glide coefficients per sample.
    static constexpr float kRateGlide = 0.0005f;
    static constexpr float kDepthGlide = 0.01f;
    static constexpr float kDutyGlide = 0.001f;
    static constexpr float kNoiseScale = 0.7586f;
    // The rounded square moves at this share of the slew step outside the
    // open range -0.8 .. +0.8; the saws are triangles of a fixed duty.
    static constexpr float kRoundedSlewShare = 0.02f;
    static constexpr float kRoundedCorner = 0.8f;
    static constexpr float kSawUpDuty = 0.9f;
    static constexpr float kSawDownDuty = 0.1f;

    // floor(x), exactly, by truncation through an integer where |x| < 2^23
    // (every float at or beyond is whole already): the form the vector bank
    // computes in every instruction set.
    static float wholePart(float x)
    {
        if (!(std::fabs(x) < 8388608.0f))
            return x;
        const float t = static_cast<float>(static_cast<int>(x));
        return t > x ? t - 1.0f : t;
    }

private:
    friend class WaveGeneratorBank;

    template <int type>
    float shape(float u, float period);

    struct PinkSection {
        float coefficient = 0.0f;
        float state = 0.0f;
        float gain = 0.0f;
    };

    void setPinkNoiseFilterBank(float fs);
    float uniform() { return 2.0f * static_cast<float>(random_.next()) / 2147483648.0f - 1.0f; }

    int type_ = Sine;
    float counter_ = 0.0f;
    float rateTarget_ = 1.0f, rate_ = 1.0f;
    float depthTarget_ = 0.0f, depth_ = 0.0f;
    float dutyTarget_ = 0.5f, duty_ = 0.5f;
    float sampleRate_ = 44100.0f;
    float slewStep_ = 0.0f;
    float level_ = 0.0f;
    std::array<PinkSection, kMaxPinkSections> pink_{};
    int pinkCount_ = 0;
    float pinkNorm_ = 1.0f;
    float phase_ = 0.0f;
    int flutterOn_ = 0;
    float flutterAmount_ = 0.0f, flutterSpeed_ = 0.0f;
    Random31 random_;
};
