#pragma once

#include "Common/shapers/AnalogOctave.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/pitch/PvPitchShiftUp.h"
#include "Common/Taper.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveFx.h"

#include <array>
#include <string>

// A fuzz workbench: one of five fuzz circuits with its gain, an octave-up
// voice either from the phase-vocoder shifter ahead of the circuit ("Modern",
// distorted with the fuzz) or from the analog octave after it ("Vintage"), a
// fuzz switch, a dry/wet mix, a five-band equaliser and a level.
class fxFuzzModeler : public DriveFx {
public:
    enum Param {
        kOctaveOn,    // "Octave ON" above 0.5
        kOctaveType,  // "Modern" above 0.5, else "Vintage"
        kGain,        // the selected circuit's gain knob
        kOctaveMix,   // below 0.5 fuzz 1, octave 2 v; from 0.5 fuzz 1 - 2 (v - 0.5), octave 1
        kCircuit,     // round(10 v): 0 to 4 a circuit, 5 and more none
        kFuzzOn,      // "FUZZ ON" above 0.5
        kLowShelf,    // 600 Hz shelf, 24 v - 12 dB
        kLowPeak,     // 100 Hz, Q 1
        kLowMidPeak,  // 400 Hz, Q 1.5
        kHighMidPeak, // 2000 Hz, Q 1.5
        kHighShelf,   // 2000 Hz shelf
        kDryWet,      // up to 0.5 dry 1, wet 2 v; above dry 1 - 2 (v - 0.5), wet 1
        kLevel,       // taper P(k v), k = 0.6 + 0.4 (dry - wet) while dry exceeds wet, else 0.6
        kNumParams
    };

    // "60's Vintage": an envelope-driven offset into a rational soft clipper,
    // a soft output clip and steep low cuts.
    class MaestroFZ1A {
    public:
        MaestroFZ1A();
        void setGain(float g);
        void onSampleRateChanged(float rate, int maxBlock);
        void process(float* t, int n);

    private:
        OversampledStage stage_;
        FiltBiquad inputShelf_, outputShelf_;
        FiltOnePole lowPass_, dcBlocker1_, dcBlocker2_;
        float knob_ = 0.5f, c_ = 0.01f;
        float inTarget_ = 1.0f, stageTarget_ = 1.0f, outTarget_ = 1.0f, biasTarget_ = 0.1f;
        float in_ = 1.0f, stageGain_ = 1.0f, out_ = 1.0f, envelope_ = 0.0f, bias_ = 0.0f;
    };

    // "Muffin": 40 to 74 dB into a soft clipper, a fixed dip at 1 kHz.
    class BigMuff {
    public:
        BigMuff();
        // The owner writes the knob and the gain target directly.
        static float gainFor(float g);
        void onSampleRateChanged(float rate, int maxBlock);
        void process(float* t, int n);

        float knob = 0.6f;
        float gainTarget = 100.0f;

    private:
        OversampledStage stage_;
        FiltOnePole lowPass_;
        // The DC blockers held as first-order sections, to run in series
        // with the filters beside them.
        FiltBiquad inputDc_, outputDc_;
        FiltBiquad highPass_, shelf_, peak_, lowShelf_, highShelf_;
        float gain_ = 100.0f;
    };

    // "Si Fuzz" and "Ge Fuzz": one clamped asymmetric rational transistor
    // curve with an envelope term, differing in constants.
    class FaceCircuit {
    public:
        // The transistor curve on the clamped variable u.
        static float curve(float u);
        void setGain(float g);
        void onSampleRateChanged(float rate, int maxBlock);
        void process(float* t, int n);

    protected:
        FaceCircuit(float envelopeWeight, float offset, float lowPassBaseHz, bool presence);

    private:
        float k_, offset_, lowPassBase_;
        bool presence_;
        OversampledStage stage_;
        FiltOnePole inputHighPass_, lowPass_, outputHighPass_;
        FiltBiquad peak_;
        float knob_ = 0.5f, c_ = 0.01f, rate_ = 44100.0f;
        float stageTarget_ = 1.0f, outTarget_ = 1.0f;
        float stageGain_ = 1.0f, out_ = 0.5623413f, envelope_ = 0.0f;
    };
    class SiFuzzFace : public FaceCircuit {
    public:
        SiFuzzFace()
            : FaceCircuit(1.0f, -0.1f, 5000.0f, true)
        {
        }
    };
    class GeFuzzFace : public FaceCircuit {
    public:
        GeFuzzFace()
            : FaceCircuit(1.6352f, 0.0f, 3000.0f, false)
        {
        }
    };

    // "Blackbox": gain-dependent pre-filters into a limited soft clipper.
    class ProCoRat {
    public:
        ProCoRat();
        void setGain(float g);
        void onSampleRateChanged(float rate, int maxBlock);
        void process(float* t, int n);

    private:
        void design();

        OversampledStage stage_;
        std::array<FiltBiquad, 4> pre_;
        FiltOnePole highPass_;
        float knob_ = 0.5f, rate_ = 44100.0f;
        float gainTarget_ = 31.622776f, gain_ = 31.622776f;
    };

    static const wchar_t* circuitName(int index);
    static int circuitIndex(float v);

    fxFuzzModeler();
    using DriveFx::getParameterText;
    std::wstring getParameterText(int index) override;
    // The four mix weights back to 0; the mix fades in again.
    void reset() override;
    void onSampleRateChanged() override;

    int circuit() const { return circuit_; }
    float levelTarget() const { return level_.targetGain; }
    float eqGainDb(int band) const { return eqDb_[static_cast<size_t>(band)]; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void designEq();
    void weightsFor(float v, float& first, float& second) const;

    AutoBuffer work_, shifted_, analog_;
    Taper level_;
    AnalogOctave octave_;
    PvPitchShiftUp shifter_;
    FiltBiquad octaveLowPass_;
    std::array<FiltBiquad, 5> eq_;
    std::array<float, 5> eqDb_{};
    int circuit_ = 0;
    bool octaveOn_ = true, modern_ = true, fuzzOn_ = true;
    float fuzz_ = 0.0f, fuzzTarget_ = 1.0f, oct_ = 0.0f, octTarget_ = 0.84f;
    float dry_ = 0.0f, dryTarget_ = 0.0f, wet_ = 0.0f, wetTarget_ = 1.0f;
    MaestroFZ1A vintage_;
    SiFuzzFace si_;
    GeFuzzFace ge_;
    BigMuff muff_;
    ProCoRat rat_;
};
