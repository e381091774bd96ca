#include "Vantor/src/preamp/dsp/TubeStage.h"

#include "Vantor/src/common/dsp/TubeCurves.h"

#include <algorithm>
#include <cmath>

namespace qv::vantor::dsp {

namespace {

// Results smaller than the limit become exactly 0, so no denormal tail
// leaves a stage.
inline float flush(float y, float limit)
{
    return std::fabs(y) < limit ? 0.0f : y;
}

inline float smoothStep(float w)
{
    w = std::clamp(w, 0.0f, 1.0f);
    return w * w * (3.0f - 2.0f * w);
}

// The rational approximation of tanh that bends towards 1 near |x| = 3.
inline float softLimit(float x)
{
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
}

inline float triodeSoft(float x)
{
    return x / (1.0f + 0.16f * std::fabs(x));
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

inline float triodeCascadeAsym(float x)
{
    const float l = cascadeFrontEnd(x, 1.3f);
    const float m = 0.6f * l / (std::fabs(l) + 1.0f) + 0.4f * l / (0.3f * l * l + 1.0f);
    const float am = std::fabs(m);
    const float t = std::min(1.0f, (am - 0.95f) * 20.0f);
    const float limited = (1.0f - t) * m + 0.97f * t * softLimit(m);
    return am > 0.95f ? limited : m;
}

inline float coldClipUltra(float x)
{
    const float a = std::fabs(x);
    return x / (0.1f * (1.0f + 0.02f * a) + a);
}

// The upper branch of the vintage fuzz: the soft curve blends into a limiter
// at the ceiling.
inline float vintageDrive(float x, float a, float ceiling)
{
    const float s = x / (1.0f + 0.9f * a);
    const float u = x / ceiling;
    const float S = smoothStep(a / (1.1f * ceiling));
    return (1.0f - S) * s + S * ceiling * softLimit(u);
}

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
    for (int i = 0; i < n; ++i)
        out[i] = triodeSoft(in[i]);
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
    for (int i = 0; i < n; ++i)
        out[i] = triodeCascadeAsym(in[i]);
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
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            out[i] = finish(vintageDrive(x, std::fabs(x), C));
        }
        break;
    }
}

void TubeStage::processDiodeSharpClip(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = diodeSharpClip(in[i]);
}

} // namespace qv::vantor::dsp
