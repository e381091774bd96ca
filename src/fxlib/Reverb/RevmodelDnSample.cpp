#include "Reverb/RevmodelDnSample.h"

#include "Reverb/revmodel.h"

#include <algorithm>
#include <cmath>

RevmodelDnSample::RevmodelDnSample()
{
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kNumCombs; ++k)
            combMemory_[static_cast<size_t>(c)][static_cast<size_t>(k)].assign(
                static_cast<size_t>(revmodel::delayLength(revmodel::combTuning(c, k), kHighestRate)), 0.0f);
        for (int k = 0; k < kNumAllpasses; ++k)
            allpassMemory_[static_cast<size_t>(c)][static_cast<size_t>(k)].assign(
                static_cast<size_t>(revmodel::delayLength(revmodel::allpassTuning(c, k), kHighestRate)), 0.0f);
    }
    rate_ = 0;
    setSampleRate(kLowestRate);
    for (auto& side : allpasses_)
        for (auto& a : side)
            a.setfeedback(0.5f);
    setwet(1.0f);
    setroomsize(0.84f);
    setdry(0.0f);
    setdamp(0.5f);
    setwidth(1.0f);
    setmode(0.0f);
}

void RevmodelDnSample::setSampleRate(int rate)
{
    if (rate < kLowestRate || rate > kHighestRate)
        return;
    rate_ = rate;
    attach();
}

void RevmodelDnSample::setExchangeFiltCoef(bool exchange)
{
    exchange_ = exchange;
    attach();
}

void RevmodelDnSample::attach()
{
    for (int c = 0; c < 2; ++c) {
        // With the exchange each side runs the other side's tunings and memory.
        const int t = exchange_ ? 1 - c : c;
        for (int k = 0; k < kNumCombs; ++k)
            combs_[static_cast<size_t>(c)][static_cast<size_t>(k)].setbuffer(
                combMemory_[static_cast<size_t>(t)][static_cast<size_t>(k)].data(),
                revmodel::delayLength(revmodel::combTuning(t, k), rate_));
        for (int k = 0; k < kNumAllpasses; ++k)
            allpasses_[static_cast<size_t>(c)][static_cast<size_t>(k)].setbuffer(
                allpassMemory_[static_cast<size_t>(t)][static_cast<size_t>(k)].data(),
                revmodel::delayLength(revmodel::allpassTuning(t, k), rate_));
    }
    mute();
}

void RevmodelDnSample::mute()
{
    for (int c = 0; c < (pseudoStereo_ ? 1 : 2); ++c) {
        for (auto& cb : combs_[static_cast<size_t>(c)])
            cb.mute();
        for (auto& a : allpasses_[static_cast<size_t>(c)])
            a.mute();
    }
}

void RevmodelDnSample::clearNonFiniteState()
{
    for (int c = 0; c < (pseudoStereo_ ? 1 : 2); ++c) {
        for (auto& cb : combs_[static_cast<size_t>(c)])
            cb.clearIfNonFinite();
        for (auto& a : allpasses_[static_cast<size_t>(c)])
            a.clearIfNonFinite();
    }
}

void RevmodelDnSample::setwet(float x)
{
    wet_ = 3.0f * x;
    update();
}

void RevmodelDnSample::setroomsize(float x)
{
    roomsize_ = 0.28f * x + 0.7f;
    update();
}

void RevmodelDnSample::setdamp(float x)
{
    damp_ = x;
    update();
}

void RevmodelDnSample::setdampf0(float f)
{
    dampf0_ = f;
    damp_ = std::exp(-2.0f * LibCommon::pi * f / static_cast<float>(rate_));
    update();
}

void RevmodelDnSample::setwidth(float x)
{
    width_ = x;
    update();
}

void RevmodelDnSample::setmode(float x)
{
    mode_ = x;
    update();
}

void RevmodelDnSample::update()
{
    wet1_ = wet_ * (0.5f * width_ + 0.5f);
    if (mode_ >= 0.5f) {
        roomsize1_ = 1.0f;
        damp1_ = 0.0f;
        gain_ = 0.0f;
    } else {
        roomsize1_ = roomsize_;
        damp1_ = damp_;
        gain_ = 0.015f;
    }
    for (int c = 0; c < (pseudoStereo_ ? 1 : 2); ++c)
        for (auto& cb : combs_[static_cast<size_t>(c)]) {
            cb.setfeedback(roomsize1_);
            cb.setdamp(damp1_);
        }
}

float RevmodelDnSample::tick(int channel, float x)
{
    float sum = 0.0f;
    for (auto& cb : combs_[static_cast<size_t>(channel)])
        sum += cb.tick(x);
    for (auto& a : allpasses_[static_cast<size_t>(channel)])
        sum = a.tick(sum);
    return sum * wet1_;
}

void RevmodelDnSample::runNetwork(int channel, float* x, int n)
{
    // The eight combs side by side, then each allpass over the run, in runs
    // where no delay wraps: every stage does the arithmetic of its tick, its
    // flushes included, so the output is tick's, bit for bit.
    auto& combs = combs_[static_cast<size_t>(channel)];
    auto& allpasses = allpasses_[static_cast<size_t>(channel)];
    float damp1[kNumCombs], damp2[kNumCombs], feedback[kNumCombs], store[kNumCombs];
    for (int k = 0; k < kNumCombs; ++k) {
        damp1[k] = combs[static_cast<size_t>(k)].damp1_;
        damp2[k] = combs[static_cast<size_t>(k)].damp2_;
        feedback[k] = combs[static_cast<size_t>(k)].feedback_;
        store[k] = combs[static_cast<size_t>(k)].filterstore_;
    }
    for (int done = 0; done < n;) {
        int m = n - done;
        float* delay[kNumCombs];
        for (int k = 0; k < kNumCombs; ++k) {
            const comb& c = combs[static_cast<size_t>(k)];
            m = std::min(m, c.length_ - c.index_);
            delay[k] = c.buffer_ + c.index_;
        }
        float* chunk = x + done;
        for (int i = 0; i < m; ++i) {
            const float in = chunk[i];
            float sum = 0.0f;
            for (int k = 0; k < kNumCombs; ++k) {
                const float y = comb::flushed(delay[k][i]);
                store[k] = comb::flushed(y * damp2[k] + store[k] * damp1[k]);
                delay[k][i] = in + store[k] * feedback[k];
                sum += y;
            }
            chunk[i] = sum;
        }
        for (auto& c : combs) {
            c.index_ += m;
            if (c.index_ >= c.length_)
                c.index_ = 0;
        }
        done += m;
    }
    for (int k = 0; k < kNumCombs; ++k)
        combs[static_cast<size_t>(k)].filterstore_ = store[k];
    for (allpass& a : allpasses) {
        for (int done = 0; done < n;) {
            const int m = std::min(n - done, a.length_ - a.index_);
            float* b = a.buffer_ + a.index_;
            float* chunk = x + done;
            const float fb = a.feedback_;
            for (int i = 0; i < m; ++i) {
                const float old = comb::flushed(b[i]);
                const float in = chunk[i];
                b[i] = in + old * fb;
                chunk[i] = old - in;
            }
            a.index_ += m;
            if (a.index_ >= a.length_)
                a.index_ = 0;
            done += m;
        }
    }
    const float wet = wet1_;
    for (int i = 0; i < n; ++i)
        x[i] *= wet;
}

void RevmodelDnSample::vDSP_process(float** in, float** out, int channels, int n)
{
    if (n <= 0)
        return;
    if (pseudoStereo_) {
        constexpr int kChunk = 64;
        alignas(64) float x[kChunk];
        for (int done = 0; done < n; done += kChunk) {
            const int m = std::min(kChunk, n - done);
            for (int i = 0; i < m; ++i)
                x[i] = (in[0][done + i] + in[1][done + i]) * 0.5f * gain_;
            runNetwork(0, x, m);
            for (int i = 0; i < m; ++i) {
                out[0][done + i] = x[i];
                out[1][done + i] = x[i];
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        out[0][i] = tick(0, in[0][i] * gain_);
    if (channels == 2)
        for (int i = 0; i < n; ++i)
            out[1][i] = tick(1, in[1][i] * gain_);
}

void RevmodelDnSample::process(float** in, float** out, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        out[0][i] = tick(0, in[0][i] * gain_);
}
