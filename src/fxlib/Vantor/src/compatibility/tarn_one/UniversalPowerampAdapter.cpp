/*
 * Lets numbered parameters edit one power-amp preset record, which the engine then takes as a
 * whole. applyParameter turns an index into a group and a field name, and the update method of
 * that group writes the field of preset_ and sets presetChanged_. The next block sees the mark and
 * calls applyWorkingPreset. Master and presence bypass the record and go straight to the engine.
 * The field lists also supply the parameters' names and defaults, so their order has to stay in
 * step with the Param enumeration.
 */
#include "Vantor/src/compatibility/tarn_one/UniversalPowerampAdapter.h"

#include "Vantor/src/compatibility/tarn_one/UniversalAdapters.h"
#include "Vantor/src/common/dsp/BloomFirTables.h"

#include <algorithm>
#include <string_view>

namespace {

using qv::vantor::poweramp::presets::FilterDef;
using qv::vantor::poweramp::presets::PowerampPreset;
using namespace qv::vantor::universal;
namespace fir = qv::vantor::dsp::fir;
using P = UniversalPowerampAdapter;

// The power amp's own fields and a post-EQ filter's, by group, in parameter
// order. A tube type outside the table gives Push-Pull 6L6.
constexpr std::array<NamedField<PowerampPreset>, 4> kTubeFieldList = {{
    {.name = "type",
     .whole = &PowerampPreset::type,
     .ranged = true,
     .lo = 0,
     .hi = 6,
     .outside = static_cast<int>(qv::vantor::dsp::PowerTubeType::PushPull6L6)},
    {.name = "preGain", .number = &PowerampPreset::preGain},
    {.name = "postGain", .number = &PowerampPreset::postGain},
    {.name = "bias", .number = &PowerampPreset::bias},
}};
// Numbers are stored as given, with no limit applied here, so a cutoff reaches the engine just as
// it was set.
constexpr std::array<NamedField<PowerampPreset>, 2> kTransformerFieldList = {{
    {.name = "lowCutFc", .number = &PowerampPreset::lowCutFc},
    {.name = "highCutFc", .number = &PowerampPreset::highCutFc},
}};
// With no outside value given, a type beyond 0 to 6 leaves the filter's type alone: 9 sent to a
// Peak filter keeps it Peak.
constexpr std::array<NamedField<FilterDef>, 4> kPostEQFieldList = {{
    {.name = "type", .whole = &FilterDef::type, .ranged = true, .lo = 0, .hi = 6},
    {.name = "fc", .number = &FilterDef::fc},
    {.name = "Q", .number = &FilterDef::Q},
    {.name = "gain", .number = &FilterDef::gain},
}};
constexpr std::array<NamedField<PowerampPreset>, 4> kSagFieldList = {{
    {.name = "attack_ms", .number = &PowerampPreset::attack_ms},
    {.name = "release_ms", .number = &PowerampPreset::release_ms},
    {.name = "depth_dB", .number = &PowerampPreset::depth_dB},
    {.name = "floor", .number = &PowerampPreset::floor},
}};
constexpr std::array<NamedField<PowerampPreset>, 7> kBloomFieldList = {{
    {.name = "bloomWet", .number = &PowerampPreset::bloomWet},
    {.name = "bloomShelfGain_dB", .number = &PowerampPreset::bloomShelfGain_dB},
    {.name = "bloomThumpGain_dB", .number = &PowerampPreset::bloomThumpGain_dB},
    {.name = "bloomDipGain_dB", .number = &PowerampPreset::bloomDipGain_dB},
    {.name = "envSlowRelease_ms", .number = &PowerampPreset::envSlowRelease_ms},
    {.name = "thumpSemitone", .whole = &PowerampPreset::thumpSemitone},
    {.name = "bloomMode", .whole = &PowerampPreset::bloomMode},
}};
// These are plain names and not NamedField entries, because choosing a type has to change a
// pointer and a length together.
constexpr std::array<const char*, 2> kFirNames = {"type", "length"};

// The position in this table is the tube type number, so it has to keep as many entries as
// kTubeFieldList's range 0 to 6 allows.
constexpr std::array<const char*, 7> kTubeTypeTexts = {"Triode Soft", "Triode Asym",   "Triode Cascade", "Pentode 6L6",
                                                       "Pentode EL34", "Push-Pull 6L6", "Push-Pull EL34"};
constexpr std::array<const char*, 2> kBloomModeTexts = {"Split-band FIR", "Single-band IIR"};
// The positions match the cases in updateFIRParameter, where 0 ends up in the default branch.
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
    // Ranges are half open: the first index of the next group closes the one before it.
    auto in = [index](int first, int end) { return index >= first && index < end; };
    if (in(P::kTubeType, P::kLowCutFc))
        return kTubeFieldList[static_cast<size_t>(index - P::kTubeType)].read(p);
    if (in(P::kLowCutFc, P::kPostEQ))
        return kTransformerFieldList[static_cast<size_t>(index - P::kLowCutFc)].read(p);
    // Index 13 is 5 past kPostEQ: 5 / 4 = 1 picks the second filter and 5 % 4 = 1 its fc, which is
    // 2800 in the default record.
    if (in(P::kPostEQ, P::kSagAttack))
        return kPostEQFieldList[static_cast<size_t>((index - P::kPostEQ) % P::kPostEQFields)].read(
            p.postEQ.filters[(index - P::kPostEQ) / P::kPostEQFields]);
    if (in(P::kSagAttack, P::kBloomWet))
        return kSagFieldList[static_cast<size_t>(index - P::kSagAttack)].read(p);
    if (in(P::kBloomWet, P::kFirType))
        return kBloomFieldList[static_cast<size_t>(index - P::kBloomWet)].read(p);
    // Master, presence and the FIR type are not fields that can be read back, so they give 0 here
    // and kParams sets their defaults by hand.
    return index == P::kFirLength ? static_cast<float>(p.length) : 0.0f;
}

// Every parameter a number of two decimals, its default the field's value in
// the default record, but for the enumerations.
constexpr std::array<FxParam, P::kNumParams> kParams = [] {
    // The first loop gives each entry a default and the two-decimal text; the lines after it add
    // names and replace what differs. They have to come later, or the loop would overwrite them.
    std::array<FxParam, P::kNumParams> t{};
    for (int i = 0; i < P::kNumParams; ++i)
        t[static_cast<size_t>(i)] = {.name = "", .defaultValue = fieldValue(kDefaultWorkingPreset, i), .text = twoDecimals};
    // Written out in full, since fieldValue gave these two a default of 0.
    t[P::kMaster] = {.name = "master", .defaultValue = 0.5f, .text = twoDecimals};
    t[P::kPresence] = {.name = "presence", .defaultValue = 0.5f, .text = twoDecimals};
    for (int i = P::kTubeType; i < P::kLowCutFc; ++i)
        t[static_cast<size_t>(i)].name = kTubeFieldList[static_cast<size_t>(i - P::kTubeType)].name;
    for (int i = P::kLowCutFc; i < P::kPostEQ; ++i)
        t[static_cast<size_t>(i)].name = kTransformerFieldList[static_cast<size_t>(i - P::kLowCutFc)].name;
    for (int i = P::kPostEQ; i < P::kSagAttack; ++i) {
        // The four filters share the same four names, so fc, for example, appears once per filter
        // and only the index tells them apart.
        const int field = (i - P::kPostEQ) % P::kPostEQFields;
        t[static_cast<size_t>(i)].name = kPostEQFieldList[static_cast<size_t>(field)].name;
        // Field 0 is the filter type, the only one of the four with a list of choices.
        if (field == 0) {
            t[static_cast<size_t>(i)].text = namesText<kFilterTypeNames>;
            t[static_cast<size_t>(i)].choices = kNumbers<0, 6>;
        }
    }
    for (int i = P::kSagAttack; i < P::kBloomWet; ++i)
        t[static_cast<size_t>(i)].name = kSagFieldList[static_cast<size_t>(i - P::kSagAttack)].name;
    for (int i = P::kBloomWet; i < P::kFirType; ++i)
        t[static_cast<size_t>(i)].name = kBloomFieldList[static_cast<size_t>(i - P::kBloomWet)].name;
    // Only text and choices change here; the name and the default, 5 for Push-Pull 6L6, stay as
    // the loops left them.
    t[P::kTubeType].text = namesText<kTubeTypeTexts>;
    t[P::kTubeType].choices = kNumbers<0, 6>;
    t[P::kBloomMode].text = namesText<kBloomModeTexts>;
    t[P::kBloomMode].choices = kNumbers<0, 1>;
    // The default 1 has to agree with the EVH taps that kDefaultWorkingPreset points to.
    t[P::kFirType] = {.name = "firType", .defaultValue = 1.0f, .text = namesText<kFirTypeTexts>, .choices = kNumbers<0, 2>};
    t[P::kFirLength].name = "firLength";
    return t;
}();

} // namespace

// The record has to be filled before the defaults are applied, because an edit changes single
// fields and leaves the rest as they are. Applying it here gives the engine the voicing before the
// first block. That call does not clear presetChanged_, so a mark set by the defaults makes the
// first block apply the record again.
UniversalPowerampAdapter::UniversalPowerampAdapter()
    : Adapter(kParams)
{
    createDefaultWorkingPreset();
    applyDefaults();
    applyWorkingPreset();
}

void UniversalPowerampAdapter::createDefaultWorkingPreset()
{
    // This replaces the record without marking it; the constructor hands it to the engine itself.
    preset_ = kDefaultWorkingPreset;
}

void UniversalPowerampAdapter::applyParameter(int index, float value)
{
    // Gives the name of the field at index, counted from the first index of its group.
    auto name = [index](const auto& fields, int first) { return fields[static_cast<size_t>(index - first)].name; };
    // Each test checks only the upper end of a group and relies on the ones before it, so the
    // branches must stay in index order. Index 17 fails the tests up to kPostEQ and passes the one
    // for kSagAttack: (17 - 8) / 4 = 2 is the third filter, and 9 % 4 = 1 its fc.
    if (index == kMaster)
        engine_.setMasterKnob(value);
    else if (index == kPresence)
        engine_.setPresence(value);
    else if (index < kLowCutFc)
        updatePowerTubeParameter(name(kTubeFieldList, kTubeType), value);
    else if (index < kPostEQ)
        updateTransformerParameter(name(kTransformerFieldList, kLowCutFc), value);
    else if (index < kSagAttack)
        updatePostEQParameter((index - kPostEQ) / kPostEQFields,
                              kPostEQFieldList[static_cast<size_t>((index - kPostEQ) % kPostEQFields)].name, value);
    else if (index < kBloomWet)
        updateSagParameter(name(kSagFieldList, kSagAttack), value);
    else if (index < kFirType)
        updateBloomyParameter(name(kBloomFieldList, kBloomWet), value);
    else
        updateFIRParameter(kFirNames[static_cast<size_t>(index - kFirType)], value);
}

void UniversalPowerampAdapter::updatePowerTubeParameter(const char* name, float value)
{
    // A type of 3.7 is stored as 3, and 9 becomes 5. The mark is set even when the name matches no
    // field, which costs one more apply and changes nothing in the record.
    editField(preset_, kTubeFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateTransformerParameter(const char* name, float value)
{
    editField(preset_, kTransformerFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updatePostEQParameter(int filter, const char* name, float value)
{
    // An unknown filter number returns before the mark, so it causes neither an edit nor an apply.
    if (filter < 0 || filter >= 4)
        return;
    editField(preset_.postEQ.filters[filter], kPostEQFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateSagParameter(const char* name, float value)
{
    // Times, depth and floor are written unchanged; the engine sees them together at the next
    // block, so edits made between two blocks arrive as one.
    editField(preset_, kSagFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateBloomyParameter(const char* name, float value)
{
    editField(preset_, kBloomFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPowerampAdapter::updateFIRParameter(const char* name, float value)
{
    // Pointer and length change together, so the length always belongs to the taps it is stored
    // with. The type is cut to its whole part, so 1.9 picks EVH; a value that is not a number
    // falls to the default and gives no taps. The name "length" changes neither and only sets the
    // mark.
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
    // The record goes in first and the two knobs follow. They are not among the fields the
    // parameters edit, so their stored values are sent again each time a record is applied.
    engine_.applyCustomPreset(preset_);
    engine_.setMasterKnob(value(kMaster));
    engine_.setPresence(value(kPresence));
}

// Adapter::reset ends by calling this, so a reset takes the same path as a new sample rate.
void UniversalPowerampAdapter::onSampleRateChanged()
{
    // The engine goes back to its registered preset here; setting every
    // parameter again marks the working record, which the next block applies.
    engine_.setSampleRate(rate());
    reapplyAll();
}
