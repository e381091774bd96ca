/*
 * Splits the input with two low-passes and sums the three bands at the gliding gains. A knob
 * change sets the filters at once but only the targets of the gains, which move when stepGains()
 * is called; process() doesn't call it.
 */
#include "Common/shapers/GainKnob.h"

#include "Common/ParamBounds.h"

namespace {

constexpr float kGlide = 0.02809298f;

} // namespace

void GainKnob::setKnob(float knob)
{
    knob_ = boundedUnit(knob);
    updateParameters();
}

void GainKnob::updateParameters()
{
    if (table_ == nullptr)
        return;
    const KnobDataTable& t = *table_;
    // Row i and fraction f; at 1, row 3 with f = 1 gives row 4 exactly and no
    // row beyond the fifth is read.
    const float x = 4.0f * knob_;
    // Knob 0.6 gives x = 2.4, so row 2 and row 3 are mixed 0.6 to 0.4.
    const int i = boundedIndex(x, 0, 3);
    const float f = x - static_cast<float>(i);
    std::array<float, 5> v{};
    for (size_t j = 0; j < 5; ++j)
        v[j] = (1.0f - f) * t[static_cast<size_t>(i)][j] + f * t[static_cast<size_t>(i) + 1][j];
    crossover1_.setB0(v[3]);
    crossover1_.setA1(-(1.0f - v[3]));
    crossover2_.setB0(v[4]);
    crossover2_.setA1(-(1.0f - v[4]));
    targets_ = {v[0], v[1], v[2]};
}

void GainKnob::allocateBuffer(unsigned maxBlock)
{
    const int n = static_cast<int>(maxBlock);
    // Buffers only grow, so a shorter block keeps the larger ones.
    for (AutoBuffer* b : {&low_, &lowPass2_})
        if (b->size < n)
            b->resizeTo(n);
}

void GainKnob::stepGains()
{
    for (size_t k = 0; k < 3; ++k)
        gains_[k] = gains_[k] + (targets_[k] - gains_[k]) * kGlide;
}

void GainKnob::process(const float* in, float* out, unsigned n)
{
    allocateBuffer(n);
    float* low = low_.data;
    float* lowPass2 = lowPass2_.data;
    // Both filters must finish before the loop, which may overwrite in.
    crossover1_.LPF_Process(in, low, n);
    crossover2_.LPF_Process(in, lowPass2, n);
    const float gl = gains_[0], gm = gains_[1], gh = gains_[2];
    for (unsigned i = 0; i < n; ++i) {
        const float mid = lowPass2[i] - low[i];
        const float high = in[i] - lowPass2[i];
        out[i] = (gl * low[i] + gm * mid) + gh * high;
    }
}
