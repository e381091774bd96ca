#pragma once

#include "Common/resamplers/FixedRateBridge.h"

#include <array>
#include <cstddef>
#include <vector>

// The late-reverberation network: per channel twelve delay lines mixed by one
// fixed orthogonal 12 x 12 feedback matrix, each line with a first-order
// shelving decay filter (its T60 at DC and at Nyquist, and the crossover
// between). Runs at 44.1 kHz; at another host rate the signal is resampled
// in and out around it as a stream (one internal sample late), so the tail
// never depends on where the host cuts its blocks. Owners hold it
// by value and call it directly.
class FDNverb {
public:
    static constexpr int kLines = 12;
    static constexpr int kRingLength = 8192;
    // Rings lie this far apart: one cache line more than their length, so
    // that the lines' slots of one sample, written together, fall in
    // different cache sets, and a register read at a ring's end stays in
    // its silent padding.
    static constexpr int kRingStride = kRingLength + 16;
    static constexpr float kInternalRate = 44100.0f;
    // Samples mixed at once: shorter than every line, so a chunk's reads
    // never see its own writes.
    static constexpr int kChunk = 128;

    // Line lengths in samples at 44.1 kHz, left network then right.
    static const std::array<int, kLines> kLeftLengths;
    static const std::array<int, kLines> kRightLengths;
    // Row-major: M[r][k] weights the output of line k in the input of line r.
    static const std::array<std::array<float, kLines>, kLines> kFeedbackMatrix;

    FDNverb();

    // 0: clears every line when round(1000 v) is 0; 2: loop gain 0.8 + 0.2 v;
    // 3: DC decay time 0.01 + 9.99 v s; 4: high-frequency decay time
    // 0.01 + 5.99 v s; 5: crossover 50 + 15950 v Hz. Others are ignored.
    void setParameter(int index, float value);
    float getParameter(int) const { return 0.0f; }
    // Keeps everything: lines and filter states survive.
    void reset() {}
    // For an owner whose reset keeps the tail: the lines (all twelve of a
    // network feed each other) and the decay and resampling states go back
    // to rest only when they hold a value that is not finite.
    void clearNonFiniteState();
    // As clearNonFiniteState, and the same for a network overloaded far
    // beyond full scale: when any line, decay state or held resampling value
    // is not finite or its magnitude exceeds limit, the lines and decay
    // states go back to rest. For an owner whose reset keeps the tail but
    // must not keep an overload.
    void clearStateBeyond(float limit);
    // The rate of the blocks the owner passes; the network keeps its own.
    void setSampleRate(float hostRate);
    // Sizes the resampling for host blocks up to maxBlock at the host rate,
    // so processing allocates nothing; longer blocks run in pieces. The
    // resampling starts again from silence.
    void prepare(float hostRate, int maxBlock);

    void process_mono(float* in, float* out, int n);
    void process_stereo(float** in, float** out, int n);
    void core_process_mono(float* in, float* out, int n);
    void core_process_stereo(float** in, float** out, int n);
    // The network over a front end's block plus its echo, in place: stereo,
    // work[c] + echo[c] through both channels' networks in work; mono,
    // work[0] + echo[0] through the mono network in mono. Gives where the
    // network's output lies, channel by channel, in where[0] and where[1].
    void process_echoed(float** work, float* const* echo, float* mono, int n, bool stereo, float** where);

    // b0, b1 and a of one line's decay filter.
    static void designShelf(float* coefficients, int delayLength, float crossoverHz, float t60Dc, float t60Hf);

    float loopGain() const { return loopGain_; }
    float dcDecaySeconds() const { return t60Dc_; }
    float hfDecaySeconds() const { return t60Hf_; }
    float crossoverHz() const { return crossover_; }
    float filterB0(int line) const { return filters_[static_cast<size_t>(line)].b0; }

private:
    struct DecayFilter {
        float a = 0.0f, b0 = 1.0f, b1 = 0.0f, s = 0.0f;
    };
    struct Line {
        int write = 0, read = 0, length = 0;
    };

    void redesign();
    void clear();
    // count networks from first (0 left, 1 right) over the same n internal
    // samples, in[w] and out[w] network first + w's.
    void runNetworks(int first, int count, const float* const* in, float* const* out, int n);
    // A host block of one channel, resampled around the network.
    void processChannel(int network, float* in, float* out, int n);
    // A host block of both channels, the networks run together.
    void processBothChannels(float** in, float** out, int n);

    float hostRate_ = kInternalRate;
    std::array<FixedRateBridge, 2> bridges_; // left, right
    int longestHostBlock_ = 0;

    std::array<DecayFilter, 2 * kLines> filters_;
    std::array<Line, 2 * kLines> lines_;
    std::vector<float> rings_; // 2 x 12 rings of kRingLength, kRingStride apart
    std::array<float, 2 * kLines * kChunk> reads_{}, mixed_{}; // per network
    std::array<float, 2 * kChunk> sums_{};

    float loopGain_ = 1.0f;
    float t60Dc_ = 10.0f, t60Hf_ = 6.0f, crossover_ = 6430.0f;
    static constexpr float kInputGain = 0.9f;
};
