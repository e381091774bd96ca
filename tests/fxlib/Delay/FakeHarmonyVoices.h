#pragma once

// Stand-ins for the voices' pitch shifters in the harmonizer delay's tests:
// each passes its input at a gain (no shift, no latency), reports a scripted
// note frequency as master, and writes every call to a log the test reads,
// so the effect's own arithmetic and calling order show exactly.
#include "Delay/HarmonyVoices.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace delaytest {

struct ShifterLog {
    std::vector<std::string> calls; // "<voice>:<call>"
};

struct HarmonySettings {
    int key = -1, scale = -1, interval = -99, octave = -99;
    float threshold = -1.0f;
};

// One voice; FakeVoices hands the four to the effect as its HarmonyVoices.
class FakeHarmonyShifter {
public:
    FakeHarmonyShifter(int voice, ShifterLog& log) : voice_(voice), log_(log) {}

    void prepare(float rateHz, int maxBlockSamples)
    {
        rate = rateHz;
        maxBlock = maxBlockSamples;
        note("prepare");
    }
    void reset() { note("reset"); }
    void setHarmonizerMode(int r)
    {
        role = r;
        note("role " + std::to_string(r));
    }
    void setHarmonizer(int key, int scale, int interval, int octave, float threshold)
    {
        harmony = {key, scale, interval, octave, threshold};
        note("harmony");
    }
    void setHarmonizerSlaveFreq(float hz)
    {
        slaveHz = hz;
        note("slave " + std::to_string(static_cast<int>(hz)));
    }
    float getHarmonizerMasterFreq() const { return detectedHz; }
    void process(const float* in, float* out, int n)
    {
        ++blocks;
        // The master finds a new note in every block: 100 Hz, 101 Hz, ...
        if (role == 0)
            detectedHz = 99.0f + static_cast<float>(blocks);
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
        note("process");
    }

    float gain = 1.0f;
    float rate = 0.0f;
    int maxBlock = 0;
    int role = -1;
    HarmonySettings harmony;
    float slaveHz = -1.0f;
    float detectedHz = 0.0f;
    int blocks = 0;

private:
    void note(const std::string& call) { log_.calls.push_back(std::to_string(voice_) + ":" + call); }

    int voice_;
    ShifterLog& log_;
};

// The four fakes as the effect's voices, each call passed to the voice it
// names (every voice in order for the calls that reach them all).
class FakeHarmonyVoices : public HarmonyVoices {
public:
    explicit FakeHarmonyVoices(ShifterLog& log)
        : voices{FakeHarmonyShifter(1, log), FakeHarmonyShifter(2, log), FakeHarmonyShifter(3, log),
                 FakeHarmonyShifter(4, log)}
    {
    }

    void prepare(float rateHz, int maxBlockSamples) override
    {
        for (auto& v : voices)
            v.prepare(rateHz, maxBlockSamples);
    }
    void reset() override
    {
        for (auto& v : voices)
            v.reset();
    }
    void setHarmonizerMode(int voice, int role) override { at(voice).setHarmonizerMode(role); }
    void setHarmonizer(int voice, int key, int scale, int interval, int octave, float threshold) override
    {
        at(voice).setHarmonizer(key, scale, interval, octave, threshold);
    }
    void setHarmonizerSlaveFreq(int voice, float hz) override { at(voice).setHarmonizerSlaveFreq(hz); }
    float getHarmonizerMasterFreq(int voice) const override
    {
        return voices[static_cast<size_t>(voice)].getHarmonizerMasterFreq();
    }
    void process(const float* in, float* const* out, int n) override
    {
        for (size_t k = 0; k < voices.size(); ++k)
            voices[k].process(in, out[k], n);
    }

    std::array<FakeHarmonyShifter, 4> voices;

private:
    FakeHarmonyShifter& at(int voice) { return voices[static_cast<size_t>(voice)]; }
};

// Four fakes writing to one log; the pointers stay valid while the effect
// that owns the fakes lives.
struct FakeVoices {
    ShifterLog log;
    std::array<FakeHarmonyShifter*, 4> voices{};

    std::unique_ptr<HarmonyVoices> make()
    {
        auto owned = std::make_unique<FakeHarmonyVoices>(log);
        for (size_t k = 0; k < 4; ++k)
            voices[k] = &owned->voices[k];
        return owned;
    }
};

} // namespace delaytest
