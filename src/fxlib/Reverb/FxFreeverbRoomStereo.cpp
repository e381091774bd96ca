#include "Reverb/FxFreeverbRoomStereo.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kEarlyTaps[6] = {149, 517, 471, 142, 43, 104};
constexpr float kEarlyGains[6] = {0.490154f, 0.48868f, 0.47646f, 0.463416f, 0.439657f, 0.424322f};
constexpr int kEarlyRingLength = 2048;
constexpr int kPreDelayLength = 3000;
constexpr float kDampingHz = 2433.0f;
constexpr float kEarlyMix = 0.5f;
constexpr float kReverbMix = 0.9f;

int tapAtRate(int tap, float rate)
{
    return static_cast<int>(static_cast<float>(tap) * rate / 44100.0f);
}

void zero(AutoBuffer& b)
{
    if (b.size > 0)
        std::fill(b.data, b.data + b.size, 0.0f);
}

} // namespace

FxFreeverbRoomStereo::FxFreeverbRoomStereo()
{
    reverb_.setwet(0.33f);
    for (auto& ring : preDelayRing_)
        ring.resizeTo(kPreDelayLength);
    setParameter(kLevel, 0.5f);
    setParameter(kRoomSize, 0.5f);
    setParameter(kDamping, 0.3f);
    setParameter(kDryWet, 0.5f);
    setParameter(kHighPass, 0.0f);
    setParameter(kLowPass, 0.0f);
    setParameter(kWidth, 0.7f);
    setParameter(kPreDelay, 0.0f);
    setParameter(kRoomSize, 0.5f);
    setParameter(kLevel, 0.5f);
    onSampleRateChanged();
}

void FxFreeverbRoomStereo::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    switch (index) {
    case kLevel:
        levelTarget_ = value;
        break;
    case kDamping:
        reverb_.setdampf0(kDampingHz - (kDampingHz - kDampingHz) * value);
        break;
    case kDryWet:
        drySumTarget_ = dbToGain(2.0f - 4.0f * value);
        wetTarget_ = dbToGain(8.0f * value - 4.0f);
        break;
    case kRoomSize:
        reverb_.setroomsize_roomMic(std::min(0.999f, 0.999f * value));
        break;
    case kHighPass:
        highPassHz_ = 60.0f + 340.0f * value;
        for (auto& f : highPass_)
            f.setHP(0.0f, clampBelowNyquist(highPassHz_, sampleRate), 0.7f);
        break;
    case kLowPass:
        lowPassHz_ = 1000.0f + 7000.0f * (1.0f - value);
        for (auto& f : lowPass_)
            f.setLP(0.0f, clampBelowNyquist(lowPassHz_, sampleRate), 0.7f);
        break;
    case kWidth:
        sideGain_ = dbToGain(12.0f * value);
        midGain_ = dbToGain(-12.0f * value);
        trim_ = dbToGain(-3.6f * value);
        break;
    case kPreDelay:
        applyPreDelay(value);
        break;
    default:
        break;
    }
}

void FxFreeverbRoomStereo::applyPreDelay(float value)
{
    const float samples = std::round(sampleRate / 44100.0f * (1000.0f * value));
    // The lines are sized for a full-scale pre-delay at the current rate; a
    // value beyond 1 (or a NaN) must still read inside them.
    const float longest = static_cast<float>(preDelayLength_ - 1);
    const int p = samples < longest ? static_cast<int>(samples) : static_cast<int>(longest);
    preDelay_ = (p < 6 || std::isnan(samples)) ? 5 : p;
}

float FxFreeverbRoomStereo::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxFreeverbRoomStereo::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return L" ";
    const float x = params_[static_cast<size_t>(index)];
    switch (index) {
    case kLevel:
        return wstringWithFormat(L"RevbLv %1.2f", x);
    case kRoomSize:
        return wstringWithFormat(L"RoomSize %1.2f", x);
    case kHighPass:
        return wstringWithFormat(L"%1.1fHz", highPassHz_);
    case kLowPass:
        return wstringWithFormat(L"%1.1fHz", lowPassHz_);
    case kPreDelay:
        return wstringWithFormat(L"predly %d samples", preDelay_);
    default:
        return wstringWithFormat(L"%1.1f", 10.0f * x);
    }
}

void FxFreeverbRoomStereo::onSampleRateChanged()
{
    const float rate = sampleRate;
    int longestTap = 0;
    for (size_t k = 0; k < taps_.size(); ++k) {
        taps_[k] = tapAtRate(kEarlyTaps[k], rate);
        longestTap = std::max(longestTap, taps_[k]);
    }
    // Above about 174 kHz the longest tap no longer fits the 2048-sample ring.
    erRing_.resizeTo(std::max(kEarlyRingLength, longestTap + 1));
    zero(erRing_);
    erWrite_ = 0;

    // Above about 132 kHz a full-scale pre-delay no longer fits 3000 samples:
    // the lines grow with the rate (and keep their content otherwise).
    const int longestPreDelay = static_cast<int>(std::round(rate / 44100.0f * 1000.0f)) + 1;
    const int preDelayLength = std::max(kPreDelayLength, longestPreDelay);
    if (preDelayLength != preDelayLength_) {
        preDelayLength_ = preDelayLength;
        for (auto& ring : preDelayRing_)
            ring.resizeTo(preDelayLength_);
        preDelayWrite_ = 0;
    }

    for (auto& dc : dcBlock_)
        dc.DCBlockSet(0.997f);
    reverb_.setSampleRate(static_cast<int>(rate));

    haasRing_.resizeTo(std::max(1, static_cast<int>(0.0025f * rate)));
    zero(haasRing_);
    haasWrite_ = 0;
    haasDelay_ = static_cast<int>(0.002f * rate);

    erHighShelf_.setHS(-6.2f, 1750.0f, 2.0f);
    for (auto& f : lowShelf_)
        f.setLS(-1.0f, 160.0f, 4.0f);

    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}

void FxFreeverbRoomStereo::reset()
{
    zero(erRing_);
    for (auto& ring : preDelayRing_)
        zero(ring);
    zero(haasRing_);
    // The cabinet mixes the room into its outputs, so a reset must leave no
    // tail: the network, the filters and the DC blockers start from silence too.
    reverb_.clear();
    erHighShelf_.clearHistory();
    for (int c = 0; c < 2; ++c) {
        lowShelf_[c].clearHistory();
        lowPass_[c].clearHistory();
        highPass_[c].clearHistory();
        dcBlock_[c].x1 = 0.0f;
        dcBlock_[c].y1 = 0.0f;
    }
}

void FxFreeverbRoomStereo::process(const ProcessParam& param)
{
    float** in = param.inputs;
    float** out = param.outputs;
    const int n = param.iNumSamples;
    // Both channels are read and written whatever the channel count, so the
    // power fade covers both.
    processWithFade(in, out, n, 2, [&] { block(in, out, n); });
}

void FxFreeverbRoomStereo::block(float** in, float** out, int n)
{
    float* er = erSum_.resizeTo(n);
    float* preL = preLeft_.resizeTo(n);
    float* preR = preRight_.resizeTo(n);
    float* dryL = dryLeft_.resizeTo(n);
    float* dryR = dryRight_.resizeTo(n);
    if (n <= 0)
        return;
    std::memcpy(dryL, in[0], sizeof(float) * static_cast<size_t>(n));
    std::memcpy(dryR, in[1], sizeof(float) * static_cast<size_t>(n));

    // Indices, smoothed gains and filter states live in locals through the
    // loops: the output arrays might alias the members as far as the
    // compiler knows.
    float* ringL = preDelayRing_[0].data;
    float* ringR = preDelayRing_[1].data;
    const int preLength = preDelayLength_;
    const int preDelay = preDelay_;
    int write = preDelayWrite_;
    for (int i = 0; i < n; ++i) {
        ringL[write] = dryL[i];
        ringR[write] = dryR[i];
        if (++write >= preLength)
            write = 0;
        int read = write - preDelay;
        if (read < 0)
            read += preLength;
        preL[i] = ringL[read];
        preR[i] = ringR[read];
    }
    preDelayWrite_ = write;

    // The reflections feed their ring unfiltered; the shelf shapes what is heard.
    float* ring = erRing_.data;
    const int ringLength = erRing_.size;
    const std::array<int, 6> taps = taps_;
    int erWrite = erWrite_;
    FiltBiquad::Sampler erShelf = erHighShelf_.sampler();
    // The shelf's path chosen once for the block, not per sample.
    auto reflections = [&](auto shelf) {
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (size_t k = 0; k < taps.size(); ++k) {
                int read = erWrite - taps[k];
                if (read < 0)
                    read += ringLength;
                sum += kEarlyGains[k] * ring[read];
            }
            er[i] = shelf(sum);
            ring[erWrite] = 0.5f * (preL[i] + preR[i]) + 0.3f * sum;
            if (++erWrite >= ringLength)
                erWrite = 0;
        }
    };
    if (erShelf.scalarPath)
        reflections([&erShelf](float x) { return erShelf.stepScalar(x); });
    else
        reflections([&erShelf](float x) { return erShelf.stepVector(x); });
    erWrite_ = erWrite;
    erHighShelf_.keepState(erShelf);

    float* pre[2] = {preL, preR};
    reverb_.vDSP_process(pre, out, 2, n);

    // Per sample and channel: low shelf, mix with the reflections, low-pass,
    // high-pass, DC blocker; then the Haas delay on the right, mid and side
    // widening, and the wet and dry mix. One pass, so that the channels'
    // twelve recursions overlap.
    float* outL = out[0];
    float* outR = out[1];
    FiltBiquad::Sampler shelfL = lowShelf_[0].tickSampler(), shelfR = lowShelf_[1].tickSampler();
    FiltBiquad::Sampler lowPassL = lowPass_[0].tickSampler(), lowPassR = lowPass_[1].tickSampler();
    FiltBiquad::Sampler highPassL = highPass_[0].tickSampler(), highPassR = highPass_[1].tickSampler();
    FiltOnePole::DCBlockSampler dcL = dcBlock_[0].dcBlockSampler(), dcR = dcBlock_[1].dcBlockSampler();
    float level = level_;
    const float levelTarget = levelTarget_;
    float* haas = haasRing_.data;
    const int haasLength = haasRing_.size;
    const int haasDelay = haasDelay_;
    const float midGain = midGain_, sideGain = sideGain_, trim = trim_;
    int haasWrite = haasWrite_;
    float wet = wet_, drySum = drySum_;
    const float wetTarget = wetTarget_, drySumTarget = drySumTarget_;
    for (int i = 0; i < n; ++i) {
        float l = shelfL.stepScalar(outL[i]);
        float r = shelfR.stepScalar(outR[i]);
        level += 0.1f * (levelTarget - level);
        l = (kEarlyMix * er[i] + kReverbMix * l) * level;
        r = (kEarlyMix * er[i] + kReverbMix * r) * level;
        l = dcL.step(highPassL.stepScalar(lowPassL.stepScalar(l)));
        r = dcR.step(highPassR.stepScalar(lowPassR.stepScalar(r)));

        haas[haasWrite] = r;
        int read = haasWrite - haasDelay;
        if (read < 0)
            read += haasLength;
        const float delayed = haas[read];
        if (++haasWrite >= haasLength)
            haasWrite = 0;
        const float mid = 0.5f * (l + delayed) * midGain;
        const float side = 0.5f * (l - delayed) * sideGain;

        wet += 0.005f * (wetTarget - wet);
        drySum += 0.005f * (drySumTarget - drySum);
        outL[i] = (wet * ((mid + side) * trim) + dryL[i]) * drySum;
        outR[i] = (wet * ((mid - side) * trim) + dryR[i]) * drySum;
    }
    lowShelf_[0].keepState(shelfL);
    lowShelf_[1].keepState(shelfR);
    lowPass_[0].keepState(lowPassL);
    lowPass_[1].keepState(lowPassR);
    highPass_[0].keepState(highPassL);
    highPass_[1].keepState(highPassR);
    dcBlock_[0].keepState(dcL);
    dcBlock_[1].keepState(dcR);
    level_ = level;
    haasWrite_ = haasWrite;
    wet_ = wet;
    drySum_ = drySum;
}
