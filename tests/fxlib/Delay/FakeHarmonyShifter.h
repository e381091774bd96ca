#pragma once

// A stand-in for a voice's pitch shifter in the harmonizer delay's tests:
// it passes its input at a gain (no shift, no latency), reports a scripted
// note frequency as master, and writes every call to a log the test reads,
// so the effect's own arithmetic and calling order show exactly.
#include "Delay/HarmonyShifter.h"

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

class FakeHarmonyShifter : public HarmonyShifter {
public:
    FakeHarmonyShifter(int voice, ShifterLog& log) : voice_(voice), log_(log) {}

    void prepare(float rateHz, int maxBlockSamples) override
    {
        rate = rateHz;
        maxBlock = maxBlockSamples;
        note("prepare");
    }
    void reset() override { note("reset"); }
    void setHarmonizerMode(int r) override
    {
        role = r;
        note("role " + std::to_string(r));
    }
    void setHarmonizer(int key, int scale, int interval, int octave, float threshold) override
    {
        harmony = {key, scale, interval, octave, threshold};
        note("harmony");
    }
    void setHarmonizerSlaveFreq(float hz) override
    {
        slaveHz = hz;
        note("slave " + std::to_string(static_cast<int>(hz)));
    }
    float getHarmonizerMasterFreq() const override { return detectedHz; }
    void process(float* in, float* out, int n) override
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

// Four fakes writing to one log; the pointers stay valid while the effect
// that owns the fakes lives.
struct FakeVoices {
    ShifterLog log;
    std::array<FakeHarmonyShifter*, 4> voices{};

    std::array<std::unique_ptr<HarmonyShifter>, 4> make()
    {
        std::array<std::unique_ptr<HarmonyShifter>, 4> owned;
        for (int k = 0; k < 4; ++k) {
            auto fake = std::make_unique<FakeHarmonyShifter>(k + 1, log);
            voices[static_cast<size_t>(k)] = fake.get();
            owned[static_cast<size_t>(k)] = std::move(fake);
        }
        return owned;
    }
};

} // namespace delaytest
