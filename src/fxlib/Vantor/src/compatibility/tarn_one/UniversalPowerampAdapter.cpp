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

bool isFilterType(int index)
{
    return index >= P::kPostEQ && index < P::kSagAttack && (index - P::kPostEQ) % P::kPostEQFields == 0;
}

PowerampPreset defaultWorkingPreset()
{
    constexpr int bypass = FilterDef::Bypass;
    return PowerampPreset{
        "universal",
        "Universal",
        static_cast<int>(qv::vantor::dsp::PowerTubeType::PushPull6L6),
        0.7079458f, // -3 dB
        1.9952623f, // +6 dB
        0.0f,
        16.0f,
        18000.0f,
        {{{bypass, 0.0f, 0.0f, 0.0f}, {FilterDef::Peak, 2800.0f, 0.8f, 2.0f}, {bypass, 0.0f, 0.0f, 0.0f}, {bypass, 0.0f, 0.0f, 0.0f}}},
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
}

} // namespace

UniversalPowerampAdapter::UniversalPowerampAdapter()
{
    scratch_.resizeTo(kMaxBlock);
    poweramp_.setSampleRate(rate());
    createDefaultWorkingPreset();
    setParameter(kMaster, 0.5f);
    setParameter(kPresence, 0.5f);
    for (int i = kTubeType; i < kFirType; ++i)
        setParameter(i, fieldValue(i));
    setParameter(kFirType, 1.0f);
    setParameter(kFirLength, static_cast<float>(preset_.length));
    applyWorkingPreset();
}

void UniversalPowerampAdapter::createDefaultWorkingPreset()
{
    preset_ = defaultWorkingPreset();
}

void UniversalPowerampAdapter::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    auto name = [index](const auto& names, int first) { return names[static_cast<size_t>(index - first)]; };
    if (index == kMaster)
        poweramp_.setMasterKnob(value);
    else if (index == kPresence)
        poweramp_.setPresence(value);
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

float UniversalPowerampAdapter::fieldValue(int index) const
{
    const PowerampPreset& p = preset_;
    if (index >= kPostEQ && index < kSagAttack) {
        const FilterDef& f = p.postEQ.filters[(index - kPostEQ) / kPostEQFields];
        const float fields[kPostEQFields] = {static_cast<float>(f.type), f.fc, f.Q, f.gain};
        return fields[(index - kPostEQ) % kPostEQFields];
    }
    switch (index) {
    case kTubeType: return static_cast<float>(p.type);
    case kTubePreGain: return p.preGain;
    case kTubePostGain: return p.postGain;
    case kTubeBias: return p.bias;
    case kLowCutFc: return p.lowCutFc;
    case kHighCutFc: return p.highCutFc;
    case kSagAttack: return p.attack_ms;
    case kSagRelease: return p.release_ms;
    case kSagDepth: return p.depth_dB;
    case kSagFloor: return p.floor;
    case kBloomWet: return p.bloomWet;
    case kBloomShelfGain: return p.bloomShelfGain_dB;
    case kBloomThumpGain: return p.bloomThumpGain_dB;
    case kBloomDipGain: return p.bloomDipGain_dB;
    case kEnvSlowRelease: return p.envSlowRelease_ms;
    case kThumpSemitone: return static_cast<float>(p.thumpSemitone);
    case kBloomMode: return static_cast<float>(p.bloomMode);
    default: return 0.0f;
    }
}

void UniversalPowerampAdapter::applyWorkingPreset()
{
    poweramp_.applyCustomPreset(preset_);
    poweramp_.setMasterKnob(params_[kMaster]);
    poweramp_.setPresence(params_[kPresence]);
}

float UniversalPowerampAdapter::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring UniversalPowerampAdapter::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring UniversalPowerampAdapter::getParameterText(int index, float value)
{
    if (index == kTubeType)
        return enumerationText(kTubeTypeTexts, value);
    if (isFilterType(index))
        return enumerationText(kFilterTypeTexts, value);
    if (index == kBloomMode)
        return enumerationText(kBloomModeTexts, value);
    if (index == kFirType)
        return enumerationText(kFirTypeTexts, value);
    return twoDecimals(value);
}

DravikLib::IFxCommon::TypeAndValueList UniversalPowerampAdapter::getParameterTypeAndValueList(int index)
{
    using qv::vantor::universal::numbersFrom;
    if (index == kTubeType || isFilterType(index))
        return {1, numbersFrom(0, 6)};
    if (index == kBloomMode)
        return {1, numbersFrom(0, 1)};
    if (index == kFirType)
        return {1, numbersFrom(0, 2)};
    return {0, {}};
}

void UniversalPowerampAdapter::process(float** in, float** out, int numSamples)
{
    processBlock(in, out, numSamples, 1);
}

void UniversalPowerampAdapter::process(const ProcessParam& param)
{
    processBlock(param.inputs, param.outputs, param.iNumSamples, qv::vantor::universal::channelsToWrite(param));
}

void UniversalPowerampAdapter::processBlock(float** in, float** out, int numSamples, int channels)
{
    processWithFade(in, out, numSamples, channels, [&] {
        if (presetChanged_) {
            applyWorkingPreset();
            presetChanged_ = false;
        }
        qv::vantor::universal::runOnChannelZero(poweramp_, scratch_.data, kMaxBlock, in, out, numSamples, channels);
    });
}

void UniversalPowerampAdapter::reset()
{
    poweramp_.reset();
    // The scratch keeps its length: reset runs on the audio thread too.
    std::fill_n(scratch_.data, scratch_.size, 0.0f);
    onSampleRateChanged();
}

void UniversalPowerampAdapter::onSampleRateChanged()
{
    // The engine goes back to its registered preset here; setting every
    // parameter again marks the working record, which the next block applies.
    poweramp_.setSampleRate(rate());
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, getParameter(i));
}
