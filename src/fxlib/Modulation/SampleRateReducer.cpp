#include "Modulation/SampleRateReducer.h"

namespace {

struct RateStep {
    float below;
    float rateHz;
};

constexpr RateStep kSteps[] = {
    {0.05f, 44100.0f}, {0.13f, 32000.0f}, {0.2f, 28000.0f}, {0.27f, 24000.0f}, {0.35f, 20000.0f}, {0.42f, 16000.0f},
    {0.5f, 12000.0f},  {0.6f, 8000.0f},   {0.7f, 6000.0f},  {0.8f, 4000.0f},   {0.9f, 3000.0f},
};

float stepRate(float value)
{
    for (const auto& step : kSteps)
        if (value < step.below)
            return step.rateHz;
    return 2000.0f; // 0.9 and above, and a value that compares false with every bound
}

} // namespace

float sampleRateChangerCutoff(float rate)
{
    return 0.45f * rate + 1000.0f;
}

void SampleRateReducer::prepare(float hostRate)
{
    hostRate_ = hostRate;
    // Below the highest step's rate (a 22.05 or 32 kHz host) the reduced
    // rate lies above the host's.
    stream_.prepare(hostRate, kLowestRate, kHighestRate);
    stream_.setRate(runningRate_);
    glideSteps_.reset();
    designFilters(targetRate_);
}

void SampleRateReducer::setStep(float value)
{
    targetRate_ = stepRate(value);
}

void SampleRateReducer::clearNonFiniteState()
{
    for (FiltBiquad* f : {&pre1_, &pre2_, &post1_, &post2_})
        f->clearHistoryIfNonFinite();
    if (stream_.holdsBeyond())
        stream_.reset();
}

void SampleRateReducer::designFilters(float rate)
{
    // clampBelowNyquist inside the designs keeps the 44100 Hz step's corner
    // (20845 Hz) stable at host rates of 32 kHz and below.
    const float cutoff = sampleRateChangerCutoff(rate);
    for (FiltBiquad* f : {&pre1_, &pre2_, &post1_, &post2_})
        f->setLP(0.0f, cutoff, 0.85f, hostRate_);
}

void SampleRateReducer::glideStep()
{
    runningRate_ = runningRate_ + (targetRate_ - runningRate_) * 0.01f;
    designFilters(runningRate_);
    stream_.setRate(runningRate_);
}

void SampleRateReducer::runPiece(float* x, float* y, int n)
{
    // At the host's own rate the stream is a plain delay, and nothing is
    // band-limited.
    const bool reduced = hostRate_ != runningRate_;
    const unsigned count = static_cast<unsigned>(n);
    if (reduced) {
        pre1_.vDSP_process(x, x, count);
        pre2_.vDSP_process(x, x, count);
    }
    stream_.process(x, y, n);
    if (reduced) {
        post1_.vDSP_process(y, y, count);
        post2_.vDSP_process(y, y, count);
    }
}

void SampleRateReducer::process(float* x, float* y, int n)
{
    glideSteps_.run(n, n, [&](int at, int count, bool startsStep) {
        if (startsStep)
            glideStep();
        runPiece(x + at, y + at, count);
    });
}
