#include "Amp/MultiBandNoiseReduct.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond 0..1 the ratio turns negative and lifts a quiet band by hundreds of
// dB, past the float range.
constexpr FxParam kParams[] = {
    {.name = "LowCrossover", .defaultValue = 0.0f},
    {.name = "HighCrossover", .defaultValue = 1.0f},
    {.name = "Threshold", .defaultValue = 0.0f},
    {.name = "KneeWidth", .defaultValue = 0.2f},
    {.name = "Ratio", .defaultValue = 0.0263f},
};

constexpr float kSplitQ = 0.7f;

} // namespace

MultiBandNoiseReduct::MultiBandNoiseReduct()
    : MonoFrame(kParams)
{
    lowSplit_.setLP(0.0f, lowCrossoverHz_, kSplitQ, rate());
    highSplit_.setLP(0.0f, highCrossoverHz_, kSplitQ, rate());
    applyDefaults();
    onSampleRateChanged();
}

void MultiBandNoiseReduct::applyParameter(int index, float v)
{
    switch (index) {
    case kLowCrossover:
        lowCrossoverHz_ = 950.0f * v + 50.0f;
        lowSplit_.setLP(0.0f, lowCrossoverHz_, kSplitQ, rate());
        break;
    case kHighCrossover:
        highCrossoverHz_ = 6900.0f * v + 1100.0f;
        highSplit_.setLP(0.0f, highCrossoverHz_, kSplitQ, rate());
        break;
    case kThreshold:
        thresholdDb_ = 60.0f * v - 60.0f;
        configureMidExpander();
        break;
    case kKneeWidth:
        kneeWidthDb_ = 50.0f * v;
        configureMidExpander();
        break;
    case kRatio:
        ratio_ = 19.0f * v + 1.0f;
        configureMidExpander();
        break;
    default:
        break;
    }
}

void MultiBandNoiseReduct::configureMidExpander()
{
    Expander& e = midExpander_;
    const float fs = rate();
    e.follower = {.attackSeconds = 0.003f, .releaseSeconds = 0.015f};
    e.follower.design(fs);
    e.knee = dynamics::SoftKnee::centred(thresholdDb_, ratio_, kneeWidthDb_);
}

std::wstring MultiBandNoiseReduct::getParameterText(int index)
{
    switch (index) {
    case kLowCrossover:
        return wstringWithFormat(L"Low %1.2f Hz", lowCrossoverHz_);
    case kHighCrossover:
        return wstringWithFormat(L"High %1.2f Hz", highCrossoverHz_);
    case kThreshold:
        return wstringWithFormat(L"Thres %1.2f dB", thresholdDb_);
    case kKneeWidth:
        return wstringWithFormat(L"KneeWidth %1.2f dB", kneeWidthDb_);
    case kRatio:
        return wstringWithFormat(L"Ratio %1.2f", ratio_);
    default:
        return FxFrame::getParameterText(index);
    }
}

void MultiBandNoiseReduct::reset()
{
    midExpander_.follower.envelope = 0.0f;
    // The split filters would otherwise ring out the signal from before a
    // power cycle.
    lowSplit_.clearBuffer();
    highSplit_.clearBuffer();
}

void MultiBandNoiseReduct::onSampleRateChanged()
{
    mid_.reserve(maxBlockSize());
    low_.reserve(maxBlockSize());
    reapply({kLowCrossover, kHighCrossover, kThreshold, kKneeWidth, kRatio});
}

void MultiBandNoiseReduct::core_process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    float* mid = mid_.resizeTo(n);
    float* low = low_.resizeTo(n);
    highSplit_.process(in, mid, count);
    lowSplit_.process(mid, low, count);

    // The high band is x - M and the middle band M - L, so the sum of the
    // three bands is x plus whatever the expander took from the middle band.
    // Adding only that change keeps the output bit-exact at rest.
    Expander& e = midExpander_;
    for (int i = 0; i < n; ++i) {
        const float band = mid[i] - low[i];
        float expanded = band;
        if (midExpanderOn_) {
            const float level = dynamics::levelDb(e.follower.follow(std::fabs(band)));
            const float gainDb = dynamics::downwardExpanderGainDb(level, e.knee);
            if (gainDb != 0.0f)
                expanded = band * dbToGain(gainDb);
        }
        out[i] = in[i] + (expanded - band);
    }
}
