#include "Reverb/revmodel.h"

#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCombTuning[2][revmodel::kNumCombs] = {
    {1116, 1188, 1276, 1356, 1422, 1490, 1556, 1616},
    {1162, 1240, 1322, 1402, 1468, 1536, 1602, 1662},
};
constexpr int kAllpassTuning[2][revmodel::kNumAllpasses] = {
    {556, 440, 340, 224},
    {602, 486, 386, 270},
};
// The network keeps its memory for this rate from the start; higher host
// rates grow it when they are set.
constexpr int kMemoryRate = 96000;
constexpr float kFixedGain = 0.015f;

} // namespace

int revmodel::combTuning(int channel, int k)
{
    return kCombTuning[channel][k];
}

int revmodel::allpassTuning(int channel, int k)
{
    return kAllpassTuning[channel][k];
}

int revmodel::delayLength(int tuning, int rate)
{
    const float factor = static_cast<float>(tuning) / 44100.0f;
    return static_cast<int>(factor * static_cast<float>(rate));
}

revmodel::revmodel()
{
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kNumCombs; ++k)
            combMemory_[c][k].assign(static_cast<size_t>(delayLength(kCombTuning[c][k], kMemoryRate)), 0.0f);
        for (int k = 0; k < kNumAllpasses; ++k) {
            allpassMemory_[c][k].assign(static_cast<size_t>(delayLength(kAllpassTuning[c][k], kMemoryRate)), 0.0f);
            allpasses_[c][k].setfeedback(0.5f);
        }
    }
    wet_ = 1.0f;
    roomsize_ = 0.84f;
    dry_ = 0.0f;
    damp_ = 0.5f;
    width_ = 1.0f;
    mode_ = 0.0f;
    update();
}

void revmodel::update()
{
    wet1_ = wet_ * (0.5f * width_ + 0.5f);
    if (mode_ >= 0.5f) {
        roomsize1_ = 1.0f;
        damp1_ = 0.0f;
        gain_ = 0.0f;
    } else {
        roomsize1_ = roomsize_;
        damp1_ = damp_;
        gain_ = kFixedGain;
    }
    for (auto& channel : combs_)
        for (auto& c : channel) {
            c.setfeedback(roomsize1_);
            c.setdamp(damp1_);
        }
}

void revmodel::setwet(float x)
{
    wet_ = 3.0f * x;
    update();
}

void revmodel::setroomsize(float x)
{
    roomsize_ = 0.28f * x + 0.7f;
    update();
}

void revmodel::setroomsize_roomMic(float x)
{
    roomsize_ = 0.455f * x + 0.15f;
    update();
}

void revmodel::setdamp(float x)
{
    damp_ = x;
    update();
}

void revmodel::setdampf0(float f)
{
    dampf0_ = f;
    damp_ = std::exp(-twoPi * f / static_cast<float>(rate_));
    update();
}

void revmodel::setwidth(float x)
{
    width_ = x;
    update();
}

void revmodel::setmode(float x)
{
    mode_ = x;
    update();
}

void revmodel::reserveBlock(int samples)
{
    accumulator_.reserve(samples);
    scaled_.reserve(samples);
}

void revmodel::setSampleRate(int rate)
{
    rate_ = rate;
    for (int c = 0; c < 2; ++c) {
        const int tuningSide = exchange_ ? 1 - c : c;
        for (int k = 0; k < kNumCombs; ++k) {
            auto& memory = combMemory_[tuningSide][k];
            const int length = std::max(1, delayLength(kCombTuning[tuningSide][k], rate));
            if (static_cast<int>(memory.size()) < length)
                memory.assign(static_cast<size_t>(length), 0.0f);
            combs_[c][k].setbuffer(memory.data(), length);
        }
        for (int k = 0; k < kNumAllpasses; ++k) {
            auto& memory = allpassMemory_[tuningSide][k];
            const int length = std::max(1, delayLength(kAllpassTuning[tuningSide][k], rate));
            if (static_cast<int>(memory.size()) < length)
                memory.assign(static_cast<size_t>(length), 0.0f);
            allpasses_[c][k].setbuffer(memory.data(), length);
        }
    }
    mute();
}

void revmodel::setExchangeFiltCoef(bool exchange)
{
    exchange_ = exchange;
    setSampleRate(rate_);
}

void revmodel::mute()
{
    for (int c = 0; c < 2; ++c) {
        for (auto& comb : combs_[c])
            comb.mute();
        for (auto& ap : allpasses_[c])
            ap.mute();
    }
}

void revmodel::clear()
{
    mute();
    for (auto& channel : combs_)
        for (auto& comb : channel)
            comb.clear();
}

void revmodel::vDSP_process(float** in, float** out, int channels, int n)
{
    float* acc = accumulator_.resizeTo(n);
    float* scaled = scaled_.resizeTo(n);
    if (n <= 0)
        return;
    for (int c = 0; c < (channels == 2 ? 2 : 1); ++c) {
        const float* x = in[c];
        for (int i = 0; i < n; ++i)
            scaled[i] = x[i] * gain_;
        runCombs(c, scaled, acc, n);
        for (auto& ap : allpasses_[c]) {
            ap.process(acc, acc, n);
            // As the combs' (runCombsOver): the next block's line, ahead.
            __builtin_prefetch(ap.next(), 1);
            __builtin_prefetch(ap.next() + 16, 1);
        }
        float* y = out[c];
        for (int i = 0; i < n; ++i)
            y[i] = acc[i] * wet1_;
    }
}

namespace {

// One comb as the block loop needs it.
struct CombView {
    float* buffer;
    int length, index;
    float feedback, damp1, damp2, store;
};

constexpr int kCombs = revmodel::kNumCombs;

// The eight combs side by side, sample by sample, each as its per-sample
// form: read what was written a whole delay ago, step the lowpass, write
// back into the same place. In stretches where no delay wraps every comb
// runs on a plain pointer, and nothing goes through memory but the delays
// themselves. The output sums the combs in comb order.
[[gnu::always_inline]] inline void runCombsOver(CombView* combs, const float* in, float* out, int n)
{
    float damp1[kCombs], damp2[kCombs], feedback[kCombs], store[kCombs];
    for (int k = 0; k < kCombs; ++k) {
        damp1[k] = combs[k].damp1;
        damp2[k] = combs[k].damp2;
        feedback[k] = combs[k].feedback;
        store[k] = combs[k].store;
    }
    for (int done = 0; done < n;) {
        int m = n - done;
        float* delay[kCombs];
        for (int k = 0; k < kCombs; ++k) {
            m = std::min(m, combs[k].length - combs[k].index);
            delay[k] = combs[k].buffer + combs[k].index;
        }
        const float* x = in + done;
        float* y = out + done;
        for (int i = 0; i < m; ++i) {
            float read[kCombs];
            for (int k = 0; k < kCombs; ++k) {
                read[k] = delay[k][i];
                store[k] = read[k] * damp2[k] + store[k] * damp1[k];
                delay[k][i] = x[i] + store[k] * feedback[k];
            }
            float sum = read[0];
            for (int k = 1; k < kCombs; ++k)
                sum += read[k];
            y[i] = sum;
        }
        for (int k = 0; k < kCombs; ++k) {
            const int index = combs[k].index + m;
            combs[k].index = index == combs[k].length ? 0 : index;
        }
        done += m;
    }
    // The next block starts where this one stopped, in lines last touched
    // a whole delay ago: long out of the nearest cache. With short blocks
    // that wait is most of the combs' time; ask for them while the rest of
    // the chain runs.
    for (int k = 0; k < kCombs; ++k) {
        combs[k].store = store[k];
        const float* next = combs[k].buffer + combs[k].index;
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + 16, 1);
    }
}

// The eight recursions keep 32 values live; the wider instruction sets' 32
// registers hold them all (the same float operations on every version).
[[gnu::flatten]] void runCombsBaseline(CombView* c, const float* in, float* out, int n)
{
    runCombsOver(c, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombsAvx2(CombView* c, const float* in, float* out, int n)
{
    runCombsOver(c, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runCombsAvx512(CombView* c, const float* in, float* out, int n)
{
    runCombsOver(c, in, out, n);
}

const platform::Kernel<void(CombView*, const float*, float*, int)> combsKernel{
    "revmodel.combs", runCombsBaseline, runCombsAvx2, runCombsAvx512};

} // namespace

void revmodel::runCombs(int channel, const float* in, float* out, int n)
{
    auto& combs = combs_[static_cast<size_t>(channel)];
    CombView views[kNumCombs];
    for (int k = 0; k < kNumCombs; ++k) {
        const comb& c = combs[k];
        views[k] = {c.buffer_, c.length_, c.index_, c.feedback_, c.damp1_, c.damp2_, c.filterstore_};
    }
    combsKernel(views, in, out, n);
    for (int k = 0; k < kNumCombs; ++k) {
        combs[k].index_ = views[k].index;
        combs[k].filterstore_ = views[k].store;
    }
}

void revmodel::process(float** in, float** out, int numSamples)
{
    for (int i = 0; i < numSamples; ++i) {
        const float x = in[0][i] * gain_;
        float sum = 0.0f;
        for (auto& comb : combs_[0])
            sum += comb.tick(x);
        for (auto& ap : allpasses_[0])
            sum = ap.tick(sum);
        out[0][i] = sum * wet1_;
    }
}
