#pragma once

#include "Common/pitch/PvPhaseVocoder.h"

#include <array>
#include <limits>
#include <span>

// Harmony shifts of one interval for each scale degree of the played note
// (its pitch class minus the key, 0 .. 11): up[j] for the voice above,
// down[j] for the voice below, in semitones.
struct IntervalTable {
    std::array<float, 12> up;
    std::array<float, 12> down;
};

extern const IntervalTable Maj_Interval_2nd, Maj_Interval_3rd, Maj_Interval_4th, Maj_Interval_5th, Maj_Interval_6th,
    Maj_Interval_7th, Dummy_Interval, Min_Interval_2nd, Min_Interval_3rd, Min_Interval_4th, Min_Interval_5th,
    Min_Interval_6th, Min_Interval_7th, Min_Interval_8th;

// The full-range phase-vocoder shifter (-24 .. +24 semitones, hop 64, 689
// hops a second) with a scale-aware harmonizer. Only bins 0 .. 127 (below
// 5512.5 Hz) are resynthesised at their propagated phases; the bins above
// keep their analysed spectrum and are shifted by the hop resampling alone.
//
// As a harmonizer it detects the played note (master: autocorrelation of the
// frame decimated to 11025 Hz; slave: the frequency its owner hands over from
// the master), takes its scale degree in the key, and when a loud frame
// brings a new onset (spectral flux above 0.2) glides to the interval's
// diatonic shift for that degree. Latency at no shift: 960 core samples.
class PvPitchShiftWhammy : public PvPhaseVocoder {
public:
    enum Role { master = 0, slave = 1 };
    enum Scale { major = 0, minor = 1 };

    PvPitchShiftWhammy();

    // Target in semitones, held to -24 .. +24 (not a number: 0); switches the
    // harmonizer off.
    void setSemitone(float semitones);
    // Clears the shifter; the harmonizer's settings, role, frequencies and
    // target stay.
    void reset();
    void process(float* in, float* out, int n);
    void core_process(const float* in, float* out, int m);
    // Runs voices that hear the same input as process() on each would, the
    // first voice's analysis of every hop (the transform, magnitudes and
    // phases) serving them all: out[k] receives voice k's block. The voices
    // must have been prepared alike and reset together, as an owner that
    // resets them all at once and feeds them only through here does. At most
    // kMaxVoices voices run.
    static constexpr int kMaxVoices = 8;
    static void processVoices(std::span<PvPitchShiftWhammy* const> voices, const float* in, float* const* out,
                              int n);

    // 0 master, 1 slave; any other role reuses the last master frequency.
    void setHarmonizerMode(int role);
    // Switches the harmonizer on with a key (C = 0, taken modulo 12), a scale
    // (0 major, 1 minor), an interval (+-2 .. +-8, the sign chooses the voice
    // above or below), an octave (held to -2 .. +2) and a level threshold
    // (0 .. 1, becoming 60 threshold + 0.5 on the frame's peak magnitude).
    // A new key or scale resets the shifter. The target for the interval is
    // taken at once, without a glide.
    void setHarmonizer(int key, int scale, int interval, int octave, float threshold);
    void setHarmonizerSlaveFreq(float hz);
    // The frequency the last pitch-class step took, 0 before any and when
    // the detection found no pitch.
    float getHarmonizerMasterFreq() const { return masterFreq_; }
    // Target from the interval tables for a scale degree (taken modulo 12),
    // plus the octave, then one glide step at once.
    void updateHarmonizer(int degree);
    // Detected (or handed) frequency to nearest note, pitch class and degree.
    void updateCurrentPitchClass();
    // 1200 log2(a / b): how many cents a lies above b.
    static float estimate_cent_diff(float a, float b);

    bool harmonizerOn() const { return enabled_; }
    float levelThreshold() const { return levelThreshold_; }
    int octave() const { return octave_; }
    int currentPitchClass() const { return pitchClass_; }
    int currentDegree() const { return degree_; }

private:
    // One hop's analysis, read by every voice of the input.
    struct HopAnalysis {
        PvPitchShiftWhammy* analyser; // the voice whose analysis this is
        int slot;                     // its magnitudes_ of this hop
        const float* frame;
        // Bins 0 .. N/8 - 1 at first; the analyser fills in the rest of
        // both when the onset test reaches them.
        float* magnitude;
        float* previousMagnitude;
        const float* frequency; // each propagated bin's true frequency
        QvFFTWrapper* spectrum;
        // Null, or what the bins every voice keeps give the inverse.
        const float* sharedInverse;
        float peak;
        // Whether the spectral flux (the sum of the magnitudes' rises) passes
        // the onset threshold, worked out for the first voice that asks.
        int onset = -1;
        bool isOnset();
    };

    void hop();
    // Takes the hop's input and analyses it, for one voice or for several.
    HopAnalysis analyseHop(bool manyVoices);
    // This voice's part of the hop, on an analysis of its input.
    void voiceHop(HopAnalysis& analysis);
    // The magnitudes of the bins above the resynthesised ones, of this hop
    // and the one before: read only by an onset test that gets that far, so
    // worked out then, from the spectra the transform left.
    void completeMagnitudes(int slot);
    void detectPitch(const float* frame);
    float detectedFrequency() const;

    std::array<Spectrum, 2> magnitudes_{};
    // Whether each of magnitudes_ holds its bins above the resynthesised ones
    // (they are 0 after a reset); the one of the hop before has its spectrum
    // in the transform's spare arrays.
    std::array<bool, 2> upperMagnitudes_{true, true};
    std::array<float, N / 8> binFrequency_{};
    // The inverse's share of the bins above the resynthesised ones, for
    // voices run on this shifter's analysis.
    alignas(64) std::array<float, N> sharedInverse_{};

    Resample detectionResampler_;
    ResamplePositions detectionPositions_; // the same positions every hop
    std::array<float, N / 4> decimated_{};
    QvFFTWrapper detectionFft_;
    // Aligned as the FFT's own buffers, so the transform reads it in place.
    alignas(64) Frame detectionFrame_{};
    Frame autocorrelation_{};

    bool enabled_ = false;
    float masterFreq_ = 0.0f;
    int key_ = 0;
    int scale_ = major;
    int interval_ = 0;
    int octave_ = 0;
    std::array<int, 12> degreeTable_{};
    float levelThreshold_ = 30.5f;
    int pitchClass_ = 11;
    // The nearest note's row and the frequency it was found for (none yet).
    int row_ = 0;
    float rowFrequency_ = std::numeric_limits<float>::quiet_NaN();
    int degree_ = 0;
    int role_ = master;
    float slaveFreq_ = 0.0f;
};
