#pragma once

#include "Cab/PartitionedConvolver.h"
#include "Common/AutoBuffer.h"

#include <memory>

// Plays one channel through a user's impulse response: the samples arrive at
// the response's own rate, are resampled to the host rate when the two
// differ, and run as a FIR, then an optional polarity inversion and a level.
// Bypass replaces the filter by the level alone.
//
// Everything a response needs (its samples, the resampled coefficients, the
// filter) lives in one Response, built apart and put in place by a pointer
// swap: an owner can build it without its lock (stageData, stageRate) and
// hold the lock only for install(), freeing the replaced one after.
class IRLoader {
public:
    enum Param {
        kInvert,       // on at 0.5 or more
        kResponseRate, // Hz
        kHostRate,     // Hz
        kBypass,       // on at 0.5 or more
        kLevel,        // dB
        kNumParams
    };

    // A response is refused outside these rates and above this duration.
    static constexpr float kLowestResponseRate = 8000.0f;
    static constexpr float kHighestResponseRate = 384000.0f;
    static constexpr float kLongestResponseSeconds = 10.0f;
    // A response with a sample that is not finite or larger than this (a
    // 16-bit file's integers handed in unscaled still fit) is refused.
    static constexpr float kLargestSample = 65536.0f;

    struct Response {
        AutoBuffer source;       // the samples as handed in
        AutoBuffer coefficients; // at the host rate, scaled
        // Null while the samples wait for a rate they can play at: the
        // filter that played before goes on.
        std::unique_ptr<PartitionedConvolver> filter;
        int responseLength = 1;
        int firLength = 1;
        float scale = 1.0f;
        bool hasData = false;
        // The rates it was made for.
        float responseRate = 44100.0f;
        float hostRate = 44100.0f;
    };

    IRLoader();
    ~IRLoader();

    void setParameter(int index, float value);
    float getParameter(int index) const;
    void setSampleRate(float rate);

    // Index 0 only; bytes / 4 float samples at the response rate. False (and
    // nothing changes) for a null pointer, another index, fewer than one
    // sample, a set response rate outside 8 to 384 kHz, more than 10 s, or a
    // sample that is not finite or above kLargestSample in magnitude.
    bool setBinaryData(int index, const void* data, int bytes);
    int getBinaryDataSize(int index) const;
    // Copies the samples as handed in; false when bytes cannot hold them.
    bool getBinaryData(int index, void* destination, int bytes) const;

    // The response setBinaryData(0, data, bytes) would put in place, built
    // without touching what process() reads; null when the data is refused.
    // Allocates.
    std::unique_ptr<Response> stageData(const void* data, int bytes) const;
    // The response setParameter(index, value) would rebuild (kResponseRate
    // or kHostRate); null when that change rebuilds nothing. Allocates.
    std::unique_ptr<Response> stageRate(int index, float value) const;
    // Puts a staged response in place (with the rates it was made for) and
    // returns the one it replaces: pointer swaps, nothing allocated or freed.
    std::unique_ptr<Response> install(std::unique_ptr<Response> response);

    void process(float* in, float* out, int n);
    // Forgets the filter's input history; the response stays.
    void reset() { response_->filter->reset(); }

    int firLength() const { return response_->firLength; }
    int responseLength() const { return response_->responseLength; }
    float scaleFactor() const { return response_->scale; }
    float levelGain() const { return level_; }
    const AutoBuffer& coefficients() const { return response_->coefficients; }

private:
    static bool acceptableResponse(int length, float responseRate);
    static bool usableSamples(const void* data, int length);
    // The rates a response of this length plays at (a rate of 0 waits).
    static bool playable(int length, float responseRate, float hostRate);
    // The source at the given rates, resampled and turned into a filter (none
    // when those rates cannot play it).
    static std::unique_ptr<Response> build(const float* source, int length, float responseRate, float hostRate);

    float params_[kNumParams] = {1.0f, 44100.0f, 44100.0f, 0.0f, 0.0f};
    std::unique_ptr<Response> response_;
    float responseRate_ = 44100.0f;
    bool invert_ = true;
    bool bypass_ = false;
    float hostRate_ = 44100.0f;
    float level_ = 1.0f;
};
