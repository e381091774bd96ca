#include "Common/delaylines/CrystalDelayCore.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

CrystalDelayCore::CrystalDelayCore()
{
    line_.resizeTo(kInitialLength);
    length_ = kInitialLength;
    setSampleRate(44100.0f);
}

void CrystalDelayCore::setSampleRate(float rate)
{
    rate_ = boundedValue(rate, 1000.0f, 768000.0f, 44100.0f);
    // Every rate gets its four seconds (the line never shrinks below its
    // first length, which holds a 0.3 s slice at any rate up to 44.1 kHz).
    const int length = std::max(kInitialLength, static_cast<int>(rate_ * kLineSeconds));
    if (length != length_) {
        line_.reserve(length);
        length_ = length;
        // Positions from the old line may lie past the new one.
        write_ = 0;
        read_ = oldRead_ = 0.0;
        countdown_ = 0;
    }
    std::fill(line_.resizeTo(length_), line_.data + length_, 0.0f);
    lowPassOn_ = highPassOn_ = 0;
    setFeedbackLowPassFilt(0, 12000.0f);
    setFeedbackHighPassFilt(0, 1300.0f);
    dcBlock_.DCBlockSetFc(30.0f, rate_);
    loopLowPass_.setLPF(clampBelowNyquist(6000.0f, rate_), rate_);
}

void CrystalDelayCore::setSemitone(float s)
{
    semitone_ = finiteOr(s, 0.0f);
    ratio_ = std::pow(2.0f, boundedValue(semitone_, -48.0f, 48.0f) / 12.0f);
}

void CrystalDelayCore::setFeedbackLowPassFilt(int enable, float hz)
{
    lowPassOn_ = enable;
    lowPassHz_ = hz;
    loopBiquadLowPass_.setLP(0.0f, clampBelowNyquist(boundedValue(hz, 10.0f, 100000.0f), rate_), 0.7f, rate_);
}

void CrystalDelayCore::setFeedbackHighPassFilt(int enable, float hz)
{
    highPassOn_ = enable;
    highPassHz_ = hz;
    loopBiquadHighPass_.setHP(0.0f, clampBelowNyquist(boundedValue(hz, 10.0f, 100000.0f), rate_), 0.7f, rate_);
}

void CrystalDelayCore::reset()
{
    std::fill(line_.data, line_.data + length_, 0.0f);
    write_ = 0;
    smoothedDelay_ = 0.0f;
    countdown_ = 0;
    read_ = oldRead_ = 0.0;
    y_ = oldGrain_ = 0.0f;
    counter_ = 0;
    // The loop's filters too, so nothing of an earlier signal comes back.
    dcBlock_.clearState();
    loopLowPass_.clearState();
    loopBiquadLowPass_.clearHistory();
    loopBiquadHighPass_.clearHistory();
}

int CrystalDelayCore::sliceSamples() const
{
    // A whole number of samples, so a slice of 0.3 s at 44.1 kHz lasts 13230
    // samples, not one more for the float product's excess; a quarter of the
    // line at most, so a slice never reads past the write.
    const double s = std::round(static_cast<double>(sliceTime_) * static_cast<double>(rate_));
    return static_cast<int>(boundedValue(s, 1.0, static_cast<double>(length_ / 4)));
}

float CrystalDelayCore::crossfadeSamples() const
{
    return std::min(0.5f * static_cast<float>(sliceSamples()), 0.25f * rate_);
}

float CrystalDelayCore::readAt(double position) const
{
    int k = static_cast<int>(std::floor(position));
    float f = static_cast<float>(position - static_cast<double>(k));
    if (k >= length_) {
        k = 0;
        f = 0.0f;
    }
    const int k1 = k + 1 == length_ ? 0 : k + 1;
    return (1.0f - f) * line_.data[k] + f * line_.data[k1];
}

void CrystalDelayCore::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const int slice = sliceSamples();
    const float fade = crossfadeSamples();
    // The target delay stays within a quarter of the line as well.
    const float target = boundedValue(2.0f * delayTime_ * rate_, 0.0f, static_cast<float>(length_ / 4));
    dcBlock_.DCBlockProcess(in, in, static_cast<unsigned>(n));

    const double length = static_cast<double>(length_);
    const double ratio = static_cast<double>(ratio_);
    float* line = line_.data;
    FiltOnePole::LowPassSampler lowPass = loopLowPass_.lowPassSampler();
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        smoothedDelay_ += 0.001f * (target - smoothedDelay_);
        if (std::fabs(target - smoothedDelay_) < 0.0001f)
            smoothedDelay_ = target;

        line[write_] = x + feedback_ * y_;
        if (++write_ >= length_)
            write_ = 0;

        if (countdown_ <= 0) {
            crossfade_ = fade;
            oldRead_ = read_;
            counter_ = 0;
            countdown_ = slice;
            double p = static_cast<double>(write_) - 2.0 * slice - static_cast<double>(smoothedDelay_);
            if (p < 0.0)
                p += length;
            read_ = p;
        }

        float y = lowPass.step(readAt(read_));
        if (lowPassOn_ != 0)
            y = loopBiquadLowPass_.tick(y);
        if (highPassOn_ != 0)
            y = loopBiquadHighPass_.tick(y);
        y_ = y;

        const float F = crossfade_;
        const float c = static_cast<float>(counter_);
        float o = 0.0f, g = 0.0f;
        if (F - c > 0.0f) {
            o = readAt(oldRead_);
            g = std::max(0.0f, (F - c) / F);
            oldRead_ += ratio;
            if (oldRead_ >= length)
                oldRead_ -= length;
        }
        oldGrain_ = o;
        const float grain = std::min(1.0f, c / F) * y + g * o;

        ++counter_;
        --countdown_;
        read_ += ratio;
        if (read_ >= length)
            read_ -= length;
        out[i] = dry_ * x + wet_ * grain;
    }
    loopLowPass_.keepState(lowPass);
}
