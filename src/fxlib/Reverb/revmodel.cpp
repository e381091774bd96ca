#include "Reverb/revmodel.h"

#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

using Float4 = platform::FloatVector<4>::type;
using Float8 = platform::FloatVector<8>::type;

// Four samples of four rows (or eight of eight) turned into as many
// columns: column j, lane k = row k, lane j.
[[gnu::always_inline]] inline void transpose(Float4 (&r)[4])
{
    const Float4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

[[gnu::always_inline]] inline void transpose(Float8 (&r)[8])
{
    Float8 t[8], u[8];
    for (int q = 0; q < 4; ++q) {
        t[2 * q] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * q + 1] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int h = 0; h < 2; ++h) {
        const int b = 4 * h;
        u[b] = __builtin_shufflevector(t[b], t[b + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[b + 1] = __builtin_shufflevector(t[b], t[b + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[b + 2] = __builtin_shufflevector(t[b + 1], t[b + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[b + 3] = __builtin_shufflevector(t[b + 1], t[b + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The eight combs side by side, sample by sample, each as its per-sample
// form: read what was written a whole delay ago, step the lowpass, write
// back into the same place. In stretches where no delay wraps every comb
// runs on a plain pointer, and nothing goes through memory but the delays
// themselves. The output sums the combs in comb order.
//
// Within a stretch no place is read after it is written, so the combs go a
// register's width of samples at a time: each comb's next samples in one
// register, the sums of the combs in comb order across those registers,
// then turned so that a register holds one sample of every comb (the eight
// combs in one or two registers) for the lowpasses' steps, and turned back
// to be written. Each comb does its own float operations in the order of
// the per-sample form.
template <class V>
[[gnu::always_inline]] inline void runCombsOver(CombView* combs, const float* in, float* out, int n)
{
    constexpr int lanes = static_cast<int>(sizeof(V) / sizeof(float));
    constexpr int groups = kCombs / lanes;
    float damp1[kCombs], damp2[kCombs], feedback[kCombs], store[kCombs];
    for (int k = 0; k < kCombs; ++k) {
        damp1[k] = combs[k].damp1;
        damp2[k] = combs[k].damp2;
        feedback[k] = combs[k].feedback;
        store[k] = combs[k].store;
    }
    V d1[groups], d2[groups], fb[groups];
    for (int g = 0; g < groups; ++g) {
        std::memcpy(&d1[g], damp1 + g * lanes, sizeof(V));
        std::memcpy(&d2[g], damp2 + g * lanes, sizeof(V));
        std::memcpy(&fb[g], feedback + g * lanes, sizeof(V));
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
        int i = 0;
        if (m >= lanes) {
            V st[groups];
            for (int g = 0; g < groups; ++g)
                std::memcpy(&st[g], store + g * lanes, sizeof(V));
            for (; i + lanes <= m; i += lanes) {
                V rows[groups][lanes];
                for (int k = 0; k < kCombs; ++k)
                    std::memcpy(&rows[k / lanes][k % lanes], delay[k] + i, sizeof(V));
                V sum = rows[0][0];
                for (int k = 1; k < kCombs; ++k)
                    sum += rows[k / lanes][k % lanes];
                std::memcpy(y + i, &sum, sizeof sum);
                for (int g = 0; g < groups; ++g)
                    transpose(rows[g]);
                for (int j = 0; j < lanes; ++j) {
                    const V xj = V{} + x[i + j];
                    for (int g = 0; g < groups; ++g) {
                        st[g] = rows[g][j] * d2[g] + st[g] * d1[g];
                        rows[g][j] = xj + st[g] * fb[g];
                    }
                }
                for (int g = 0; g < groups; ++g)
                    transpose(rows[g]);
                for (int k = 0; k < kCombs; ++k)
                    std::memcpy(delay[k] + i, &rows[k / lanes][k % lanes], sizeof(V));
            }
            for (int g = 0; g < groups; ++g)
                std::memcpy(store + g * lanes, &st[g], sizeof(V));
        }
        for (; i < m; ++i) {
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

// The baseline steps the eight combs in two registers, AVX2 and AVX-512 in
// one (the same float operations on every version).
[[gnu::flatten]] void runCombsBaseline(CombView* c, const float* in, float* out, int n)
{
    runCombsOver<Float4>(c, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombsAvx2(CombView* c, const float* in, float* out, int n)
{
    runCombsOver<Float8>(c, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runCombsAvx512(CombView* c, const float* in, float* out, int n)
{
    runCombsOver<Float8>(c, in, out, n);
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
