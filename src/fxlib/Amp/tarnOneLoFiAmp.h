#pragma once

#include "Common/AutoBuffer.h"
#include "Common/dynamics/SoftKneeCompressor.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/PowerSwitch.h"
#include "Common/filters/FiltAliasing.h"
#include "Modulation/FxSampleRateChanger.h"

#include <array>

// A self-contained lo-fi amplifier in one mono effect: input compressor,
// boost, two-stage preamp, three-band dynamics, sample-rate reducer, tone
// stack, push-pull power amp, output transformer, output compressor and a
// final high-pass and low-pass. The boost, preamp and power amp run at four
// times the host rate.
class tarnOneLoFiAmp : public FxFrame {
public:
    enum Param {
        kTexture,     // boost drive and texture filters
        kCompression, // input compressor ratio and make-up
        kTone,        // tilts bass against treble
        kHighPass,    // low shelf cut through the reverse knob law
        kLowPass,     // two high shelves through the reverse knob law
        kVolume,      // power-amp drive, -50 .. +6 dB
        kSampleRate,  // sample-rate reducer (0.5: 8000 Hz)
        kNumParams
    };

    // Constants of the rational knee clipper the stages share.
    struct KneeCurve {
        float upperKnee, lowerKnee;
        float upperN, upperS, upperC;
        float lowerN, lowerS, lowerC;
        float operator()(float x) const;
    };

    // Output transformer: adds the difference to the sample D back, weighted
    // by its square. Carries the last D inputs across blocks, so blocks
    // shorter than D still reach back far enough.
    struct Transformer {
        void setDelay(int samples) { delay = samples; }
        // input and block may not overlap; block receives the output.
        void process(const float* input, float* block, int n);
        int delay = 3;
        std::array<float, 6> tail{}; // the last D inputs, oldest first
    };

    tarnOneLoFiAmp();

    // The sample rate reads as the reducer is set, whatever value is asked
    // about; the other knobs as plain knob texts.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    // Read-outs of the parameter maps (gain dB, frequency Hz, Q per shelf).
    struct Shelf {
        float gainDb, frequencyHz, q;
    };
    Shelf highPassShelf() const { return m_highPassShelf; }
    Shelf lowPassShelf(int i) const { return m_lowPassShelves[static_cast<size_t>(i)]; }
    float volumeDb() const { return m_volumeDb; }
    float boostDrive() const { return m_boostDrive; }
    const FxSampleRateChanger& sampleRateReducer() const { return m_reducer; }
    int transformerDelay() const { return m_transformer.delay; }

private:
    // A compressor and the power switch it came in with when it was an
    // effect of its own, switched on before its first block and never again:
    // its first 3 ms pass the input fading out, the rest of that block is
    // silent, and from the next block on it runs with its input and output
    // fading in over 3 ms. Kept as it always sounded.
    struct SwitchedOnCompressor {
        SwitchedOnCompressor() { power.powerOn(true); }
        // The rate for the compressor and the fades; a fade-out still to come
        // starts over at its full length, a fade-in of the output ends.
        void prepare(float rate)
        {
            compressor.prepare(rate);
            power.prepare(rate);
        }
        // The block in place, n > 0.
        void process(float* x, int n);

        SoftKneeCompressor compressor;
        PowerSwitch power;
    };

    void applyParameter(int index, float value) override;
    void setTexture(float x);
    void setTone(float v);
    void setHighPass(float v);
    void setLowPass(float v);
    void setVolume(float v);
    void processBlock(float* block, int n);
    void boost(float* block, int n);
    void preamp(float* block, int n);
    void threeBand(float* block, int n);
    void powerAmp(float* block, int n);

    float m_texturePos = 0.65f;
    float m_volumePos = 0.65f;
    float m_bassPos = 0.5f;
    float m_treblePos = 0.5f;
    float m_highPassPos = 0.0f;
    float m_lowPassPos = 0.0f;

    AutoBuffer m_over;  // 4 n samples, shared by the oversampled stages
    AutoBuffer m_mirrored; // 4 n samples: the power amp's mirrored half
    AutoBuffer m_block; // n samples; the chain runs in place on it

    std::array<FiltBiquad, 4> m_toneVoicing;
    std::array<FiltBiquad, 2> m_bass;   // low shelf, peak
    std::array<FiltBiquad, 4> m_treble; // high shelf, peak, low shelf, high shelf at 5 kHz

    FiltOnePole m_preInHighPass, m_preOutHighPass;
    std::array<FiltBiquad, 2> m_preVoicing;
    FiltAliasing m_preUp, m_preDown;

    float m_midEnvelope = 0.0f;
    float m_midAttack = 1.0f, m_midRelease = 1.0f;
    FiltBiquad m_crossHigh; // 8 kHz low-pass
    FiltBiquad m_crossLow;  // 100 Hz low-pass
    AutoBuffer m_bands[3];

    FiltBiquad m_presence;
    FiltBiquad m_highPassFilter;
    std::array<FiltBiquad, 2> m_lowPassFilters;
    Shelf m_highPassShelf{};
    std::array<Shelf, 2> m_lowPassShelves{};

    FiltOnePole m_powOverHighPass, m_powOutHighPass;
    float m_volumeDb = 0.0f;
    float m_powInputGain = 1.0f;
    float m_powEnvelope = 0.0f;
    float m_powCoeff = 1.0f;
    FiltAliasing m_powUp, m_powDown;

    Transformer m_transformer;

    SwitchedOnCompressor m_inputComp;
    SwitchedOnCompressor m_outputComp;
    FxSampleRateChanger m_reducer;

    FiltAliasing m_boostUp, m_boostDown;
    float m_boostEnvelope = 0.0f;
    float m_boostCoeff = 1.0f;
    float m_boostDrive = 1.0f;
    FiltOnePole m_boostInHighPass, m_boostOutHighPass;
    std::array<FiltBiquad, 5> m_texture; // high-pass, shelves at 100, 200, 5500, 19000 Hz
};
