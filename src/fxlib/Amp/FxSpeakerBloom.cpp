#include "Amp/FxSpeakerBloom.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kProfileCount = static_cast<int>(kCabProfiles.size());

constexpr float kDetectorLowEdgeHz = 70.0f;
constexpr float kDetectorHighEdgeHz = 150.0f;
constexpr float kDetectorQ = 0.7f;
constexpr float kBloomGainDb = 6.0f;
constexpr float kBiasPerEnvelope = 0.2f;

// The row a speaker-profile value selects, or -1 when it selects none: the
// top of the range still lands in the last row (int of 3.99).
int profileRow(float v)
{
    const float row = v * (static_cast<float>(kProfileCount) - 0.01f);
    return row >= 0.0f && row < static_cast<float>(kProfileCount) ? static_cast<int>(row) : -1;
}

// Below 0 the resonance would give the bloom peak a Q of 0 or less, so the
// knobs are held to their travel; the profile value is kept as given (a value
// beyond the table selects no row and reads as a custom speaker).
constexpr FxParam kParams[] = {
    {.name = "Bloom", .defaultValue = 1.0f},
    {.name = "Frequency", .defaultValue = 0.6f},
    {.name = "Resonance", .defaultValue = 0.6f},
    {.name = "Feedback", .defaultValue = 1.0f},
    {.name = "SpeakerProfile", .defaultValue = 0.0f, .storage = Storage::AsGiven},
};

} // namespace

FxSpeakerBloom::FxSpeakerBloom()
    : MonoFrame(kParams)
    , profile_(kCabProfiles[0].profile)
{
    // The profile's row is selected last, once the push-pull stage is set.
    reapply({kBloom, kFrequency, kResonance, kFeedback});
    onSampleRateChanged();
    pushPull_.setPreGain(1.0f);
    pushPull_.setPostGain(1.0f);
    pushPull_.setFixedBias(0.0f);
    pushPull_.setBiasLimit(0.3f);
    pushPull_.setDynamicBiasAttack(0.05f);
    pushPull_.setCurveType(0);
    setSpeakerProfile(0);
}

void FxSpeakerBloom::applyParameter(int index, float v)
{
    switch (index) {
    case kBloom:
        bloomAmount_ = v;
        break;
    case kFrequency:
        bloomFrequencyHz_ = 50.0f * v + 80.0f;
        break;
    case kResonance:
        bloomResonance_ = 2.5f * v + 0.5f;
        break;
    case kFeedback:
        feedbackAmount_ = v * profile_.feedbackScale;
        break;
    case kSpeakerProfile:
        setSpeakerProfile(profileRow(v));
        break;
    default:
        break;
    }
}

std::wstring FxSpeakerBloom::getParameterText(int index)
{
    const float v = value(index);
    switch (index) {
    case kBloom:
        return wstringWithFormat(L"Bloom: %.0f%%", 100.0f * v);
    case kFrequency:
        return wstringWithFormat(L"Frequency: %.0f Hz", 50.0f * v + 80.0f);
    case kResonance:
        return wstringWithFormat(L"Resonance: %.1f", 2.5f * v + 0.5f);
    case kFeedback:
        return wstringWithFormat(L"Feedback: %.0f%%", 100.0f * v);
    case kSpeakerProfile: {
        const int row = profileRow(v);
        return row < 0 ? L"Speaker: Custom" : kCabProfiles[static_cast<size_t>(row)].text;
    }
    default:
        return L"";
    }
}

void FxSpeakerBloom::setSpeakerProfile(int row)
{
    if (row < 0 || row >= kProfileCount)
        return;
    selectedProfile_ = row;
    profile_ = kCabProfiles[static_cast<size_t>(row)].profile;
    applyProfile();
}

void FxSpeakerBloom::loadCabProfile(const CabProfile& profile)
{
    profile_ = profile;
    applyProfile();
}

void FxSpeakerBloom::applyProfile()
{
    setParameter(kFrequency, (profile_.bloomFrequencyHz - 80.0f) / 50.0f);
    setParameter(kResonance, (profile_.bloomResonance - 0.5f) / 2.5f);
    reapply({kFeedback});
    cabinetPeak_.setPK(profile_.cabinetPeakGainDb, profile_.cabinetPeakFrequencyHz, profile_.cabinetPeakQ, rate());
    pushPull_.setDynamicBiasGain(profile_.dynamicBiasGain);
}

void FxSpeakerBloom::reset()
{
    // Filter states and the envelope would otherwise ring the signal from
    // before a power cycle into the fade-in.
    follower_.envelope = 0.0f;
    for (FiltBiquad& f : detectorHighPass_)
        f.clearBuffer();
    for (FiltBiquad& f : detectorLowPass_)
        f.clearBuffer();
    bloomPeak_.clearBuffer();
    cabinetPeak_.clearBuffer();
    pushPull_.reset();
}

void FxSpeakerBloom::onSampleRateChanged()
{
    detector_.reserve(maxBlockSize());
    follower_.design(rate());
    for (FiltBiquad& f : detectorHighPass_)
        f.setHP(0.0f, kDetectorLowEdgeHz, kDetectorQ, rate());
    for (FiltBiquad& f : detectorLowPass_)
        f.setLP(0.0f, kDetectorHighEdgeHz, kDetectorQ, rate());
    bloomPeak_.setPK(0.0f, bloomFrequencyHz_, bloomResonance_, rate());
    cabinetPeak_.setPK(profile_.cabinetPeakGainDb, profile_.cabinetPeakFrequencyHz, profile_.cabinetPeakQ, rate());
}

void FxSpeakerBloom::processBlock(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    float* detector = detector_.resizeTo(n);
    detectorHighPass_[0].process(in, detector, count);
    detectorHighPass_[1].process(detector, detector, count);
    detectorLowPass_[0].process(detector, detector, count);
    detectorLowPass_[1].process(detector, detector, count);

    const float bloomGainDb = kBloomGainDb * bloomAmount_;
    const FiltBiquad::PeakShape bloomShape = FiltBiquad::peakShape(bloomGainDb, bloomFrequencyHz_, rate());
    // The push-pull stage's front end follows sample by sample (its bias
    // moves with the envelope); its knees then shape a chunk at a time.
    NonLinearPushPull::FrontEnd front = pushPull_.frontEnd();
    constexpr int kChunk = 64;
    for (int at = 0; at < n; at += kChunk) {
        const int m = std::min(kChunk, n - at);
        float v[kChunk], shift[kChunk];
        for (int j = 0; j < m; ++j) {
            const int i = at + j;
            // The envelope is read from the follower where it is used: a local
            // copy would be spilled around the filter calls.
            follower_.follow(std::fabs(detector[i]));

            // The peak's width follows the low band's level: a driven speaker
            // rings narrower and longer.
            bloomPeak_.setPK(bloomShape, bloomResonance_ + envelopeToQ_ * std::sqrt(follower_.envelope));
            float wet = bloomPeak_.tick(in[i]);
            if (feedbackAmount_ > 0.0f) {
                const float t = cabinetPeak_.tick(wet);
                wet = (1.0f - feedbackAmount_) * wet + feedbackAmount_ * t;
            }
            front.dynamicBiasGain = profile_.dynamicBiasGain - kBiasPerEnvelope * follower_.envelope;
            v[j] = front(wet, shift[j]);
        }
        pushPull_.shape(v, shift, v, m);
        for (int j = 0; j < m; ++j)
            out[at + j] = (1.0f - bloomAmount_) * in[at + j] + bloomAmount_ * v[j];
    }
    pushPull_.keep(front);
    pushPull_.setDynamicBiasGain(front.dynamicBiasGain);
}
