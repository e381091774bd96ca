#include "Reverb/FreeverbNetwork.h"

#include "Common/LibCommon.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCombTuning[2][FreeverbNetwork::kNumCombs] = {
    {1116, 1188, 1276, 1356, 1422, 1490, 1556, 1616},
    {1162, 1240, 1322, 1402, 1468, 1536, 1602, 1662},
};
constexpr int kAllpassTuning[2][FreeverbNetwork::kNumAllpasses] = {
    {556, 440, 340, 224},
    {602, 486, 386, 270},
};
constexpr float kFixedGain = 0.015f;

// One comb as the block loop needs it.
struct CombView {
    float* buffer;
    int length, index;
    float feedback, damp1, damp2, store;
};

constexpr int kCombs = FreeverbNetwork::kNumCombs;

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
template <platform::Isa isa>
[[gnu::always_inline]] inline void runCombsOver(CombView* combs, const float* in, float* out, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    static_assert(kCombs % lanes == 0, "the combs fill whole registers");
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
                    platform::LaneOps<isa>::transpose(rows[g]);
                for (int j = 0; j < lanes; ++j) {
                    const V xj = V{} + x[i + j];
                    for (int g = 0; g < groups; ++g) {
                        st[g] = rows[g][j] * d2[g] + st[g] * d1[g];
                        rows[g][j] = xj + st[g] * fb[g];
                    }
                }
                for (int g = 0; g < groups; ++g)
                    platform::LaneOps<isa>::transpose(rows[g]);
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

// The baseline steps the eight combs in two registers, AVX2 in one; the
// eight combs fill no AVX-512 register, so AVX-512 machines run AVX2's (the
// same float operations on every version).
[[gnu::flatten]] void runCombsBaseline(CombView* c, const float* in, float* out, int n)
{
    runCombsOver<platform::Isa::Baseline>(c, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombsAvx2(CombView* c, const float* in, float* out, int n)
{
    runCombsOver<platform::Isa::Avx2>(c, in, out, n);
}

const platform::Kernel<void(CombView*, const float*, float*, int)> combsKernel{"revmodel.combs", runCombsBaseline,
                                                                              runCombsAvx2, nullptr};

} // namespace

int FreeverbNetwork::combTuning(int channel, int k)
{
    return kCombTuning[channel][k];
}

int FreeverbNetwork::allpassTuning(int channel, int k)
{
    return kAllpassTuning[channel][k];
}

int FreeverbNetwork::delayLength(int tuning, int rate)
{
    const float factor = static_cast<float>(tuning) / 44100.0f;
    return static_cast<int>(factor * static_cast<float>(rate));
}

FreeverbNetwork::FreeverbNetwork(int memoryRate, int rate)
    : rate_(rate)
{
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kNumCombs; ++k)
            combMemory_[c][k].assign(static_cast<size_t>(delayLength(kCombTuning[c][k], memoryRate)), 0.0f);
        for (int k = 0; k < kNumAllpasses; ++k) {
            allpassMemory_[c][k].assign(static_cast<size_t>(delayLength(kAllpassTuning[c][k], memoryRate)), 0.0f);
            allpasses_[c][k].setfeedback(0.5f);
        }
    }
    update();
}

void FreeverbNetwork::update()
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

void FreeverbNetwork::setwet(float x)
{
    wet_ = 3.0f * x;
    update();
}

void FreeverbNetwork::setroomsize(float x)
{
    roomsize_ = 0.28f * x + 0.7f;
    update();
}

void FreeverbNetwork::setRoomSizeValue(float roomsize)
{
    roomsize_ = roomsize;
    update();
}

void FreeverbNetwork::setdamp(float x)
{
    damp_ = x;
    update();
}

void FreeverbNetwork::setdampf0(float f)
{
    dampf0_ = f;
    damp_ = std::exp(-LibCommon::twoPi * f / static_cast<float>(rate_));
    update();
}

void FreeverbNetwork::setwidth(float x)
{
    width_ = x;
    update();
}

void FreeverbNetwork::setmode(float x)
{
    mode_ = x;
    update();
}

void FreeverbNetwork::setExchangeFiltCoef(bool exchange)
{
    exchange_ = exchange;
    attach(rate_);
}

void FreeverbNetwork::attach(int rate)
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

void FreeverbNetwork::mute()
{
    for (int c = 0; c < 2; ++c) {
        for (auto& cb : combs_[c])
            cb.mute();
        for (auto& ap : allpasses_[c])
            ap.mute();
    }
}

void FreeverbNetwork::clear()
{
    mute();
    for (auto& channel : combs_)
        for (auto& cb : channel)
            cb.clear();
}

void FreeverbNetwork::clearNonFiniteState()
{
    for (int c = 0; c < 2; ++c) {
        for (auto& cb : combs_[c])
            cb.clearIfNonFinite();
        for (auto& ap : allpasses_[c])
            ap.clearIfNonFinite();
    }
}

float FreeverbNetwork::tick(int channel, float x)
{
    float sum = 0.0f;
    for (auto& cb : combs_[static_cast<size_t>(channel)])
        sum += cb.tick(x);
    for (auto& ap : allpasses_[static_cast<size_t>(channel)])
        sum = ap.tick(sum);
    return sum * wet1_;
}

void FreeverbNetwork::runChannel(int channel, const float* in, float* out, int n)
{
    auto& combs = combs_[static_cast<size_t>(channel)];
    CombView views[kNumCombs];
    for (int k = 0; k < kNumCombs; ++k) {
        const comb& c = combs[static_cast<size_t>(k)];
        views[k] = {c.buffer_, c.length_, c.index_, c.feedback_, c.damp1_, c.damp2_, c.filterstore_};
    }
    combsKernel(views, in, out, n);
    for (int k = 0; k < kNumCombs; ++k) {
        combs[static_cast<size_t>(k)].index_ = views[k].index;
        combs[static_cast<size_t>(k)].filterstore_ = views[k].store;
    }
    for (auto& ap : allpasses_[static_cast<size_t>(channel)]) {
        ap.process(out, out, n);
        // As the combs' (runCombsOver): the next block's line, ahead.
        __builtin_prefetch(ap.next(), 1);
        __builtin_prefetch(ap.next() + 16, 1);
    }
    const float wet = wet1_;
    for (int i = 0; i < n; ++i)
        out[i] *= wet;
}
