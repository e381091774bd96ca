#pragma once

#include "Common/FxFrame.h"

#include <array>
#include <atomic>
#include <cstdint>

// The input-level stage: a stereo gain set by a knob through an editable
// five-segment level map, gliding toward its target, with four peak meters
// and a level search that lowers the level until the loudest gained peaks
// sit at -6 dBFS.
class fxAutoGain : public FxFrame {
public:
    enum Param {
        kSearch,       // 0 off, 1 timed search, 2 continuous search
        kSearchLength, // seconds = round(v x 8) + 2
        kLevel,        // knob 0..1 through the level map
        kMapPos1,      // knob breakpoints, descending: map_pos[1..4]
        kMapPos2,
        kMapPos3,
        kMapPos4,
        kMapDb0, // level at knob 1, dB
        kMapDb1, // levels at the breakpoints, dB: map_db[1..4]
        kMapDb2,
        kMapDb3,
        kMapDb4,
        kMapDb5, // level at knob 0, dB
        kNumParams
    };

    // Realtime data ids: one float each, 0 (silence or below -60 dB) to 1 (full scale).
    enum Meter { kInputPeak0, kInputPeak1, kOutputPeak0, kOutputPeak1 };

    fxAutoGain();

    using FxFrame::getParameterText;
    // The search, its length and the level read as what is in use.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    int realtimeDataSize(int dataId) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;

    // The level map without recording a parameter; returns the linear gain.
    float setLevelValue(float pos);
    // The inverse map: the knob position that gives db.
    float getNewParameterValue(float db);

private:
    void applyParameter(int index, float value) override;
    // One channel of the block loop: mode 0 glides 0.1 % per sample, mode 1
    // 1 %, any other mode holds the gain.
    void apply_gain_process_mono(const float* in, float* inPeak, float* out, float* outPeak, int n, int mode);

    bool armed = false;
    int state = 0; // 0 idle, 1 searching
    // Input and output peak of channel 0, then of channel 1, of the last
    // block: published once per block, read by the control side without the
    // effect's lock.
    std::array<std::atomic<float>, 4> published_meters{};
    float search_peak = -10000.0f; // -10000: no peak since the last correction
    float cur_gain = 0.0f;
    float target_gain = 1.0f;
    float level_db = 0.0f;
    float search_seconds = 4.0f;
    std::int64_t search_count = 0; // samples; wide, as a search length far out of range never ends
    bool continuous = false;
    std::array<float, 6> map_db{};
    std::array<float, 5> map_pos{}; // index 0 unused: position 1 is the top of the map
};
