#pragma once

#include "Common/AutoBuffer.h"
#include "Tuner/ITuner.h"
#include "platform/vdsp/RealFft.h"

#include <array>
#include <atomic>

// One named note of the scale: the label shown, its octave label and the
// frequency it sits at.
struct NoteEntry {
    int note;   // pitch-class label, 0..11
    int octave; // octave label
    float freq; // Hz
};

// The working copy of a note entry. The control side rewrites it while the
// audio thread reads it, one 32-bit field at a time.
struct SharedNoteEntry {
    std::atomic<int> note{0};
    std::atomic<int> octave{0};
    std::atomic<float> freq{0.0f};
};

inline constexpr int kNumNoteEntries = 84; // octaves 0..6, index 12 k + n; 57 is A4

// Equal-tempered at A4 = 440 Hz; never written.
extern const std::array<NoteEntry, kNumNoteEntries> ORIGINAL_NOTE_TABLE;
extern const std::array<const wchar_t*, 12> NOTE_LABEL;
// Shared by every tuner: the scale that notes are named from, and its
// reference octave 4 (index 9 holds the A4 frequency).
extern std::array<SharedNoteEntry, kNumNoteEntries> NOTES;
extern std::array<std::atomic<float>, 12> MiddleScaleFreq;

struct TunerPeak {
    float freq; // Hz
    float mag;
    int bin;
};

// Monophonic pitch detector: decimates its input to about 11.5 kHz, runs a
// phase vocoder on an 8192-point history every 2048 input samples, picks the
// spectral peaks, chooses the pitch class their harmonics agree on and refines
// the fundamental with its harmonics, then names the nearest note of the
// current scale with its deviation in cents.
class Tuner final : public ITuner {
public:
    // Parameter indices of the getters and setters.
    enum Param {
        kNoteFreq,      // get: frequency, 440 when outside 25..8000 Hz
        kCent,          // get: cents, 0 when outside -50..50
        kScale,         // get: octave, 0 when outside 0..6
        kNoSignal,      // get: 1 while no pitch is found
        kPeakThreshold, // set: peak threshold = v x 0.125
        kNormFloor,     // set: normalisation floor = v x 0.5
    };
    static constexpr int kPhaseHistoryNum = 30;
    static constexpr int kMaxPeaks = 16;

    Tuner();
    ~Tuner() override;
    Tuner(const Tuner&) = delete;
    Tuner& operator=(const Tuner&) = delete;

    void setA4Freq(float hz) override;
    void setTemperament(int temperament) override;
    void setTransposition(int semitones) override;
    void setNiddleDamping(int) override {}
    void setSampleRate(float hz) override;
    float cent() override { return cur_cent.load(std::memory_order_relaxed); }
    float scale() override { return static_cast<float>(cur_octave.load(std::memory_order_relaxed)); }
    bool hasSignal() override { return no_signal.load(std::memory_order_relaxed) == 0; }
    float freq() override { return cur_freq.load(std::memory_order_relaxed); }
    int note() override { return cur_note.load(std::memory_order_relaxed); }
    void process(float* samples, int numSamples) override;
    void process(float** in, float** out, int numSamples) override;
    void onSampleRateChanged() override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterName(int index) override;
    std::wstring getParameterText(int index) override;
    int getNumParameters() override { return 1; }

    // The analysis rate and its factor below the host rate.
    int decimationFactor() const { return dec_factor; }

private:
    // Takes at most one frame's worth of input (up to 2048 samples).
    void intake(const float* in, int numSamples);
    void analyse();
    // Pitch class of a frequency against the analysis's own 440 Hz reference.
    int pitchClass(float hz) const;
    void nameNote(float hz);

    float sample_rate = 44100.0f; // until the owner sets the running rate
    float dec_rate = 11025.0f;
    int dec_factor = 4;
    int write_pos = 0;
    int take_cnt = 0;
    int carry_cnt = 0;
    int fft_size = 8192;
    int half_fft = 4096;
    int fft_log2 = 13;
    int num_bins = 3072;
    int hop = 2048;

    AutoBuffer frame_buf, hist_buf, carry_buf, window_buf, fft_in_buf, re_buf, im_buf;
    AutoBuffer mag_buf, prev_phase_buf, phase_buf, bin_freq_buf, mag_diff_buf, phase_diff_buf, expected_phase_buf;
    AutoBuffer phase_hist_buf; // kPhaseHistoryNum rows of num_bins
    AutoBuffer smooth_buf;     // the smoothing's output, sized once so the analysis allocates nothing

    float prev_rms = 0.0f;
    float rms = 0.0f;
    float onset_rms_step = 0.007f;
    float bin_width = 0.0f;
    float phase_step = 0.0f;
    float peak_threshold = 0.002f;
    float norm_floor = 0.05f;
    std::array<TunerPeak, kMaxPeaks> peaks{};

    // The reported result; read by the control side while the audio thread writes it.
    std::atomic<int> cur_note{0};
    std::atomic<int> cur_octave{0};
    std::atomic<float> cur_freq{0.0f};
    std::atomic<float> cur_cent{0.0f};
    int temperament = 0;
    std::atomic<int> no_signal{1}; // nothing heard yet
    float ref_a4 = 440.0f;
    std::array<float, 12> chroma{};
    int prev_peak_cnt = 0;
    int peak_cnt = 0;
    int hold_cnt = 0;
    bool hold = false; // slow needle for about 100 ms after an attack
    int phase_hist_cnt = 0;
    int phase_hist_idx = 0;

    vdsp::SplitComplex spectrum{nullptr, nullptr};
    vdsp::FFTSetup fft_setup = nullptr;
};

// Repeats the edge bins beyond either end.
int clamp(int v, int lo, int hi);
// Gaussian smoothing of the first count values of buf with a kernel of width
// taps (at most 31); scratch holds count values of work space.
void applyGaussianSmoothing(AutoBuffer& buf, int count, int width, float sigma, AutoBuffer& scratch);
