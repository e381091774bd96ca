#include "Common/FxCommon.h"

#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FxCommon::FxCommon()
    : m_fRate(LibCommon::sampleRate)
{
    buildFadeRamp();
}

void FxCommon::buildFadeRamp()
{
    // Rates below 334 Hz would give an empty ramp; no host runs there, and one
    // sample keeps the switch well defined.
    const float length = std::max(1.0f, std::floor(m_fRate * 0.003f));
    m_fFadeLength = length;
    m_iOutFadePos = static_cast<int>(length);
    const int n = static_cast<int>(length);
    if (n > 0 && m_fadeRamp.size != n)
        m_fadeRamp.resizeTo(n);
    for (int i = 0; static_cast<float>(i) < length && i < m_fadeRamp.size; ++i)
        m_fadeRamp.data[i] = static_cast<float>(i) / length;
}

void FxCommon::setParameter(int, float) {}

float FxCommon::getParameter(int)
{
    return 0.0f;
}

std::wstring FxCommon::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring FxCommon::getParameterText(int, float value)
{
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
    buildFadeRamp();
    onSampleRateChanged();
}

void FxCommon::process(const ProcessParam& param)
{
    process(param.inputs, param.outputs, param.iNumSamples);
}

void FxCommon::prepare(float rate, int maxBlock)
{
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
    if (samples < 1 || std::min(samples, DravikLib::kLargestMaxBlockSize) == m_iMaxBlockSize)
        return;
    prepare(m_fRate, samples);
}

void FxCommon::powerOn(bool on)
{
    m_bPowerOn = on;
    m_bOutFadeIn = false;
    m_bFadeOutPending = true;
    m_iOutFadePos = static_cast<int>(m_fFadeLength - 1.0f);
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
    fadeOutThenInIfNeed(out, out, numSamples, channels);
}

bool FxCommon::bypassOrFadeInput(float** in, float** out, int numSamples, int channels)
{
    if (m_bBypassed) {
        for (int c = 0; c < channels; ++c)
            if (numSamples > 0 && in[c] != out[c])
                std::memmove(out[c], in[c], sizeof(float) * static_cast<size_t>(numSamples));
        return false;
    }
    if (numSamples > 0 && m_bInFadeIn) {
        const int p0 = m_iInFadePos;
        for (int k = 0; k < numSamples; ++k) {
            if (static_cast<float>(p0 + k) >= m_fFadeLength) {
                m_bInFadeIn = false;
                m_bResetPending = false;
                break;
            }
            const float g = m_fadeRamp.data[p0 + k];
            for (int c = 0; c < channels; ++c)
                in[c][k] *= g;
            m_iInFadePos = p0 + k + 1;
        }
    }
    return true;
}

void FxCommon::fadeOutThenInIfNeed(float** src, float** dst, int numSamples, int channels)
{
    if (!m_bFadeOutPending && !m_bOutFadeIn)
        return;
    if (m_bFadeOutPending) {
        if (numSamples > 0) {
            const int limit = std::max(m_iOutFadePos, 0);
            for (int k = 0;; ++k) {
                if (k == limit) {
                    m_bFadeOutPending = false;
                    for (int c = 0; c < channels; ++c)
                        std::fill(dst[c] + k, dst[c] + numSamples, 0.0f);
                    m_bOutFadeIn = true;
                    m_bBypassed = !m_bPowerOn;
                    m_bResetPending = true;
                    if (m_bPowerOn) {
                        m_bInFadeIn = true;
                        m_iInFadePos = 0;
                    }
                    break;
                }
                --m_iOutFadePos;
                const float g = m_fadeRamp.data[m_iOutFadePos];
                for (int c = 0; c < channels; ++c)
                    dst[c][k] = src[c][k] * g;
                if (k + 1 == numSamples)
                    break;
            }
        }
    } else if (numSamples > 0) {
        const int start = m_iOutFadePos;
        for (int k = 0; k < numSamples; ++k) {
            if (static_cast<float>(start + k) >= m_fFadeLength) {
                for (int c = 0; c < channels; ++c)
                    if (src[c] != dst[c])
                        std::copy(src[c] + k, src[c] + numSamples, dst[c] + k);
                m_bOutFadeIn = false;
                m_bResetPending = false;
                break;
            }
            const float g = m_fadeRamp.data[start + k];
            for (int c = 0; c < channels; ++c)
                dst[c][k] = src[c][k] * g;
            m_iOutFadePos = start + k + 1;
        }
    }
    if (m_bResetPending) {
        reset();
        m_bResetPending = false;
    }
}
