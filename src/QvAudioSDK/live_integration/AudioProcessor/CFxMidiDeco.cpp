/*
 * Maps MIDI controllers and automation slots to effect parameters, and wraps an effect so that
 * such input drives it. A parameter has one controller, but one controller may drive several
 * parameters; each slot holds one parameter or -1. Incoming input is looked up in these maps and
 * then either switches the effect's power, for kPowerParamIndex, or sets a parameter on it. The
 * decorator must hold an effect, since its forwarding calls use it without a test.
 */
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <stdexcept>

void ICFxMidi::setMidiForParam(int controller, int parameter)
{
    m_midiMap[parameter] = controller;
}

void ICFxMidi::clearMidiForParam(int parameter)
{
    m_midiMap.erase(parameter);
}

// With controller 7 on parameters 2 and 5, the first call removes 2 and a second removes 5,
// because the map is walked in ascending parameter order.
void ICFxMidi::clearMidi(int controller)
{
    const int parameter = parameterIndexByMidi(controller);
    if (parameter != -1)
        clearMidiForParam(parameter);
}

int ICFxMidi::midiForParamter(int parameter) const
{
    const auto found = m_midiMap.find(parameter);
    return found != m_midiMap.end() ? found->second : -1;
}

int ICFxMidi::parameterIndexByMidi(int controller) const
{
    for (const auto& [parameter, cc] : m_midiMap)
        if (cc == controller)
            return parameter;
    return -1;
}

std::vector<int> ICFxMidi::parameterIndexesOfMidi(int controller) const
{
    std::vector<int> parameters;
    for (const auto& [parameter, cc] : m_midiMap)
        if (cc == controller)
            parameters.push_back(parameter);
    return parameters;
}

void ICFxMidi::setAutomationForParam(int slot, int parameter)
{
    if (slot >= 0 && slot < kAutomationSlots)
        m_automation[static_cast<size_t>(slot)] = parameter;
}

void ICFxMidi::clearAutomationForParam(int parameter)
{
    // Several slots may hold the same parameter, so the loop does not stop at the first match.
    for (int& held : m_automation)
        if (held == parameter)
            held = -1;
}

void ICFxMidi::clearAutomation(int slot)
{
    if (slot >= 0 && slot < kAutomationSlots)
        m_automation[static_cast<size_t>(slot)] = -1;
}

int ICFxMidi::getParamIndexByAutomation(int slot) const
{
    return slot >= 0 && slot < kAutomationSlots ? m_automation[static_cast<size_t>(slot)] : -1;
}

int ICFxMidi::getFirstAutomationByIndex(int parameter) const
{
    for (int slot = 0; slot < kAutomationSlots; ++slot)
        if (m_automation[static_cast<size_t>(slot)] == parameter)
            return slot;
    return -1;
}

CFxMidiDeco::CFxMidiDeco(std::shared_ptr<CFx> effect)
    : CFx(nullptr, nullptr), m_fx_(std::move(effect))
{
    if (!m_fx_)
        throw std::invalid_argument("CFxMidiDeco needs an effect");
    // The qualified call stores the name in this part only; the override would also write it back
    // to the effect it came from.
    CFx::setModulePresetName(m_fx_->modulePresetName());
}

CFxMidiDeco::~CFxMidiDeco() = default;

bool CFxMidiDeco::equals(const qv::audioprocessor::AudioProcessor& other) const
{
    if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(&other))
        return deco->m_fx_.get() == m_fx_.get();
    // A decorator also equals the bare effect it wraps, compared by address.
    return static_cast<const qv::audioprocessor::AudioProcessor*>(m_fx_.get()) == &other;
}

void CFxMidiDeco::onSystemParamChanged(const qv::audioprocessor::SystemParam& s)
{
    m_systemParam = s;
    m_fx_->onSystemParamChanged(s);
}

void CFxMidiDeco::setChannels(int n)
{
    if (n > 0)
        m_fx_->setChannels(n);
}

void CFxMidiDeco::setModulePresetName(std::string name)
{
    CFx::setModulePresetName(name);
    m_fx_->setModulePresetName(std::move(name));
}

void CFxMidiDeco::applyMidi(int controller, int value, CFx& target)
{
    // The list is a copy, so a change to the map made while a parameter is being set does not
    // disturb the loop.
    for (const int parameter : parameterIndexesOfMidi(controller)) {
        if (parameter == -1)
            continue;
        // MIDI flips the power state on each message, whatever the controller's value.
        if (parameter == kPowerParamIndex) {
            if (target.IsActive())
                target.Deactivate();
            else
                target.Activate(false);
        } else {
            target.setParamByMIDI(parameter, value);
        }
    }
}

void CFxMidiDeco::process_midi(int controller, int value)
{
    applyMidi(controller, value, *m_fx_);
}

void CFxMidiDeco::processMidiEx(int controller, int value, CFx* target)
{
    if (target != nullptr)
        applyMidi(controller, value, *target);
}

bool CFxMidiDeco::process_automation(int slot, float value)
{
    const int parameter = getParamIndexByAutomation(slot);
    if (parameter == -1)
        return false;
    // Unlike MIDI, automation sets a level: 0.7 sent twice switches the effect on once, and 0.5
    // itself counts as on.
    if (parameter == kPowerParamIndex) {
        if (value < 0.5f && m_fx_->IsActive())
            m_fx_->Deactivate();
        else if (value >= 0.5f && !m_fx_->IsActive())
            m_fx_->Activate(false);
    } else {
        m_fx_->setParamByAutomation(parameter, value);
    }
    return true;
}

std::shared_ptr<CFx> CFxMidiDeco::Clone() const
{
    std::shared_ptr<CFx> copy = m_fx_->Clone();
    if (!copy)
        return {};
    auto deco = std::make_shared<CFxMidiDeco>(std::move(copy));
    deco->m_paramTypes = m_paramTypes;
    deco->m_isAmp = m_isAmp;
    // An id of its own: clones left with one shared (empty) id would all
    // answer the same scene and MIDI-map entries.
    deco->m_uniqueId = qv::getUUID();
    return deco;
}
