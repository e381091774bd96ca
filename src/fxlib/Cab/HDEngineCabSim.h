#pragma once

#include "Cab/PartitionedConvolver.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/resamplers/Resample.h"

#include <array>

// One microphone in front of one cabinet, for one channel: the center
// response, two placement filters on its result crossfaded by the position,
// a six-band distance equaliser, and on a second call the cabinet's room
// response. Responses come from the compiled-in databases at 44.1 kHz and are
// resampled to the host rate when a cabinet, a microphone or the rate is set.
class HDEngineCabSim {
public:
    // Microphone types: 0 none, 1 SM57, 2 MD421, 3 R121, 4 C414.
    HDEngineCabSim();
    ~HDEngineCabSim();
    HDEngineCabSim(const HDEngineCabSim&) = delete;
    HDEngineCabSim& operator=(const HDEngineCabSim&) = delete;

    void setFirLength(int length);
    // Loads the responses of a row (0 to 50) and microphone type.
    void setType(unsigned row, unsigned micType);
    // Position (0 cap, 0.5 center, 1 far) and distance 0 to 1, held there
    // (NaN as 0); the middle argument has no effect.
    void setPosition(float position, float unused, float distance);
    // The owner passes the library rate, at which the equaliser is designed.
    void setSampleRate(float rate);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    float getSampleRate() const { return hostRate_; }

    // in and out are distinct arrays of n samples.
    void vDSP_Process(float* in, float* out, unsigned n);
    void vDSP_RoomProcess(float* in, float* out, unsigned n);
    // The microphone and the room signal of one input in one pass (room may
    // be null, and out too when only the room is wanted). A caller that needs
    // both calls this rather than the two above.
    void vDSP_ProcessWithRoom(float* in, float* out, float* room, unsigned n);
    // vDSP_ProcessWithRoom of two simulators (the two channels of one
    // effect), with exactly the outputs and end state of the two calls; the
    // two channels' short convolutions share the processor's steps.
    static void processWithRoomPair(HDEngineCabSim& a, float* inA, float* outA, float* roomA, HDEngineCabSim& b,
                                    float* inB, float* outB, float* roomB, unsigned n);
    // A block nobody hears: the histories and the position move on as in
    // vDSP_Process, without computing the microphone signal.
    void vDSP_Silent(float* in, unsigned n);

    const char* getName() const;
    bool getCabStatus() const { return active_; }
    void reset();

    int firLength() const { return firLength_; }
    float scaleFactor() const { return scale_; }
    float smoothedPosition() const { return position_; }
    const AutoBuffer& centerCoefficients() const { return centerCoef_; }
    const AutoBuffer& roomCoefficients() const { return roomCoef_; }
    const AutoBuffer& diffCoefficients() const { return diffCoef_; }
    const AutoBuffer& diffCapCoefficients() const { return diffCapCoef_; }
    const FiltBiquad& equaliserSection(int k) const { return equaliser_[static_cast<size_t>(k)]; }

    // The FIR length for a host rate: 2048 taps per 44.1 kHz, in steps of 256,
    // so every resampled response fits (2048, 2304, 4096 and 4608 at 44.1,
    // 48, 88.2 and 96 kHz).
    static int firLengthForRate(float rate);

private:
    void loadCoefficients();
    void loadConvolvers();
    void designEqualiser(float distance);
    bool twoWayRow() const;
    float positionAfter(unsigned n, float& lowest, float& highest) const;

    float responseRate_ = 44100.0f;
    float hostRate_ = 44100.0f;
    unsigned row_ = 1, micType_ = 1;
    bool active_ = true;

    AutoBuffer centerCoef_, roomCoef_, diffCoef_, diffCapCoef_;
    std::array<Resample, 4> resamplers_; // center, room, difference, cap difference
    // Center, far (center then difference), cap (center then cap difference)
    // and room responses on the input, and the settled crossfade's mix of the
    // first three.
    static constexpr int kMixResponse = 4;
    static constexpr int kMixResponseCount = kMixResponse + 1;
    // vDSP_ProcessWithRoom in two halves around the convolution: the
    // outputs its responses give, and what the block does with them.
    enum class Ending { PositionOnly, Mixed, Crossfade };
    struct Block {
        Ending ending = Ending::PositionOnly;
        bool centerHeard = false, farHeard = false, capHeard = false;
        std::array<float*, kMixResponseCount> outs{};
    };
    void startBlock(float* out, float* room, unsigned n, Block& block);
    void endBlock(const Block& block, float* in, float* out, unsigned n);
    PartitionedConvolver microphone_;
    float mixWeights_[3] = {0.0f, 0.0f, 0.0f};
    bool mixValid_ = false;
    vdsp::FFTSetup combineFft_ = nullptr;
    int combineFftLog2_ = 0;
    // The responses a row and a microphone choose.
    struct Responses {
        const float* center = nullptr;
        const float* diff = nullptr;
        const float* diffCap = nullptr;
        const float* room = nullptr;
        bool operator==(const Responses&) const = default;
    };
    // What the coefficients were last loaded from.
    struct LoadedResponses {
        Responses responses;
        float rate = 0.0f;
        int length = 0;
        bool operator==(const LoadedResponses&) const = default;
    };
    Responses tables_;
    LoadedResponses loaded_;
    PartitionedConvolver room_; // for vDSP_RoomProcess on its own
    AutoBuffer centerOut_, diffOut_, diffCapOut_;

    int firLength_ = 2048;
    int quarterLength_ = 512;
    float position_ = 0.0f;
    float positionTarget_ = 0.0f;
    float scale_ = 1.0f;
    std::array<FiltBiquad, 6> equaliser_;
    float lastPosition_ = 0.0f;
    float lastDistance_ = 0.0f;
};
