#pragma once

#include "Cab/HDEngineCabSim.h"
#include "Cab/IRLoader.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Reverb/FxFreeverbRoomStereo.h"

#include <array>
#include <atomic>

// The cabinet of the signal chain: two microphones in front of one of 50
// cabinets (or each on the user's own response), mixed to stereo with level,
// mute, pan and blend per microphone, an output level, per-cabinet tone
// shelves, a room microphone mixed into both outputs, and six meters.
// One instance takes both channels.
class HDEngineCab : public FxFrame {
public:
    enum Param {
        kCabinet,         // row = round(1000 x) + 1, 50 at most
        kOutputLevel,     // fader law
        kOutputMute,      // both output faders muted above 0.5
        kMic1Type,        // round(1000 x) 0..3: SM57, MD421, R121, C414; else none
        kMic1Level,       // fader law
        kMic1Mute,        // above 0.5
        kMic1Position,    // 0 cap, 0.5 center, 1 far
        kMic1Distance,    // 0 to 1
        kMic1Pan,         // 0 left, 0.5 center, 1 right
        kMic2Type,
        kMic2Level,
        kMic2Mute,
        kMic2Position,
        kMic2Distance,
        kMic2Pan,
        kRoomLevel,       // fader law on the room microphone
        kRoomMute,        // at 0.5 or more
        kRoomWidth,       // room microphone width
        kRoomMode,        // at 0.5 or more "Studio": a closer, drier room; else "Reality"
        kMicBlend,        // 0 microphone 1 alone, 0.5 both, 1 microphone 2 alone
        kMic1User,        // microphone 1 plays the user's response above 0.5
        kMic1UserInvert,
        kMic1UserRate,    // Hz
        kMic1UserBypass,
        kMic2User,
        kMic2UserInvert,
        kMic2UserRate,
        kMic2UserBypass,
        kNumParams
    };

    // Realtime data: meter levels in dB, -60 at the floor.
    enum Meter { kMeterMic1, kMeterMic2, kMeterOutLeft, kMeterOutRight, kMeterRoomLeft, kMeterRoomRight, kNumMeters };

    // One level control with its fader law and a 10 ms glide.
    struct MixerFader {
        float gain = 1.0f;
        float level = 0.0f;
        float smoothedGain = 0.0f;
        float coefficient = 1.0f;
        bool mute = false;

        void setLevel(float value);
        void process(float* x, int n);
        // Two channels through one fader: both take the same gains.
        void process(float* x, float* second, int n);
    };

    struct LevelMeter {
        float last = 0.0f;
        float envelope = 0.0f;
        float attack = 1.0f;
        float release = 1.0f;

        void feed(float x)
        {
            envelope -= envelope * release;
            if (x > envelope)
                envelope += (x - envelope) * attack;
            last = x;
        }
    };

    HDEngineCab();
    // The stored value's text; the cabinet, microphone types and faders read
    // what the effect plays.
    std::wstring getParameterText(int index) override;
    // A value the host asks about reads as a plain knob.
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void process(const ProcessParam& param) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    bool getRealtimeData(int index, void* out, int bytes) override;
    int realtimeDataSize(int index) override;
    bool setBinaryData(int index, void* data, int bytes) override;
    // A user response (binary data 0 or 1) or its rate (kMic1UserRate,
    // kMic2UserRate) staged for both channels' loaders: resampled and built
    // before an owner's lock, installed under it by pointer swaps.
    std::unique_ptr<Staged> stageParameter(int index, float value) override;
    std::unique_ptr<Staged> stageBinaryData(int index, const void* data, int bytes) override;
    bool installStaged(std::unique_ptr<Staged>& staged) override;
    void onSampleRateChanged() override;

    unsigned row() const { return row_; }
    const HDEngineCabSim& simulator(int k) const { return sims_[static_cast<size_t>(k)]; }
    const IRLoader& loader(int k) const { return loaders_[static_cast<size_t>(k)]; }
    const MixerFader& fader(int k) const { return faders_[static_cast<size_t>(k)]; }
    const FxFreeverbRoomStereo& roomMicrophone() const { return room_; }
    const FiltBiquad& shelf(int k) const { return shelves_[static_cast<size_t>(k)]; }

    // Indices of the owned blocks, in member order.
    enum Sim { kSim1Left, kSim1Right, kSim2Left, kSim2Right };
    enum Fader { kFaderOutLeft, kFaderOutRight, kFaderMic1Left, kFaderMic2Left, kFaderMic1Right, kFaderMic2Right };
    enum Loader { kLoader1Left, kLoader2Left, kLoader1Right, kLoader2Right };
    enum Shelf { kLeftLow, kLeftHigh, kRightLow, kRightHigh };

private:
    void applyParameter(int index, float value) override;
    void updateCabCoef();
    void applyRoomSettings();
    // withShelves: the output shelves too (stereo, all four running).
    void block(float* inL, float* inR, float* outL, float* outR, int n, int channels, bool withShelves);
    std::wstring faderText(int index, const MixerFader& f) const;
    void publishMeters();

    unsigned row_ = 1, mic1Type_ = 1, mic2Type_ = 1;
    AutoBuffer mic1Left_, mic1Right_, mic2Left_, mic2Right_, roomLeft_, roomRight_;
    std::array<HDEngineCabSim, 4> sims_;
    float pan1_ = 0.5f, pan1Target_ = 0.5f, pan2_ = 0.5f, pan2Target_ = 0.5f;
    std::array<MixerFader, 6> faders_;
    std::array<LevelMeter, 6> meters_; // output left, output right, mic 1, mic 2, room left, room right
    // The meters' envelopes as the control side reads them: published once
    // per block, read without the effect's lock.
    std::array<std::atomic<float>, 6> meterEnvelopes_{};
    FxFreeverbRoomStereo room_;
    AutoBuffer roomSignalLeft_, roomSignalRight_, roomSideLeft_, roomSideRight_;
    float roomLevel_ = 0.5f;
    bool roomMute_ = false;
    MixerFader roomFader_;
    float makeup_ = 2.0f;
    bool studio_ = false;
    float blend1_ = 1.0f, blend1Target_ = 1.0f, blend2_ = 1.0f, blend2Target_ = 1.0f;
    bool user1_ = false, user2_ = false;
    std::array<IRLoader, 4> loaders_;
    std::array<FiltBiquad, 4> shelves_;
};
