/*
 * Opens the preamp's gain curve, three stages, fourteen filters and dynamic response to editing
 * through one flat list of parameters. applyParameter splits an index into a part and a field
 * name, an update method writes that field of preset_ and sets presetChanged_, and the next block
 * hands the whole record to the engine. Only the gain knob skips the record. The same field tables
 * give the parameters their names, texts and defaults, so the order of the tables, of kFilterKeys
 * and of filterAt must agree with the parameter numbering.
 */
#include "Vantor/src/compatibility/tarn_one/UniversalPreampAdapter.h"

#include "Vantor/src/compatibility/tarn_one/UniversalAdapters.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

using qv::vantor::presets::FilterDef;
using qv::vantor::presets::PreampPreset;
using qv::vantor::presets::StageDef;
using namespace qv::vantor::universal;
namespace gainknob = qv::vantor::dsp;

// The fields of a stage, of a filter and of the dynamic response, in
// parameter order.
constexpr std::array<NamedField<StageDef>, 8> kStageFieldList = {{
    {.name = "type", .whole = &StageDef::type, .ranged = true, .lo = 0, .hi = 6},
    {.name = "preGain", .number = &StageDef::preGain},
    {.name = "postGain", .number = &StageDef::postGain},
    {.name = "bias", .number = &StageDef::bias},
    {.name = "biasShiftMax", .number = &StageDef::biasShiftMax},
    {.name = "fuzzCeiling", .number = &StageDef::fuzzCeiling},
    {.name = "fuzzMode", .whole = &StageDef::fuzzMode},
    {.name = "fuzzKnee", .number = &StageDef::fuzzKnee},
}};
// A type outside 0 to 6 keeps the old one. The order has no range, so its whole part is stored
// even when filterOrderText calls it "Unknown".
constexpr std::array<NamedField<FilterDef>, 5> kFilterFieldList = {{
    {.name = "type", .whole = &FilterDef::type, .ranged = true, .lo = 0, .hi = 6},
    {.name = "order", .whole = &FilterDef::order},
    {.name = "fc", .number = &FilterDef::fc},
    {.name = "Q", .number = &FilterDef::Q},
    {.name = "gain", .number = &FilterDef::gain},
}};
// The position here is the filter number. Edits find their filter through these keys and defaults
// through filterAt, so both have to list the filters in the same order, or a parameter would show
// one filter's default and edit another's.
constexpr std::array<const char*, 14> kFilterKeys = {
    "stage1Pre[0]",  "stage1Pre[1]",  "stage1Post[0]", "stage1Post[1]", "stage2Pre[0]", "stage2Pre[1]", "stage2Post[0]",
    "stage2Post[1]", "stage2Post[2]", "stage3Pre[0]",  "stage3Pre[1]",  "postEQ[0]",    "postEQ[1]",    "postEQ[2]"};

// The three flag entries are switches: a value above 0.5 turns them on, so 0.5 itself is off. They
// read back as 1 or 0.
constexpr std::array<NamedField<PreampPreset>, 18> kDynamicFields = {{
    {.name = "sagDepth_dB", .number = &PreampPreset::sagDepth_dB},
    {.name = "sagAttack_ms", .number = &PreampPreset::sagAttack_ms},
    {.name = "sagRelease_ms", .number = &PreampPreset::sagRelease_ms},
    {.name = "gridAttack_ms", .number = &PreampPreset::gridAttack_ms},
    {.name = "gridRelease_ms", .number = &PreampPreset::gridRelease_ms},
    {.name = "fcLP_idle", .number = &PreampPreset::fcLP_idle},
    {.name = "fcLP_max", .number = &PreampPreset::fcLP_max},
    {.name = "fcLP_idle_early", .number = &PreampPreset::fcLP_idle_early},
    {.name = "fcLP_max_early", .number = &PreampPreset::fcLP_max_early},
    {.name = "fcHP_idle", .number = &PreampPreset::fcHP_idle},
    {.name = "fcHP_max", .number = &PreampPreset::fcHP_max},
    {.name = "millerLP_dyn", .flag = &PreampPreset::millerLP_dyn},
    {.name = "earlyMiller_dyn", .flag = &PreampPreset::earlyMiller_dyn},
    {.name = "gridHP_dyn", .flag = &PreampPreset::gridHP_dyn},
    {.name = "expanderThresh_dB", .number = &PreampPreset::expanderThresh_dB},
    {.name = "expanderRatio", .number = &PreampPreset::expanderRatio},
    {.name = "expanderAttack_ms", .number = &PreampPreset::expanderAttack_ms},
    {.name = "expanderRelease_ms", .number = &PreampPreset::expanderRelease_ms},
}};

// The positions match the cases in updateGainKnobParameter; number 0 is the curve its default
// branch sets.
constexpr std::array<const char*, 5> kGainKnobModelTexts = {"EVH 5150III", "Rectifier", "SLO100", "VH4", "OR30"};
constexpr std::array<const char*, 7> kTubeTypeTexts = {"TRIODE_SOFT",         "TRIODE_ASYM",     "TRIODE_CASCADE",
                                                       "TRIODE_CASCADE_ASYM", "COLD_CLIP_ULTRA", "FUZZ_CORE",
                                                       "DIODE_SHARP_CLIP"};
// fuzzMode has no range in kStageFieldList, so a number past these four is still stored and only
// its text becomes "Unknown".
constexpr std::array<const char*, 4> kFuzzModeTexts = {"Vintage", "Modern", "HardEdge", "VintageDriveIn"};
// Orders count from 1, so the text of order n is entry n - 1.
constexpr std::array<const char*, 2> kFilterOrderTexts = {"First-Order (6dB/oct)", "Second-Order (12dB/oct)"};

// Gives the stage numbered 0 to 2, or null for any other number. The pointer type is taken from
// the record, so a const record yields pointers to const.
template <class Preset>
auto* stageOf(Preset& preset, int stage)
{
    decltype(&preset.stage1) stages[3] = {&preset.stage1, &preset.stage2, &preset.stage3};
    return stage >= 0 && stage < 3 ? stages[stage] : nullptr;
}

// The filter a key such as "stage2Post[1]" names, or null.
template <class Preset>
auto* filterOf(Preset& preset, std::string_view key)
{
    using Def = std::remove_reference_t<decltype(preset.postEQ[0])>;
    // A key is a section name followed by a number in brackets. A missing bracket, or a closing
    // one that comes first, gives null.
    const size_t open = key.find('[');
    const size_t close = key.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return static_cast<Def*>(nullptr);
    const std::string_view digits = key.substr(open + 1, close - open - 1);
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number has to fill the brackets completely: "[1x]" leaves a character over and "[]" has
    // no digits, so both give null.
    if (error != std::errc() || end != digits.data() + digits.size())
        return static_cast<Def*>(nullptr);
    const std::string_view section = key.substr(0, open);
    // The limit comes from the array itself: number 2 is found in stage2Post, which has three
    // filters, but gives null in stage1Pre, which has two. A negative number parses and is turned
    // away here.
    auto pick = [number](auto& group) -> Def* {
        return number >= 0 && number < static_cast<int>(std::size(group)) ? &group[number] : nullptr;
    };
    if (section == "stage1Pre")
        return pick(preset.stage1Pre);
    if (section == "stage1Post")
        return pick(preset.stage1Post);
    if (section == "stage2Pre")
        return pick(preset.stage2Pre);
    if (section == "stage2Post")
        return pick(preset.stage2Post);
    if (section == "stage3Pre")
        return pick(preset.stage3Pre);
    if (section == "postEQ")
        return pick(preset.postEQ);
    return static_cast<Def*>(nullptr);
}

constexpr int kBypass = FilterDef::Bypass;

// The record a new effect edits; the parameters' defaults are its fields.
constexpr PreampPreset kDefaultWorkingPreset{
    "universal",
    "Universal",
    "EVH5150III",
    &gainknob::EVH_5150III_gainKnobTable,
    {1, 2.511886f, 1.0f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {5, 44.668358f, 0.7943282f, 0.0f, 0.0f, 0.65f, 3, 0.03f},
    {3, 31.622776f, 0.17782794f, 0.0f, -0.1f, 0.0f, 0, 0.0f},
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {kBypass, 2, 1200.0f, 0.707f, 1.0f}},
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {FilterDef::LowPass, 1, 6500.0f, 0.707f, 0.0f}},
    {{kBypass, 2, 3300.0f, 0.7f, 2.0f}, {kBypass, 2, 1200.0f, 0.707f, -3.0f}},
    {{FilterDef::HighPass, 1, 80.0f, 0.7f, 0.0f}, {kBypass, 2, 3500.0f, 0.707f, 3.0f}, {kBypass, 1, 6000.0f, 0.707f, 0.0f}},
    {{kBypass, 2, 4600.0f, 1.3f, 4.0f}, {kBypass, 1, 100.0f, 0.7f, 0.0f}},
    {{kBypass, 2, 2000.0f, 0.7f, 6.0f},
     {FilterDef::HighShelf, 2, 1200.0f, 0.7f, -3.0f},
     {FilterDef::HighShelf, 2, 5200.0f, 1.0f, 2.0f}},
    3.0f,    // sagDepth_dB
    1.0f,    // sagAttack_ms
    150.0f,  // sagRelease_ms
    0.3f,    // gridAttack_ms
    3.0f,    // gridRelease_ms
    4000.0f, // fcLP_idle
    8000.0f, // fcLP_max
    4000.0f, // fcLP_idle_early
    8000.0f, // fcLP_max_early
    50.0f,   // fcHP_idle
    80.0f,   // fcHP_max
    true,    // millerLP_dyn
    true,    // earlyMiller_dyn
    false,   // gridHP_dyn
    -72.0f,  // expanderThresh_dB
    2.5f,    // expanderRatio
    0.3f,    // expanderAttack_ms
    90.0f,   // expanderRelease_ms
    false,   // reservedFlag
};

// Filter n (0 .. 13) of a record, in parameter order.
constexpr const FilterDef& filterAt(const PreampPreset& p, int n)
{
    // Each limit is the running total of the groups so far (2, 4, 6, 9, 11), and the number taken
    // off is where the group starts. Filter 7 is therefore stage2Post[7 - 6], its second. There is
    // no check for n outside 0 to 13, so callers have to keep to that range.
    if (n < 2)
        return p.stage1Pre[n];
    if (n < 4)
        return p.stage1Post[n - 2];
    if (n < 6)
        return p.stage2Pre[n - 4];
    if (n < 9)
        return p.stage2Post[n - 6];
    if (n < 11)
        return p.stage3Pre[n - 9];
    return p.postEQ[n - 11];
}

// The field of a record that parameter index (from kStage1) edits, as its value reads back.
constexpr float fieldValue(const PreampPreset& p, int index)
{
    using P = UniversalPreampAdapter;
    // The offset from kStage1 gives the stage by its size and the field by the remainder. With
    // eight fields, offset 13 is in the second stage, field 13 % 8 = 5, the fuzzCeiling, which is
    // 0.65 by default.
    if (index < P::kFilters) {
        const StageDef& s = index < P::kStage1 + P::kStageFields       ? p.stage1
                            : index < P::kStage1 + 2 * P::kStageFields ? p.stage2
                                                                      : p.stage3;
        return kStageFieldList[static_cast<size_t>((index - P::kStage1) % P::kStageFields)].read(s);
    }
    if (index < P::kDynamics) {
        // With five fields per filter, offset 17 gives filter 17 / 5 = 3, which is stage1Post[1],
        // and field 17 % 5 = 2, its fc: 6500 by default.
        const FilterDef& f = filterAt(p, (index - P::kFilters) / P::kFilterFields);
        return kFilterFieldList[static_cast<size_t>((index - P::kFilters) % P::kFilterFields)].read(f);
    }
    return kDynamicFields[static_cast<size_t>(index - P::kDynamics)].read(p);
}

// The value is cut to its whole part first, so 1.9 reads as first order; 0 and 3 read "Unknown".
// The check comes before the subtraction, so wholePart's INT_MIN for a value that does not fit
// never has 1 taken from it.
std::wstring filterOrderText(float v)
{
    const int order = wholePart(v);
    return order == 1 || order == 2 ? enumerationText(kFilterOrderTexts, static_cast<float>(order - 1)) : L"Unknown";
}
constexpr std::array<const wchar_t*, 2> kSwitchTexts = {L"Disabled", L"Enabled"};

// Parameter index (from kStage1) as a field of the record: an enumeration
// (its names and numbers), a switch or a number, its default the field's
// value in the default record.
constexpr FxParam fieldParam(int index)
{
    using P = UniversalPreampAdapter;
    // Starts as a plain number; the branches below add the name and replace the text only for
    // enumerations and switches.
    FxParam p{.name = "", .defaultValue = fieldValue(kDefaultWorkingPreset, index), .text = twoDecimals};
    if (index < P::kFilters) {
        const int field = (index - P::kStage1) % P::kStageFields;
        p.name = kStageFieldList[static_cast<size_t>(field)].name;
        // Fields are told apart by their position in kStageFieldList, where 0 is type and 6 is
        // fuzzMode. Moving an entry there means changing these numbers too.
        if (field == 0) {
            p.text = namesText<kTubeTypeTexts>;
            p.choices = kNumbers<0, 6>;
        } else if (field == 6) {
            p.text = namesText<kFuzzModeTexts>;
            p.choices = kNumbers<0, 3>;
        }
    } else if (index < P::kDynamics) {
        const int field = (index - P::kFilters) % P::kFilterFields;
        p.name = kFilterFieldList[static_cast<size_t>(field)].name;
        // Here 0 is the filter type and 1 the order, by position in kFilterFieldList.
        if (field == 0) {
            p.text = namesText<kFilterTypeNames>;
            p.choices = kNumbers<0, 6>;
        } else if (field == 1) {
            p.text = filterOrderText;
            // The choices start at 1, as the stored orders do.
            p.choices = kNumbers<1, 2>;
        }
    } else {
        const auto& f = kDynamicFields[static_cast<size_t>(index - P::kDynamics)];
        p.name = f.name;
        // The pointer that is set in the field entry decides this, so a new switch added to
        // kDynamicFields gets its labels without a change here.
        if (f.flag != nullptr) {
            p.labels = kSwitchTexts;
            p.choices = kSwitchValues;
        }
    }
    return p;
}

constexpr std::array<FxParam, UniversalPreampAdapter::kNumParams> kParams = [] {
    using P = UniversalPreampAdapter;
    std::array<FxParam, P::kNumParams> t{};
    // The gain knob and its model are written by hand, as fieldValue starts at kStage1. Model 0
    // agrees with the EVH table in the default record.
    t[P::kGainKnob] = {.name = "gainKnob", .defaultValue = 0.5f, .text = twoDecimals};
    t[P::kGainKnobModel] = {.name = "gainKnobModel",
                            .defaultValue = 0.0f,
                            .text = namesText<kGainKnobModelTexts>,
                            .choices = kNumbers<0, 4>};
    for (int i = P::kStage1; i < P::kNumParams; ++i)
        t[static_cast<size_t>(i)] = fieldParam(i);
    return t;
}();

} // namespace

UniversalPreampAdapter::UniversalPreampAdapter()
    : Adapter(kParams)
{
    // The record comes first, because the defaults only edit single fields of it; members that no
    // parameter reaches, such as reservedFlag, get their values only from this copy.
    createDefaultWorkingPreset();
    applyDefaults();
    // Makes sure that the first block hands the record to the engine.
    presetChanged_ = true;
}

void UniversalPreampAdapter::createDefaultWorkingPreset()
{
    preset_ = kDefaultWorkingPreset;
}

void UniversalPreampAdapter::applyParameter(int index, float value)
{
    // The branches run in index order and test only upper ends, so each relies on the ones before
    // it. The gain knob goes to the engine at once and leaves the mark alone.
    if (index == kGainKnob) {
        engine_.setGainKnob(value);
    } else if (index == kGainKnobModel) {
        updateGainKnobParameter("model", value);
    } else if (index < kFilters) {
        const int offset = index - kStage1;
        updateStageParameter(offset / kStageFields, kStageFieldList[static_cast<size_t>(offset % kStageFields)].name, value);
    } else if (index < kDynamics) {
        // The filter number becomes a text key here, and filterOf parses it back into a filter of
        // the record.
        const int offset = index - kFilters;
        updateFilterParameter(kFilterKeys[static_cast<size_t>(offset / kFilterFields)],
                              kFilterFieldList[static_cast<size_t>(offset % kFilterFields)].name, value);
    } else {
        updateDynamicResponseParameter(kDynamicFields[static_cast<size_t>(index - kDynamics)].name, value);
    }
}

void UniversalPreampAdapter::updateGainKnobParameter(const char* name, float value)
{
    if (std::string_view(name) == "model") {
        // The curve's id and its table always change as a pair. The value is cut to its whole
        // part, so 2.7 picks SLO100; 0, a number above 4, a negative one or a value that is not a
        // number ends in the default, the EVH curve.
        switch (wholePart(value)) {
        case 1: preset_.gainKnobCurveId = "RECTIFIER"; preset_.gainKnobTable = &gainknob::RECTIFIER_gainKnobTable; break;
        case 2: preset_.gainKnobCurveId = "SLO100"; preset_.gainKnobTable = &gainknob::SLO100_gainKnobTable; break;
        case 3: preset_.gainKnobCurveId = "VH4"; preset_.gainKnobTable = &gainknob::VH4_gainKnobTable; break;
        case 4: preset_.gainKnobCurveId = "OR30"; preset_.gainKnobTable = &gainknob::OR30_gainKnobTable; break;
        default:
            preset_.gainKnobCurveId = "EVH_5150III";
            preset_.gainKnobTable = &gainknob::EVH_5150III_gainKnobTable;
            break;
        }
    }
    presetChanged_ = true;
}

void UniversalPreampAdapter::updateStageParameter(int stage, const char* name, float value)
{
    // Stages count from 0 here, so stage 2 is the record's stage3. Any number beyond that gives
    // null and returns without an edit or a mark.
    StageDef* def = stageOf(preset_, stage);
    if (def == nullptr)
        return;
    editField(*def, kStageFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPreampAdapter::updateFilterParameter(const char* key, const char* name, float value)
{
    // A key that does not parse, or that names a filter the record lacks, leaves both the record
    // and the mark as they were.
    FilterDef* def = filterOf(preset_, key);
    if (def == nullptr)
        return;
    editField(*def, kFilterFieldList, name, value);
    presetChanged_ = true;
}

void UniversalPreampAdapter::updateDynamicResponseParameter(const char* name, float value)
{
    // One call serves numbers and switches, since each entry of kDynamicFields knows which kind it
    // is. A name found in none of them changes no field but still sets the mark.
    editField(preset_, kDynamicFields, name, value);
    presetChanged_ = true;
}

void UniversalPreampAdapter::applyWorkingPreset()
{
    // The record goes first and the stored gain knob after it, so the knob is set again on
    // whatever the new record brought.
    engine_.applyCustomPreset(preset_);
    engine_.setGainKnob(value(kGainKnob));
}

void UniversalPreampAdapter::onSampleRateChanged()
{
    // Rate first, then the parameters into the record, then the record into the engine, so the
    // engine gets a record that holds the stored values. The mark set by those edits is not
    // cleared here, so the next block applies the record once more. Adapter::reset calls this too.
    engine_.setSampleRate(rate());
    reapplyAll();
    applyWorkingPreset();
}
