#include "Cab/HDEngineCab.h"

#include "Cab/CabSection.h"
#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/filters/LanePairs.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct RoomSetting {
    float size, level, preDelay;
};

constexpr RoomSetting kRoomA{0.5f, 0.3f, 0.42f}; // the most common room, also row 0's

// Room microphone per cabinet row (room parameters 3, 0 and 7).
constexpr std::array<RoomSetting, 51> kRoomByRow = [] {
    std::array<RoomSetting, 51> t{};
    for (auto& r : t)
        r = kRoomA;
    t[1] = {0.11f, 0.3f, 0.16f};
    t[2] = {0.11f, 0.3f, 0.005f};
    t[3] = {0.5f, 0.8f, 0.75f};
    t[9] = {0.4f, 0.3f, 0.35f};
    for (int r : {5, 6, 8, 10, 12, 26})
        t[static_cast<size_t>(r)] = {0.35f, 0.4f, 0.2f};
    for (int r : {7, 15, 16, 17, 18, 38})
        t[static_cast<size_t>(r)] = {0.5f, 0.5f, 0.45f};
    for (int r : {11, 20, 27, 28, 32})
        t[static_cast<size_t>(r)] = {0.6f, 0.8f, 0.35f};
    for (int r : {13, 14, 19, 25})
        t[static_cast<size_t>(r)] = {0.2f, 0.4f, 0.18f};
    for (int r : {33, 39})
        t[static_cast<size_t>(r)] = {0.57f, 0.3f, 0.2f};
    return t;
}();

// "Studio" puts the room microphone closer in a drier room: a smaller room,
// less of it, and earlier reflections than the cabinet's own room ("Reality").
constexpr float kStudioSize = 0.6f;
constexpr float kStudioLevel = 0.6f;
constexpr float kStudioPreDelay = 0.5f;

struct ShelfSetting {
    unsigned row;
    float lowDb, highDb;
};
constexpr ShelfSetting kShelves[] = {{1, 2.1f, 3.1f}, {2, 1.5f, 2.5f}, {5, 3.0f, 2.5f},
                                     {8, 0.0f, 2.5f}, {10, 3.0f, 4.0f}, {12, 2.0f, 3.25f}};
constexpr float kLowShelfHz = 150.0f;
constexpr float kHighShelfHz = 2700.0f;
constexpr float kShelfSlope = 4.0f;

// The room signal is heard at the level of a microphone: the simulator's 0.2
// and the makeup 2.
constexpr float kRoomScale = 0.4f;
constexpr float kMixSmoothing = 0.01f;

const wchar_t* const kMic1TypeTexts[5] = {L"Bypass (Mic1)", L"SM57 (Mic1)", L"MD421 (Mic1)", L"R121 (Mic1)",
                                          L"C414 (Mic1)"};
const wchar_t* const kMic2TypeTexts[5] = {L"Bypass (Mic2)", L"SM57 (Mic2)", L"MD421 (Mic2)", L"R121 (Mic2)",
                                          L"C414 (Mic2)"};

unsigned rowFromValue(float value)
{
    const float r = std::round(value * 1000.0f) + 1.0f;
    // Negative rows wrap as unsigned numbers, so they (and NaN) land on 50.
    if (!(r >= 0.0f) || r >= 50.0f)
        return 50;
    return static_cast<unsigned>(r);
}

unsigned micTypeFromValue(float value)
{
    const float r = std::round(value * 1000.0f);
    return r >= 0.0f && r <= 3.0f ? static_cast<unsigned>(r) + 1 : 0;
}

std::wstring panText(float value)
{
    if (value < 0.5f)
        return wstringWithFormat(L"%1.1f L", (1.0f - 2.0f * value) * 50.0f);
    if (value == 0.5f)
        return L"0 (Center)";
    return wstringWithFormat(L"%1.1f R", (value - 0.5f) * 2.0f * 50.0f);
}

// A text law of a knob read in hundredths, "%1.1f" inside Format.
template <const wchar_t* Format>
std::wstring hundredthsText(float value)
{
    return wstringWithFormat(Format, value * 100.0f);
}
constexpr wchar_t kPercent[] = L"%1.1f";
constexpr wchar_t kMic1Position[] = L"Mic1 Position %1.1f";
constexpr wchar_t kMic1Distance[] = L"Mic1 Distance %1.1f";
constexpr wchar_t kMic2Position[] = L"Mic2 Position %1.1f";
constexpr wchar_t kMic2Distance[] = L"Mic2 Distance %1.1f";

constexpr std::array<float, 51> kCabinetValues = [] {
    std::array<float, 51> rows{};
    for (int i = 0; i <= 50; ++i)
        rows[static_cast<size_t>(i)] = static_cast<float>(i) / 1000.0f;
    return rows;
}();
constexpr std::array<float, 4> kMicTypeValues = {0.0f, 0.001f, 0.002f, 0.003f};

constexpr std::array<const wchar_t*, 2> kMuteTexts = {L"Unmute", L"Mute"};
constexpr std::array<const wchar_t*, 2> kMic1MuteTexts = {L"Unmute (Mic1)", L"Mute (Mic1)"};
constexpr std::array<const wchar_t*, 2> kRoomMuteTexts = {L"Unmute (MicRoom)", L"Mute (MicRoom)"};
constexpr std::array<const wchar_t*, 2> kRoomModeTexts = {L"Reality", L"Studio"};

// The texts of the stored values (the cabinet, the microphone types and the
// faders read the effect's state instead); the labels read above 0.5. A
// value that is not a number stores the default.
using C = HDEngineCab;
constexpr FxParam kParams[C::kNumParams] = {
    {.name = "Cabinet", .defaultValue = 0.0f, .choices = kCabinetValues},
    {.name = "OutputLevel", .defaultValue = 0.8f},
    switchParam("OutputMute", 0.0f, kMuteTexts),
    {.name = "Mic1Type", .defaultValue = 0.0f, .choices = kMicTypeValues},
    {.name = "Mic1Level", .defaultValue = 0.75f},
    switchParam("Mic1Mute", 0.0f, kMic1MuteTexts),
    {.name = "Mic1Position", .defaultValue = 0.0f, .text = hundredthsText<kMic1Position>},
    {.name = "Mic1Distance", .defaultValue = 0.0f, .text = hundredthsText<kMic1Distance>},
    {.name = "Mic1Pan", .defaultValue = 0.5f, .text = panText},
    {.name = "Mic2Type", .defaultValue = 0.001f, .choices = kMicTypeValues},
    {.name = "Mic2Level", .defaultValue = 0.75f},
    // The second microphone's mute reads as the output's.
    switchParam("Mic2Mute", 1.0f, kMuteTexts),
    {.name = "Mic2Position", .defaultValue = 0.0f, .text = hundredthsText<kMic2Position>},
    {.name = "Mic2Distance", .defaultValue = 0.0f, .text = hundredthsText<kMic2Distance>},
    {.name = "Mic2Pan", .defaultValue = 0.5f, .text = panText},
    {.name = "RoomLevel", .defaultValue = 0.5f, .text = hundredthsText<kPercent>},
    switchParam("RoomMute", 0.0f, kRoomMuteTexts),
    {.name = "RoomWidth", .defaultValue = 0.5f, .text = hundredthsText<kPercent>},
    switchParam("RoomMode", 0.0f, kRoomModeTexts),
    {.name = "MicBlend", .defaultValue = 0.5f},
    {.name = "Mic1User", .defaultValue = 0.0f},
    {.name = "Mic1UserInvert", .defaultValue = 0.0f},
    {.name = "Mic1UserRate", .defaultValue = 0.0f},
    {.name = "Mic1UserBypass", .defaultValue = 1.0f},
    {.name = "Mic2User", .defaultValue = 0.0f},
    {.name = "Mic2UserInvert", .defaultValue = 0.0f},
    {.name = "Mic2UserRate", .defaultValue = 0.0f},
    {.name = "Mic2UserBypass", .defaultValue = 1.0f},
};

} // namespace

void HDEngineCab::MixerFader::setLevel(float value)
{
    if (value < 0.2f)
        level = value / 0.2f * 42.0f - 90.0f;
    else if (value < 0.4f)
        level = (value - 0.2f) / 0.2f * 24.0f - 48.0f;
    else if (value < 0.6f)
        level = (value - 0.4f) / 0.2f * 12.0f - 24.0f;
    else if (value < 0.8f)
        level = (value - 0.6f) / 0.2f * 12.0f - 12.0f;
    else
        level = (value - 0.8f) / 0.2f * 12.0f;
    gain = dbToGain(level);
    if (!(gain > 0.000035f))
        gain = 0.0f;
}

void HDEngineCab::MixerFader::process(float* x, int n)
{
    process(x, nullptr, n);
}

void HDEngineCab::MixerFader::process(float* x, float* second, int n)
{
    const float target = mute ? 0.0f : gain;
    float s = smoothedGain;
    if (s + (target - s) * coefficient == s) {
        // The glide has settled: every sample would take this same gain.
        for (int k = 0; k < n; ++k)
            x[k] *= s;
        for (int k = 0; second != nullptr && k < n; ++k)
            second[k] *= s;
        return;
    }
    for (int k = 0; k < n; ++k) {
        s += (target - s) * coefficient;
        x[k] *= s;
        if (second != nullptr)
            second[k] *= s;
    }
    smoothedGain = s;
}

namespace {

// A glide state that went non-finite (an infinite target) is put at its
// target, or at rest when that is not finite either.
void settleIfNonFinite(float& state, float target, float rest)
{
    if (!std::isfinite(state))
        state = std::isfinite(target) ? target : rest;
}

} // namespace

HDEngineCab::HDEngineCab()
    : FxFrame(kParams, Storage::NanAsDefault)
{
    row_ = 1;
    mic1Type_ = mic2Type_ = 1;
    // The microphones carry the direct sound; the room microphone adds only
    // the room: its pre-delay, reflections and tail.
    room_.setDirectSound(false);
    room_.powerOn(true);
    pan1_ = pan1Target_ = pan2_ = pan2Target_ = 0.5f;
    blend1_ = blend1Target_ = blend2_ = blend2Target_ = 1.0f;
    makeup_ = 2.0f;
    applyDefaults();
    // The loaders play 12 dB down; no parameter of the cabinet changes it.
    for (auto& loader : loaders_)
        loader.setParameter(IRLoader::kLevel, -12.0f);
    onSampleRateChanged();
}

void HDEngineCab::updateCabCoef()
{
    shelves_[kLeftLow].setLS(0.0f, kLowShelfHz, kShelfSlope, rate());
    shelves_[kLeftHigh].setHS(0.0f, kHighShelfHz, kShelfSlope, rate());
    shelves_[kRightLow].setLS(0.0f, kLowShelfHz, kShelfSlope, rate());
    shelves_[kRightHigh].setHS(0.0f, kHighShelfHz, kShelfSlope, rate());
    sims_[kSim1Left].setType(row_, mic1Type_);
    sims_[kSim1Right].setType(row_, mic1Type_);
    sims_[kSim2Left].setType(row_, mic2Type_);
    sims_[kSim2Right].setType(row_, mic2Type_);
    applyRoomSettings();
    for (const auto& s : kShelves) {
        if (s.row != row_)
            continue;
        shelves_[kLeftLow].setLS(s.lowDb, kLowShelfHz, kShelfSlope, rate());
        shelves_[kLeftHigh].setHS(s.highDb, kHighShelfHz, kShelfSlope, rate());
        shelves_[kRightLow].setLS(s.lowDb, kLowShelfHz, kShelfSlope, rate());
        shelves_[kRightHigh].setHS(s.highDb, kHighShelfHz, kShelfSlope, rate());
    }
}

void HDEngineCab::applyRoomSettings()
{
    const RoomSetting r = kRoomByRow[std::min<size_t>(row_, kRoomByRow.size() - 1)];
    room_.setParameter(FxFreeverbRoomStereo::kRoomSize, studio_ ? r.size * kStudioSize : r.size);
    room_.setParameter(FxFreeverbRoomStereo::kLevel, studio_ ? r.level * kStudioLevel : r.level);
    room_.setParameter(FxFreeverbRoomStereo::kPreDelay, studio_ ? r.preDelay * kStudioPreDelay : r.preDelay);
}

void HDEngineCab::applyParameter(int index, float value)
{
    switch (index) {
    case kCabinet:
        row_ = rowFromValue(value);
        updateCabCoef();
        break;
    case kOutputLevel:
        faders_[kFaderOutLeft].setLevel(value);
        faders_[kFaderOutRight].setLevel(value);
        break;
    case kOutputMute:
        faders_[kFaderOutLeft].mute = faders_[kFaderOutRight].mute = value > 0.5f;
        break;
    case kMic1Type:
        mic1Type_ = micTypeFromValue(value);
        updateCabCoef();
        break;
    case kMic1Level:
        faders_[kFaderMic1Left].setLevel(value);
        faders_[kFaderMic1Right].setLevel(value);
        break;
    case kMic1Mute:
        faders_[kFaderMic1Left].mute = faders_[kFaderMic1Right].mute = value > 0.5f;
        break;
    case kMic1Position:
    case kMic1Distance:
        sims_[kSim1Left].setPosition(this->value(kMic1Position), 0.0f, this->value(kMic1Distance));
        sims_[kSim1Right].setPosition(this->value(kMic1Position), 0.0f, this->value(kMic1Distance));
        break;
    case kMic1Pan:
        // Pans and the blend glide; held to 0..1, their weights never
        // overflow on the way back from a value far outside.
        pan1Target_ = boundedUnit(value);
        break;
    case kMic2Type:
        mic2Type_ = micTypeFromValue(value);
        updateCabCoef();
        break;
    case kMic2Level:
        faders_[kFaderMic2Left].setLevel(value);
        faders_[kFaderMic2Right].setLevel(value);
        break;
    case kMic2Mute:
        faders_[kFaderMic2Left].mute = faders_[kFaderMic2Right].mute = value > 0.5f;
        break;
    case kMic2Position:
    case kMic2Distance:
        sims_[kSim2Left].setPosition(this->value(kMic2Position), 0.0f, this->value(kMic2Distance));
        sims_[kSim2Right].setPosition(this->value(kMic2Position), 0.0f, this->value(kMic2Distance));
        break;
    case kMic2Pan:
        pan2Target_ = boundedUnit(value);
        break;
    case kRoomLevel:
        roomLevel_ = value;
        roomFader_.setLevel(value);
        break;
    case kRoomMute:
        roomMute_ = roomFader_.mute = value >= 0.5f;
        break;
    case kRoomWidth:
        room_.setParameter(FxFreeverbRoomStereo::kWidth, value);
        break;
    case kRoomMode:
        studio_ = value >= 0.5f;
        applyRoomSettings();
        break;
    case kMicBlend:
        value = boundedUnit(value);
        if (value <= 0.5f) {
            blend1Target_ = 1.0f;
            blend2Target_ = 2.0f * value;
        } else {
            blend1Target_ = 2.0f * (1.0f - value);
            blend2Target_ = 1.0f;
        }
        break;
    case kMic1User:
        user1_ = value > 0.5f;
        break;
    case kMic2User:
        user2_ = value > 0.5f;
        break;
    case kMic1UserInvert:
    case kMic1UserRate:
    case kMic1UserBypass:
    case kMic2UserInvert:
    case kMic2UserRate:
    case kMic2UserBypass: {
        const bool second = index >= kMic2User;
        const int role = index - (second ? kMic2UserInvert : kMic1UserInvert);
        const int loaderParam = role == 0 ? IRLoader::kInvert : role == 1 ? IRLoader::kResponseRate : IRLoader::kBypass;
        loaders_[second ? kLoader2Left : kLoader1Left].setParameter(loaderParam, value);
        loaders_[second ? kLoader2Right : kLoader1Right].setParameter(loaderParam, value);
        break;
    }
    default:
        break;
    }
}

std::wstring HDEngineCab::faderText(int index, const MixerFader& f) const
{
    if (value(index) > 0.0f)
        return wstringWithFormat(L"%1.1f dB", f.level);
    return L"-Inf dB";
}

std::wstring HDEngineCab::getParameterText(int index)
{
    switch (index) {
    case kCabinet: return wstringWithFormat(L"%s", sims_[kSim1Left].getName());
    case kOutputLevel: return faderText(index, faders_[kFaderOutLeft]);
    case kMic1Type: return kMic1TypeTexts[mic1Type_];
    case kMic1Level: return faderText(index, faders_[kFaderMic1Left]);
    case kMic2Type: return kMic2TypeTexts[mic2Type_];
    case kMic2Level: return faderText(index, faders_[kFaderMic2Left]);
    default: return FxFrame::getParameterText(index, value(index));
    }
}

std::wstring HDEngineCab::getParameterText(int, float value)
{
    return knobText(value);
}

void HDEngineCab::reset()
{
    for (auto& sim : sims_)
        sim.reset();
    room_.reset();
    // A reset leaves no tail: the user responses' histories and the output
    // shelves' memories are cleared as well.
    for (auto& loader : loaders_)
        loader.reset();
    for (auto& s : shelves_)
        s.clearHistory();
    // Faders, pans, blend and meters keep their state across a reset; only
    // a state an infinite value made non-finite is put back.
    for (auto& f : faders_)
        settleIfNonFinite(f.smoothedGain, 0.0f, 0.0f);
    settleIfNonFinite(roomFader_.smoothedGain, 0.0f, 0.0f);
    settleIfNonFinite(pan1_, pan1Target_, 0.5f);
    settleIfNonFinite(pan2_, pan2Target_, 0.5f);
    settleIfNonFinite(blend1_, blend1Target_, 1.0f);
    settleIfNonFinite(blend2_, blend2Target_, 1.0f);
    for (auto& m : meters_) {
        settleIfNonFinite(m.envelope, 0.0f, 0.0f);
        settleIfNonFinite(m.last, 0.0f, 0.0f);
    }
    publishMeters();
}

void HDEngineCab::publishMeters()
{
    for (size_t k = 0; k < meters_.size(); ++k)
        meterEnvelopes_[k].store(meters_[k].envelope, std::memory_order_relaxed);
}

void HDEngineCab::onSampleRateChanged()
{
    const float rate = this->rate();
    for (AutoBuffer* b : {&mic1Left_, &mic1Right_, &mic2Left_, &mic2Right_, &roomLeft_, &roomRight_, &roomSignalLeft_,
                          &roomSignalRight_, &roomSideLeft_, &roomSideRight_})
        b->reserve(maxBlockSize());
    for (auto& sim : sims_) {
        sim.setSampleRate(rate);
        sim.reserveBlock(maxBlockSize());
    }
    room_.prepare(rate, maxBlockSize());
    const float faderCoefficient = onePoleCoefficient(0.01f, rate);
    for (auto& f : faders_)
        f.coefficient = faderCoefficient;
    roomFader_.coefficient = faderCoefficient;
    const float meterCoefficient = onePoleCoefficient(0.05001f, rate);
    for (auto& m : meters_)
        m.attack = m.release = meterCoefficient;
    for (auto& loader : loaders_)
        loader.setParameter(IRLoader::kHostRate, rate);
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, value(i));
}

void HDEngineCab::process(const ProcessParam& param)
{
    const int channels = param.iChannels;
    const int n = param.iNumSamples;
    processWithFade(param, [&] {
        if (channels < 1 || n < 1)
            return;
        const bool stereo = channels != 1;
        float* inR = stereo ? param.inputs[1] : nullptr;
        float* outR = stereo ? param.outputs[1] : nullptr;
        // The shelves belong to the effect's sound: inside the body, so the
        // bypass copy of a switched-off cabinet stays exact. They follow the
        // meters; in stereo, when all four run, they step in the meters' pass.
        const bool shelvesInBlock = stereo && cabSectionsTogether(shelves_[kLeftLow], shelves_[kLeftHigh],
                                                                  shelves_[kRightLow], shelves_[kRightHigh]);
        block(param.inputs[0], inR, param.outputs[0], outR, n, channels, shelvesInBlock);
        const auto un = static_cast<unsigned>(n);
        if (!stereo) {
            runCabSection(shelves_[kLeftLow], param.outputs[0], un);
            runCabSection(shelves_[kLeftHigh], param.outputs[0], un);
        } else if (!shelvesInBlock) {
            runCabSections(shelves_[kLeftLow], shelves_[kLeftHigh], param.outputs[0], shelves_[kRightLow],
                           shelves_[kRightHigh], outR, un);
        }
    });
}

namespace {

// The six level meters as the lanes of two registers: meters 0 to 3, then 4
// and 5 (lanes 2 and 3 idle). Each lane takes LevelMeter::feed's float
// operations: every envelope decays, and one whose input lies above it then
// takes the attack step, picked rather than branched to.
struct MeterLanes {
    using Lanes = platform::FloatsOf<platform::Isa::Baseline>;
    // A sample's inputs to meters 0 to 3 and to 4 and 5.
    struct Levels {
        Lanes first, second;
    };
    Lanes envelope[2], attack[2], release[2];

    explicit MeterLanes(const std::array<HDEngineCab::LevelMeter, 6>& m)
    {
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < 4; ++j) {
                const size_t k = static_cast<size_t>(4 * r + j);
                const bool on = k < m.size();
                envelope[r][j] = on ? m[k].envelope : 0.0f;
                attack[r][j] = on ? m[k].attack : 0.0f;
                release[r][j] = on ? m[k].release : 0.0f;
            }
    }
    [[gnu::always_inline]] void feed(const Levels& x)
    {
        step(0, x.first);
        step(1, x.second);
    }
    [[gnu::always_inline]] void step(int r, Lanes x)
    {
        Lanes e = envelope[r];
        e -= e * release[r];
        const Lanes attacked = e + (x - e) * attack[r];
        envelope[r] = x > e ? attacked : e;
    }
    // The envelopes back, and each meter's last input (the block's last
    // sample's).
    void keep(std::array<HDEngineCab::LevelMeter, 6>& m, const Levels& last) const
    {
        for (size_t k = 0; k < m.size(); ++k) {
            const int r = static_cast<int>(k / 4), j = static_cast<int>(k % 4);
            m[k].envelope = envelope[r][j];
            m[k].last = (r == 0 ? last.first : last.second)[j];
        }
    }
};

// Shelf pairs p and q in one register (p in lanes 0 and 1, q in lanes 2 and
// 3), and back.
CabSectionPair twoInOne(const CabSectionPair& p, const CabSectionPair& q)
{
    using S = CabSectionPair;
    return lanepairs::twoInOne(p, q, &S::b0, &S::b1, &S::b2, &S::a1, &S::a2, &S::x1, &S::x2, &S::y1, &S::y2);
}

void apart(const CabSectionPair& both, CabSectionPair& p, CabSectionPair& q)
{
    using S = CabSectionPair;
    lanepairs::apart(both, p, q, &S::x1, &S::x2, &S::y1, &S::y2);
}

// The meters' inputs of stereo sample k: each output, each microphone's
// two sides' mean and each side of the room, as magnitudes.
[[gnu::always_inline]] inline MeterLanes::Levels stereoLevels(const float* m1L, const float* m1R, const float* m2L,
                                                             const float* m2R, const float* outL, const float* outR,
                                                             const float* roomL, const float* roomR, int k)
{
    using Lanes = MeterLanes::Lanes;
    return {Lanes{std::fabs(outL[k]), std::fabs(outR[k]), std::fabs((m1L[k] + m1R[k]) * 0.5f),
                  std::fabs((m2L[k] + m2R[k]) * 0.5f)},
            Lanes{std::fabs(roomL[k]), std::fabs(roomR[k]), 0.0f, 0.0f}};
}

} // namespace

void HDEngineCab::block(float* inL, float* inR, float* outL, float* outR, int n, int channels, bool withShelves)
{
    const bool stereo = channels != 1;
    const auto un = static_cast<unsigned>(n);
    float* m1L = mic1Left_.resizeTo(n);
    float* m1R = mic1Right_.resizeTo(n);
    float* m2L = mic2Left_.resizeTo(n);
    float* m2R = mic2Right_.resizeTo(n);
    float* rL = roomLeft_.resizeTo(n);
    float* rR = roomRight_.resizeTo(n);
    float* roomSignalL = roomSignalLeft_.resizeTo(n);
    float* roomSignalR = roomSignalRight_.resizeTo(n);
    float* sideL = roomSideLeft_.resizeTo(n);
    float* sideR = roomSideRight_.resizeTo(n);

    // One microphone of one side. Microphone 1's simulator also gives the
    // room signal of that side. A simulator behind a fader that is and stays
    // shut takes its input in without computing a signal nobody hears.
    auto shutAt = [](const MixerFader& fader) {
        return fader.smoothedGain == 0.0f && (fader.mute || fader.gain == 0.0f);
    };
    auto microphone = [&](bool user, IRLoader& loader, HDEngineCabSim& sim, const MixerFader& fader, float* in,
                          float* out, float* room) {
        const bool shut = shutAt(fader);
        if (user) {
            loader.process(in, out, n);
            if (room != nullptr)
                sim.vDSP_ProcessWithRoom(in, nullptr, room, un);
        } else if (shut) {
            if (room != nullptr)
                sim.vDSP_ProcessWithRoom(in, nullptr, room, un);
            else
                sim.vDSP_Silent(in, un);
            std::fill(out, out + n, 0.0f);
        } else {
            sim.vDSP_ProcessWithRoom(in, out, room, un);
        }
        for (int k = 0; k < n; ++k)
            out[k] *= makeup_;
    };
    // A microphone whose two sides both run their simulators runs them as a
    // pair (the same outputs, the two sides' convolutions side by side).
    auto sides = [&](bool user, int left, int right, int loaderLeft, int loaderRight, int faderLeft, int faderRight,
                     float* outLeft, float* outRight, float* roomLeft, float* roomRight) {
        const auto l = static_cast<size_t>(left), r = static_cast<size_t>(right);
        const auto fl = static_cast<size_t>(faderLeft), fr = static_cast<size_t>(faderRight);
        if (stereo && !user && !shutAt(faders_[fl]) && !shutAt(faders_[fr])) {
            HDEngineCabSim::processWithRoomPair(sims_[l], inL, outLeft, roomLeft, sims_[r], inR, outRight, roomRight,
                                                un);
            for (int k = 0; k < n; ++k)
                outLeft[k] *= makeup_;
            for (int k = 0; k < n; ++k)
                outRight[k] *= makeup_;
            return;
        }
        microphone(user, loaders_[static_cast<size_t>(loaderLeft)], sims_[l], faders_[fl], inL, outLeft, roomLeft);
        if (stereo)
            microphone(user, loaders_[static_cast<size_t>(loaderRight)], sims_[r], faders_[fr], inR, outRight,
                       roomRight);
    };
    sides(user1_, kSim1Left, kSim1Right, kLoader1Left, kLoader1Right, kFaderMic1Left, kFaderMic1Right, m1L, m1R, rL,
          rR);
    sides(user2_, kSim2Left, kSim2Right, kLoader2Left, kLoader2Right, kFaderMic2Left, kFaderMic2Right, m2L, m2R,
          nullptr, nullptr);
    faders_[kFaderMic1Left].process(m1L, n);
    faders_[kFaderMic2Left].process(m2L, n);
    if (stereo) {
        faders_[kFaderMic1Right].process(m1R, n);
        faders_[kFaderMic2Right].process(m2R, n);
    }

    // Room microphone: the cabinet's room response (taken above, before any
    // output is written: in and out may be the same arrays) into the room
    // reverb, at its own fader.
    for (int k = 0; k < n; ++k) {
        roomSignalL[k] = rL[k] * kRoomScale;
        roomSignalR[k] = (stereo ? rR[k] : rL[k]) * kRoomScale;
    }
    float* roomIo[2] = {roomSignalL, roomSignalR};
    float* roomSide[2] = {sideL, sideR};
    ProcessParam roomBlock{channels, n, roomIo, roomIo, roomSide};
    room_.process(roomBlock);
    roomFader_.process(roomSignalL, roomSignalR, n);

    float p1 = pan1_, p2 = pan2_, b1 = blend1_, b2 = blend2_;
    auto settled = [](float s, float target) { return s + (target - s) * kMixSmoothing == s; };
    const bool steady = settled(p1, pan1Target_) && settled(p2, pan2Target_) && settled(b1, blend1Target_) &&
                        settled(b2, blend2Target_);
    if (steady) {
        // Pans and blend have settled: the same weights for every sample.
        const float l1 = (1.0f - p1), l2 = (1.0f - p2);
        if (stereo) {
            // One output per loop: few enough arrays for the vectoriser.
            for (int k = 0; k < n; ++k)
                outL[k] = l1 * m1L[k] * b1 + l2 * m2L[k] * b2 + roomSignalL[k];
            for (int k = 0; k < n; ++k)
                outR[k] = p1 * m1R[k] * b1 + p2 * m2R[k] * b2 + roomSignalR[k];
        } else {
            for (int k = 0; k < n; ++k)
                outL[k] = l1 * m1L[k] * b1 + l2 * m2L[k] * b2 + 0.5f * (roomSignalL[k] + roomSignalR[k]);
        }
    }
    for (int k = 0; k < (steady ? 0 : n); ++k) {
        p1 += (pan1Target_ - p1) * kMixSmoothing;
        p2 += (pan2Target_ - p2) * kMixSmoothing;
        b1 += (blend1Target_ - b1) * kMixSmoothing;
        b2 += (blend2Target_ - b2) * kMixSmoothing;
        if (stereo) {
            outL[k] = (1.0f - p1) * m1L[k] * b1 + (1.0f - p2) * m2L[k] * b2 + roomSignalL[k];
            outR[k] = p1 * m1R[k] * b1 + p2 * m2R[k] * b2 + roomSignalR[k];
        } else {
            outL[k] = (1.0f - p1) * m1L[k] * b1 + (1.0f - p2) * m2L[k] * b2 +
                      0.5f * (roomSignalL[k] + roomSignalR[k]);
        }
    }
    pan1_ = p1;
    pan2_ = p2;
    blend1_ = b1;
    blend2_ = b2;

    faders_[kFaderOutLeft].process(outL, n);
    if (stereo)
        faders_[kFaderOutRight].process(outR, n);

    // The meters run in registers: the signal arrays might alias them as
    // far as the compiler knows. Their six recursions leave the processor
    // room for the output shelves' (which come after them), stepped in the
    // same pass.
    MeterLanes meters(meters_);
    if (withShelves) {
        // The shelves as a wave in one register: the low shelf on this
        // sample in lanes 0 and 1, the high shelf two samples behind in
        // lanes 2 and 3, each lane with its own filter's float operations.
        // Two behind, not one, so that the high shelf's input comes from a
        // step two turns back and each lane's own recursion sets the pace.
        // The first two samples take the low shelf alone, the last two the
        // high shelf alone after the pass.
        using Lanes = CabSectionPair::Lanes;
        CabSectionPair low(shelves_[kLeftLow], shelves_[kRightLow]), high(shelves_[kLeftHigh], shelves_[kRightHigh]);
        MeterLanes::Levels last{};
        Lanes held{}, older{}; // the low shelf's last two outputs
        const int alone = std::min(n, 2);
        for (int k = 0; k < alone; ++k) {
            last = stereoLevels(m1L, m1R, m2L, m2R, outL, outR, roomSignalL, roomSignalR, k);
            meters.feed(last);
            older = held;
            held = low.step(Lanes{outL[k], outR[k], 0.0f, 0.0f});
        }
        if (n > 2) {
            CabSectionPair both = twoInOne(low, high);
            for (int k = 2; k < n; ++k) {
                last = stereoLevels(m1L, m1R, m2L, m2R, outL, outR, roomSignalL, roomSignalR, k);
                meters.feed(last);
                const Lanes v = both.step(Lanes{outL[k], outR[k], older[0], older[1]});
                outL[k - 2] = v[2];
                outR[k - 2] = v[3];
                older = held;
                held = Lanes{v[0], v[1], 0.0f, 0.0f};
            }
            apart(both, low, high);
        }
        if (n > 1) {
            const Lanes v = high.step(older);
            outL[n - 2] = v[0];
            outR[n - 2] = v[1];
        }
        if (n > 0) {
            const Lanes v = high.step(held);
            outL[n - 1] = v[0];
            outR[n - 1] = v[1];
        }
        low.keep(shelves_[kLeftLow], shelves_[kRightLow]);
        high.keep(shelves_[kLeftHigh], shelves_[kRightHigh]);
        if (n > 0)
            meters.keep(meters_, last);
        publishMeters();
        return;
    }
    // The levels of sample k, as the meters read them.
    const auto levels = [&](int k) {
        if (stereo)
            return stereoLevels(m1L, m1R, m2L, m2R, outL, outR, roomSignalL, roomSignalR, k);
        using Lanes = MeterLanes::Lanes;
        return MeterLanes::Levels{Lanes{std::fabs(outL[k]), std::fabs(outL[k]), std::fabs(m1L[k]), std::fabs(m2L[k])},
                                  Lanes{std::fabs(roomSignalL[k]), std::fabs(roomSignalR[k]), 0.0f, 0.0f}};
    };
    for (int k = 0; k < n; ++k)
        meters.feed(levels(k));
    if (n > 0)
        meters.keep(meters_, levels(n - 1));
    publishMeters();
}

int HDEngineCab::realtimeDataSize(int index)
{
    return index >= 0 && index < kNumMeters ? 4 : 0;
}

bool HDEngineCab::getRealtimeData(int index, void* out, int bytes)
{
    if (index < 0 || index >= kNumMeters || bytes != 4 || out == nullptr)
        return false;
    // Realtime index to meter member: microphone 1, microphone 2, output left,
    // output right, room left, room right.
    constexpr int kMeterOf[kNumMeters] = {2, 3, 0, 1, 4, 5};
    const float envelope = meterEnvelopes_[static_cast<size_t>(kMeterOf[index])].load(std::memory_order_relaxed);
    const float db = envelope < 0.001f ? -60.0f : gainToDb(envelope);
    std::memcpy(out, &db, sizeof(float));
    return true;
}

bool HDEngineCab::setBinaryData(int index, void* data, int bytes)
{
    if (data == nullptr || (index != 0 && index != 1))
        return false;
    IRLoader& left = loaders_[index == 0 ? kLoader1Left : kLoader2Left];
    IRLoader& right = loaders_[index == 0 ? kLoader1Right : kLoader2Right];
    left.setBinaryData(0, data, bytes);
    return right.setBinaryData(0, data, bytes);
}

namespace {

// Both channels' responses of one microphone, and the parameter whose value
// they were made for (-1 for binary data).
struct StagedResponses : DravikLib::IFxCommon::Staged {
    int left = 0, right = 0; // loader indices
    int parameter = -1;
    float value = 0.0f;
    std::unique_ptr<IRLoader::Response> leftResponse, rightResponse;
};

} // namespace

std::unique_ptr<DravikLib::IFxCommon::Staged> HDEngineCab::stageParameter(int index, float value)
{
    if (index != kMic1UserRate && index != kMic2UserRate)
        return nullptr;
    auto staged = std::make_unique<StagedResponses>();
    staged->left = index == kMic1UserRate ? kLoader1Left : kLoader2Left;
    staged->right = index == kMic1UserRate ? kLoader1Right : kLoader2Right;
    staged->parameter = index;
    staged->value = value;
    staged->leftResponse = loaders_[static_cast<size_t>(staged->left)].stageRate(IRLoader::kResponseRate, value);
    staged->rightResponse = loaders_[static_cast<size_t>(staged->right)].stageRate(IRLoader::kResponseRate, value);
    if (!staged->leftResponse || !staged->rightResponse)
        return nullptr;
    return staged;
}

std::unique_ptr<DravikLib::IFxCommon::Staged> HDEngineCab::stageBinaryData(int index, const void* data, int bytes)
{
    if (index != 0 && index != 1)
        return nullptr;
    auto staged = std::make_unique<StagedResponses>();
    staged->left = index == 0 ? kLoader1Left : kLoader2Left;
    staged->right = index == 0 ? kLoader1Right : kLoader2Right;
    staged->leftResponse = loaders_[static_cast<size_t>(staged->left)].stageData(data, bytes);
    staged->rightResponse = loaders_[static_cast<size_t>(staged->right)].stageData(data, bytes);
    if (!staged->leftResponse || !staged->rightResponse)
        return nullptr;
    return staged;
}

bool HDEngineCab::installStaged(std::unique_ptr<Staged>& staged)
{
    auto* responses = dynamic_cast<StagedResponses*>(staged.get());
    if (responses == nullptr || !responses->leftResponse || !responses->rightResponse)
        return false;
    responses->leftResponse = loaders_[static_cast<size_t>(responses->left)].install(std::move(responses->leftResponse));
    responses->rightResponse =
        loaders_[static_cast<size_t>(responses->right)].install(std::move(responses->rightResponse));
    if (responses->parameter >= 0)
        storeValue(responses->parameter, responses->value);
    return true;
}
