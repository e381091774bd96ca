#include "Vantor/src/preamp/dsp/TubeStage.h"

#include "Vantor/src/common/dsp/TubeCurves.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qv::vantor::dsp {

namespace {

using platform::Isa;

// The curves below are templates over a float or a vector of floats (GCC
// vector extension): the scalar loops and every version of the shaping
// kernel run the same operations in the same order, lane by lane.
template <class T>
[[gnu::always_inline]] inline T splat(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        T r;
        for (int i = 0; i < static_cast<int>(sizeof(T) / sizeof(float)); ++i)
            r[i] = v;
        return r;
    }
}

// std::clamp(v, lo, hi), std::min(1.0f, v) lane by lane (NaN stays NaN in
// the clamp and becomes 1 in the minimum, as there).
template <class T>
[[gnu::always_inline]] inline T clampTo(T v, float lo, float hi)
{
    return v < lo ? splat<T>(lo) : (hi < v ? splat<T>(hi) : v);
}

template <class T>
[[gnu::always_inline]] inline T atMostOne(T v)
{
    return v < 1.0f ? v : splat<T>(1.0f);
}

// Results smaller than the limit become exactly 0, so no denormal tail
// leaves a stage.
template <class T>
[[gnu::always_inline]] inline T flush(T y, float limit)
{
    return magnitude(y) < limit ? splat<T>(0.0f) : y;
}

template <class T>
[[gnu::always_inline]] inline T smoothStep(T w)
{
    w = clampTo(w, 0.0f, 1.0f);
    return w * w * (3.0f - 2.0f * w);
}

// The rational approximation of tanh that bends towards 1 near |x| = 3.
template <class T>
[[gnu::always_inline]] inline T softLimit(T x)
{
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
}

template <class T>
[[gnu::always_inline]] inline T triodeSoft(T x)
{
    return x / (1.0f + 0.16f * magnitude(x));
}

inline float triodeAsym(float x)
{
    return flush(asymmetricTriode(x), 1e-8f);
}

inline float triodeCascade(float x)
{
    // Both blends are computed for every sample and selected afterwards, so
    // the loop has no branches and runs four samples at a time.
    const float l = cascadeFrontEnd(x, 1.2f);
    const float o = std::fabs(l);
    const float magnitude = 1.0f - 1.0f / (o + 1.0f);
    float v = l < 0.0f ? -magnitude : magnitude;
    const float t1 = std::min(1.0f, (o - 0.95f) * 20.0f);
    const float limited = v * (1.0f - t1) + 0.97f * t1 * softLimit(l);
    v = o > 0.95f ? limited : v;
    const float t2 = std::min(1.0f, (o - 0.8f) * 0.1f / 0.2f);
    const float linear = v * (1.0f - t2) + t2 * l;
    v = o > 0.8f ? linear : v;
    return flush(v, 1e-8f);
}

template <class T>
[[gnu::always_inline]] inline T triodeCascadeAsym(T x)
{
    const T l = cascadeFrontEnd(x, 1.3f);
    const T m = 0.6f * l / (magnitude(l) + 1.0f) + 0.4f * l / (0.3f * l * l + 1.0f);
    const T am = magnitude(m);
    const T t = atMostOne((am - 0.95f) * 20.0f);
    const T limited = (1.0f - t) * m + 0.97f * t * softLimit(m);
    return am > 0.95f ? limited : m;
}

inline float coldClipUltra(float x)
{
    const float a = std::fabs(x);
    return x / (0.1f * (1.0f + 0.02f * a) + a);
}

// The upper branch of the vintage fuzz: the soft curve blends into a limiter
// at the ceiling.
template <class T>
[[gnu::always_inline]] inline T vintageDrive(T x, T a, float ceiling)
{
    const T s = x / (1.0f + 0.9f * a);
    const T u = x / ceiling;
    const T S = smoothStep(a / (1.1f * ceiling));
    return (1.0f - S) * s + S * ceiling * softLimit(u);
}

// The driven vintage fuzz through its ceiling.
template <class T>
[[gnu::always_inline]] inline T driveIn(T x, float ceiling)
{
    return flush(clampTo(vintageDrive(x, magnitude(x), ceiling), -ceiling, ceiling), 1e-10f);
}

// The shapers the compiled-in voicings use, as one kernel with a version per
// instruction set: whole registers of the set's width, the rest one sample
// at a time through the same curve.
enum class Shape { TriodeSoft, CascadeAsym, DriveIn };

template <class T>
[[gnu::always_inline]] inline T shapeOne(Shape shape, T x, float ceiling)
{
    switch (shape) {
    case Shape::TriodeSoft: return triodeSoft(x);
    case Shape::CascadeAsym: return triodeCascadeAsym(x);
    default: return driveIn(x, ceiling);
    }
}

template <Isa isa, Shape shape>
[[gnu::always_inline]] inline void shapeRun(const float* in, float* out, int n, float ceiling)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        V x;
        std::memcpy(&x, in + i, sizeof x);
        const V y = shapeOne(shape, x, ceiling);
        std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < n; ++i)
        out[i] = shapeOne(shape, in[i], ceiling);
}

template <Isa isa>
[[gnu::always_inline]] inline void shapeBody(Shape shape, const float* in, float* out, int n, float ceiling)
{
    switch (shape) {
    case Shape::TriodeSoft: shapeRun<isa, Shape::TriodeSoft>(in, out, n, ceiling); break;
    case Shape::CascadeAsym: shapeRun<isa, Shape::CascadeAsym>(in, out, n, ceiling); break;
    default: shapeRun<isa, Shape::DriveIn>(in, out, n, ceiling); break;
    }
}

using ShapeFn = void(Shape, const float*, float*, int, float);

void shapeBaseline(Shape shape, const float* in, float* out, int n, float ceiling)
{
    shapeBody<Isa::Baseline>(shape, in, out, n, ceiling);
}

[[gnu::target("avx2")]] void shapeAvx2(Shape shape, const float* in, float* out, int n, float ceiling)
{
    shapeBody<Isa::Avx2>(shape, in, out, n, ceiling);
}

[[gnu::target("avx512f")]] void shapeAvx512(Shape shape, const float* in, float* out, int n, float ceiling)
{
    shapeBody<Isa::Avx512>(shape, in, out, n, ceiling);
}

const platform::Kernel<ShapeFn> shape{"Vantor.TubeStage.shape", shapeBaseline, shapeAvx2, shapeAvx512};

inline float diodeSharpClip(float x)
{
    const float k = std::min(1.0f, 50.0f * std::fabs(x));
    const float S = k * k * (3.0f - 2.0f * k);
    const float q = x * x;
    const float curve = 0.1f * q * x * (q + 27.0f) / (9.0f * q + 27.0f) + x * (1.0f + 0.75f * q) / (1.0f + q);
    const float y = std::clamp((1.0f - S) * x + S * curve, -0.93f, 0.93f);
    return flush(y, 1e-8f);
}

} // namespace

// 0.999^(k + 1): the share of the glide's distance left after k + 1 samples.
const std::array<float, TubeStage::kGlideSpan> TubeStage::kGlideDecay = [] {
    std::array<float, kGlideSpan> decay{};
    for (int k = 0; k < kGlideSpan; ++k)
        decay[static_cast<size_t>(k)] = static_cast<float>(std::pow(0.999, k + 1));
    return decay;
}();

void TubeStage::setBias(float bias)
{
    bias_ = bias;
    biasTarget_ = bias;
    currentBias_ = bias;
    glideFrom(bias);
}

void TubeStage::setBiasTarget(float target)
{
    const float limited = std::clamp(target, -1.0f, 1.0f);
    if (limited == biasTarget_)
        return;
    biasTarget_ = limited;
    glideFrom(currentBias_);
}

void TubeStage::glideFrom(float bias)
{
    glideDistance_ = bias - biasTarget_;
    glidePosition_ = 0;
}

void TubeStage::setSagTarget(float target)
{
    sagTarget_ = std::clamp(target, 0.2f, 1.0f);
}

void TubeStage::setFuzzMode(int mode)
{
    fuzzMode_ = std::clamp(mode, 0, 3);
}

void TubeStage::setFuzzKnee(float knee)
{
    fuzzKnee_ = std::clamp(knee, 0.05f, 0.3f);
}

void TubeStage::setFuzzCeiling(float ceiling)
{
    fuzzCeiling_ = std::clamp(ceiling, 0.1f, 2.0f);
}

void TubeStage::resetState()
{
    sag_ = 1.0f;
    currentBias_ = 0.0f;
    glideFrom(0.0f);
    fuzzMemory_ = 0.0f;
}

void TubeStage::applyGainAndBias(const float* in, float* out, int n)
{
    const float pre = preGain_;
    const float target = biasTarget_;
    if (glideDistance_ == 0.0f || n <= 0) {
        const float bias = currentBias_;
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * pre + bias;
        return;
    }
    // The glide bias += (target - bias) * 0.001 leaves a distance to the
    // target that shrinks by 0.999 per sample. It is taken from the distance
    // at the glide's anchor and a table of powers, so the samples do not wait
    // on each other and the result does not depend on where calls cut it.
    int i = 0;
    while (i < n) {
        if (glidePosition_ == kGlideSpan) {
            glideDistance_ *= kGlideDecay[kGlideSpan - 1];
            glidePosition_ = 0;
        }
        const int m = std::min(n - i, kGlideSpan - glidePosition_);
        const float distance = glideDistance_;
        const float* decay = kGlideDecay.data() + glidePosition_;
        for (int k = 0; k < m; ++k)
            out[i + k] = in[i + k] * pre + (target + distance * decay[k]);
        i += m;
        glidePosition_ += m;
    }
    currentBias_ = target + glideDistance_ * kGlideDecay[static_cast<size_t>(glidePosition_ - 1)];
}

void TubeStage::process(const float* in, float* out, int n)
{
    // The sag glide does not depend on the samples, so moving it before the
    // shaping is the same as moving it between shaping and post-gain.
    glideSag();
    processAtCurrentSag(in, out, n);
}

void TubeStage::glideSag()
{
    sag_ = 0.7f * sag_ + 0.3f * sagTarget_;
}

void TubeStage::processAtCurrentSag(const float* in, float* out, int n)
{
    applyGainAndBias(in, out, n);

    switch (type_) {
    case TRIODE_ASYM: processTriodeAsym(out, out, n); break;
    case TRIODE_CASCADE: processTriodeCascade(out, out, n); break;
    case TRIODE_CASCADE_ASYM: processTriodeCascadeAsym(out, out, n); break;
    case COLD_CLIP_ULTRA: processColdClipUltra(out, out, n); break;
    case FUZZ_CORE: processFuzzCore(out, out, n); break;
    case DIODE_SHARP_CLIP: processDiodeSharpClip(out, out, n); break;
    default: processTriodeSoft(out, out, n); break;
    }

    const float postGain = postGain_;
    const float sag = sag_;
    for (int i = 0; i < n; ++i)
        out[i] = out[i] * postGain * sag;
}

void TubeStage::processTriodeSoft(const float* in, float* out, int n)
{
    shape(Shape::TriodeSoft, in, out, n, fuzzCeiling_);
}

void TubeStage::processTriodeAsym(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = triodeAsym(in[i]);
}

void TubeStage::processTriodeCascade(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = triodeCascade(in[i]);
}

void TubeStage::processTriodeCascadeAsym(const float* in, float* out, int n)
{
    shape(Shape::CascadeAsym, in, out, n, fuzzCeiling_);
}

void TubeStage::processColdClipUltra(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = coldClipUltra(in[i]);
}

void TubeStage::processFuzzCore(const float* in, float* out, int n)
{
    const float K = fuzzKnee_;
    const float C = fuzzCeiling_;
    auto finish = [C](float y) { return flush(std::clamp(y, -C, C), 1e-10f); };
    switch (fuzzMode_) {
    case Vintage:
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float a = std::fabs(x);
            const float quiet = x * (a / K) * (a / K);
            const float driven = vintageDrive(x, a, C);
            const float y = a < K ? quiet : driven;
            out[i] = finish(y);
        }
        break;
    case Modern: {
        // With the ceiling on the knee the ramp becomes a step at the knee
        // instead of a division by zero.
        const float span = C - K;
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float a = std::fabs(x);
            const float x2 = x * x;
            const float r = 0.18f * (a + 1.0f) * x2 * softLimit(x) + x * (x2 + 1.0f) / (1.0f + 0.3f * a);
            const float t = span != 0.0f ? std::clamp((a - K) / span, 0.0f, 1.0f) : (a >= K ? 1.0f : 0.0f);
            out[i] = finish((1.0f - t) * x + t * r);
        }
        break;
    }
    case HardEdge: {
        float memory = fuzzMemory_;
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float c = x - 0.33f * x * x * x;
            const float S = smoothStep(std::fabs(x) / K);
            const float y = (1.0f - S) * x + S * (memory + c) / 2.0f;
            memory = c;
            out[i] = finish(y);
        }
        fuzzMemory_ = memory;
        break;
    }
    default:
        shape(Shape::DriveIn, in, out, n, C);
        break;
    }
}

void TubeStage::processDiodeSharpClip(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = diodeSharpClip(in[i]);
}

} // namespace qv::vantor::dsp
