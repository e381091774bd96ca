#pragma once

#include "platform/vdsp/RealFft.h"

#include <span>
#include <vector>

// Zero-latency convolution of one signal with a response: a short direct-form
// head and uniformly partitioned FFT stages behind it, each stage's block
// eight times the one before. Its output equals the direct form
// out[k] = sum h[i] x[k - i] within float rounding, for any block sizes.
//
// The layout follows the response length. A new response of the same length
// keeps the input history (the new response plays on the old tail, as a
// direct form would); a new length starts from silence. Setting a response
// allocates and plans FFTs: call it off the audio thread. process() allocates
// nothing.
class PartitionedConvolver {
public:
    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    void setResponse(std::span<const float> response);
    // in and out may be the same array.
    void process(const float* in, float* out, int n);
    // Takes the input in without computing the output (its owner does not
    // hear it); a later process() plays exactly as if every block had been
    // computed.
    void skip(const float* in, int n);
    void reset();
    int length() const { return length_; }

    // Samples of the direct head; every FFT stage starts behind it.
    static constexpr int kHeadLength = 64;
    // The largest partition; longer responses add partitions, not larger FFTs.
    static constexpr int kMaxBlock = 4096;

private:
    struct Stage {
        int block = 0;      // B: samples per partition and per step
        int log2Fft = 0;    // the FFT has 2B points
        int partitions = 0; // P
        int offset = 0;     // first tap: B
        int position = 0;   // samples of the current block taken in
        int newest = 0;     // FDL slot of the latest input spectrum
        std::vector<float> input;                 // previous block, then the block being filled (2B)
        std::vector<float> spectraRe, spectraIm;  // P partitions of the response, B bins each
        std::vector<float> historyRe, historyIm;  // P input spectra (the frequency-domain delay line)
        std::vector<char> silentPartition;        // all-zero partitions are skipped
        std::vector<float> output;                // this block's share of the output (B)
        bool stale = false;                       // output not computed for the current block
        std::vector<const float*> xRe, xIm, hRe, hIm; // the partitions that sound, for one step
    };

    void build(int length);
    void loadSpectra(std::span<const float> response);
    void run(const float* in, float* out, int n);
    void step(Stage& s, bool computeNow);
    void computeOutput(Stage& s);

    int length_ = 0;
    int headTaps_ = 0;
    int headPosition_ = 0;
    std::vector<float> head_;      // the first taps, reversed for the inner loop
    std::vector<float> headInput_; // previous head block, then the block being filled
    std::vector<Stage> stages_;
    std::vector<float> workRe_, workIm_;
    vdsp::FFTSetup fft_ = nullptr;
    int fftLog2_ = 0;
};
