#include "Vantor/src/common/dsp/Oversampler.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cstring>

namespace Vantor::DSP {

namespace {

using v4 = platform::FloatsOf<platform::Isa::Baseline>;
using v4i = platform::IntsOf<platform::Isa::Baseline>;

// {sample, v[0], v[1], v[2]}.
inline v4 shiftIn(v4 v, float sample)
{
    platform::LaneOps<platform::Isa::Baseline>::shiftIn(v, sample);
    return v;
}

// The seven sections of one cascade side by side in the lanes of two
// vectors, even sections in one and odd sections in the other (the eighth
// lane idles): at step s, section k works on sample s - k, so all seven
// recursions advance together instead of one after the other. Per section
// and sample the arithmetic is the direct-form-I recursion, summed so that
// the newest values enter last.
struct Wavefront {
    static constexpr int kEven = 0, kOdd = 1;
    v4 b0[2], b1[2], b2[2], a1[2], a2[2];
    v4 x1[2], x2[2], y1[2], y2[2];

    Wavefront(const float (&c)[5][2][4], const float (&state)[4][2][4])
    {
        for (int v = 0; v < 2; ++v) {
            std::memcpy(&b0[v], c[0][v], sizeof(v4));
            std::memcpy(&b1[v], c[1][v], sizeof(v4));
            std::memcpy(&b2[v], c[2][v], sizeof(v4));
            std::memcpy(&a1[v], c[3][v], sizeof(v4));
            std::memcpy(&a2[v], c[4][v], sizeof(v4));
            std::memcpy(&x2[v], state[0][v], sizeof(v4));
            std::memcpy(&x1[v], state[1][v], sizeof(v4));
            std::memcpy(&y2[v], state[2][v], sizeof(v4));
            std::memcpy(&y1[v], state[3][v], sizeof(v4));
        }
    }

    void store(float (&state)[4][2][4]) const
    {
        for (int v = 0; v < 2; ++v) {
            std::memcpy(state[0][v], &x2[v], sizeof(v4));
            std::memcpy(state[1][v], &x1[v], sizeof(v4));
            std::memcpy(state[2][v], &y2[v], sizeof(v4));
            std::memcpy(state[3][v], &y1[v], sizeof(v4));
        }
    }

    // Each section's input is the previous output of the section before it;
    // section 0 takes the new sample.
    void inputs(float sample, v4 (&v)[2]) const
    {
        v[kEven] = shiftIn(y1[kOdd], sample);
        v[kOdd] = y1[kEven];
    }

    void step(const v4 (&v)[2], v4 (&y)[2]) const
    {
        for (int h = 0; h < 2; ++h)
            y[h] = (((b2[h] * x2[h] - a2[h] * y2[h]) + b1[h] * x1[h]) - a1[h] * y1[h]) + b0[h] * v[h];
    }

    void advance(const v4 (&v)[2], const v4 (&y)[2])
    {
        for (int h = 0; h < 2; ++h) {
            x2[h] = x1[h];
            x1[h] = v[h];
            y2[h] = y1[h];
            y1[h] = y[h];
        }
    }

    // Only the sections whose sample lies inside the block move.
    void advanceMasked(const v4 (&v)[2], const v4 (&y)[2], int s, int n)
    {
        const v4i sections[2] = {v4i{0, 2, 4, 6}, v4i{1, 3, 5, 7}};
        for (int h = 0; h < 2; ++h) {
            const v4i active = (sections[h] <= s) & (sections[h] > s - n);
            x2[h] = active ? x1[h] : x2[h];
            x1[h] = active ? v[h] : x1[h];
            y2[h] = active ? y1[h] : y2[h];
            y1[h] = active ? y[h] : y1[h];
        }
    }

    static float lastSection(const v4 (&y)[2]) { return y[kEven][3]; }
};

// Runs n samples through the cascade (coefficients c) from the history h,
// both in lane order, and leaves the history of the block's
// end in h.
[[gnu::always_inline]] inline void runCascadeBody(const float (&c)[5][2][4], float (&h)[4][2][4], const float* in,
                                                  float* out, int n)
{
    if (n <= 0)
        return;
    constexpr int kFill = 6; // steps until the last section sees sample 0
    Wavefront w(c, h);
    v4 v[2], y[2];
    int s = 0;
    for (; s < kFill; ++s) {
        w.inputs(s < n ? in[s] : 0.0f, v);
        w.step(v, y);
        w.advanceMasked(v, y, s, n);
    }
    for (; s < n; ++s) {
        w.inputs(in[s], v);
        w.step(v, y);
        w.advance(v, y);
        out[s - kFill] = Wavefront::lastSection(y);
    }
    for (s = std::max(s, kFill); s < n + kFill; ++s) {
        w.inputs(0.0f, v);
        w.step(v, y);
        w.advanceMasked(v, y, s, n);
        out[s - kFill] = Wavefront::lastSection(y);
    }
    w.store(h);
}

// The wavefront keeps some twenty vectors live: the baseline's two-operand
// forms copy and spill them, AVX2's three-operand forms and AVX-512's 32
// registers do not (the same float operations in every version).
using CascadeFn = void(const float (&)[5][2][4], float (&)[4][2][4], const float*, float*, int);

[[gnu::flatten]] void runCascadeBaseline(const float (&c)[5][2][4], float (&h)[4][2][4], const float* in, float* out, int n)
{
    runCascadeBody(c, h, in, out, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCascadeAvx2(const float (&c)[5][2][4], float (&h)[4][2][4], const float* in, float* out, int n)
{
    runCascadeBody(c, h, in, out, n);
}

[[gnu::target("avx512f,avx512vl"), gnu::flatten]] void runCascadeAvx512(const float (&c)[5][2][4], float (&h)[4][2][4], const float* in, float* out, int n)
{
    runCascadeBody(c, h, in, out, n);
}

// The AVX-512 versions use the vector-length extension for the upper 16
// registers; without it a machine runs the AVX2 versions.
const platform::Kernel<CascadeFn> runCascade{"Vantor.Oversampler.cascade", runCascadeBaseline, runCascadeAvx2,
                                             platform::machineHasAvx512vl() ? runCascadeAvx512 : nullptr};

using v8 = platform::FloatsOf<platform::Isa::Avx2>;
using v8i = platform::IntsOf<platform::Isa::Avx2>;

// Two cascades of one coefficient set (two channels' filters of one step),
// each a Wavefront, side by side in the halves of eight-float vectors: lanes
// 0 to 3 the first cascade's sections, lanes 4 to 7 the second's. Every lane
// does the arithmetic of its section in Wavefront, so each cascade's output
// is the one it gives alone, bit for bit; the two recursions overlap.
struct WavefrontPair {
    static constexpr int kEven = 0, kOdd = 1;
    v8 b0[2], b1[2], b2[2], a1[2], a2[2];
    v8 x1[2], x2[2], y1[2], y2[2];

    WavefrontPair(const float (&c)[5][2][4], const float (&ha)[4][2][4], const float (&hb)[4][2][4])
    {
        for (int v = 0; v < 2; ++v) {
            b0[v] = both(c[0][v], c[0][v]);
            b1[v] = both(c[1][v], c[1][v]);
            b2[v] = both(c[2][v], c[2][v]);
            a1[v] = both(c[3][v], c[3][v]);
            a2[v] = both(c[4][v], c[4][v]);
            x2[v] = both(ha[0][v], hb[0][v]);
            x1[v] = both(ha[1][v], hb[1][v]);
            y2[v] = both(ha[2][v], hb[2][v]);
            y1[v] = both(ha[3][v], hb[3][v]);
        }
    }

    // Four floats of the first cascade, then four of the second (built in
    // registers: two stores and one wide load would stall the forwarding).
    static v8 both(const float* a, const float* b) { return v8{a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]}; }

    void store(float (&ha)[4][2][4], float (&hb)[4][2][4]) const
    {
        const v8* quantities[4] = {x2, x1, y2, y1};
        for (int q = 0; q < 4; ++q)
            for (int v = 0; v < 2; ++v) {
                float lanes[8];
                std::memcpy(lanes, &quantities[q][v], sizeof lanes);
                std::memcpy(ha[q][v], lanes, 4 * sizeof(float));
                std::memcpy(hb[q][v], lanes + 4, 4 * sizeof(float));
            }
    }

    void inputs(float a, float b, v8 (&v)[2]) const
    {
        const v8 samples = {a, a, a, a, b, b, b, b};
        v[kEven] = __builtin_shufflevector(y1[kOdd], samples, 8, 0, 1, 2, 12, 4, 5, 6);
        v[kOdd] = y1[kEven];
    }

    void step(const v8 (&v)[2], v8 (&y)[2]) const
    {
        for (int h = 0; h < 2; ++h)
            y[h] = (((b2[h] * x2[h] - a2[h] * y2[h]) + b1[h] * x1[h]) - a1[h] * y1[h]) + b0[h] * v[h];
    }

    void advance(const v8 (&v)[2], const v8 (&y)[2])
    {
        for (int h = 0; h < 2; ++h) {
            x2[h] = x1[h];
            x1[h] = v[h];
            y2[h] = y1[h];
            y1[h] = y[h];
        }
    }

    void advanceMasked(const v8 (&v)[2], const v8 (&y)[2], int s, int n)
    {
        const v8i sections[2] = {v8i{0, 2, 4, 6, 0, 2, 4, 6}, v8i{1, 3, 5, 7, 1, 3, 5, 7}};
        for (int h = 0; h < 2; ++h) {
            const v8i active = (sections[h] <= s) & (sections[h] > s - n);
            x2[h] = active ? x1[h] : x2[h];
            x1[h] = active ? v[h] : x1[h];
            y2[h] = active ? y1[h] : y2[h];
            y1[h] = active ? y[h] : y1[h];
        }
    }
};

// runCascadeBody for two cascades of one coefficient set over n samples each.
[[gnu::always_inline]] inline void runCascadePairBody(const float (&c)[5][2][4], float (&ha)[4][2][4],
                                                      float (&hb)[4][2][4], const float* ina, const float* inb,
                                                      float* outa, float* outb, int n)
{
    if (n <= 0)
        return;
    constexpr int kFill = 6;
    WavefrontPair w(c, ha, hb);
    v8 v[2], y[2];
    int s = 0;
    for (; s < kFill; ++s) {
        w.inputs(s < n ? ina[s] : 0.0f, s < n ? inb[s] : 0.0f, v);
        w.step(v, y);
        w.advanceMasked(v, y, s, n);
    }
    for (; s < n; ++s) {
        w.inputs(ina[s], inb[s], v);
        w.step(v, y);
        w.advance(v, y);
        outa[s - kFill] = y[WavefrontPair::kEven][3];
        outb[s - kFill] = y[WavefrontPair::kEven][7];
    }
    for (s = std::max(s, kFill); s < n + kFill; ++s) {
        w.inputs(0.0f, 0.0f, v);
        w.step(v, y);
        w.advanceMasked(v, y, s, n);
        outa[s - kFill] = y[WavefrontPair::kEven][3];
        outb[s - kFill] = y[WavefrontPair::kEven][7];
    }
    w.store(ha, hb);
}

using CascadePairFn = void(const float (&)[5][2][4], float (&)[4][2][4], float (&)[4][2][4], const float*,
                           const float*, float*, float*, int);

// The baseline has no eight-float registers: its two cascades run one after
// the other.
void runCascadePairBaseline(const float (&c)[5][2][4], float (&ha)[4][2][4], float (&hb)[4][2][4], const float* ina, const float* inb, float* outa, float* outb, int n)
{
    runCascadeBaseline(c, ha, ina, outa, n);
    runCascadeBaseline(c, hb, inb, outb, n);
}

[[gnu::target("avx2"), gnu::flatten]] void runCascadePairAvx2(const float (&c)[5][2][4], float (&ha)[4][2][4], float (&hb)[4][2][4], const float* ina, const float* inb, float* outa, float* outb, int n)
{
    runCascadePairBody(c, ha, hb, ina, inb, outa, outb, n);
}

// AVX-512 gains nothing from wider registers here (the pair fills eight
// lanes), but with its vector-length extension the eight-float vectors reach
// all 32 registers, so the wavefront's twenty-odd vectors need not spill.
[[gnu::target("avx512f,avx512vl"), gnu::flatten]] void runCascadePairAvx512(const float (&c)[5][2][4], float (&ha)[4][2][4], float (&hb)[4][2][4], const float* ina, const float* inb, float* outa, float* outb, int n)
{
    runCascadePairBody(c, ha, hb, ina, inb, outa, outb, n);
}

// A machine with AVX-512 but without its vector-length extension runs the
// AVX2 version.
const platform::Kernel<CascadePairFn> runCascadePair{"Vantor.Oversampler.cascadePair", runCascadePairBaseline,
                                                     runCascadePairAvx2,
                                                     platform::machineHasAvx512vl() ? runCascadePairAvx512 : nullptr};

} // namespace

Oversampler::Oversampler(double sampleRate, int maxBlockSize)
    : sampleRate_(sampleRate),
      maxBlockSize_(std::max(maxBlockSize, 0)),
      work_(static_cast<size_t>(maxBlockSize_) * 8),
      buffer2x_(static_cast<size_t>(maxBlockSize_) * 2),
      buffer4x_(static_cast<size_t>(maxBlockSize_) * 4)
{
    for (int step = 0; step < kSteps; ++step) {
        instances_[step].coefficients = step % 2 == 0 ? Coeffs::HB13_SOS_UP : Coeffs::HB13_SOS_DN;
        instances_[step].lanes = &lanesOf(instances_[step].coefficients);
    }
}

void Oversampler::reset()
{
    for (auto& instance : instances_) {
        std::memset(instance.state, 0, sizeof instance.state);
        instance.primed = false;
    }
}

void Oversampler::setSampleRate(double sampleRate)
{
    sampleRate_ = sampleRate;
    reset();
}

void Oversampler::upsampleTo2x(const float* in, float* out, int n)
{
    upStep(instances_[Up2x], in, out, n);
}

void Oversampler::upsampleFrom2xTo4x(const float* in, float* out, int n)
{
    upStep(instances_[Up4x], in, out, n);
}

void Oversampler::upsampleFrom4xTo8x(const float* in, float* out, int n)
{
    upStep(instances_[Up8x], in, out, n);
}

void Oversampler::downsampleFrom2x(const float* in, float* out, int n)
{
    downStep(instances_[Down2x], in, out, n);
}

void Oversampler::downsampleFrom4xTo2x(const float* in, float* out, int n)
{
    downStep(instances_[Down4x], in, out, n);
}

void Oversampler::downsampleFrom8xTo4x(const float* in, float* out, int n)
{
    downStep(instances_[Down8x], in, out, n);
}

void Oversampler::downsampleFrom8xTo1x(const float* in, float* out, int n)
{
    if (n < 0 || n % 8 != 0 || n > static_cast<int>(work_.size()))
        return;
    downStep(instances_[Down8x], in, buffer4x_.data(), n);
    downStep(instances_[Down4x], buffer4x_.data(), buffer2x_.data(), n / 2);
    downStep(instances_[Down2x], buffer2x_.data(), out, n / 4);
}

void Oversampler::upStep(Instance& instance, const float* in, float* out, int n)
{
    // Counts beyond the work buffer are the caller's fault; they are refused
    // rather than written past the end.
    if (n <= 0 || 2L * n > static_cast<long>(work_.size()))
        return;
    float* work = work_.data();
    for (int i = 0; i < n; ++i) {
        work[2 * i] = in[i];
        work[2 * i + 1] = 0.0f;
    }
    processSosBlockVDSP(instance, work, out, 2 * n);
}

void Oversampler::downStep(Instance& instance, const float* in, float* out, int n)
{
    if (n <= 0 || n % 2 != 0 || n > static_cast<int>(work_.size()))
        return;
    float* work = work_.data();
    processSosBlockVDSP(instance, in, work, n);
    for (int i = 0; i < n / 2; ++i)
        out[i] = work[2 * i];
}

void Oversampler::upsampleTo2x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                               float* outB, int n)
{
    upStepPair(a, b, Up2x, inA, outA, inB, outB, n);
}

void Oversampler::upsampleFrom2xTo4x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                     float* outB, int n)
{
    upStepPair(a, b, Up4x, inA, outA, inB, outB, n);
}

void Oversampler::upsampleFrom4xTo8x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                     float* outB, int n)
{
    upStepPair(a, b, Up8x, inA, outA, inB, outB, n);
}

void Oversampler::downsampleFrom2x(Oversampler& a, const float* inA, float* outA, Oversampler& b, const float* inB,
                                   float* outB, int n)
{
    downStepPair(a, b, Down2x, inA, outA, inB, outB, n);
}

void Oversampler::downsampleFrom4xTo2x(Oversampler& a, const float* inA, float* outA, Oversampler& b,
                                       const float* inB, float* outB, int n)
{
    downStepPair(a, b, Down4x, inA, outA, inB, outB, n);
}

void Oversampler::downsampleFrom8xTo4x(Oversampler& a, const float* inA, float* outA, Oversampler& b,
                                       const float* inB, float* outB, int n)
{
    downStepPair(a, b, Down8x, inA, outA, inB, outB, n);
}

bool Oversampler::pairable(const Oversampler& a, const Oversampler& b, Step step, long samples)
{
    const Instance& ia = a.instances_[step];
    const Instance& ib = b.instances_[step];
    return &a != &b && ia.primed && ib.primed && ia.coefficients == ib.coefficients && samples > 0 &&
           samples <= static_cast<long>(a.work_.size()) && samples <= static_cast<long>(b.work_.size());
}

void Oversampler::upStepPair(Oversampler& a, Oversampler& b, Step step, const float* inA, float* outA,
                             const float* inB, float* outB, int n)
{
    if (!pairable(a, b, step, 2L * n)) {
        a.upStep(a.instances_[step], inA, outA, n);
        b.upStep(b.instances_[step], inB, outB, n);
        return;
    }
    float* workA = a.work_.data();
    float* workB = b.work_.data();
    for (int i = 0; i < n; ++i) {
        workA[2 * i] = inA[i];
        workA[2 * i + 1] = 0.0f;
        workB[2 * i] = inB[i];
        workB[2 * i + 1] = 0.0f;
    }
    runCascadePair(a.instances_[step].lanes->c, a.instances_[step].state, b.instances_[step].state, workA,
                   workB, outA, outB, 2 * n);
}

void Oversampler::downStepPair(Oversampler& a, Oversampler& b, Step step, const float* inA, float* outA,
                               const float* inB, float* outB, int n)
{
    if (n % 2 != 0 || !pairable(a, b, step, n)) {
        a.downStep(a.instances_[step], inA, outA, n);
        b.downStep(b.instances_[step], inB, outB, n);
        return;
    }
    float* workA = a.work_.data();
    float* workB = b.work_.data();
    runCascadePair(a.instances_[step].lanes->c, a.instances_[step].state, b.instances_[step].state, inA, inB,
                   workA, workB, n);
    for (int i = 0; i < n / 2; ++i) {
        outA[i] = workA[2 * i];
        outB[i] = workB[2 * i];
    }
}

void Oversampler::processSosBlock(const float (*c)[6], const float* in, float* out, int n)
{
    float state[kSections][2] = {};
    for (int i = 0; i < n; ++i) {
        float x = in[i];
        for (int k = 0; k < kSections; ++k) {
            const float y = c[k][0] * x + state[k][0];
            state[k][0] = c[k][1] * x - c[k][4] * y + state[k][1];
            state[k][1] = c[k][2] * x - c[k][5] * y;
            x = y;
        }
        out[i] = x;
    }
}

void Oversampler::processSosBlockVDSP(Instance& instance, const float* in, float* out, int n)
{
    if (!instance.primed && n >= 2) {
        // The first two outputs come from the per-sample cascade and stand in
        // for the history of every inner signal: section 0 remembers the two
        // inputs, every other section those two outputs as input and output.
        const float in0 = in[0], in1 = in[1];
        float first[2];
        processSosBlock(instance.coefficients, in, first, 2);
        out[0] = first[0];
        out[1] = first[1];
        for (int k = 0; k < kSections; ++k) {
            const int v = k % 2, e = k / 2;
            instance.state[0][v][e] = k == 0 ? in0 : first[0];
            instance.state[1][v][e] = k == 0 ? in1 : first[1];
            instance.state[2][v][e] = first[0];
            instance.state[3][v][e] = first[1];
        }
        instance.primed = true;
        in += 2;
        out += 2;
        n -= 2;
    }
    runCascade(instance.lanes->c, instance.state, in, out, n);
}

const Oversampler::Lanes& Oversampler::lanesOf(const float (*sos)[6])
{
    // Built once, the first time an oversampler is made (never on the audio
    // path).
    static const auto build = [](const float (*c)[6]) {
        Lanes l{};
        for (int k = 0; k < kSections; ++k)
            for (int q = 0; q < 5; ++q)
                l.c[q][k % 2][k / 2] = c[k][q < 3 ? q : q + 1];
        return l;
    };
    static const Lanes up = build(Coeffs::HB13_SOS_UP);
    static const Lanes down = build(Coeffs::HB13_SOS_DN);
    return sos == Coeffs::HB13_SOS_UP ? up : down;
}

} // namespace Vantor::DSP
