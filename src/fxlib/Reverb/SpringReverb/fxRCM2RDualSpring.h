#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Reverb/SpringReverb/springrevb.h"

#include <array>
#include <atomic>

// Two table-driven spring engines ("DualSpring"), engine A on channel 0 and
// engine B (its network's left and right tunings exchanged) on channel 1,
// each followed by a low cut, with a peak meter per output and a link that
// makes either side follow the other. Reset keeps the springs' loop memory.
class fxRCM2RDualSpring : public FxFrame {
public:
    enum Param {
        kLevelA,    // engine levels: spring 6 v - 9 dB, network 7.5 v dB
        kToneA,     // low-pass at 11000 - 10000 v Hz
        kLowCutA,   // high-pass at 130 v + 22 Hz, Q 0.7
        kDecayA,    // steps "2" (v < 0.3), "3" (v < 0.7), "4"
        kDelayA,    // line delay int(5000 (0.59 v + 0.01)) samples
        kRoomA,     // network room size 0.4 v + 0.6
        kLink,      // above 0.5: each change applies to both sides
        kLevelB,
        kToneB,
        kLowCutB,
        kDecayB,
        kDelayB,
        kRoomB,
        kNumParams
    };
    enum RealtimeItem { kLevelLeft, kLevelRight }; // one float each, dB within -20 .. 3

    fxRCM2RDualSpring();

    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    int realtimeDataSize(int dataId) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;

    // The decay step of a knob value: 0 for "2", 1 for "3", 2 for "4".
    static int decayStep(float v);
    springrevb& engine(int side) { return engines_[static_cast<size_t>(side)]; }
    const FiltBiquad& lowCut(int side) const { return lowCuts_[static_cast<size_t>(side)]; }
    float levelDb(int channel) const { return levels_[static_cast<size_t>(channel)].load(std::memory_order_relaxed); }

private:
    void applyParameter(int index, float value) override;
    void apply(int side, int knob, float v);
    void designLowCut(int side);
    void meter(float** out, int channels, int n);

    std::array<springrevb, 2> engines_;
    std::array<FiltBiquad, 2> lowCuts_;
    // Off while a change is being mirrored to the other side.
    bool mirror_ = true;

    int meterCount_ = 0;
    std::array<float, 2> peaks_{1e-5f, 1e-5f};
    // Written by the audio thread, read by the page's meter without a lock.
    std::array<std::atomic<float>, 2> levels_{};
};
