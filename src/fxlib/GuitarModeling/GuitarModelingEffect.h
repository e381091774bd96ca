#pragma once

#include "Cab/PartitionedConvolver.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "GuitarModeling/FIRDataCheck.h"
#include "GuitarModeling/FreqResponse.h"
#include "GuitarModeling/GuitarModelingGuitarToAcoustic.h"
#include "GuitarModeling/GuitarModelingGuitarToBass.h"
#include "GuitarModeling/GuitarModelingInputDetect.h"
#include "GuitarModeling/InputQualityWindow.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The guitar-modelling effect shared by fxGuitarModeling and its simple twin:
// it measures the player's guitar (a maximum spectrum per fret step, combined
// into a smooth response of the pickup in use) and plays it through a
// correction FIR (target response / measured response, minimum phase), an
// optional bass or acoustic voicing, a five-band user EQ and the target's
// five-band enhance EQ with its level, mixed with the dry signal. In every
// state but Play the output is the input. One instance takes both channels.
//
// Threads: the block holds the effect's own lock (blockLock_). The control
// side (parameters, binary data, rate changes) designs a new correction,
// prepares buffers and converters aside, then holds that lock only to swap
// them in or to change state; a second lock serialises the control calls.
// Realtime items are atomics read without a lock; responses are copied out
// under the lock, never read torn. reset() runs on the audio thread too (the
// power switch) and never designs nor waits on a design.
class GuitarModelingEffect : public FxFrame {
public:
    enum Param {
        kState,          // < 0.2 Reset, < 0.4 Input Check, < 0.6 Analyzing, < 0.8 Standby, else Play
        kTarget,         // round(1000 x) = 0..25; others keep the target
        kPickup,         // round(x): 0 neck, 1 middle, 2 bridge
        kEqPeak1760,     // 24 x - 12 dB, Q 0.7
        kEqHighShelf4000, // 40 x - 20 dB, shape 8
        kEqPeak880,      // 24 x - 12 dB, Q 0.7
        kEqPeak440,      // 24 x - 12 dB, Q 0.7
        kEqLowShelf220,  // 24 x - 12 dB, shape 4
        kMix,            // wet share
        kOutputGain,     // 10^((24 x - 12) / 20)
        kFretReset,      // step floor(10 x)
        kRateSlot,       // always 44100
        kSelectorNeck,   // round(1000 x): 2 humbucker selects the second enhance set
        kSelectorMiddle,
        kSelectorBridge,
        kNumParams
    };
    enum State { kReset, kInputCheck, kAnalyzing, kStandby, kPlay };
    enum Realtime { kStepIndex, kNoteCount, kPreviewStatus, kFailureReason, kLongSilence, kResponseValid, kInputOK };
    enum Conversion { kNoConversion, kAcoustic, kBass };

    static constexpr int kBins = 2048;
    static constexpr int kResponseBytes = kBins * static_cast<int>(sizeof(float));
    static constexpr int kMaxSteps = 7;
    static constexpr int kFirBufferTaps = 2300;
    static constexpr int kSections = 10; // user LS 220, PK 440, 880, 1760, HS 4000, then the enhance five
    static constexpr int kRealtimeItems = 7;
    static constexpr int kLastBinaryIndex = 74;

    // What tells the two effects apart.
    struct Variant {
        int steps;            // measuring steps: 7 or 4
        bool checksInput;     // Input Check judges the level (else it only reads OK)
        bool tellsConverters; // the acoustic type and the pickup reach the converters
    };

    explicit GuitarModelingEffect(const Variant& variant);
    ~GuitarModelingEffect() override;

    // Applies the value under the control lock; it is stored only once it
    // took (a value that is not finite, or a section it would make unstable,
    // leaves the stored value as it was).
    void setParameter(int index, float value) override;
    // The stored state, target, pickup and mix read what is in use; the
    // other stored texts read "empty" (the fret step excepted).
    std::wstring getParameterText(int index) override;
    using FxFrame::getParameterText;
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    bool getRealtimeData(int index, void* out, int bytes) override;
    int realtimeDataSize(int index) override;
    bool getBinaryData(int index, void* out, int bytes) override;
    int getBinaryDataSize(int index) override;
    // Responses 0..2 only, 8192 bytes of finite, non-negative magnitudes.
    bool setBinaryData(int index, void* data, int bytes) override;

    // Peak and valley envelopes of in (straight lines between the strict
    // local maxima, resp. minima, and both ends), averaged into out. peak and
    // valley are n floats of scratch.
    static void PeakValleyEnv(const float* in, float* out, int n, float* peak, float* valley);

    // The tap count at a rate: 1024 at 44.1 kHz, else min(m, 1024) below
    // 88.2 kHz and min(m, 2048) from there up, m = round(rate / 44100 x 1024).
    static int tapCountFor(float rate);
    static int resampledCountFor(float rate);

    // For tests: the taps the correction plays, and the state.
    int tapCount() const;
    std::vector<float> taps() const;
    int state() const { return status_.load(std::memory_order_relaxed); }
    int conversionKind() const;
    float targetGain() const;
    float enhanceLevel() const;
    int qualityRingLength() const;
    const GuitarModelingGuitarToBass& bassConverter(int channel) const;
    const GuitarModelingGuitarToAcoustic& acousticConverter(int channel) const;

private:
    // Resources the block runs on, made aside for a rate or block maximum.
    struct Prepared;
    // A designed correction: its convolvers, taps, enhance sections, level
    // and gain, and the converter settings that go with the target.
    struct Correction;

    // Stores the value itself where it took.
    void applyParameter(int index, float value) override;
    void enterState(float value, bool rebuild);
    void enterStateLocked(int state);
    void resetFret(float value);
    void setTarget(float value);
    void setPickup(float value);
    bool setUserSection(int section, float gainDb);
    void updateFilterCoef();
    void getResponseDiff();
    std::unique_ptr<Correction> designCorrection(const std::vector<float>& magnitude, float rate, int target,
                                                 int position, int selector, float targetGain) const;
    std::unique_ptr<Prepared> build(float rate, int maxBlock) const;
    void clearMeasurements();
    void clearSteps(int from);
    void resetAnalysis(int levelCheckMode);

    // Audio thread, under blockLock_.
    void piece(float* const* in, float* const* out, int n, int channels);
    void applyConverterSettings();
    void play(float* const* out, int n, int channels);
    void capture(int n);
    void checkQuality(int n);
    void estimateUserResponse();

    Variant variant_;
    std::mutex controlLock_;
    mutable std::mutex blockLock_;

    std::atomic<float> gainTarget_{1.0f};
    std::atomic<float> mixTarget_{1.0f};
    float gain_ = 0.0f; // smoothed, per sample
    float mix_ = 0.0f;

    std::unique_ptr<Prepared> prepared_;
    std::unique_ptr<Correction> correction_;
    // Ten sections per channel in processing order.
    std::array<std::array<FiltBiquad, kSections>, 2> sections_;
    int detectorMode_ = 0;

    std::atomic<int> target_{0};
    std::atomic<int> setPosition_{0};
    std::atomic<int> positionInUse_{0};
    std::array<int, 3> selectors_{};
    int conversion_ = kNoConversion;
    int bassType_ = 0;
    int acousticType_ = 1;

    std::atomic<int> status_{kReset};
    std::atomic<int> stepIndex_{0};
    std::array<int, kMaxSteps> stepDone_{};
    std::array<std::array<float, kBins>, kMaxSteps> stepResponses_{};
    std::array<float, kBins> combined_{};
    std::array<std::array<float, kBins>, 3> envelopes_{};
    std::array<float, kBins> estimate_{};
    std::array<std::array<float, kBins>, 4> scratch_{};
    std::array<std::array<float, kBins>, 3> pickupResponses_{};
    std::array<std::atomic<bool>, 3> pickupValid_{};
    std::array<float, kBins> magnitude_{}; // the correction magnitude
    float targetGain_ = 1.0f;

    std::atomic<int> noteCount_{0};
    std::atomic<int> previewStatus_{0};
    std::atomic<int> failureReason_{0};
    std::atomic<bool> longSilence_{false};
    long long silentSamples_ = 0;
    float silentTime_ = 0.0f;
    std::atomic<int> inputOK_{0};

    // Control side only (under controlLock_): the design's work areas.
    mutable FIRDataCheck firCheck_;
};
