#pragma once

#include "platform/vdsp/RealFft.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <span>
#include <vector>

// Zero-latency convolution of one signal with one or more responses of one
// length: a short head and uniformly partitioned FFT stages behind it, each
// stage's block eight times the one before. The responses share the input's
// spectra. A block that brings a whole head-length group of input runs the
// head as one more partition of the first stage (its spectrum against the
// group's, in the first stage's transforms); shorter pieces run it in direct
// form. Each output equals the direct form out[k] = sum h[i] x[k - i] within
// float rounding, for any block sizes.
//
// A new set of responses of the same length keeps the input history (they
// play on the old tail, as a direct form would); a new length starts from
// silence. Setting responses allocates and plans FFTs: call it off the audio
// thread. Processing allocates nothing.
class PartitionedConvolver {
public:
    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    void setResponse(std::span<const float> response) { setResponses({response}); }
    // Every response must have the length of the first.
    void setResponses(std::initializer_list<std::span<const float>> responses);

    // in and out may be the same array.
    void process(const float* in, float* out, int n) { process(in, &out, n); }
    // One output per response; a null output is not computed (nobody hears
    // it), and a later block plays exactly as if it had been.
    void process(const float* in, float* const* outs, int n);
    // process of two convolvers (the two channels of one effect), with
    // exactly the outputs and end state of a.process then b.process; their
    // short pieces' heads share the processor's steps. Every outs entry of
    // both must be given (its responses' outputs, null where not heard).
    static void processPair(PartitionedConvolver& a, const float* inA, float* const* outsA, PartitionedConvolver& b,
                            const float* inB, float* const* outsB, int n);
    // Makes response `destination` the weighted sum of other responses (its
    // spectra and head, no FFT), for an owner that mixes their outputs with
    // steady weights: one response to compute instead of several. Allocates
    // nothing. terms holds (response, weight) pairs.
    void combine(int destination, std::span<const std::pair<int, float>> terms);
    // Takes the input in without computing any output.
    void skip(const float* in, int n);
    void reset();
    int length() const { return length_; }
    int responses() const { return static_cast<int>(heads_.size()); }

    // Samples of the direct head; every FFT stage starts behind it.
    static constexpr int kHeadLength = 128;
    // The largest partition; longer responses add partitions, not larger FFTs.
    static constexpr int kMaxBlock = 4096;
    static constexpr int kMaxResponses = 5;

private:
    struct Response {
        std::vector<float> spectraRe, spectraIm; // P partitions, B bins each
        std::vector<char> silentPartition;       // all-zero partitions are skipped
        std::vector<float> headRe, headIm;       // the head's spectrum (first stage only, B bins)
        bool silentHead = true;
        std::vector<float> output;               // this block's share of the output (B)
        bool stale = false;                      // output not computed for the current block
        unsigned long revision = 0;              // stamp of the spectra's last change
    };
    struct Stage {
        int block = 0;      // B: samples per partition and per step
        int log2Fft = 0;    // the FFT has 2B points
        int partitions = 0; // P
        int slots = 0;      // input spectra kept: P, one more in the first stage (its head)
        int offset = 0;     // first tap: B
        int position = 0;   // samples of the current block taken in
        int newest = 0;     // FDL slot of the latest input spectrum
        // Slots whose input frame was kept untransformed (a skipped block's:
        // nobody may hear it), and how many; transformed when first read.
        std::vector<char> raw;
        int raws = 0;
        std::vector<float> input;                // previous block, then the block being filled (2B)
        std::vector<float> historyRe, historyIm; // input spectra (the frequency-domain delay line)
        std::vector<Response> responses;
        std::vector<const float*> xRe, xIm, hRe, hIm; // the partitions that sound, for one sum
        std::vector<const float*> yRe, yIm, gRe, gIm; // a second response's, for a sum of two
    };

    void build(int length, int count);
    void loadSpectra(int k, std::span<const float> response);
    void run(const float* in, float* const* outs, int n);
    // run's steps for one piece of m samples (within one head group): takes
    // the input in (true: a whole head group that runs as the first stage's
    // partition); the heads whose outputs are heard, as the head kernel
    // takes them; the outputs of the stages behind the head and the steps.
    bool takePiece(const float* x, int m, bool computing);
    int headsOf(float* const* outs, int done, const float** x, const float** h, float** y);
    // Responses whose first-stage frame of a whole group is already out.
    using Framed = std::array<bool, kMaxResponses>;
    void finishPiece(float* const* outs, int done, int m, bool wholeGroup, Framed framed);
    // processPair's frames of a whole group on both channels where two
    // responses heard on both have the same first stage on both: one sum
    // reads each response once for both channels (convolveFrames on each
    // channel otherwise). The responses it framed.
    static Framed convolveFramesPair(PartitionedConvolver& a, float* const* outsA, PartitionedConvolver& b,
                                     float* const* outsB, int done);
    // Whether response k's first stage is the same floats in a and b:
    // compared once per change of either (a remembers).
    static bool sameFirstStage(PartitionedConvolver& a, const PartitionedConvolver& b, int k);
    // defer: the block is skipped; its input spectrum waits until read.
    void step(Stage& s, float* const* outs, bool defer = false);
    // The spectra of a stage's raw slots (see Stage::raw).
    void transformRaw(Stage& s);
    void computeOutput(Stage& s, int k);
    // The valid half of response k's frame from the input spectra, newest
    // first (the head's partition too when withHead), into out (B samples).
    void convolveFrame(Stage& s, int k, bool withHead, float* out);
    // convolveFrame of responses k and j in one sum, where the sounding
    // partitions of the one with fewer meet the first input spectra of the
    // other's; false (nothing computed) otherwise.
    bool convolveFrames(Stage& s, int k, int j, bool withHead, float* outK, float* outJ);
    // Response k's sounding partitions (the head's first when withHead):
    // their input spectra and its own, newest input first; their count.
    int gatherFrame(Stage& s, int k, bool withHead, const float** xRe, const float** xIm, const float** hRe,
                    const float** hIm);
    // A frame's summed spectrum (destroyed) to the stage's B valid outputs.
    void frameOut(Stage& s, float* accRe, float* accIm, float* out);

    int length_ = 0;
    int headTaps_ = 0;
    int headPosition_ = 0;
    std::vector<std::vector<float>> heads_; // the first taps of each response
    std::vector<float> headInput_;          // previous head block, then the block being filled
    std::vector<Stage> stages_;
    std::vector<float> workRe_, workIm_;
    std::vector<float> workRe2_, workIm2_; // the second response's sum in convolveFrames
    std::vector<float> workFrame_; // a later stage's inverse frame (2B)
    // What sameFirstStage found for the last revisions it compared, per
    // response.
    struct Twin {
        unsigned long mine = 0, theirs = 0;
        bool same = false;
    };
    std::array<Twin, kMaxResponses> twins_{};
    vdsp::FFTSetup fft_ = nullptr;
    int fftLog2_ = 0;
};
