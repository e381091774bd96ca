#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"

#include <atomic>
#include <cstdint>

// One-knob gate pedal for high-gain playing: a downward expander on its own
// input whose ratio adapts, easing to 0 (fully open) while the player's signal
// is present near the threshold and returning to 2 when it is gone. Publishes
// whether the gate is open as realtime item 0 (a 32-bit integer, 1 open).
class fxFortinZuulMini : public FxFrame {
public:
    enum Param {
        kThreshold, // piecewise linear: -77.7 dB at 0, -61.9 at 0.25, -40.2 at 0.5, -17.0 at 0.75, -7.1 at 1
        kNumParams
    };
    enum RealtimeItem { kOpenState };

    // The gain computer: envelope, level, adaptive ratio and the check for a
    // signal that is present (one that moves by more than 0.2 dB between
    // checks).
    class filtControl {
    public:
        void SetThreshold(float linear);
        void SetAttack(float seconds, int rate);
        void SetRelease(float seconds, int rate);
        void SetCompRateAttack(float seconds, int rate);
        void SetCompRateReleaseSlow(float seconds, int rate);
        void SetCompRateReleaseFast(float seconds, int rate);
        void SetSNRCheckLength(float seconds, int rate);
        // The gain of each of the n input samples into gainOut.
        void process(const float* in, float* gainOut, unsigned n);

        float thresholdLinear = 0.0062f, thresholdDb = -44.15f;
        float envAttack = 0.0f, envRelease = 0.0f;
        float ratioAttack = 0.0f, ratioReleaseSlow = 0.0f, ratioReleaseFast = 0.0f;
        float ratio = 2.0f;
        float levelDb = -96.0f, previousLevelDb = 0.0f;
        float envelope = 0.0f;
        float smoothedThresholdDb = 0.0f;
        float signalPresent = 0.0f;
        std::int32_t open = 0;
        int checkLength = 0;
        int sinceCheck = 0;
    };

    fxFortinZuulMini();
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    // Item 0 only, into a buffer of at least 4 bytes; safe from any thread.
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    bool CheckGateOpen() const { return openState_.load(std::memory_order_relaxed) != 0; }
    // The linear threshold a value sets, never below the value 0's (below
    // it the law turns negative and its dB a NaN that would stay for good).
    static float thresholdOf(float value);
    const filtControl& control() const { return control_; }

private:
    void applyParameter(int index, float value) override;
    void prepareControl();

    filtControl control_;
    AutoBuffer gains_;
    // The controller's open state as the last block left it, for readers
    // on other threads.
    std::atomic<std::int32_t> openState_{0};
};
