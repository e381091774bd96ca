#include "Reverb/FxFreeverbRoomStereo.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"
#include "Common/filters/LanePairs.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kEarlyTaps[6] = {149, 517, 471, 142, 43, 104};
constexpr float kEarlyGains[6] = {0.490154f, 0.48868f, 0.47646f, 0.463416f, 0.439657f, 0.424322f};
constexpr int kEarlyRingLength = 2048;
constexpr int kPreDelayLength = 3000;
constexpr float kDampingHz = 2433.0f;
constexpr float kEarlyMix = 0.5f;
constexpr float kReverbMix = 0.9f;

int tapAtRate(int tap, float rate)
{
    return static_cast<int>(static_cast<float>(tap) * rate / 44100.0f);
}

void zero(AutoBuffer& b)
{
    if (b.size > 0)
        std::fill(b.data, b.data + b.size, 0.0f);
}

// The left channel in lane 0, the right in lane 1: both channels' filters
// step at once.
using lanepairs::Pair;

// Two biquads' per-sample path (FiltBiquad::tick), side by side.
using TickPair = lanepairs::TickPairOf<FiltBiquad>;

// Two DC blockers (FiltOnePole::DCBlockProcess), side by side.
struct DCBlockPair {
    Pair pole, x1, y1;

    DCBlockPair(const FiltOnePole& l, const FiltOnePole& r)
        : pole{l.dcPole, r.dcPole, 0.0f, 0.0f}, x1{l.x1, r.x1, 0.0f, 0.0f}, y1{l.y1, r.y1, 0.0f, 0.0f}
    {
    }
    Pair step(Pair x)
    {
        const Pair y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void keep(FiltOnePole& l, FiltOnePole& r) const
    {
        l.x1 = x1[0];
        l.y1 = y1[0];
        r.x1 = x1[1];
        r.y1 = y1[1];
    }
};

// The room's recursive pass over a block: its filters and DC blockers, in
// place on the reverb's output.
struct OutputPass {
    float* outL;
    float* outR;
    const float* er;
    int n;
    FiltBiquad::Sampler erShelf;
    TickPair shelf, lowPass, highPass;
    DCBlockPair dc;
    float level, levelTarget;
};

// Per sample: the reflections' shelf; per channel: low shelf, mix with the
// reflections, low-pass, high-pass and DC blocker, both channels at once.
// One pass, so that the recursions overlap; the state in locals. What comes
// after the DC blockers holds no recursion but the glides and runs as a pass
// of its own over the block (FxFreeverbRoomStereo::mixOut): in here it kept
// too many values live for the registers.
template <bool shelfVectorPath, bool settled>
[[gnu::always_inline]] inline void runOutputPass(OutputPass& p)
{
    float* outL = p.outL;
    float* outR = p.outR;
    const float* er = p.er;
    FiltBiquad::Sampler erShelf = p.erShelf;
    TickPair shelf = p.shelf, lowPass = p.lowPass, highPass = p.highPass;
    DCBlockPair dc = p.dc;
    float level = p.level;
    const float levelTarget = p.levelTarget;
    // Sample i up to the mix with the reflections.
    const auto head = [&](int i) __attribute__((always_inline)) {
        const Pair v = shelf.step(Pair{outL[i], outR[i], 0.0f, 0.0f});
        if constexpr (!settled)
            level += 0.1f * (levelTarget - level);
        const float e = shelfVectorPath ? erShelf.stepVector(er[i]) : erShelf.stepScalar(er[i]);
        const Pair early = Pair{e, e, 0.0f, 0.0f};
        return (kEarlyMix * early + kReverbMix * v) * level;
    };
    // Sample i from the high-pass's output on.
    const auto tail = [&](int i, Pair v) __attribute__((always_inline)) {
        v = dc.step(v);
        outL[i] = v[0];
        outR[i] = v[1];
    };
    // The low-pass and the high-pass as a wave in one register: the
    // low-pass on this sample in lanes 0 and 1, the high-pass on the sample
    // before in lanes 2 and 3, each lane with its own filter's float
    // operations; the first sample takes the low-pass alone, the last the
    // high-pass alone after the pass.
    if (p.n > 0) {
        Pair held = lowPass.step(head(0));
        TickPair both = TickPair::twoInOne(lowPass, highPass);
        for (int i = 1; i < p.n; ++i) {
            const Pair v = head(i);
            const Pair y = both.step(Pair{v[0], v[1], held[0], held[1]});
            tail(i - 1, Pair{y[2], y[3], 0.0f, 0.0f});
            held = Pair{y[0], y[1], 0.0f, 0.0f};
        }
        TickPair::apart(both, lowPass, highPass);
        tail(p.n - 1, highPass.step(held));
    }
    p.erShelf = erShelf;
    p.shelf = shelf;
    p.lowPass = lowPass;
    p.highPass = highPass;
    p.dc = dc;
    p.level = level;
}

// The pass is two channels in one four-lane register on every set; what
// differs is the registers around it. AVX2 has no more registers than the
// baseline, so AVX2 machines run the baseline version (the same float
// operations on every version).
//
// A glide whose step leaves its value as it is has settled: the step gives
// the same float from then on, so a block where it has settled keeps it as
// a constant and the recursions have the registers to themselves.
[[gnu::always_inline]] inline void outputPassBody(OutputPass& p)
{
    const bool settled = p.level + 0.1f * (p.levelTarget - p.level) == p.level;
    if (p.erShelf.scalarPath) {
        if (settled)
            runOutputPass<false, true>(p);
        else
            runOutputPass<false, false>(p);
    } else {
        if (settled)
            runOutputPass<true, true>(p);
        else
            runOutputPass<true, false>(p);
    }
}

[[gnu::flatten]] void outputPassBaseline(OutputPass& p)
{
    outputPassBody(p);
}

[[gnu::target("avx512f"), gnu::flatten]] void outputPassAvx512(OutputPass& p)
{
    outputPassBody(p);
}

const platform::Kernel<void(OutputPass&)> outputPass{"FxFreeverbRoomStereo.output", outputPassBaseline, nullptr,
                                                      outputPassAvx512};

constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Damping", .defaultValue = 0.3f},
    {.name = "Dry Wet", .defaultValue = 0.5f},
    {.name = "Room Size", .defaultValue = 0.5f},
    {.name = "High Pass", .defaultValue = 0.0f},
    {.name = "Low Pass", .defaultValue = 0.0f},
    {.name = "Width", .defaultValue = 0.7f},
    {.name = "Pre Delay", .defaultValue = 0.0f},
};

} // namespace

FxFreeverbRoomStereo::FxFreeverbRoomStereo()
    : FxFrame(kParams, Storage::AsGiven)
{
    reverb_.setwet(0.33f);
    for (auto& ring : preDelayRing_)
        ring.resizeTo(kPreDelayLength);
    applyDefaults();
    onSampleRateChanged();
}

void FxFreeverbRoomStereo::applyParameter(int index, float value)
{
    switch (index) {
    case kLevel:
        levelTarget_ = value;
        break;
    case kDamping:
        reverb_.setdampf0(kDampingHz - (kDampingHz - kDampingHz) * value);
        break;
    case kDryWet:
        drySumTarget_ = dbToGain(2.0f - 4.0f * value);
        wetTarget_ = dbToGain(8.0f * value - 4.0f);
        break;
    case kRoomSize:
        reverb_.setroomsize_roomMic(std::min(0.999f, 0.999f * value));
        break;
    case kHighPass:
        highPassHz_ = 60.0f + 340.0f * value;
        for (auto& f : highPass_)
            f.setHP(0.0f, clampBelowNyquist(highPassHz_, rate()), 0.7f, rate());
        break;
    case kLowPass:
        lowPassHz_ = 1000.0f + 7000.0f * (1.0f - value);
        for (auto& f : lowPass_)
            f.setLP(0.0f, clampBelowNyquist(lowPassHz_, rate()), 0.7f, rate());
        break;
    case kWidth:
        sideGain_ = dbToGain(12.0f * value);
        midGain_ = dbToGain(-12.0f * value);
        trim_ = dbToGain(-3.6f * value);
        break;
    case kPreDelay:
        applyPreDelay(value);
        break;
    default:
        break;
    }
}

void FxFreeverbRoomStereo::applyPreDelay(float value)
{
    const float samples = std::round(rate() / 44100.0f * (1000.0f * value));
    // The lines are sized for a full-scale pre-delay at the current rate; a
    // value beyond 1 (or a NaN) must still read inside them.
    const float longest = static_cast<float>(preDelayLength_ - 1);
    const int p = samples < longest ? static_cast<int>(samples) : static_cast<int>(longest);
    preDelay_ = (p < 6 || std::isnan(samples)) ? 5 : p;
}

std::wstring FxFreeverbRoomStereo::getParameterText(int index)
{
    if (!validIndex(index))
        return L" ";
    const float x = value(index);
    switch (index) {
    case kLevel:
        return wstringWithFormat(L"RevbLv %1.2f", x);
    case kRoomSize:
        return wstringWithFormat(L"RoomSize %1.2f", x);
    case kHighPass:
        return wstringWithFormat(L"%1.1fHz", highPassHz_);
    case kLowPass:
        return wstringWithFormat(L"%1.1fHz", lowPassHz_);
    case kPreDelay:
        return wstringWithFormat(L"predly %d samples", preDelay_);
    default:
        return FxFrame::getParameterText(index, x);
    }
}

void FxFreeverbRoomStereo::onSampleRateChanged()
{
    const float fs = rate();
    for (AutoBuffer* b : {&erSum_, &preLeft_, &preRight_, &dryLeft_, &dryRight_})
        b->reserve(maxBlockSize());
    reverb_.reserveBlock(maxBlockSize());
    int longestTap = 0;
    for (size_t k = 0; k < taps_.size(); ++k) {
        taps_[k] = tapAtRate(kEarlyTaps[k], fs);
        longestTap = std::max(longestTap, taps_[k]);
    }
    // Above about 174 kHz the longest tap no longer fits the 2048-sample ring.
    erRing_.resizeTo(std::max(kEarlyRingLength, longestTap + 1));
    zero(erRing_);
    erWrite_ = 0;

    // Above about 132 kHz a full-scale pre-delay no longer fits 3000 samples:
    // the lines grow with the rate (and keep their content otherwise).
    const int longestPreDelay = static_cast<int>(std::round(fs / 44100.0f * 1000.0f)) + 1;
    const int preDelayLength = std::max(kPreDelayLength, longestPreDelay);
    if (preDelayLength != preDelayLength_) {
        preDelayLength_ = preDelayLength;
        for (auto& ring : preDelayRing_)
            ring.resizeTo(preDelayLength_);
        preDelayWrite_ = 0;
    }

    for (auto& dc : dcBlock_)
        dc.DCBlockSet(0.997f);
    reverb_.setSampleRate(static_cast<int>(fs));

    haasRing_.resizeTo(std::max(1, static_cast<int>(0.0025f * fs)));
    zero(haasRing_);
    haasWrite_ = 0;
    haasDelay_ = static_cast<int>(0.002f * fs);

    erHighShelf_.setHS(-6.2f, 1750.0f, 2.0f, fs);
    for (auto& f : lowShelf_)
        f.setLS(-1.0f, 160.0f, 4.0f, fs);

    reapplyAll();
}

void FxFreeverbRoomStereo::reset()
{
    zero(erRing_);
    for (auto& ring : preDelayRing_)
        zero(ring);
    zero(haasRing_);
    // The cabinet mixes the room into its outputs, so a reset must leave no
    // tail: the network, the filters and the DC blockers start from silence too.
    reverb_.clear();
    erHighShelf_.clearHistory();
    for (int c = 0; c < 2; ++c) {
        lowShelf_[c].clearHistory();
        lowPass_[c].clearHistory();
        highPass_[c].clearHistory();
        dcBlock_[c].x1 = 0.0f;
        dcBlock_[c].y1 = 0.0f;
    }
}

void FxFreeverbRoomStereo::process(const ProcessParam& param)
{
    float** in = param.inputs;
    float** out = param.outputs;
    const int n = param.iNumSamples;
    // Both channels are read and written whatever the channel count, so the
    // power fade covers both.
    processWithFade(in, out, n, 2, [&] { block(in, out, n); });
}

void FxFreeverbRoomStereo::block(float** in, float** out, int n)
{
    float* er = erSum_.resizeTo(n);
    float* preL = preLeft_.resizeTo(n);
    float* preR = preRight_.resizeTo(n);
    float* dryL = dryLeft_.resizeTo(n);
    float* dryR = dryRight_.resizeTo(n);
    if (n <= 0)
        return;
    std::memcpy(dryL, in[0], sizeof(float) * static_cast<size_t>(n));
    std::memcpy(dryR, in[1], sizeof(float) * static_cast<size_t>(n));

    // Indices, smoothed gains and filter states live in locals through the
    // loops: the output arrays might alias the members as far as the
    // compiler knows.
    float* ringL = preDelayRing_[0].data;
    float* ringR = preDelayRing_[1].data;
    const int preLength = preDelayLength_;
    const int preDelay = preDelay_;
    int write = preDelayWrite_;
    // Sample i is read from preDelay - 1 places behind the one it is written
    // to: in stretches no longer than preLength - preDelay no read meets a
    // later write of its stretch, so a stretch is written whole, then read.
    // (At least one sample, should a delay ever reach the line's length.)
    const int stretch = preDelay < 1 ? 1 : std::max(1, preLength - preDelay);
    for (int done = 0; done < n;) {
        const int m = std::min(n - done, stretch);
        int read = write + 1 - preDelay;
        read = read < 0 ? read + preLength : read >= preLength ? read - preLength : read;
        for (int i = 0; i < m;) {
            const int run = std::min(m - i, preLength - write);
            for (int j = 0; j < run; ++j) {
                ringL[write + j] = dryL[done + i + j];
                ringR[write + j] = dryR[done + i + j];
            }
            i += run;
            write = write + run >= preLength ? 0 : write + run;
        }
        for (int i = 0; i < m;) {
            const int run = std::min(m - i, preLength - read);
            for (int j = 0; j < run; ++j) {
                preL[done + i + j] = ringL[read + j];
                preR[done + i + j] = ringR[read + j];
            }
            i += run;
            read = read + run >= preLength ? 0 : read + run;
        }
        done += m;
    }
    preDelayWrite_ = write;

    // The reflections, unfiltered, as the ring takes them. In runs no longer
    // than the shortest tap every read is of a sample written before the
    // run, so a run sums its taps first (each sample's sum in tap order, in
    // a register) and the ring is written after.
    float* ring = erRing_.data;
    const int ringLength = erRing_.size;
    constexpr int kTaps = static_cast<int>(std::tuple_size_v<decltype(taps_)>);
    int shortestTap = taps_[0];
    for (const int tap : taps_)
        shortestTap = std::min(shortestTap, tap);
    int erWrite = erWrite_;
    for (int done = 0; done < n;) {
        const int m = std::min(n - done, std::max(1, shortestTap));
        int read[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            read[k] = erWrite - taps_[static_cast<size_t>(k)];
            if (read[k] < 0)
                read[k] += ringLength;
        }
        // Stretches in which no tap wraps round the ring.
        for (int i = 0; i < m;) {
            int run = m - i;
            const float* r[kTaps];
            for (int k = 0; k < kTaps; ++k) {
                run = std::min(run, ringLength - read[k]);
                r[k] = ring + read[k];
            }
            float* s = er + done + i;
            for (int j = 0; j < run; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < kTaps; ++k)
                    sum += kEarlyGains[k] * r[k][j];
                s[j] = sum;
            }
            for (int k = 0; k < kTaps; ++k)
                read[k] = read[k] + run >= ringLength ? 0 : read[k] + run;
            i += run;
        }
        float* sum = er + done;
        for (int i = 0; i < m;) {
            const int run = std::min(m - i, ringLength - erWrite);
            float* w = ring + erWrite;
            const float* l = preL + done + i;
            const float* r = preR + done + i;
            const float* s = sum + i;
            for (int j = 0; j < run; ++j)
                w[j] = 0.5f * (l[j] + r[j]) + 0.3f * s[j];
            i += run;
            erWrite = erWrite + run >= ringLength ? 0 : erWrite + run;
        }
        done += m;
    }
    erWrite_ = erWrite;

    float* pre[2] = {preL, preR};
    reverb_.vDSP_process(pre, out, 2, n);

    OutputPass pass{out[0],
                    out[1],
                    er,
                    n,
                    erHighShelf_.sampler(),
                    TickPair(lowShelf_[0], lowShelf_[1]),
                    TickPair(lowPass_[0], lowPass_[1]),
                    TickPair(highPass_[0], highPass_[1]),
                    DCBlockPair(dcBlock_[0], dcBlock_[1]),
                    level_,
                    levelTarget_};
    outputPass(pass);
    erHighShelf_.keepState(pass.erShelf);
    pass.shelf.keep(lowShelf_[0], lowShelf_[1]);
    pass.lowPass.keep(lowPass_[0], lowPass_[1]);
    pass.highPass.keep(highPass_[0], highPass_[1]);
    pass.dc.keep(dcBlock_[0], dcBlock_[1]);
    level_ = pass.level;

    mixOut(out[0], out[1], dryL, dryR, preL, n);
}

// The Haas delay on the right, mid and side widening, and the wet and dry
// mix, on the filtered room in out. delayed (n samples) is scratch.
void FxFreeverbRoomStereo::mixOut(float* outL, float* outR, const float* dryL, const float* dryR, float* delayed,
                                  int n)
{
    // Sample i writes the ring, then reads it haasDelay_ places behind:
    // samples at least that far into the block read the block's own right
    // channel, those before it what the ring held, which the block's writes
    // (at most haasLength - 1 places ahead of any such read) never reach
    // first. The ring then keeps the block's last samples.
    float* ring = haasRing_.data;
    const int length = haasRing_.size, delay = haasDelay_;
    const int fromRing = std::min(n, delay);
    int read = haasWrite_ - delay;
    if (read < 0)
        read += length;
    for (int i = 0; i < fromRing;) {
        const int run = std::min(fromRing - i, length - read);
        std::memcpy(delayed + i, ring + read, sizeof(float) * static_cast<size_t>(run));
        i += run;
        read = read + run >= length ? 0 : read + run;
    }
    if (n > fromRing)
        std::memcpy(delayed + fromRing, outR, sizeof(float) * static_cast<size_t>(n - fromRing));
    const int kept = std::min(n, length);
    int write = (haasWrite_ + (n - kept)) % length;
    for (int i = n - kept; i < n;) {
        const int run = std::min(n - i, length - write);
        std::memcpy(ring + write, outR + i, sizeof(float) * static_cast<size_t>(run));
        i += run;
        write = write + run >= length ? 0 : write + run;
    }
    haasWrite_ = write;

    const float midGain = midGain_, sideGain = sideGain_, trim = trim_, direct = direct_;
    float wet = wet_, drySum = drySum_;
    const float wetTarget = wetTarget_, drySumTarget = drySumTarget_;
    if (wet + 0.005f * (wetTarget - wet) == wet && drySum + 0.005f * (drySumTarget - drySum) == drySum) {
        // Settled gains: a loop without recursion, for the vectoriser.
        for (int i = 0; i < n; ++i) {
            const float l = outL[i], d = delayed[i];
            const float mid = 0.5f * (l + d) * midGain;
            const float side = 0.5f * (l - d) * sideGain;
            outL[i] = (wet * ((mid + side) * trim) + direct * dryL[i]) * drySum;
            outR[i] = (wet * ((mid - side) * trim) + direct * dryR[i]) * drySum;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float l = outL[i], d = delayed[i];
        const float mid = 0.5f * (l + d) * midGain;
        const float side = 0.5f * (l - d) * sideGain;
        wet += 0.005f * (wetTarget - wet);
        drySum += 0.005f * (drySumTarget - drySum);
        outL[i] = (wet * ((mid + side) * trim) + direct * dryL[i]) * drySum;
        outR[i] = (wet * ((mid - side) * trim) + direct * dryR[i]) * drySum;
    }
    wet_ = wet;
    drySum_ = drySum;
}
