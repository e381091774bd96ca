/*
 * Turns the JSON description of an amp panel into controls that translate between panel values and
 * stage parameters of the amp model. createControl picks the class by the element's type; switch
 * constructors read their step or combination tables, and setParameter looks values up there and
 * writes the result to the stage named by the block info. Reading goes back from stage value to
 * panel value, except in the composite switch, which answers from its own remembered states.
 * Layout lays the controls end to end, so an amp-wide index goes through controlFor first to
 * become a control and a relative index.
 */
#include "core/AudioSDKImpl/AmpControlLayout.h"

#include "core/AudioSDKImpl/AmpBlockIds.h"
#include "core/AudioSDKImpl/TarnAmpModel.h"

#include "QvAudioSDK/QvModelBase/BlockModel.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <cfloat>
#include <cmath>

namespace qv::tarn_amp::param {

using engine::LogLevel;
namespace category = engine::category;

namespace {

// More on/off switches than any amp panel holds in one control.
constexpr int kMaxSwitches = 64;

// Marked noreturn so that createControl may end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& message)
{
    throw Json::RuntimeError(message);
}

// Entry k of an array member as text; empty when there is none.
std::wstring textEntry(const Json::Value& element, const char* member, int k)
{
    // A missing member reads as null, which is not an array, so it ends in the empty text below.
    const Json::Value& list = element[member];
    if (!list.isArray() || k < 0 || static_cast<Json::ArrayIndex>(k) >= list.size() || !list[k].isString())
        return {};
    return utf8toWStr(list[k].asString());
}

// Builds the panel entry shared by the single and one-to-many switches. Without a step array the
// entry still has a stopAt list, an empty one.
Json::Value switchEntry(const std::string& name, const Json::Value& steps)
{
    Json::Value entry(Json::objectValue);
    entry["controlName"] = name;
    entry["type"] = "switch";
    Json::Value stops(Json::arrayValue);
    // Each stop passes through float first, so the page gets the same rounded value that the
    // controls later compare against.
    if (steps.isArray())
        for (const Json::Value& step : steps)
            stops.append(static_cast<double>(step["displayValue"].asFloat()));
    entry["stopAt"] = stops;
    return entry;
}

} // namespace

// The absolute test is needed for two zeros, where the relative limit is itself 0 and a strict
// comparison fails. Near 1 the limit is about 2 * 1.19e-7 * 3 = 7.2e-7, so 1 and 1.0000001 match
// while 1 and 1.000001 do not. A NaN on either side matches nothing.
bool valuesMatch(float a, float b)
{
    const float difference = std::fabs(a - b);
    return difference < FLT_MIN || difference < std::fabs(a + b) * FLT_EPSILON * 3.0f;
}

// Controls

Control::Control(Json::Value element, TarnAmpModel* model)
    : m_model(model), m_element(std::move(element)), m_blockInfo(getBlockInfo(m_element["blockInfo"]))
{
}

// The object test comes first because looking up a member by name in an array or a number throws.
// A faulty block info does not stop the control from being made: it stays without a stage, its
// writes do nothing and its reads give 0.
std::optional<Control::BlockInfo> Control::getBlockInfo(const Json::Value& v)
{
    if (v.isObject() && v["id"].isString() && v["instanceOrder"].isInt() && v["index"].isInt()
        && block_name::isAmpBlockId(v["id"].asString()))
        return BlockInfo{v["id"].asString(), v["instanceOrder"].asInt(), v["index"].asInt()};
    engine::log(LogLevel::Error, category::kSigpath, "invalid block info {}", v);
    return std::nullopt;
}

// The type is copied out before the element is moved into the chosen control. Both an unusable
// element and an unknown type end in an exception, so the caller never receives null.
std::unique_ptr<Control> Control::createControl(Json::Value element, TarnAmpModel* model)
{
    if (!element.isObject() || !element["type"].isString())
        fail("createControl without control type, layout: " + element.toStyledString());
    const std::string type = element["type"].asString();
    if (type == "knob")
        return std::make_unique<BasicKnob>(std::move(element), model);
    if (type == "singleSwitch")
        return std::make_unique<SingleSwitch>(std::move(element), model);
    if (type == "compositeSwitch")
        return std::make_unique<CompositeSwitch>(std::move(element), model);
    if (type == "oneToManySwitch")
        return std::make_unique<OneToManySwitch>(std::move(element), model);
    fail("createControl invalid control type: " + type);
}

// Looks the stage up anew on each call instead of keeping a pointer, so a control holds only the
// address of its parameter.
BlockModel* Control::stage(const std::optional<BlockInfo>& info) const
{
    if (!info || m_model == nullptr)
        return nullptr;
    return m_model->block(info->blockId, info->instanceOrder);
}

void Control::write(const std::optional<BlockInfo>& info, float value) const
{
    if (BlockModel* target = stage(info))
        target->setParamValueTo(value, info->paramIndex);
}

float Control::read(const std::optional<BlockInfo>& info) const
{
    const BlockModel* target = stage(info);
    return target != nullptr ? target->paramValueForIndex(info->paramIndex) : 0.0f;
}

// A non-null target implies that m_blockInfo holds a value, since stage returns null without one;
// this is what allows the dereference below.
std::wstring Control::getParameterText(int) const
{
    const BlockModel* target = stage(m_blockInfo);
    if (target == nullptr || target->core() == nullptr)
        return {};
    return utf8toWStr(target->core()->paramValueString(m_blockInfo->paramIndex));
}

// The value goes to the stage unscaled, so the panel and the stage share one range.
void BasicKnob::setParameter(int, float value)
{
    write(m_blockInfo, value);
}

float BasicKnob::getParameter(int) const
{
    return read(m_blockInfo);
}

std::unique_ptr<ControlDisplay> BasicKnob::createDisplay() const
{
    return std::make_unique<BasicKnobDisplay>(m_element);
}

// Reads m_element and not the parameter, which has already been moved into the base class. The
// step array is required here, but an empty one is accepted and leaves a switch whose setParameter
// writes nothing.
SingleSwitch::SingleSwitch(Json::Value element, TarnAmpModel* model)
    : Control(std::move(element), model)
{
    const Json::Value& steps = m_element["stepValues"];
    if (!steps.isArray())
        fail("SingleSwitch invalid layout: " + m_element.toStyledString());
    for (const Json::Value& step : steps)
        m_steps.push_back({step["displayValue"].asFloat(), step["dspValue"].asFloat()});
}

// With steps 0 -> 0.2 and 1 -> 0.8, a value of 1 writes 0.8. The first matching step wins, and a
// value that matches no step leaves the stage as it is.
void SingleSwitch::setParameter(int, float value)
{
    for (const Step& step : m_steps)
        if (valuesMatch(step.displayValue, value)) {
            write(m_blockInfo, step.stageValue);
            return;
        }
}

// The reverse lookup: with the same steps a held 0.8 gives 1. A stage value outside the table
// reads as 0.
float SingleSwitch::getParameter(int) const
{
    const float held = read(m_blockInfo);
    for (const Step& step : m_steps)
        if (valuesMatch(step.stageValue, held))
            return step.displayValue;
    return 0.0f;
}

std::unique_ptr<ControlDisplay> SingleSwitch::createDisplay() const
{
    return std::make_unique<SingleSwitchDisplay>(m_element);
}

CompositeSwitch::CompositeSwitch(Json::Value element, TarnAmpModel* model)
    : Control(std::move(element), model)
{
    // A missing count reads as 0, which gives a control that owns no amp parameters.
    m_numSwitches = m_element["numSwitches"].asInt();
    // A negative count cannot size the switches, and a huge one would make
    // millions of panel items: both are refused like any other inconsistent
    // switch number.
    if (m_numSwitches < 0 || m_numSwitches > kMaxSwitches)
        fail("CompositeSwitch inconsistent switch number, layout: " + m_element.toStyledString());
    m_states.assign(static_cast<size_t>(m_numSwitches), false);
    const Json::Value& combinations = m_element["combinations"];
    // Without combinations the switches still keep their states, but nothing is written to the
    // stage.
    if (!combinations.isArray())
        return;
    for (const Json::Value& combination : combinations) {
        const Json::Value& configuration = combination["configuration"];
        // Each pattern must have exactly one entry per switch, because setParameter compares it
        // whole with the states; a shorter or longer one could never match.
        if (configuration.size() != static_cast<Json::ArrayIndex>(m_numSwitches))
            fail("CompositeSwitch inconsistent switch number, layout: " + m_element.toStyledString());
        Combination made{std::vector<bool>(static_cast<size_t>(m_numSwitches)), 0.0f};
        for (int k = 0; k < m_numSwitches; ++k)
            made.pattern[static_cast<size_t>(k)] = configuration[k].asInt() != 0;
        made.stageValue = combination["val"].asFloat();
        m_combinations.push_back(std::move(made));
    }
}

// Changes one switch, then looks for the pattern equal to all states together. With patterns {1,0}
// -> 0.5 and {1,1} -> 0.9 and the first switch on, turning on the second writes 0.9. A combination
// that is not listed is still remembered while the stage keeps its last value, so switches can be
// set one after another through unlisted states.
void CompositeSwitch::setParameter(int index, float value)
{
    if (index < 0 || index >= m_numSwitches)
        return;
    m_states[static_cast<size_t>(index)] = value != 0.0f; // not a number counts as on
    for (const Combination& combination : m_combinations)
        if (combination.pattern == m_states) {
            write(m_blockInfo, combination.stageValue);
            return;
        }
}

// Answers from the remembered states, not from the stage, so a stage value changed by other means
// does not show here.
float CompositeSwitch::getParameter(int index) const
{
    if (index < 0 || index >= m_numSwitches)
        return 0.0f;
    return m_states[static_cast<size_t>(index)] ? 1.0f : 0.0f;
}

// The index selects both the switch and its label: the state chooses the list, the index the entry
// in it.
std::wstring CompositeSwitch::getParameterText(int index) const
{
    if (index < 0 || index >= m_numSwitches)
        return {};
    return textEntry(m_element, m_states[static_cast<size_t>(index)] ? "toggleOn" : "toggleOff", index);
}

std::unique_ptr<ControlDisplay> CompositeSwitch::createDisplay() const
{
    return std::make_unique<CompositeSwitchDisplay>(m_element);
}

// Gathers the further targets before the steps, because the length each step must have follows
// from their number.
OneToManySwitch::OneToManySwitch(Json::Value element, TarnAmpModel* model)
    : Control(std::move(element), model)
{
    const Json::Value& remaining = m_element["remainingBlockInfos"];
    if (remaining.isArray())
        for (const Json::Value& entry : remaining)
            if (auto info = getBlockInfo(entry))
                m_furtherTargets.push_back(*info);
    // The base target counts even when its own block info is invalid, while invalid further ones
    // were left out above. Two valid further targets thus call for three dspValues per step.
    m_targetCount = static_cast<int>(m_furtherTargets.size()) + 1;
    const Json::Value& steps = m_element["stepValues"];
    if (!steps.isArray())
        return;
    for (const Json::Value& step : steps) {
        const Json::Value& values = step["dspValues"];
        // This check is what lets setParameter and getParameter index stageValues by target
        // without testing the range.
        if (values.size() != static_cast<Json::ArrayIndex>(m_targetCount))
            fail("OneToManySwitch inconsistent mapped block, layout: " + m_element.toStyledString());
        Step made{step["displayValue"].asFloat(), {}};
        for (const Json::Value& value : values)
            made.stageValues.push_back(value.asFloat());
        m_steps.push_back(std::move(made));
    }
}

// Value 0 of a step belongs to the base target and value j + 1 to further target j. Nothing is
// written when the base stage is absent, even if the further ones exist. The loop goes on after a
// match, so of two steps with equal display values the later one remains in the stages.
void OneToManySwitch::setParameter(int, float value)
{
    for (const Step& step : m_steps) {
        if (!valuesMatch(step.displayValue, value) || stage(m_blockInfo) == nullptr)
            continue;
        write(m_blockInfo, step.stageValues[0]);
        for (size_t j = 0; j < m_furtherTargets.size(); ++j)
            write(m_furtherTargets[j], step.stageValues[j + 1]);
    }
}

// A step counts as held only when every target matches its value; one differing stage rules it
// out. The first complete match is returned, or 0 when there is none.
float OneToManySwitch::getParameter(int) const
{
    const float base = read(m_blockInfo);
    for (const Step& step : m_steps) {
        bool all = valuesMatch(step.stageValues[0], base);
        for (size_t j = 0; all && j < m_furtherTargets.size(); ++j)
            all = valuesMatch(step.stageValues[j + 1], read(m_furtherTargets[j]));
        if (all)
            return step.displayValue;
    }
    return 0.0f;
}

// Goes back to the element because the parsed steps do not keep stepName. A matching step without
// a text name gives empty text.
std::wstring OneToManySwitch::getParameterText(int index) const
{
    const float value = getParameter(index);
    for (const Json::Value& step : m_element["stepValues"])
        if (valuesMatch(step["displayValue"].asFloat(), value))
            return step["stepName"].isString() ? utf8toWStr(step["stepName"].asString()) : std::wstring();
    return {};
}

std::unique_ptr<ControlDisplay> OneToManySwitch::createDisplay() const
{
    return std::make_unique<OneToManySwitchDisplay>(m_element);
}

// Displays

ControlDisplay::ControlDisplay(Json::Value element)
    : m_element(std::move(element))
    , m_displayName(m_element["displayName"].isString() ? m_element["displayName"].asString() : std::string())
{
}

Json::Value BasicKnobDisplay::getUILayout() const
{
    Json::Value entry(Json::objectValue);
    entry["controlName"] = m_displayName;
    entry["type"] = "knob";
    return entry;
}

Json::Value SingleSwitchDisplay::getUILayout() const
{
    return switchEntry(m_displayName, m_element["stepValues"]);
}

Json::Value OneToManySwitchDisplay::getUILayout() const
{
    return switchEntry(m_displayName, m_element["stepValues"]);
}

// Gives one entry per switch, in switch order, each with the stops 0 and 1. The switch count was
// already limited by the CompositeSwitch constructor when the display comes from createDisplay. A
// switch without a name gets a null controlName.
Json::Value CompositeSwitchDisplay::getUILayout() const
{
    Json::Value entries(Json::arrayValue);
    const int n = m_element["numSwitches"].asInt();
    const Json::Value& names = m_element["displayNames"];
    for (int k = 0; k < n; ++k) {
        Json::Value entry(Json::objectValue);
        entry["controlName"] = names.isArray() && static_cast<Json::ArrayIndex>(k) < names.size() ? names[k] : Json::Value();
        entry["type"] = "switch";
        Json::Value stops(Json::arrayValue);
        stops.append(0);
        stops.append(1);
        entry["stopAt"] = stops;
        entries.append(entry);
    }
    return entries;
}

// Layout

Layout::~Layout()
{
    // Removes the displays first and then the controls, each from the last to the first; a
    // vector's own destructor does not promise that order.
    while (!m_displays.empty())
        m_displays.pop_back();
    while (!m_controls.empty())
        m_controls.pop_back();
}

// The display and the count must be taken before the control is moved into the list. Adding both
// here keeps displays and controls at matching positions.
void Layout::append(std::unique_ptr<Control> control)
{
    m_displays.push_back(control->createDisplay());
    m_totalParameters += control->getNumOfControlParameters();
    m_controls.push_back(std::move(control));
}

// Subtracts the size of each control passed over. With sizes 1, 3 and 1, index 2 becomes 1 after
// the first control and falls in the second, with relative 1. A control of size 0 is passed over,
// and relative is left unset when the result is null.
Control* Layout::controlFor(int index, int& relative) const
{
    if (index < 0)
        return nullptr;
    for (const auto& control : m_controls) {
        const int n = control->getNumOfControlParameters();
        if (index < n) {
            relative = index;
            return control.get();
        }
        index -= n;
    }
    return nullptr;
}

} // namespace qv::tarn_amp::param
