/*
 * Produces one oscillator sample at a time from a counter that runs from 0 to one period, measured
 * in samples. getValue() steps the glides and shapes the counter's position, then updateCnt()
 * moves the counter on; getVector() repeats that pair. The setters change only targets, so the
 * sound reaches them gradually. The squares and the random level share level_, which therefore
 * carries over when the type changes.
 */
#include "Synth/WaveGenerator.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kTwoPi = LibCommon::twoPi;
constexpr float kSlewSeconds = 0.0001f;
constexpr float kPinkScale = 18.197f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace

WaveGenerator::WaveGenerator(std::uint64_t seed)
    : sampleRate_(44100.0f), random_(seed)
{
    // Without this slewStep_ would stay 0 and the squares would never leave their level.
    onSampleRateChanged();
}

void WaveGenerator::setSampleRate(float fs)
{
    if (!std::isfinite(fs) || !(fs > 0.0f))
        return;
    sampleRate_ = fs;
    onSampleRateChanged();
}

void WaveGenerator::onSampleRateChanged()
{
    // The full swing of 2 spread over the slew time: about 0.454 per sample at 44.1 kHz, so a
    // square crosses in five samples.
    slewStep_ = 2.0f / (kSlewSeconds * sampleRate_);
    setPinkNoiseFilterBank(sampleRate_);
}

void WaveGenerator::setPinkNoiseFilterBank(float fs)
{
    pink_ = {};
    pinkCount_ = 0;
    // Taking 1 off keeps the first coefficient just below 1 (0.99986 at 44.1 kHz). Dividing by 4
    // from 7018 Hz down to 1.7 Hz then gives seven sections at that rate.
    float f = fs / kTwoPi - 1.0f;
    while (f > 1.0f && pinkCount_ < kMaxPinkSections) {
        pink_[static_cast<size_t>(pinkCount_++)].coefficient = f * kTwoPi / fs;
        f /= 4.0f;
    }
    float sum = 0.0f;
    for (int k = 0; k < pinkCount_; ++k) {
        // The lowest section at 0 dB, each higher one 6 dB lower: -3 dB per
        // octave over the whole bank.
        const float gain = std::pow(10.0f, -6.0f * static_cast<float>(pinkCount_ - 1 - k) / 20.0f);
        pink_[static_cast<size_t>(k)].gain = gain;
        sum += gain;
    }
    // Divides by the summed gains, so the bank's weights add up to 1; an empty bank keeps 1 and
    // avoids a division by zero.
    pinkNorm_ = sum > 0.0f ? 1.0f / sum : 1.0f;
}

void WaveGenerator::setRate(float hz)
{
    if (std::isfinite(hz))
        rateTarget_ = hz > 0.0f ? hz : 0.0f;
}

void WaveGenerator::setDepth(float depth)
{
    if (std::isfinite(depth))
        depthTarget_ = depth;
}

void WaveGenerator::setDuty(float x)
{
    // The triangle divides by both parts of the period, so the duty must stay strictly between 0
    // and 1, as it does for x from 0 to 1.
    if (std::isfinite(x))
        dutyTarget_ = 0.2f + 0.6f * x;
}

std::wstring WaveGenerator::getTypeName() const
{
    static constexpr const wchar_t* kNames[kNumTypes] = {
        L"Sine", L"Cosine", L"Triangle", L"Square", L"Rounded Square",
        L"Saw Up", L"Saw Down", L"White Noise", L"Pink Noise", L"Random Level"};
    // setType() lets negative types through, hence the lower bound. The names must keep the order
    // of the Type enum.
    return type_ >= 0 && type_ < kNumTypes ? kNames[type_] : L"??";
}

void WaveGenerator::reset()
{
    counter_ = 0.0f;
    rate_ = 1.0f;
    depth_ = 0.0f;
    level_ = 0.0f;
    // Called for its side effect of clearing the section states; the coefficients come out the
    // same. The random source is not reseeded, so noise does not repeat after a reset.
    setPinkNoiseFilterBank(sampleRate_);
}

template <int type>
float WaveGenerator::shape(float u, float period)
{
    if constexpr (type == Triangle || type == SawUp || type == SawDown) {
        const float d = type == SawUp ? kSawUpDuty : (type == SawDown ? kSawDownDuty : duty_);
        const float D = d * period;
        // Rises over the first D samples and falls over the rest. With period 100 and duty 0.5, u
        // = 25 and u = 75 both give x = 0.5, an output of 0.
        const float x = u < D ? u / D : 1.0f - (u - D) / (period - D);
        return 2.0f * x - 1.0f;
    } else if constexpr (type == Square || type == RoundedSquare) {
        const float D = duty_ * period;
        float step = slewStep_;
        // The last fifth of each transition at a fiftieth of the speed.
        if (type == RoundedSquare && !(level_ > -kRoundedCorner && level_ < kRoundedCorner))
            step = slewStep_ * kRoundedSlewShare;
        // The low part comes first, so a larger duty means a longer stay at -1.
        if (u < D) {
            const float down = level_ - step;
            level_ = down > -1.0f ? down : -1.0f;
        } else {
            const float up = level_ + step;
            level_ = up < 1.0f ? up : 1.0f;
        }
        return level_;
    } else if constexpr (type == WhiteNoise) {
        return uniform() * kNoiseScale;
    } else if constexpr (type == PinkNoise) {
        const float w = uniform();
        float sum = 0.0f;
        for (int k = 0; k < pinkCount_; ++k) {
            PinkSection& s = pink_[static_cast<size_t>(k)];
            s.state = s.coefficient * w + (1.0f - s.coefficient) * s.state;
            sum += s.gain * s.state;
        }
        return kPinkScale * pinkNorm_ * sum;
    } else if constexpr (type == RandomLevel) {
        // True for one sample per period when the period is at least one sample, so the level
        // drawn is held until the counter wraps: 100 samples for 441 Hz at 44.1 kHz.
        if (u < 1.0f)
            level_ = uniform();
        return level_ * kNoiseScale;
    } else if constexpr (type == Cosine) {
        return std::cos(kTwoPi * rate_ * u / sampleRate_);
    } else {
        return std::sin(kTwoPi * rate_ * u / sampleRate_);
    }
}

float WaveGenerator::getValue()
{
    rate_ += (rateTarget_ - rate_) * kRateGlide;
    depth_ += (depthTarget_ - depth_) * kDepthGlide;
    duty_ += (dutyTarget_ - duty_) * kDutyGlide;
    const float period = sampleRate_ / rate_;
    float u = counter_;
    // The glide above may have shortened the period since updateCnt() last wrapped: a counter of
    // 99.97 against a new period of 99.95 reads as 0.02. Only the local copy folds.
    if (u >= period)
        u = u - wholePart(u / period) * period;
    float v;
    switch (type_) {
    case Cosine: v = shape<Cosine>(u, period); break;
    case Triangle: v = shape<Triangle>(u, period); break;
    case Square: v = shape<Square>(u, period); break;
    case RoundedSquare: v = shape<RoundedSquare>(u, period); break;
    case SawUp: v = shape<SawUp>(u, period); break;
    case SawDown: v = shape<SawDown>(u, period); break;
    case WhiteNoise: v = shape<WhiteNoise>(u, period); break;
    case PinkNoise: v = shape<PinkNoise>(u, period); break;
    case RandomLevel: v = shape<RandomLevel>(u, period); break;
    default: v = shape<Sine>(u, period); break;
    }
    return v * depth_;
}

void WaveGenerator::updateCnt()
{
    counter_ += 1.0f;
    const float period = sampleRate_ / rate_;
    // At rate 0 the period is infinite: the counter stays at 0 rather than
    // counting on until a float can no longer advance it.
    if (!(period < kInfinity)) {
        counter_ = 0.0f;
        return;
    }
    if (counter_ >= period) {
        // Subtracting keeps the fraction, so the pitch stays exact on average: at 440 Hz and 44.1
        // kHz the period is 100.227, and a counter of 101 goes on from 0.773.
        counter_ -= period;
        // A counter left far beyond a period that has just shrunk folds back
        // at once, so the new note starts within one period.
        if (counter_ >= period)
            counter_ -= wholePart(counter_ / period) * period;
    }
}

void WaveGenerator::getVector(float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = getValue();
        updateCnt();
    }
}
