/*
 * Runs one-pole low-pass, high-pass and DC-blocking recursions over a block. Setters turn a
 * frequency into a pole using the library-wide rate, and the process methods carry their history
 * in members between blocks. All three share y1, so one object's history belongs to one kind of
 * filter at a time.
 */
#include "Common/FiltOnePole.h"

#include <cmath>

float onePolePole(float freq)
{
    return std::exp(LibCommon::pi * -2.0f * freq / LibCommon::sampleRate);
}

// Coefficients and cutoff return to their defaults too, not just the history.
void FiltOnePole::clear()
{
    *this = FiltOnePole();
}

void FiltOnePole::setPole(float p)
{
    // Holds the peak gain at 1: p = 0.9 gives b0 = 0.1, and a constant 1 settles at 0.1 / (1 -
    // 0.9) = 1.
    b0 = 1.0f - std::fabs(p);
    a1 = -p;
}

void FiltOnePole::setLPF(float freq)
{
    cutoff = freq;
    setPole(onePolePole(freq));
}

void FiltOnePole::setSampleRate(float)
{
    setPole(onePolePole(cutoff));
}

void FiltOnePole::setHPF(float freq)
{
    hpCoeff = onePolePole(freq);
}

void FiltOnePole::DCBlockSetFc(float freq)
{
    dcPole = onePolePole(freq);
}

void FiltOnePole::process(float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float y = b0 * in[i] - a1 * y1;
        y1 = y;
        out[i] = y;
    }
}

void FiltOnePole::HPF_Process(float* in, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = hpCoeff * (y1 + x - x1);
        x1 = x;
        y1 = y;
        out[i] = y;
    }
}

void FiltOnePole::DCBlockProcess(float* in, float* out, unsigned n)
{
    // The state in locals: out may alias the members as far as the compiler knows.
    float px = x1, py = y1;
    const float pole = dcPole;
    for (unsigned i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = x - px + pole * py;
        px = x;
        py = y;
        out[i] = y;
    }
    x1 = px;
    y1 = py;
}
