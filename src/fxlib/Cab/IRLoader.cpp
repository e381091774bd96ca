#include "Cab/IRLoader.h"

#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace {

constexpr float kHighestHostRate = 768000.0f;

} // namespace

IRLoader::IRLoader()
{
    coefficients_.resizeTo(1)[0] = 1.0f;
    source_.resizeTo(1)[0] = 1.0f;
    filter_.setResponse(std::span<const float>(coefficients_.data, 1));
}

void IRLoader::setParameter(int index, float value)
{
    switch (index) {
    case kInvert:
        invert_ = value >= 0.5f;
        break;
    case kResponseRate:
        responseRate_ = value;
        checkBinaryDataResampling();
        break;
    case kHostRate:
        hostRate_ = value;
        checkBinaryDataResampling();
        break;
    case kBypass:
        bypass_ = value >= 0.5f;
        break;
    case kLevel:
        level_ = dbToGain(value);
        break;
    default:
        return;
    }
    params_[index] = value;
}

float IRLoader::getParameter(int index) const
{
    if (index == kResponseRate)
        return responseRate_;
    return index >= 0 && index < kNumParams ? params_[index] : 0.0f;
}

void IRLoader::setSampleRate(float rate)
{
    hostRate_ = rate;
    checkBinaryDataResampling();
}

bool IRLoader::acceptableResponse(int length) const
{
    // A rate of 0 means "not set yet": the samples wait for it (checked again
    // then), bounded by the longest response at the highest rate.
    if (responseRate_ == 0.0f)
        return static_cast<float>(length) <= kLongestResponseSeconds * kHighestResponseRate;
    if (!(responseRate_ >= kLowestResponseRate && responseRate_ <= kHighestResponseRate))
        return false;
    return static_cast<float>(length) <= kLongestResponseSeconds * responseRate_;
}

bool IRLoader::usableSamples(const void* data, int length)
{
    // A sample that is not finite would make the output NaN for good (it is
    // configuration, which reset() keeps); one far beyond any audio scale
    // would overflow the convolution.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        float x;
        std::memcpy(&x, bytes + sizeof(float) * static_cast<size_t>(i), sizeof x);
        if (!(std::fabs(x) <= kLargestSample))
            return false;
    }
    return true;
}

bool IRLoader::setBinaryData(int index, const void* data, int bytes)
{
    if (index != 0 || data == nullptr || bytes < 4)
        return false;
    const int length = bytes / 4;
    if (!acceptableResponse(length) || !usableSamples(data, length))
        return false;
    responseLength_ = length;
    firLength_ = length;
    std::memcpy(source_.resizeTo(length), data, sizeof(float) * static_cast<size_t>(length));
    std::memcpy(coefficients_.resizeTo(length), data, sizeof(float) * static_cast<size_t>(length));
    hasData_ = true;
    checkBinaryDataResampling();
    return true;
}

int IRLoader::getBinaryDataSize(int index) const
{
    return index == 0 ? 4 * responseLength_ : 0;
}

bool IRLoader::getBinaryData(int index, void* destination, int bytes) const
{
    if (index != 0 || destination == nullptr || bytes < getBinaryDataSize(0))
        return false;
    std::memcpy(destination, source_.data, sizeof(float) * static_cast<size_t>(responseLength_));
    return true;
}

void IRLoader::checkBinaryDataResampling()
{
    scale_ = 1.0f;
    if (!(responseRate_ > 0.0f) || !hasData_)
        return;
    // A rate set after the samples can still make them too long or out of
    // range; and a host rate of 0 would give an empty filter. Keep what plays.
    if (!acceptableResponse(responseLength_) || !(hostRate_ > 0.0f && hostRate_ <= kHighestHostRate))
        return;
    if (responseRate_ == hostRate_) {
        firLength_ = responseLength_;
        std::memcpy(coefficients_.resizeTo(firLength_), source_.data, sizeof(float) * static_cast<size_t>(firLength_));
    } else {
        scale_ = responseRate_ / hostRate_;
        const double exact = static_cast<double>(responseLength_) * hostRate_ / responseRate_;
        const int length = std::max(1, static_cast<int>(std::round(exact)));
        float* c = coefficients_.resizeTo(length);
        resample_.process_endpoint_inclusive(source_.data, c, responseLength_, length);
        for (int i = 0; i < length; ++i)
            c[i] *= scale_;
        firLength_ = length;
    }
    filter_.setResponse(std::span<const float>(coefficients_.data, static_cast<size_t>(firLength_)));
    filter_.reset();
}

void IRLoader::process(float* in, float* out, int n)
{
    if (bypass_) {
        for (int k = 0; k < n; ++k)
            out[k] = in[k] * level_;
        return;
    }
    filter_.process(in, out, n);
    const float gain = invert_ ? -level_ : level_;
    for (int k = 0; k < n; ++k)
        out[k] *= gain;
}
