#include "Common/filters/FiltOnePole.h"

#include <cmath>

float onePolePole(float freq, float rate)
{
    return std::exp(LibCommon::pi * -2.0f * freq / rate);
}

void FiltOnePole::clear()
{
    *this = FiltOnePole();
}

void FiltOnePole::setPole(float p)
{
    b0 = 1.0f - std::fabs(p);
    a1 = -p;
}

void FiltOnePole::setLPF(float freq, float rate)
{
    cutoff = freq;
    setPole(onePolePole(freq, rate));
}

void FiltOnePole::setHPF(float freq, float rate)
{
    hpCoeff = onePolePole(freq, rate);
}

void FiltOnePole::setSampleRate(float rate)
{
    setPole(onePolePole(cutoff, rate));
}

void FiltOnePole::DCBlockSetFc(float freq, float rate)
{
    dcPole = onePolePole(freq, rate);
}

// The block filters run on the samplers: the state lives in locals over the
// block, where out cannot alias it, so the recursion stays in registers.

void FiltOnePole::process(const float* in, float* out, unsigned n)
{
    LowPassSampler s = lowPassSampler();
    for (unsigned i = 0; i < n; ++i)
        out[i] = s.step(in[i]);
    keepState(s);
}

void FiltOnePole::HPF_Process(const float* in, float* out, unsigned n)
{
    HighPassSampler s = highPassSampler();
    for (unsigned i = 0; i < n; ++i)
        out[i] = s.step(in[i]);
    keepState(s);
}

void FiltOnePole::DCBlockProcess(const float* in, float* out, unsigned n)
{
    DCBlockSampler s = dcBlockSampler();
    for (unsigned i = 0; i < n; ++i)
        out[i] = s.step(in[i]);
    keepState(s);
}
