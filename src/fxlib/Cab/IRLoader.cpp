/*
 * Plays audio through a stored impulse response, rebuilt whenever its samples or either rate
 * change. Both kinds of change take one path: a stage method checks the input, build() makes a
 * complete Response aside, and install() swaps it in, so process() meets either the old response
 * or the new one. That path relies on response_ holding a filter at all times: the constructor
 * supplies a first one, and install() carries the old one over when the new response has none.
 */
#include "Cab/IRLoader.h"

#include "Common/DspMath.h"
#include "Common/resamplers/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Bounds the filter's size: ten seconds of response at this rate come to 7680000 taps.
constexpr float kHighestHostRate = 768000.0f;

} // namespace

IRLoader::IRLoader()
{
    // A single sample of 1 at equal rates passes the input unchanged, so process() and reset()
    // have a filter before any data arrives.
    const float unit = 1.0f;
    response_ = build(&unit, 1, 44100.0f, 44100.0f);
    // Keeps stageRate() from rebuilding this placeholder: until samples are loaded, a rate change
    // is only recorded.
    response_->hasData = false;
}

IRLoader::~IRLoader() = default;

void IRLoader::setParameter(int index, float value)
{
    switch (index) {
    case kInvert:
        invert_ = value >= 0.5f;
        break;
    case kResponseRate:
    case kHostRate:
        // install() writes both rates and their params_ entries itself, hence the early return.
        // With nothing to rebuild, the value is still kept, for the next stageData() or
        // stageRate() to use.
        if (auto staged = stageRate(index, value)) {
            install(std::move(staged));
            return;
        }
        (index == kResponseRate ? responseRate_ : hostRate_) = value;
        break;
    case kBypass:
        bypass_ = value >= 0.5f;
        break;
    case kLevel:
        level_ = dbToGain(value);
        break;
    default:
        // Leaves before the write below, which an unknown index would send outside params_.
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
    if (auto staged = stageRate(kHostRate, rate))
        install(std::move(staged));
    else
        hostRate_ = rate;
}

bool IRLoader::acceptableResponse(int length, float responseRate)
{
    // A rate of 0 means "not set yet": the samples wait for it (checked again
    // then), bounded by the longest response at the highest rate.
    if (responseRate == 0.0f)
        return static_cast<float>(length) <= kLongestResponseSeconds * kHighestResponseRate;
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (!(responseRate >= kLowestResponseRate && responseRate <= kHighestResponseRate))
        return false;
    return static_cast<float>(length) <= kLongestResponseSeconds * responseRate;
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

bool IRLoader::playable(int length, float responseRate, float hostRate)
{
    // A rate set after the samples can still make them too long or out of
    // range; and a host rate of 0 would give an empty filter.
    return responseRate > 0.0f && acceptableResponse(length, responseRate) && hostRate > 0.0f &&
           hostRate <= kHighestHostRate;
}

std::unique_ptr<IRLoader::Response> IRLoader::build(const float* source, int length, float responseRate,
                                                    float hostRate)
{
    auto r = std::make_unique<Response>();
    r->responseLength = length;
    r->firLength = length;
    r->hasData = true;
    r->responseRate = responseRate;
    r->hostRate = hostRate;
    // Kept unscaled at its own rate, so that each later rate change resamples the original and not
    // an earlier result.
    std::memcpy(r->source.resizeTo(length), source, sizeof(float) * static_cast<size_t>(length));
    if (!playable(length, responseRate, hostRate)) {
        // Waiting for a rate it can play at: the filter playing stays.
        std::memcpy(r->coefficients.resizeTo(length), source, sizeof(float) * static_cast<size_t>(length));
        return r;
    }
    if (responseRate == hostRate) {
        std::memcpy(r->coefficients.resizeTo(length), source, sizeof(float) * static_cast<size_t>(length));
    } else {
        // Resampling changes the number of taps and so their sum; this factor evens that out. From
        // 48000 to 96000 Hz, 1000 taps become about 2000, each halved.
        r->scale = responseRate / hostRate;
        const double exact = static_cast<double>(length) * hostRate / responseRate;
        // 1000 samples from 44100 to 48000 Hz give 1088.4, so 1088 taps. One sample from 96000 to
        // 44100 Hz would round to 0, hence the minimum of 1.
        r->firLength = std::max(1, static_cast<int>(std::round(exact)));
        float* c = r->coefficients.resizeTo(r->firLength);
        Resample().process_endpoint_inclusive(source, c, length, r->firLength);
        for (int i = 0; i < r->firLength; ++i)
            c[i] *= r->scale;
    }
    r->filter = std::make_unique<PartitionedConvolver>();
    r->filter->setResponse(std::span<const float>(r->coefficients.data, static_cast<size_t>(r->firLength)));
    return r;
}

std::unique_ptr<IRLoader::Response> IRLoader::stageData(const void* data, int bytes) const
{
    if (data == nullptr || bytes < 4)
        return nullptr;
    // Bytes beyond the last whole sample are dropped: 10 bytes give 2 samples.
    const int length = bytes / 4;
    if (!acceptableResponse(length, responseRate_) || !usableSamples(data, length))
        return nullptr;
    // The bytes may sit at any alignment.
    std::vector<float> samples(static_cast<size_t>(length));
    std::memcpy(samples.data(), data, sizeof(float) * static_cast<size_t>(length));
    return build(samples.data(), length, responseRate_, hostRate_);
}

std::unique_ptr<IRLoader::Response> IRLoader::stageRate(int index, float value) const
{
    const float responseRate = index == kResponseRate ? value : responseRate_;
    const float hostRate = index == kHostRate ? value : hostRate_;
    const Response& r = *response_;
    if (!r.hasData || !playable(r.responseLength, responseRate, hostRate))
        return nullptr;
    return build(r.source.data, r.responseLength, responseRate, hostRate);
}

std::unique_ptr<IRLoader::Response> IRLoader::install(std::unique_ptr<Response> response)
{
    // Must come before the swap, while response_ is still the old response, which is then returned
    // without a filter.
    if (!response->filter)
        response->filter = std::move(response_->filter);
    // The rates return to those used for staging, so a rate set between staging and this call is
    // overwritten.
    responseRate_ = response->responseRate;
    hostRate_ = response->hostRate;
    params_[kResponseRate] = responseRate_;
    params_[kHostRate] = hostRate_;
    response_.swap(response);
    return response;
}

bool IRLoader::setBinaryData(int index, const void* data, int bytes)
{
    if (index != 0)
        return false;
    auto staged = stageData(data, bytes);
    if (!staged)
        return false;
    install(std::move(staged));
    return true;
}

int IRLoader::getBinaryDataSize(int index) const
{
    return index == 0 ? 4 * response_->responseLength : 0;
}

bool IRLoader::getBinaryData(int index, void* destination, int bytes) const
{
    if (index != 0 || destination == nullptr || bytes < getBinaryDataSize(0))
        return false;
    std::memcpy(destination, response_->source.data, sizeof(float) * static_cast<size_t>(response_->responseLength));
    return true;
}

void IRLoader::process(float* in, float* out, int n)
{
    // The filter gets no input here, so its history stays as it was when bypass began; the
    // inversion is skipped as well.
    if (bypass_) {
        for (int k = 0; k < n; ++k)
            out[k] = in[k] * level_;
        return;
    }
    response_->filter->process(in, out, n);
    const float gain = invert_ ? -level_ : level_;
    for (int k = 0; k < n; ++k)
        out[k] *= gain;
}
