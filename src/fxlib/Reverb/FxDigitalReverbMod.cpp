#include "Reverb/FxDigitalReverbMod.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<int, FxDigitalReverbMod::kTaps> kTapLengths = {149, 517, 471, 142, 43, 104};
constexpr std::array<float, FxDigitalReverbMod::kTaps> kTapGains = {0.490154f, 0.48868f, 0.47646f,
                                                                      0.463416f, 0.439657f, 0.424322f};
constexpr float kEarlyFeedback = 0.3f;
constexpr float kShelfQ = 2.0f;

enum TypeNumber { kRoom = 3, kChamber = 4, kHall = 5, kPlate = 6 };

struct TypeRow {
    float roomMin, roomMax;
    float reverbLevel, damping, wet;
    float earlyShelfDb, earlyShelfHz;
    float toneShelfDb, toneShelfHz;
};

// ROOM, CHAMBER, HALL, PLATE.
constexpr TypeRow kTypeRows[4] = {
    {0.4f, 0.8f, 0.7f, 0.5f, 0.7f, -12.5f, 1500.0f, -6.0f, 4500.0f},
    {0.75f, 0.85f, 0.899f, 0.5f, 0.7f, -6.0f, 1750.0f, -6.0f, 3000.0f},
    {0.82f, 0.96f, 0.999f, 0.3f, 0.7f, -12.5f, 1424.0f, -12.0f, 1800.0f},
    {0.82f, 0.96f, 0.999f, 0.07f, 0.7f, -12.5f, 1424.0f, -12.0f, 6000.0f},
};

int typeNumberOf(float value)
{
    return boundedIndex(static_cast<double>(10.0f * value), -1, 100);
}

// Below 0.3 and from 0.7 the value selects no type, yet the text reads ROOM
// and PLATE there: kept, stored presets read that way.
std::wstring typeText(float value)
{
    return nameOfStep(static_cast<double>(value), {0.4, 0.5, 0.6}, {L"ROOM", L"CHAMBER", L"HALL", L"PLATE"});
}

constexpr float kTypeValues[] = {0.35f, 0.45f, 0.55f, 0.65f};
constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 0.3f},
    {.name = "Tone", .defaultValue = 0.6f},
    {.name = "Room Size", .defaultValue = 0.3f},
    {.name = "Type", .defaultValue = 0.41f, .text = typeText, .choices = kTypeValues},
    {.name = "Early Level", .defaultValue = 0.5f},
    {.name = "Reverb Level", .defaultValue = 0.5f},
    {.name = "Damping", .defaultValue = 0.5f},
    {.name = "Reverb Wet", .defaultValue = 0.7f},
};

} // namespace

FxDigitalReverbMod::FxDigitalReverbMod()
    : StereoFrame(kParams, Storage::AsGiven)
{
    ring_.assign(kRingLength, 0.0f);
    applyDefaults();
    mix_ = mixTarget_;
    early_ = earlyTarget_;
    reverb_ = reverbTarget_;
    onSampleRateChanged();
}

float FxDigitalReverbMod::earlyLevelRule(float x) const
{
    switch (type_) {
    case kRoom: return 0.999f;
    case kChamber: return 0.899f;
    case kHall: return x > 0.75f ? 0.699f * std::max(0.0f, 4.0f - 4.0f * x) : 0.699f;
    case kPlate: return x > 0.75f ? 0.499f * std::max(0.1f, 4.0f - 4.0f * x) : 0.499f;
    default: return 0.5f;
    }
}

void FxDigitalReverbMod::selectType(int type)
{
    const TypeRow& row = kTypeRows[type - kRoom];
    roomMin_ = row.roomMin;
    roomMax_ = row.roomMax;
    reapply({kRoomSize});
    setParameter(kReverbLevel, row.reverbLevel);
    setParameter(kDamping, row.damping);
    setParameter(kReverbWet, row.wet);
    const float nyquistSafe = rate();
    earlyShelf_.setHS(row.earlyShelfDb, clampBelowNyquist(row.earlyShelfHz, nyquistSafe), kShelfQ, rate());
    for (FiltBiquad& f : toneShelf_)
        f.setHS(row.toneShelfDb, clampBelowNyquist(row.toneShelfHz, nyquistSafe), kShelfQ, rate());
}

void FxDigitalReverbMod::applyParameter(int index, float value)
{
    // The derived values keep to the knob's travel, so a stray value never
    // makes a comb's loop gain reach 1 or a level run away.
    const float v = boundedUnit(value);
    switch (index) {
    case kMix:
        mixTarget_ = v;
        setParameter(kEarlyLevel, earlyLevelRule(v));
        break;
    case kTone:
        toneHz_ = 500.0f + 7500.0f * v;
        for (FiltBiquad& f : toneLowPass_)
            f.setLP(0.0f, clampBelowNyquist(toneHz_, rate()), 0.7f, rate());
        break;
    case kRoomSize:
        network_.setroomsize(roomMin_ + (roomMax_ - roomMin_) * v);
        break;
    case kType:
        type_ = typeNumberOf(value);
        if (type_ >= kRoom && type_ <= kPlate)
            selectType(type_);
        reapply({kMix});
        break;
    case kEarlyLevel:
        earlyTarget_ = v;
        break;
    case kReverbLevel:
        reverbTarget_ = v;
        break;
    case kDamping:
        network_.setdamp(v);
        break;
    case kReverbWet:
        network_.setwet(v);
        break;
    default:
        break;
    }
}

void FxDigitalReverbMod::reset()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    for (AutoBuffer* b : {&earlySum_, &reverbLeft_, &reverbRight_, &mixLeft_, &mixRight_})
        if (b->size > 0)
            std::fill_n(b->data, b->size, 0.0f);
    // Nothing of the tail is left: the combs' low-pass memories and the
    // filters' states go with the delay lines.
    network_.clear();
    earlyShelf_.clearHistory();
    for (int c = 0; c < 2; ++c) {
        toneShelf_[static_cast<size_t>(c)].clearHistory();
        toneLowPass_[static_cast<size_t>(c)].clearHistory();
    }
}

void FxDigitalReverbMod::onSampleRateChanged()
{
    const float fs = rate();
    // The tap lengths follow the rate; the ring holds the longest at every
    // rate (2048 samples up to about 174 kHz).
    int longest = 0;
    for (int k = 0; k < kTaps; ++k) {
        const float samples = fs * static_cast<float>(kTapLengths[static_cast<size_t>(k)]) / 44100.0f;
        taps_[static_cast<size_t>(k)] = boundedIndex(static_cast<double>(samples), 0, 1 << 22);
        longest = std::max(longest, taps_[static_cast<size_t>(k)]);
    }
    ring_.assign(static_cast<size_t>(std::max(kRingLength, longest + 1)), 0.0f);
    write_ = 0;
    for (AutoBuffer* b : {&earlySum_, &reverbLeft_, &reverbRight_, &mixLeft_, &mixRight_})
        b->reserve(maxBlockSize());
    network_.reserveBlock(maxBlockSize());
    network_.setSampleRate(static_cast<int>(fs));
    // The stored values as they were: the type's row would otherwise replace
    // parameters 4 to 7 before they are applied.
    std::array<float, kNumParams> stored{};
    for (int i = 0; i < kNumParams; ++i)
        stored[static_cast<size_t>(i)] = value(i);
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, stored[static_cast<size_t>(i)]);
}

void FxDigitalReverbMod::block(float** in, float** out, int channels, int n)
{
    mix_ += 0.1f * (mixTarget_ - mix_);
    early_ += 0.1f * (earlyTarget_ - early_);
    reverb_ += 0.1f * (reverbTarget_ - reverb_);

    float* er = earlySum_.resizeTo(n);
    float* revL = reverbLeft_.resizeTo(n);
    float* revR = reverbRight_.resizeTo(n);
    float* mixL = mixLeft_.resizeTo(n);
    float* mixR = mixRight_.resizeTo(n);

    // The reflections: the taps read before the sample is written.
    {
        float* ring = ring_.data();
        const int length = static_cast<int>(ring_.size());
        const float* left = in[0];
        const float* right = channels > 1 ? in[1] : nullptr;
        const std::array<int, kTaps> taps = taps_;
        int w = write_;
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < kTaps; ++k) {
                int index = w - taps[static_cast<size_t>(k)];
                if (index < 0)
                    index += length;
                sum += kTapGains[static_cast<size_t>(k)] * ring[index];
            }
            const float u = right == nullptr ? left[i] : 0.5f * (left[i] + right[i]);
            ring[w] = u + kEarlyFeedback * sum;
            er[i] = sum;
            if (++w >= length)
                w = 0;
        }
        write_ = w;
    }
    const auto count = static_cast<unsigned>(n);
    earlyShelf_.vDSP_process(er, er, count);

    float* reverbOut[2] = {revL, revR};
    network_.vDSP_process(in, reverbOut, channels, n);

    float* mixes[2] = {mixL, mixR};
    const float earlyLevel = early_, reverbLevel = reverb_, mix = mix_;
    for (int c = 0; c < channels; ++c) {
        float* rev = reverbOut[c];
        float* m = mixes[c];
        toneShelf_[static_cast<size_t>(c)].vDSP_process(rev, rev, count);
        for (int i = 0; i < n; ++i)
            m[i] = earlyLevel * er[i] + reverbLevel * rev[i];
        toneLowPass_[static_cast<size_t>(c)].vDSP_process(m, m, count);
    }
    for (int c = 0; c < channels; ++c) {
        const float* x = in[c];
        const float* m = mixes[c];
        float* y = out[c];
        for (int i = 0; i < n; ++i)
            y[i] = mix * m[i] + x[i];
    }
}
