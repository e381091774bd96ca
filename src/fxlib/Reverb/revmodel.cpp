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
    combRead_.assign(static_cast<size_t>(kCombChunk * kNumCombs), 0.0f);
    combState_.assign(static_cast<size_t>(kCombChunk * kNumCombs), 0.0f);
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
        for (auto& ap : allpasses_[c])
            ap.process(acc, acc, n);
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
constexpr int kChunk = revmodel::kCombChunk;

// A chunk's copies are as short as the host's block: inline, they cost
// less than a library call. No loop over single floats, which the compiler
// would turn back into that call.
[[gnu::always_inline]] inline void copyFloats(float* to, const float* from, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(to + i, from + i, 8 * sizeof(float));
    if (i + 4 <= n) {
        std::memcpy(to + i, from + i, 4 * sizeof(float));
        i += 4;
    }
    if (i + 2 <= n) {
        std::memcpy(to + i, from + i, 2 * sizeof(float));
        i += 2;
    }
    if (i < n)
        to[i] = from[i];
}

// A comb reads what it wrote a whole delay ago, so within a chunk no longer
// than the shortest delay the reads come first (one copy per comb), then the
// eight lowpass recursions run side by side, sample by sample, and the writes
// follow. The arithmetic is the per-sample form's.
[[gnu::always_inline]] inline void runCombsOver(CombView* combs, float* reads, float* states, const float* in,
                                                float* out, int n)
{
    int shortest = combs[0].length;
    for (int k = 0; k < kCombs; ++k)
        shortest = std::min(shortest, combs[k].length);
    const int chunk = std::max(1, std::min(shortest, kChunk));
    float damp1[kCombs], damp2[kCombs], store[kCombs];
    for (int k = 0; k < kCombs; ++k) {
        damp1[k] = combs[k].damp1;
        damp2[k] = combs[k].damp2;
        store[k] = combs[k].store;
    }
    // Per comb, its reads and its lowpass states of the chunk lie together.
    for (int done = 0; done < n;) {
        const int m = std::min(chunk, n - done);
        for (int k = 0; k < kCombs; ++k) {
            const CombView& c = combs[k];
            float* r = reads + k * kChunk;
            for (int i = 0, index = c.index; i < m;) {
                const int run = std::min(m - i, c.length - index);
                copyFloats(r + i, c.buffer + index, run);
                i += run;
                index = index + run >= c.length ? 0 : index + run;
            }
        }
        for (int i = 0; i < m; ++i) {
            for (int k = 0; k < kCombs; ++k) {
                store[k] = reads[k * kChunk + i] * damp2[k] + store[k] * damp1[k];
                states[k * kChunk + i] = store[k];
            }
        }
        for (int k = 0; k < kCombs; ++k) {
            CombView& c = combs[k];
            const float feedback = c.feedback;
            const float* s = states + k * kChunk;
            int index = c.index;
            for (int i = 0; i < m;) {
                const int run = std::min(m - i, c.length - index);
                float* b = c.buffer + index;
                const float* x = in + done + i;
                for (int j = 0; j < run; ++j)
                    b[j] = x[j] + s[i + j] * feedback;
                i += run;
                index = index + run >= c.length ? 0 : index + run;
            }
            c.index = index;
        }
        // Each output's sum stays in a register over the eight combs (in comb
        // order), rather than going through memory once per comb.
        float* y = out + done;
        for (int i = 0; i < m; ++i) {
            float sum = reads[i];
            for (int k = 1; k < kCombs; ++k)
                sum += reads[k * kChunk + i];
            y[i] = sum;
        }
        done += m;
    }
    // The next block reads (and then writes) each delay where this one
    // stopped, a whole delay after it was last touched: long out of the
    // nearest cache, and with short blocks that wait is most of the combs'
    // time. Ask for those lines now, while the rest of the chain runs.
    for (int k = 0; k < kCombs; ++k) {
        combs[k].store = store[k];
        const float* next = combs[k].buffer + combs[k].index;
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + 16, 1);
    }
}

// The eight recursions keep 24 values live; the wider instruction sets' 32
// registers hold them all (the same float operations on every version).
[[gnu::flatten]] void runCombsBaseline(CombView* c, float* r, float* s, const float* in, float* out, int n)
{
    runCombsOver(c, r, s, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombsAvx2(CombView* c, float* r, float* s, const float* in, float* out,
                                                       int n)
{
    runCombsOver(c, r, s, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runCombsAvx512(CombView* c, float* r, float* s, const float* in,
                                                             float* out, int n)
{
    runCombsOver(c, r, s, in, out, n);
}

const platform::Kernel<void(CombView*, float*, float*, const float*, float*, int)> combsKernel{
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
    combsKernel(views, combRead_.data(), combState_.data(), in, out, n);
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
