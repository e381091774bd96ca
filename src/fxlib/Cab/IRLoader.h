#pragma once

#include "Cab/PartitionedConvolver.h"
#include "Common/AutoBuffer.h"
#include "Common/ampLib/Resample.h"

// Plays one channel through a user's impulse response: the samples arrive at
// the response's own rate, are resampled to the host rate when the two
// differ, and run as a FIR, then an optional polarity inversion and a level.
// Bypass replaces the filter by the level alone.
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

    IRLoader();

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
    void checkBinaryDataResampling();

    void process(float* in, float* out, int n);
    // Forgets the filter's input history; the response stays.
    void reset() { filter_.reset(); }

    int firLength() const { return firLength_; }
    int responseLength() const { return responseLength_; }
    float scaleFactor() const { return scale_; }
    float levelGain() const { return level_; }
    const AutoBuffer& coefficients() const { return coefficients_; }

private:
    bool acceptableResponse(int length) const;
    static bool usableSamples(const void* data, int length);

    float params_[kNumParams] = {1.0f, 44100.0f, 44100.0f, 0.0f, 0.0f};
    int firLength_ = 1;
    int responseLength_ = 1;
    AutoBuffer coefficients_;
    AutoBuffer source_;
    PartitionedConvolver filter_;
    Resample resample_;
    float scale_ = 1.0f;
    float responseRate_ = 44100.0f;
    bool hasData_ = false;
    bool invert_ = true;
    bool bypass_ = false;
    float hostRate_ = 44100.0f;
    float level_ = 1.0f;
};
