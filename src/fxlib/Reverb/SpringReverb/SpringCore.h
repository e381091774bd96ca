#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/ProcessFIR.h"
#include "Reverb/FDNverb/FDNverb.h"
#include "Reverb/RevmodelDnSample.h"

#include <array>
#include <span>
#include <vector>

class FilterSeries;
class SpringChirp;

// The spring engine of the spring reverbs, on one mono signal. It runs at a
// fixed 22050 Hz: the host signal is band-limited and resampled down, passed
// through a recirculating line of 44 to 63 ms whose feedback disperses every
// echo through 52 allpass sections, and resampled back up. The spring output
// feeds one of two tails: EchoAndReverb (a band compressor, a six-tap echo
// line and the reduced-rate Freeverb network) or Network (the feedback delay
// network, with fixed EQs on both paths). The owning effect sets the delay,
// the feedback, the two output weights, the ramps and its tone filters.
//
// The two rate conversions interpolate linearly as one stream, each sample's
// position counted from the start, so the sound does not depend on how the
// host cuts its blocks; the wet path lags the dry one by latency() samples.
class SpringCore {
public:
    enum class Tail { EchoAndReverb, Network };

    static constexpr float kInternalRate = 22050.0f;
    static constexpr int kLineLength = 4410;
    // Internal samples per run of the spring. Shorter than the shortest
    // delay (970 samples), so a run never reads what it has yet to write.
    static constexpr int kLongestRun = 960;
    static constexpr float kShortestDelay = 970.0f;

    // feedbackHighPassHz: corner of the one-pole high-pass in the loop;
    // outputGain: K, the wet signal's gain at the host rate.
    SpringCore(Tail tail, float feedbackHighPassHz, float outputGain);

    // Sets every filter for the host rate and sizes every buffer for host
    // blocks up to maxBlock. The line keeps its content (its write position
    // restarts); the echo line and the compressor start silent.
    void prepare(float hostRate, int maxBlock);
    // One host block; in and out may be the same buffer.
    void process(const float* in, float* out, int n);
    // One host block each for two cores (a stereo effect's two channels),
    // with exactly the output of a.process then b.process; their filter
    // series share the processor's steps. Returns false, having run nothing,
    // where the two were prepared for different runs. Neither output may
    // overlap the other core's input.
    static bool processPair(SpringCore& a, const float* inA, float* outA, SpringCore& b, const float* inB,
                            float* outB, int n);
    // processPair where the two pair, else a.process then b.process.
    static void processBoth(SpringCore& a, const float* inA, float* outA, SpringCore& b, const float* inB,
                            float* outB, int n)
    {
        if (!processPair(a, inA, outA, b, inB, outB, n)) {
            a.process(inA, outA, n);
            b.process(inB, outB, n);
        }
    }
    // The owners' reset keeps the whole tail ringing. Only a part whose
    // state went non-finite goes back to rest (NaN never leaves a recursion
    // by itself), and a glide with a non-finite value jumps to its target.
    void clearNonFiniteState();

    // Target delay D in samples at 22050 Hz, held within the line.
    void setTargetDelay(float samples);
    // Loop feedback g, limited below the gain at which the loop would grow.
    void setFeedback(float g);
    // Output weights of the spring path and of the tail (g1, g2 or Ls, Lv).
    void setWeights(float spring, float tail);
    void setInputTarget(float v) { inputTarget_ = v; }
    void setDryTarget(float v) { dryTarget_ = v; }
    void setWetTarget(float v) { wetTarget_ = v; }
    // The 63Spring's -6 dB, 100 Hz peak after the echo-and-reverb tail.
    void setTailLowCut(bool on) { tailLowCut_ = on; }
    void setChirp(SpringChirp* chirp) { chirp_ = chirp; }
    // For an owner that mixes the wet signal itself: no input ramp and no
    // output stage (the wet signal at unit gain, without the dry one).
    void setBareOutput();
    // The overdriven spring's four peaks after the spring EQ (-15 dB 100 Hz,
    // -12 dB 200 Hz, -3.2 dB 2000 Hz, -6 dB 2500 Hz, Q 0.8).
    void setSpringEqExtension(bool on) { springExtension_ = on; }
    // Silences the line and puts the read delay back to its start.
    void restartLine();

    RevmodelDnSample& reverb() { return reverb_; }
    FDNverb& network() { return network_; }
    // Two tone filters after the tail mix, designed by the owner at 22050 Hz.
    FiltBiquad& toneLow() { return toneLow_; }
    FiltBiquad& toneHigh() { return toneHigh_; }

    // Host samples the wet path lags behind the dry one.
    int latency() const { return latency_; }
    // The band compressor's gain in dB for a band envelope in dB: none below
    // the knee, a soft knee from -87.5 to -52.5 dB, then ratio log2 13 above
    // the -70 dB threshold.
    static float bandCompressorGainDb(float levelDb);
    // The loop gain's largest value per unit of feedback (at Nyquist).
    float feedbackFilterPeak() const { return feedbackPeak_; }
    float feedbackLimit() const;

    float targetDelay() const { return targetDelay_; }
    float delayInUse() const { return delay_; }
    float feedback() const { return feedback_; }
    float springWeight() const { return springWeight_; }
    float tailWeight() const { return tailWeight_; }
    float inputTarget() const { return inputTarget_; }
    float dryTarget() const { return dryTarget_; }
    float wetTarget() const { return wetTarget_; }
    int echoLength() const { return echoLength_; }
    int echoTap(int k) const { return taps_[static_cast<size_t>(k)]; }
    int antiAliasTaps() const { return downFir_.length; }
    int longestHostRun() const { return longestHostRun_; }
    // Internal-rate samples the core has run since the last prepare.
    long long internalSamples() const { return internalOut_; }

    // The internal-rate stages, for tests: one run of at most kLongestRun.
    void core_process(const float* in, float* out, int m);
    void comp_process(float* x, int m);
    void dnsample_reverb(float* x, int m);

private:
    // A run's internal samples: from in to out, m of them, for one core.
    struct CoreRun {
        SpringCore* core = nullptr;
        const float* in = nullptr;
        float* out = nullptr;
    };
    // The host block's down conversion into u_ (and the kept internal
    // samples into v_); returns the internal samples it made.
    int runDown(const float* in, int n);
    // The up conversion of the m internal samples in v_ and the output mix.
    void runUp(float* out, int n, int m);
    // The internal-rate stages of one or two cores over m samples each, in
    // step, so that the two cores' filter series run as pairs.
    static void runCores(std::span<const CoreRun> runs, int m);
    // The loop's read (into e_) and write (from e_ and b_, into s_), the
    // write for up to two cores at once, their loop filters side by side.
    void readLine(int m);
    static void writeLines(std::span<SpringCore* const> cores, int m);
    // The network tail's two EQs (after the network, and on the spring's
    // path) into a series; both over one core's m samples.
    void addNetworkEq(FilterSeries& series);
    void addSpringEq(FilterSeries& series);
    static void runNetworkEqs(SpringCore& c, int m);
    // The echo-and-reverb tail's band compressor and its echo line, reverb
    // and filters, over one or two cores (xs[k] core k's samples, in place),
    // stage by stage, so that two cores' recursions share the processor's
    // steps; each core's output is that of its own run.
    static void compressBands(std::span<const CoreRun> cores, const std::array<float*, 2>& xs, int m);
    static void reverbTails(std::span<const CoreRun> cores, const std::array<float*, 2>& xs, int m);
    void designFilters();
    void selectAntiAlias(float hostRate);

    Tail tail_;
    float feedbackHighPassHz_;
    float outputGain_;
    float hostRate_ = 44100.0f;
    int longestHostRun_ = 0;

    // Host rate.
    ProcessFIR downFir_, upFir_;
    AutoBuffer dry_, x_, y_;
    // A position in one stream counted in samples of the other, exactly:
    // whole + rem / den, advanced by stepWhole + stepRem / den per sample.
    struct StreamPosition {
        long long whole = 0, rem = 0;
        long long stepWhole = 0, stepRem = 0, den = 1;
        float perDen = 1.0f;
        void start(long long num, long long denominator)
        {
            whole = rem = 0;
            den = denominator;
            perDen = 1.0f / static_cast<float>(den);
            stepWhole = num / den;
            stepRem = num % den;
        }
        void advance()
        {
            whole += stepWhole;
            rem += stepRem;
            if (rem >= den) {
                rem -= den;
                ++whole;
            }
        }
        float fraction() const { return static_cast<float>(rem) * perDen; }
    };
    // Host samples taken in, internal samples made, host samples given out
    // (the wet path's, latency_ behind); where the next internal sample sits
    // among the host samples, and the next wet host sample among the
    // internal ones.
    long long hostIn_ = 0, internalOut_ = 0, hostOut_ = 0;
    StreamPosition down_, up_;
    double hostPerInternal_ = 2.0;
    int latency_ = 0;
    float lastHostInput_ = 0.0f;
    static constexpr int kKeptInternal = 16;
    std::array<float, kKeptInternal> keptInternal_{};
    float input_ = 0.0f, inputTarget_ = 0.5f;
    float dry_gain_ = 0.0f, dryTarget_ = 1.0f;
    float wet_ = 0.0f, wetTarget_ = 1.0f;

    // Spring line.
    std::vector<float> line_;
    int write_ = 0;
    float delay_ = 970.2f, targetDelay_ = 970.2f;
    float feedback_ = 0.0f, requestedFeedback_ = 0.0f;
    float feedbackPeak_ = 1.0f;
    FiltBiquad inShelf_, inHighPass_;
    std::array<FiltBiquad, 52> allpasses_;
    FiltOnePole loopHighPass_;
    FiltBiquad loopPeak_;
    ProcessFIR outFir_;
    FiltBiquad outShelf_, outPeak_;
    AutoBuffer u_, v_, a_, b_, e_, s_, f_, p_;

    // Echo-and-reverb tail.
    FiltOnePole compLow4k_, compLow2k_;
    float envelope_ = 0.0f, attack_ = 0.0f, release_ = 0.0f;
    AutoBuffer low_, mid_, high_, compGain_;
    std::vector<float> echo_;
    int echoLength_ = 1, echoWrite_ = 0;
    std::array<int, 6> taps_{};
    RevmodelDnSample reverb_;
    FiltBiquad echoShelf_, reverbShelf_, tailLowPass_, tailHighPass_;
    FiltOnePole dcBlock_;
    FiltBiquad tailPeak_, tailLowCutPeak_;
    bool tailLowCut_ = false;
    AutoBuffer echoSum_, reverbIn_;

    // Network tail.
    FDNverb network_;
    FiltBiquad networkPeak_;
    std::array<FiltBiquad, 7> networkEq_, springEq_;
    std::array<FiltBiquad, 4> springExtra_;
    bool springExtension_ = false;

    float springWeight_ = 1.0f, tailWeight_ = 1.0f;
    FiltBiquad toneLow_, toneHigh_;
    SpringChirp* chirp_ = nullptr;
};
