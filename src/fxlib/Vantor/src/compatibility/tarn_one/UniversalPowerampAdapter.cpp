#include "Vantor/src/compatibility/tarn_one/UniversalPowerampAdapter.h"

#include "Vantor/src/compatibility/tarn_one/UniversalAdapters.h"
#include "Vantor/src/common/dsp/BloomFirTables.h"

#include <algorithm>
#include <string_view>

namespace {

using qv::vantor::poweramp::presets::FilterDef;
using qv::vantor::poweramp::presets::PowerampPreset;
using qv::vantor::universal::enumerationText;
using qv::vantor::universal::twoDecimals;
using qv::vantor::universal::wholePart;
namespace fir = qv::vantor::dsp::fir;
using P = UniversalPowerampAdapter;

constexpr std::array<const char*, 4> kTubeNames = {"type", "preGain", "postGain", "bias"};
constexpr std::array<const char*, 2> kTransformerNames = {"lowCutFc", "highCutFc"};
constexpr std::array<const char*, 4> kPostEQNames = {"type", "fc", "Q", "gain"};
constexpr std::array<const char*, 4> kSagNames = {"attack_ms", "release_ms", "depth_dB", "floor"};
constexpr std::array<const char*, 7> kBloomNames = {"bloomWet",          "bloomShelfGain_dB", "bloomThumpGain_dB",
                                                    "bloomDipGain_dB",   "envSlowRelease_ms", "thumpSemitone",
                                                    "bloomMode"};
constexpr std::array<const char*, 2> kFirNames = {"type", "length"};

constexpr std::array<const char*, 7> kTubeTypeTexts = {"Triode Soft", "Triode Asym",   "Triode Cascade", "Pentode 6L6",
                                                       "Pentode EL34", "Push-Pull 6L6", "Push-Pull EL34"};
constexpr std::array<const char*, 7> kFilterTypeTexts = {"HighPass", "LowPass", "LowShelf", "HighShelf",
                                                         "Peak",     "Notch",   "Bypass"};
constexpr std::array<const char*, 2> kBloomModeTexts = {"Split-band FIR", "Single-band IIR"};
constexpr std::array<const char*, 3> kFirTypeTexts = {"None", "EVH", "Rectifier"};

constexpr int kBypass = FilterDef::Bypass;

// The record a new effect edits; the parameters' defaults are its fields
// (the FIR type 1 names its taps).
constexpr PowerampPreset kDefaultWorkingPreset{
    "universal",
    "Universal",
    static_cast<int>(qv::vantor::dsp::PowerTubeType::PushPull6L6),
    0.7079458f, // -3 dB
    1.9952623f, // +6 dB
    0.0f,
    16.0f,
    18000.0f,
    {{{kBypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2800.0f, 0.8f, 2.0f}, {kBypass, 0.0f, 0.0f, 0.0f}, {kBypass, 0.0f, 0.0f, 0.0f}}},
    1.0f,   // attack_ms
    50.0f,  // release_ms
    3.0f,   // depth_dB
    0.3f,   // floor
    0.65f,  // bloomWet
    14.0f,  // bloomShelfGain_dB
    8.0f,   // bloomThumpGain_dB
    -4.0f,  // bloomDipGain_dB
    600.0f, // envSlowRelease_ms
    0,      // thumpSemitone
    1,      // bloomMode: single-band
    fir::kEVHFIR.data(),
    256,
    false,
};

// The field of a record that parameter index edits, as its value reads back.
constexpr float fieldValue(const PowerampPreset& p, int index)
{
    if (index >= P::kPostEQ && index < P::kSagAttack) {
        const FilterDef& f = p.postEQ.filters[(index - P::kPostEQ) / P::kPostEQFields];
        const float fields[P::kPostEQFields] = {static_cast<float>(f.type), f.fc, f.Q, f.gain};
        return fields[(index - P::kPostEQ) % P::kPostEQFields];
    }
    switch (index) {
    case P::kTubeType: return static_cast<float>(p.type);
    case P::kTubePreGain: return p.preGain;
    case P::kTubePostGain: return p.postGain;
    case P::kTubeBias: return p.bias;
    case P::kLowCutFc: return p.lowCutFc;
    case P::kHighCutFc: return p.highCutFc;
    case P::kSagAttack: return p.attack_ms;
    case P::kSagRelease: return p.release_ms;
    case P::kSagDepth: return p.depth_dB;
    case P::kSagFloor: return p.floor;
    case P::kBloomWet: return p.bloomWet;
    case P::kBloomShelfGain: return p.bloomShelfGain_dB;
    case P::kBloomThumpGain: return p.bloomThumpGain_dB;
    case P::kBloomDipGain: return p.bloomDipGain_dB;
    case P::kEnvSlowRelease: return p.envSlowRelease_ms;
    case P::kThumpSemitone: return static_cast<float>(p.thumpSemitone);
    case P::kBloomMode: return static_cast<float>(p.bloomMode);
    case P::kFirLength: return static_cast<float>(p.length);
    default: return 0.0f;
    }
}

std::wstring tubeTypeText(float v)
{
    return enumerationText(kTubeTypeTexts, v);
}
std::wstring filterTypeText(float v)
{
    return enumerationText(kFilterTypeTexts, v);
}
std::wstring bloomModeText(float v)
{
    return enumerationText(kBloomModeTexts, v);
}
std::wstring firTypeText(float v)
{
    return enumerationText(kFirTypeTexts, v);
}

// Every parameter a number of two decimals, its default the field's value in
// the default record, but for the enumerations.
constexpr std::array<FxParam, P::kNumParams> kParams = [] {
    using qv::vantor::universal::kNumbers;
    std::array<FxParam, P::kNumParams> t{};
    for (int i = 0; i < P::kNumParams; ++i)
        t[static_cast<size_t>(i)] = {.name = "", .defaultValue = fieldValue(kDefaultWorkingPreset, i), .text = twoDecimals};
    t[P::kMaster] = {.name = "master", .defaultValue = 0.5f, .text = twoDecimals};
    t[P::kPresence] = {.name = "presence", .defaultValue = 0.5f, .text = twoDecimals};
    for (int i = P::kTubeType; i < P::kLowCutFc; ++i)
        t[static_cast<size_t>(i)].name = kTubeNames[static_cast<size_t>(i - P::kTubeType)];
    for (int i = P::kLowCutFc; i < P::kPostEQ; ++i)
        t[static_cast<size_t>(i)].name = kTransformerNames[static_cast<size_t>(i - P::kLowCutFc)];
    for (int i = P::kPostEQ; i < P::kSagAttack; ++i) {
        const int field = (i - P::kPostEQ) % P::kPostEQFields;
        t[static_cast<size_t>(i)].name = kPostEQNames[static_cast<size_t>(field)];
        if (field == 0) {
            t[static_cast<size_t>(i)].text = filterTypeText;
            t[static_cast<size_t>(i)].choices = kNumbers<0, 6>;
        }
    }
    for (int i = P::kSagAttack; i < P::kBloomWet; ++i)
        t[static_cast<size_t>(i)].name = kSagNames[static_cast<size_t>(i - P::kSagAttack)];
    for (int i = P::kBloomWet; i < P::kFirType; ++i)
        t[static_cast<size_t>(i)].name = kBloomNames[static_cast<size_t>(i - P::kBloomWet)];
    t[P::kTubeType].text = tubeTypeText;
    t[P::kTubeType].choices = kNumbers<0, 6>;
    t[P::kBloomMode].text = bloomModeText;
    t[P::kBloomMode].choices = kNumbers<0, 1>;
    t[P::kFirType] = {.name = "firType", .defaultValue = 1.0f, .text = firTypeText, .choices = kNumbers<0, 2>};
    t[P::kFirLength].name = "firLength";
    return t;
}();

} // namespace

UniversalPowerampAdapter::UniversalPowerampAdapter()
    : Adapter(kParams)
{
    createDefaultWorkingPreset();
    applyDefaults();
    applyWorkingPreset();
}

void UniversalPowerampAdapter::createDefaultWorkingPreset()
{
    preset_ = kDefaultWorkingPreset;
}

void UniversalPowerampAdapter::applyParameter(int index, float value)
{
    auto name = [index](const auto& names, int first) { return names[static_cast<size_t>(index - first)]; };
    if (index == kMaster)
        engine_.setMasterKnob(value);
    else if (index == kPresence)
        engine_.setPresence(value);
    else if (index < kLowCutFc)
        updatePowerTubeParameter(name(kTubeNames, kTubeType), value);
    else if (index < kPostEQ)
        updateTransformerParameter(name(kTransformerNames, kLowCutFc), value);
    else if (index < kSagAttack)
        updatePostEQParameter((index - kPostEQ) / kPostEQFields,
                              kPostEQNames[static_cast<size_t>((index - kPostEQ) % kPostEQFields)], value);
    else if (index < kBloomWet)
        updateSagParameter(name(kSagNames, kSagAttack), value);
    else if (index < kFirType)
        updateBloomyParameter(name(kBloomNames, kBloomWet), value);
    else
        updateFIRParameter(name(kFirNames, kFirType), value);
}

void UniversalPowerampAdapter::updatePowerTubeParameter(const char* name, float value)
{
    const std::string_view field(name);
    if (field == "type") {
        const int type = wholePart(value);
        preset_.type = type >= 0 && type <= 6 ? type : static_cast<int>(qv::vantor::dsp::PowerTubeType::PushPull6L6);
    } else if (field == "preGain") {
        preset_.preGain = value;
    } else if (field == "postGain") {
        preset_.postGain = value;
    } else if (field == "bias") {
        preset_.bias = value;
    }
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateTransformerParameter(const char* name, float value)
{
    const std::string_view field(name);
    if (field == "lowCutFc")
        preset_.lowCutFc = value;
    else if (field == "highCutFc")
        preset_.highCutFc = value;
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updatePostEQParameter(int filter, const char* name, float value)
{
    if (filter < 0 || filter >= 4)
        return;
    FilterDef& def = preset_.postEQ.filters[filter];
    const std::string_view field(name);
    if (field == "type") {
        const int type = wholePart(value);
        if (type >= 0 && type <= 6)
            def.type = type;
    } else if (field == "fc") {
        def.fc = value;
    } else if (field == "Q") {
        def.Q = value;
    } else if (field == "gain") {
        def.gain = value;
    }
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateSagParameter(const char* name, float value)
{
    const std::string_view field(name);
    if (field == "attack_ms")
        preset_.attack_ms = value;
    else if (field == "release_ms")
        preset_.release_ms = value;
    else if (field == "depth_dB")
        preset_.depth_dB = value;
    else if (field == "floor")
        preset_.floor = value;
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateBloomyParameter(const char* name, float value)
{
    const std::string_view field(name);
    if (field == "bloomWet")
        preset_.bloomWet = value;
    else if (field == "bloomShelfGain_dB")
        preset_.bloomShelfGain_dB = value;
    else if (field == "bloomThumpGain_dB")
        preset_.bloomThumpGain_dB = value;
    else if (field == "bloomDipGain_dB")
        preset_.bloomDipGain_dB = value;
    else if (field == "envSlowRelease_ms")
        preset_.envSlowRelease_ms = value;
    else if (field == "thumpSemitone")
        preset_.thumpSemitone = wholePart(value);
    else if (field == "bloomMode")
        preset_.bloomMode = wholePart(value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateFIRParameter(const char* name, float value)
{
    if (std::string_view(name) == "type") {
        switch (wholePart(value)) {
        case 1: preset_.firData = fir::kEVHFIR.data(); preset_.length = 256; break;
        case 2: preset_.firData = fir::kRECTFIR.data(); preset_.length = 256; break;
        default: preset_.firData = nullptr; preset_.length = 0; break;
        }
    }
    presetChanged_ = true;
}

void UniversalPowerampAdapter::applyWorkingPreset()
{
    engine_.applyCustomPreset(preset_);
    engine_.setMasterKnob(value(kMaster));
    engine_.setPresence(value(kPresence));
}

void UniversalPowerampAdapter::onSampleRateChanged()
{
    // The engine goes back to its registered preset here; setting every
    // parameter again marks the working record, which the next block applies.
    engine_.setSampleRate(rate());
    reapplyAll();
}
