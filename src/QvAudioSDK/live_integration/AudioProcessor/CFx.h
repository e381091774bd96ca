#pragma once

// The chain wrapper of one effect: a processor-tree node that owns an effect
// of the effect library and guards every access to it with its own mutex.
#include "QvAudioSDK/fundamental/AudioProcessor.h"
#include "QvAudioSDK/fundamental/ObservableVector.h"

#include "Common/IFxCommon.h"
#include "Lib/MultiChannelFx.h"

#include <json/value.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class IFxDescriptor;
class CFx;

class IFxObserver : public IObserver {
public:
    virtual void FxActivationChanged(CFx* fx) {}
    virtual void FxParameterChanged(CFx* fx, int index) {}
};

// Parameters are floats in 0 to 1 (a choice is its index / 1000). A new
// wrapper is inactive with its effect powered off (bypassed). Process()
// passes a block whose channel count differs from the effect's on unchanged.
class CFx : public virtual qv::audioprocessor::AudioProcessor, public Observable<IFxObserver> {
public:
    // descriptor may be null (decorators and engine elements); effect may be
    // empty (wrappers that process by other means).
    CFx(const IFxDescriptor* descriptor, std::unique_ptr<DravikLib::MultiChannelFx> effect);
    ~CFx() override;

    bool Process(qv::audioprocessor::ProcessParam* p) override;
    std::string name() const override;
    void Deactivate() override;
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;
    using AudioProcessor::Activate;

    // Switches the effect on; the argument is not interpreted.
    virtual void Activate(bool unused);
    virtual const IFxDescriptor* descriptor() const { return m_descriptor; }
    virtual void reset();
    virtual void setSampleRate(double rate);
    virtual int channels() const;
    virtual void setChannels(int n);
    virtual void setBpm(float bpm);
    virtual std::wstring getName() const;
    virtual int getNumParameters() const;
    virtual std::wstring getParameterName(int index) const;
    virtual float getParameter(int index) const;
    virtual float getParamByAutomation(int index) const;
    virtual std::wstring getParameterText(int index) const;
    virtual int realtimeDataSize(int id) const;
    virtual bool getRealtimeData(int id, void* data, int size) const;
    virtual bool getBinaryData(int id, void* data, int size) const;
    virtual bool getBinaryData(int id, void* data, int size, int channel) const;
    virtual int getBinaryDataSize(int id) const;
    virtual int getBinaryDataSize(int id, int channel) const;
    virtual void setParameter(int index, float value);
    // value 0 to 127 becomes value / 127.
    virtual void setParamByMIDI(int index, int value);
    virtual void setParamByAutomation(int index, float value);
    virtual bool setBinaryData(int id, void* data, int size);
    virtual bool setBinaryData(int id, void* data, int size, int channel);
    virtual void process(const DravikLib::IFxCommon::ProcessParam& block);
    virtual void RemoveObserver(IFxObserver* observer);
    virtual void AddObserver(IFxObserver* observer);
    // A new wrapper from the same descriptor with this one's activation,
    // parameter values and channel count; empty when there is no descriptor.
    virtual std::shared_ptr<CFx> Clone() const;
    virtual void setModulePresetName(std::string name);
    virtual Json::Value serializeConfig() const { return Json::Value(); }
    virtual void applyConfig(const Json::Value& config) {}

    const std::string& modulePresetName() const { return m_modulePresetName; }
    DravikLib::MultiChannelFx* effect() const { return m_fx.get(); }

protected:
    void logIndexOutOfRange(int index) const;
    // The effect prepared for the settings' rate and longest block, when
    // either changed since the last settings.
    void prepareFor(const qv::audioprocessor::SystemParam& s);
    void notifyActivation();

    std::string m_modulePresetName;
    mutable std::mutex m_fxMutex;
    const IFxDescriptor* m_descriptor;
    std::optional<double> m_lastSampleRate;
    std::unique_ptr<DravikLib::MultiChannelFx> m_fx;
};

// The wrapper of the global equaliser "EQ4": always two channels; its tempo
// follows only settings that flag a tempo change.
class GlobalEQ : public CFx {
public:
    explicit GlobalEQ(const IFxDescriptor& descriptor);
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& s) override;
};
