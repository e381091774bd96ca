#pragma once

#include <string>

// The tuner's own small interface: the audio engine owns one tuner beside its
// chain, feeds it the first input channel and reads the note it names.
class ITuner {
public:
    // A new tuner, deleted by the caller through this interface.
    static ITuner* create();

    virtual ~ITuner() = default;
    // The reference pitch of A4 for the named notes (the analysis itself
    // always measures against 440 Hz).
    virtual void setA4Freq(float hz) = 0;
    // 0 equal, 1 Pythagorean, 2 quarter-comma meantone, 3 just.
    virtual void setTemperament(int temperament) = 0;
    // Display transposition in semitones, -6..6; other values are ignored.
    virtual void setTransposition(int semitones) = 0;
    virtual void setNiddleDamping(int damping) = 0;
    virtual void setSampleRate(float hz) = 0;
    virtual float cent() = 0;
    // The octave of the named note.
    virtual float scale() = 0;
    virtual bool hasSignal() = 0;
    virtual float freq() = 0;
    // Pitch class of the named note, 0 = C .. 11 = B.
    virtual int note() = 0;
    virtual void process(float* samples, int numSamples) = 0;
    // Analyses the first channel of in; writes nothing to out.
    virtual void process(float** in, float** out, int numSamples) = 0;
    virtual void onSampleRateChanged() = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    virtual std::wstring getParameterName(int index) = 0;
    virtual std::wstring getParameterText(int index) = 0;
    virtual int getNumParameters() = 0;
};
