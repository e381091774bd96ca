#pragma once

// The MIDI and automation map of a chain element, and the decorator that
// gives every user effect its place in a preset: MIDI controllers, 40 host
// automation slots, a unique id, parameter types and the amp mark.
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Parameter index that stands for the on/off state in MIDI and automation maps.
inline constexpr int kPowerParamIndex = 997;
inline constexpr int kAutomationSlots = 40;

class ICFxMidi {
public:
    ICFxMidi() : m_automation(kAutomationSlots, -1) {}
    virtual ~ICFxMidi() = default;

    virtual void process_midi(int controller, int value) = 0;
    // As process_midi, acting on target; the base ignores target.
    virtual void processMidiEx(int controller, int value, CFx* target) { process_midi(controller, value); }
    virtual void setMidiForParam(int controller, int parameter);
    virtual void clearMidiForParam(int parameter);
    // Clears the lowest parameter mapped to the controller only.
    virtual void clearMidi(int controller);
    virtual int midiForParamter(int parameter) const;
    virtual int parameterIndexByMidi(int controller) const;
    virtual std::vector<int> parameterIndexesOfMidi(int controller) const;
    virtual void setAutomationForParam(int slot, int parameter);
    virtual void clearAutomationForParam(int parameter);
    virtual void clearAutomation(int slot);
    virtual int getParamIndexByAutomation(int slot) const;
    virtual int getFirstAutomationByIndex(int parameter) const;
    virtual bool process_automation(int slot, float value) = 0;
    virtual int getConfigurableParamsCount() const = 0;

protected:
    std::map<int, int> m_midiMap; // parameter -> controller
    std::vector<int> m_automation; // slot -> parameter, -1 for none
};

// Forwards almost everything to the wrapped effect, which it shares; its own
// CFx part carries no effect and never sounds.
class CFxMidiDeco : public CFx, public ICFxMidi {
public:
    using param_type = int;

    explicit CFxMidiDeco(std::shared_ptr<CFx> effect);
    ~CFxMidiDeco() override;

    bool Process(qv::audioprocessor::ProcessParam* p) override { return m_fx_->Process(p); }
    std::string name() const override { return m_fx_->name(); }
    void Activate() override { m_fx_->Activate(false); }
    void Activate(bool) override { m_fx_->Activate(false); }
    void Deactivate() override { m_fx_->Deactivate(); }
    bool IsActive() const override { return m_fx_->IsActive(); }
    bool equals(const qv::audioprocessor::AudioProcessor& other) const override;
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;
    const IFxDescriptor* descriptor() const override { return m_fx_->descriptor(); }
    void reset() override { m_fx_->reset(); }
    void setSampleRate(double rate) override { m_fx_->setSampleRate(rate); }
    int channels() const override { return m_fx_->channels(); }
    void setChannels(int n) override;
    std::wstring getName() const override { return m_fx_->getName(); }
    int getNumParameters() const override { return m_fx_->getNumParameters(); }
    std::wstring getParameterName(int index) const override { return m_fx_->getParameterName(index); }
    float getParameter(int index) const override { return m_fx_->getParameter(index); }
    std::wstring getParameterText(int index) const override { return m_fx_->getParameterText(index); }
    int realtimeDataSize(int id) const override { return m_fx_->realtimeDataSize(id); }
    bool getRealtimeData(int id, void* data, int size) const override { return m_fx_->getRealtimeData(id, data, size); }
    bool getBinaryData(int id, void* data, int size, int channel) const override
    {
        return m_fx_->getBinaryData(id, data, size, channel);
    }
    void setParameter(int index, float value) override { m_fx_->setParameter(index, value); }
    bool setBinaryData(int id, void* data, int size, int channel) override
    {
        return m_fx_->setBinaryData(id, data, size, channel);
    }
    void process(const DravikLib::IFxCommon::ProcessParam& block) override { m_fx_->process(block); }
    void RemoveObserver(IFxObserver* observer) override { m_fx_->RemoveObserver(observer); }
    void AddObserver(IFxObserver* observer) override { m_fx_->AddObserver(observer); }
    // A decorator around a clone of the effect with the same parameter types
    // and amp mark, no MIDI or automation map, and a new unique id.
    std::shared_ptr<CFx> Clone() const override;
    void setModulePresetName(std::string name) override;
    Json::Value serializeConfig() const override { return m_fx_->serializeConfig(); }
    void applyConfig(const Json::Value& config) override { m_fx_->applyConfig(config); }

    void process_midi(int controller, int value) override;
    void processMidiEx(int controller, int value, CFx* target) override;
    bool process_automation(int slot, float value) override;
    int getConfigurableParamsCount() const override { return m_fx_->getNumParameters(); }

    const std::shared_ptr<CFx>& wrapped() const { return m_fx_; }
    bool isAmp() const { return m_isAmp; }
    void setAmp(bool amp) { m_isAmp = amp; }
    const std::map<int, param_type>& paramTypes() const { return m_paramTypes; }
    void setParamType(int index, param_type type) { m_paramTypes[index] = type; }
    const std::string& uniqueId() const { return m_uniqueId; }
    void setUniqueId(std::string id) { m_uniqueId = std::move(id); }

private:
    void applyMidi(int controller, int value, CFx& target);

    std::shared_ptr<CFx> m_fx_;
    bool m_isAmp = false;
    std::map<int, param_type> m_paramTypes;
    std::string m_uniqueId;
};
