/*
 * Gives effects their default replies to parameter and data queries, keeps rate, block size and
 * tempo, and wraps the power switch around an effect's block loop. prepare() stores rate and block
 * size before fxOnSampleRateChanged() readies the fades and calls the effect's own hook. During
 * processing, power_ first decides whether the body runs, then treats the output and tells when to
 * call reset().
 */
#include "Common/FxCommon.h"

#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FxCommon::FxCommon()
    : m_fRate(LibCommon::sampleRate)
{
}

void FxCommon::setParameter(int, float) {}

float FxCommon::getParameter(int)
{
    return 0.0f;
}

std::wstring FxCommon::getParameterText(int index)
{
    // Both calls are virtual, so an effect that overrides only getParameter() or the two-argument
    // text still shows its own value here.
    return getParameterText(index, getParameter(index));
}

std::wstring FxCommon::getParameterText(int, float value)
{
    // Shows a 0 to 1 value on a scale of ten: 0.5 reads "5.0".
    return wstringWithFormat(L"%1.1f", value * 10.0f);
}

DravikLib::IFxCommon::TypeAndValueList FxCommon::getParameterTypeAndValueList(int)
{
    return {0, {0.0f, 1.0f}};
}

std::wstring FxCommon::getParameterName(int index)
{
    return wstringWithFormat(L"%d", index);
}

void FxCommon::reset() {}

void FxCommon::process(float**, float**, int) {}

void FxCommon::fxOnSampleRateChanged()
{
    // The fades follow this instance's own rate, never the library's.
    power_.prepare(m_fRate);
    onSampleRateChanged();
}

void FxCommon::process(const ProcessParam& param)
{
    process(param.inputs, param.outputs, param.iNumSamples);
}

void FxCommon::prepare(float rate, int maxBlock)
{
    // Qualified, so an override of setSampleRate() is not run. A rejected rate leaves the old one
    // in place, and the steps below still follow.
    FxCommon::setSampleRate(rate);
    if (maxBlock >= 1)
        m_iMaxBlockSize = std::min(maxBlock, DravikLib::kLargestMaxBlockSize);
    fxOnSampleRateChanged();
}

void FxCommon::setSampleRate(float rate)
{
    // The first half of prepare(): the rate is stored, and the effect follows
    // it at the next fxOnSampleRateChanged().
    if (!DravikLib::isUsableSampleRate(rate))
        return;
    LibCommon::sampleRate = rate;
    m_fRate = rate;
}

void FxCommon::setMaxBlockSize(int samples)
{
    // Compares the bounded size, so asking again for a size above the limit does not prepare the
    // effect a second time.
    if (samples < 1 || std::min(samples, DravikLib::kLargestMaxBlockSize) == m_iMaxBlockSize)
        return;
    prepare(m_fRate, samples);
}

void FxCommon::powerOn(bool on)
{
    power_.powerOn(on);
}

float FxCommon::bpm()
{
    return m_fBpm;
}

void FxCommon::setBpm(float b)
{
    // A tempo that is not a number, infinite, zero or negative would turn
    // every note time into NaN, infinity or a negative delay: the last
    // usable tempo stays.
    if (!std::isfinite(b) || !(b > 0.0f))
        return;
    m_fBpm = b;
    // Comes after the store, so an override that calls bpm() reads the new tempo.
    onBpmChanged();
}

bool FxCommon::getRealtimeData(int, void*, int)
{
    return false;
}

int FxCommon::realtimeDataSize(int)
{
    return 0;
}

bool FxCommon::getBinaryData(int, void*, int)
{
    return false;
}

int FxCommon::getBinaryDataSize(int)
{
    return 0;
}

bool FxCommon::setBinaryData(int, void*, int)
{
    return false;
}

void FxCommon::onBpmChanged() {}

void FxCommon::capability(DravikLib::FxCapability& cap)
{
    cap.channelMode = 1;
}

void FxCommon::processWithFade(const ProcessParam& param, std::function<void()> body)
{
    processWithFade(param.inputs, param.outputs, param.iNumSamples, param.iChannels, std::move(body));
}

void FxCommon::processWithFade(float** in, float** out, int numSamples, int channels, std::function<void()> body)
{
    if (bypassOrFadeInput(in, out, numSamples, channels))
        body();
    // Runs even when the body was skipped, and works in place on what the body or the bypass copy
    // left in out.
    fadeOutThenInIfNeed(out, out, numSamples, channels);
}

bool FxCommon::bypassOrFadeInput(float** in, float** out, int numSamples, int channels)
{
    return power_.input(in, out, numSamples, channels);
}

void FxCommon::fadeOutThenInIfNeed(float** src, float** dst, int numSamples, int channels)
{
    if (power_.output(src, dst, numSamples, channels))
        reset();
}
