#pragma once

#include "Common/pitch/PvPitchShiftWhammy.h"
#include "Delay/HarmonyVoices.h"

#include <array>

// The harmonizer delay's voices on the full-range phase-vocoder shifter in
// its harmonizer role, run as one: the input is analysed once a hop for all
// four.
class WhammyHarmonyVoices : public HarmonyVoices {
public:
    WhammyHarmonyVoices()
    {
        for (size_t k = 0; k < kVoices; ++k)
            voices_[k] = &shifters_[k];
    }

    void prepare(float rateHz, int maxBlockSamples) override
    {
        for (auto& shifter : shifters_) {
            shifter.setSampleRate(rateHz);
            shifter.setMaxBlockSize(maxBlockSamples);
            shifter.reset();
        }
    }
    void reset() override
    {
        for (auto& shifter : shifters_)
            shifter.reset();
    }
    void setHarmonizerMode(int voice, int role) override { shifters_[index(voice)].setHarmonizerMode(role); }
    void setHarmonizer(int voice, int key, int scale, int interval, int octave, float threshold) override
    {
        // A new key or scale resets a shifter: all of them take it at once,
        // so the one analysis still serves them all.
        if (key != key_ || scale != scale_) {
            key_ = key;
            scale_ = scale;
            for (size_t k = 0; k < kVoices; ++k)
                if (static_cast<int>(k) != voice)
                    shifters_[k].setHarmonizer(key, scale, intervals_[k], octaves_[k], thresholds_[k]);
        }
        const size_t k = index(voice);
        intervals_[k] = interval;
        octaves_[k] = octave;
        thresholds_[k] = threshold;
        shifters_[k].setHarmonizer(key, scale, interval, octave, threshold);
    }
    void setHarmonizerSlaveFreq(int voice, float hz) override { shifters_[index(voice)].setHarmonizerSlaveFreq(hz); }
    float getHarmonizerMasterFreq(int voice) const override
    {
        return shifters_[index(voice)].getHarmonizerMasterFreq();
    }
    void process(const float* in, float* const* out, int n) override
    {
        PvPitchShiftWhammy::processVoices(voices_, in, out, n);
    }

    PvPitchShiftWhammy& shifter(int voice) { return shifters_[index(voice)]; }

private:
    static size_t index(int voice) { return static_cast<size_t>(voice) % kVoices; }

    std::array<PvPitchShiftWhammy, kVoices> shifters_;
    std::array<PvPitchShiftWhammy*, kVoices> voices_{};
    // What each shifter was last given, for a key that reaches them all.
    int key_ = 0;
    int scale_ = 0;
    std::array<int, kVoices> intervals_{};
    std::array<int, kVoices> octaves_{};
    std::array<float, kVoices> thresholds_{};
};
