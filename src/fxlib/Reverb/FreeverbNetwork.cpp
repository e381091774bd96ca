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

// AVX-512's register as two of AVX2's: lanes 0-7 and 8-15.
using Half = platform::FloatsOf<platform::Isa::Avx2>;
using Whole = platform::FloatsOf<platform::Isa::Avx512>;

[[gnu::always_inline]] inline Whole joinHalves(const Half& low, const Half& high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline Whole loadHalves(const float* low, const float* high)
{
    return joinHalves(platform::loadFloats<platform::Isa::Avx2>(low), platform::loadFloats<platform::Isa::Avx2>(high));
}

[[gnu::always_inline]] inline void storeHalves(float* low, float* high, const Whole& v)
{
    platform::storeFloats<platform::Isa::Avx2>(low, __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7));
    platform::storeFloats<platform::Isa::Avx2>(high, __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The combs of one or both channels side by side, sample by sample, each as
// its per-sample form: read what was written a whole delay ago, step the
// lowpass, write back into the same place. combs holds channel 0's eight
// combs, then channel 1's; each channel's output sums its combs in comb
// order. In stretches where no delay wraps every comb runs on a plain
// pointer, and nothing goes through memory but the delays themselves.
//
// Within a stretch no place is read after it is written, so the combs go
// several samples at a time: each comb's next samples in one register, the
// sums of the combs in comb order across those registers, then turned so
// that a register holds one sample of several combs for the lowpasses'
// steps, and turned back to be written. The baseline holds four combs in a
// register and AVX2 eight; AVX-512 holds both channels' eight, a left comb's
// eight samples beside the right comb's of the same place before the turn,
// each half turned apart. Each comb does its own float operations in the
// order of the per-sample form, on every version. With both channels the
// lowpasses' recursions, which bound the combs' speed, overlap.
template <platform::Isa isa, int channels>
[[gnu::always_inline]] inline void runCombsOver(CombView* combs, const float* const* in, float* const* out, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int count = channels * kCombs;
    constexpr int lanes = platform::lanesOf(isa);
    constexpr int halves = lanes > kCombs ? 2 : 1;
    // Samples per comb and pass.
    constexpr int step = lanes / halves;
    constexpr int groups = count / lanes;
    static_assert(count % lanes == 0 && (halves == 1 || (channels == 2 && step == kCombs)),
                  "the combs fill whole registers");
    float damp1[count], damp2[count], feedback[count], store[count];
    for (int k = 0; k < count; ++k) {
        damp1[k] = combs[k].damp1;
        damp2[k] = combs[k].damp2;
        feedback[k] = combs[k].feedback;
        store[k] = combs[k].store;
    }
    V d1[groups], d2[groups], fb[groups];
    for (int g = 0; g < groups; ++g) {
        d1[g] = platform::loadFloats<isa>(damp1 + g * lanes);
        d2[g] = platform::loadFloats<isa>(damp2 + g * lanes);
        fb[g] = platform::loadFloats<isa>(feedback + g * lanes);
    }
    for (int done = 0; done < n;) {
        int m = n - done;
        float* delay[count];
        for (int k = 0; k < count; ++k) {
            m = std::min(m, combs[k].length - combs[k].index);
            delay[k] = combs[k].buffer + combs[k].index;
        }
        const float* x[channels];
        float* y[channels];
        for (int c = 0; c < channels; ++c) {
            x[c] = in[c] + done;
            y[c] = out[c] + done;
        }
        int i = 0;
        if (m >= step) {
            V st[groups];
            for (int g = 0; g < groups; ++g)
                st[g] = platform::loadFloats<isa>(store + g * lanes);
            for (; i + step <= m; i += step) {
                V rows[groups][step];
                if constexpr (halves == 1) {
                    for (int k = 0; k < count; ++k)
                        rows[k / lanes][k % lanes] = platform::loadFloats<isa>(delay[k] + i);
                    for (int c = 0; c < channels; ++c) {
                        V sum = rows[c * kCombs / lanes][0];
                        for (int k = c * kCombs + 1; k < (c + 1) * kCombs; ++k)
                            sum += rows[k / lanes][k % lanes];
                        platform::storeFloats<isa>(y[c] + i, sum);
                    }
                    for (int g = 0; g < groups; ++g)
                        platform::LaneOps<isa>::transpose(rows[g]);
                } else {
                    for (int k = 0; k < kCombs; ++k)
                        rows[0][k] = loadHalves(delay[k] + i, delay[kCombs + k] + i);
                    V sum = rows[0][0];
                    for (int k = 1; k < kCombs; ++k)
                        sum += rows[0][k];
                    storeHalves(y[0] + i, y[1] + i, sum);
                    platform::LaneOps<isa>::transposeHalves(rows[0]);
                }
                for (int j = 0; j < step; ++j) {
                    V xj[groups];
                    if constexpr (halves == 1) {
                        for (int g = 0; g < groups; ++g)
                            xj[g] = V{} + x[g * lanes / kCombs][i + j];
                    } else {
                        xj[0] = joinHalves(Half{} + x[0][i + j], Half{} + x[1][i + j]);
                    }
                    for (int g = 0; g < groups; ++g) {
                        st[g] = rows[g][j] * d2[g] + st[g] * d1[g];
                        rows[g][j] = xj[g] + st[g] * fb[g];
                    }
                }
                if constexpr (halves == 1) {
                    for (int g = 0; g < groups; ++g)
                        platform::LaneOps<isa>::transpose(rows[g]);
                    for (int k = 0; k < count; ++k)
                        platform::storeFloats<isa>(delay[k] + i, rows[k / lanes][k % lanes]);
                } else {
                    platform::LaneOps<isa>::transposeHalves(rows[0]);
                    for (int k = 0; k < kCombs; ++k)
                        storeHalves(delay[k] + i, delay[kCombs + k] + i, rows[0][k]);
                }
            }
            for (int g = 0; g < groups; ++g)
                platform::storeFloats<isa>(store + g * lanes, st[g]);
        }
        for (; i < m; ++i) {
            float read[count];
            for (int k = 0; k < count; ++k) {
                read[k] = delay[k][i];
                store[k] = read[k] * damp2[k] + store[k] * damp1[k];
                delay[k][i] = x[k / kCombs][i] + store[k] * feedback[k];
            }
            for (int c = 0; c < channels; ++c) {
                float sum = read[c * kCombs];
                for (int k = c * kCombs + 1; k < (c + 1) * kCombs; ++k)
                    sum += read[k];
                y[c][i] = sum;
            }
        }
        for (int k = 0; k < count; ++k) {
            const int index = combs[k].index + m;
            combs[k].index = index == combs[k].length ? 0 : index;
        }
        done += m;
    }
    // The next block starts where this one stopped, in lines last touched
    // a whole delay ago: long out of the nearest cache. With short blocks
    // that wait is most of the combs' time; ask for them while the rest of
    // the chain runs.
    for (int k = 0; k < count; ++k) {
        combs[k].store = store[k];
        const float* next = combs[k].buffer + combs[k].index;
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + 16, 1);
    }
}

using CombsFn = void(CombView*, const float* const*, float* const*, int);

// One channel's eight combs fill no AVX-512 register, so AVX-512 machines
// run AVX2's version for them.
[[gnu::flatten]] void runCombsBaseline(CombView* c, const float* const* in, float* const* out, int n)
{
    runCombsOver<platform::Isa::Baseline, 1>(c, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombsAvx2(CombView* c, const float* const* in, float* const* out, int n)
{
    runCombsOver<platform::Isa::Avx2, 1>(c, in, out, n);
}

// The baseline's sixteen registers hold one channel's two groups of combs
// but not both channels' four: side by side they would spill, so the
// baseline runs the channels one after the other.
[[gnu::flatten]] void runCombPairBaseline(CombView* c, const float* const* in, float* const* out, int n)
{
    runCombsOver<platform::Isa::Baseline, 1>(c, in, out, n);
    runCombsOver<platform::Isa::Baseline, 1>(c + kCombs, in + 1, out + 1, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCombPairAvx2(CombView* c, const float* const* in, float* const* out,
                                                           int n)
{
    runCombsOver<platform::Isa::Avx2, 2>(c, in, out, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runCombPairAvx512(CombView* c, const float* const* in,
                                                               float* const* out, int n)
{
    runCombsOver<platform::Isa::Avx512, 2>(c, in, out, n);
}

const platform::Kernel<CombsFn> combsKernel{"revmodel.combs", runCombsBaseline, runCombsAvx2, nullptr};
const platform::Kernel<CombsFn> combPairKernel{"revmodel.combPair", runCombPairBaseline, runCombPairAvx2,
                                               runCombPairAvx512};

// One allpass as the block loop needs it.
struct AllpassView {
    float* buffer;
    int length, index;
    float feedback;
};

constexpr int kAllpasses = FreeverbNetwork::kNumAllpasses;

// A channel's allpasses in series on its comb sums, in place, then the wet
// gain: each sample through every allpass's per-sample form in turn (read
// what was written a whole delay ago, write the input plus that times the
// feedback, pass that less the input). In stretches where no delay wraps,
// no place is read after it is written, so a register's width of samples
// goes through all four at a time, and the block is read and written once.
template <platform::Isa isa>
[[gnu::always_inline]] inline void runAllpassesOver(AllpassView* allpasses, float* io, float wet, int n)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    float feedback[kAllpasses];
    for (int k = 0; k < kAllpasses; ++k)
        feedback[k] = allpasses[k].feedback;
    for (int done = 0; done < n;) {
        int m = n - done;
        float* delay[kAllpasses];
        for (int k = 0; k < kAllpasses; ++k) {
            m = std::min(m, allpasses[k].length - allpasses[k].index);
            delay[k] = allpasses[k].buffer + allpasses[k].index;
        }
        float* y = io + done;
        int i = 0;
        for (; i + lanes <= m; i += lanes) {
            V x = platform::loadFloats<isa>(y + i);
            for (int k = 0; k < kAllpasses; ++k) {
                const V old = platform::loadFloats<isa>(delay[k] + i);
                platform::storeFloats<isa>(delay[k] + i, x + old * feedback[k]);
                x = old - x;
            }
            platform::storeFloats<isa>(y + i, x * wet);
        }
        for (; i < m; ++i) {
            float x = y[i];
            for (int k = 0; k < kAllpasses; ++k) {
                const float old = delay[k][i];
                delay[k][i] = x + old * feedback[k];
                x = old - x;
            }
            y[i] = x * wet;
        }
        for (int k = 0; k < kAllpasses; ++k) {
            const int index = allpasses[k].index + m;
            allpasses[k].index = index == allpasses[k].length ? 0 : index;
        }
        done += m;
    }
    // As the combs' (runCombsOver): the next block's lines, ahead.
    for (int k = 0; k < kAllpasses; ++k) {
        const float* next = allpasses[k].buffer + allpasses[k].index;
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + 16, 1);
    }
}

using AllpassesFn = void(AllpassView*, float*, float, int);

[[gnu::flatten]] void runAllpassesBaseline(AllpassView* a, float* io, float wet, int n)
{
    runAllpassesOver<platform::Isa::Baseline>(a, io, wet, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runAllpassesAvx2(AllpassView* a, float* io, float wet, int n)
{
    runAllpassesOver<platform::Isa::Avx2>(a, io, wet, n);
}

[[gnu::target("avx512f"), gnu::flatten]] void runAllpassesAvx512(AllpassView* a, float* io, float wet, int n)
{
    runAllpassesOver<platform::Isa::Avx512>(a, io, wet, n);
}

const platform::Kernel<AllpassesFn> allpassesKernel{"revmodel.allpasses", runAllpassesBaseline, runAllpassesAvx2,
                                                    runAllpassesAvx512};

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

void FreeverbNetwork::assign(float& setting, float value)
{
    setting = value;
    update();
}

void FreeverbNetwork::setdampf0(float f)
{
    dampf0_ = f;
    assign(damp_, std::exp(-LibCommon::twoPi * f / static_cast<float>(rate_)));
}

void FreeverbNetwork::setExchangeFiltCoef(bool exchange)
{
    exchange_ = exchange;
    attach(rate_);
}

void FreeverbNetwork::attach(int rate)
{
    rate_ = rate;
    // A comb or an allpass at its length for the rate, in its tuning's memory.
    const auto attachStage = [rate](auto& stage, std::vector<float>& memory, int tuning) {
        const int length = std::max(1, delayLength(tuning, rate));
        if (static_cast<int>(memory.size()) < length)
            memory.assign(static_cast<size_t>(length), 0.0f);
        stage.setbuffer(memory.data(), length);
    };
    for (int c = 0; c < 2; ++c) {
        const int tuningSide = exchange_ ? 1 - c : c;
        for (int k = 0; k < kNumCombs; ++k)
            attachStage(combs_[c][k], combMemory_[tuningSide][k], kCombTuning[tuningSide][k]);
        for (int k = 0; k < kNumAllpasses; ++k)
            attachStage(allpasses_[c][k], allpassMemory_[tuningSide][k], kAllpassTuning[tuningSide][k]);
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

void FreeverbNetwork::runCombs(int first, int channels, const float* const* in, float* const* out, int n)
{
    CombView views[2 * kNumCombs];
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < kNumCombs; ++k) {
            const comb& cb = combs_[static_cast<size_t>(first + c)][static_cast<size_t>(k)];
            views[c * kNumCombs + k] = {cb.buffer_, cb.length_, cb.index_, cb.feedback_,
                                        cb.damp1_,  cb.damp2_,  cb.filterstore_};
        }
    (channels == 2 ? combPairKernel : combsKernel)(views, in, out, n);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < kNumCombs; ++k) {
            comb& cb = combs_[static_cast<size_t>(first + c)][static_cast<size_t>(k)];
            cb.index_ = views[c * kNumCombs + k].index;
            cb.filterstore_ = views[c * kNumCombs + k].store;
        }
}

void FreeverbNetwork::runAllpasses(int channel, float* out, int n)
{
    auto& allpasses = allpasses_[static_cast<size_t>(channel)];
    AllpassView views[kNumAllpasses];
    for (int k = 0; k < kNumAllpasses; ++k) {
        const allpass& ap = allpasses[static_cast<size_t>(k)];
        views[k] = {ap.buffer_, ap.length_, ap.index_, ap.feedback_};
    }
    allpassesKernel(views, out, wet1_, n);
    for (int k = 0; k < kNumAllpasses; ++k)
        allpasses[static_cast<size_t>(k)].index_ = views[k].index;
}

void FreeverbNetwork::runChannel(int channel, const float* in, float* out, int n)
{
    runCombs(channel, 1, &in, &out, n);
    runAllpasses(channel, out, n);
}

void FreeverbNetwork::runBothChannels(const float* const* in, float* const* out, int n)
{
    runCombs(0, 2, in, out, n);
    runAllpasses(0, out[0], n);
    runAllpasses(1, out[1], n);
}
