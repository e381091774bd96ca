#pragma once

// The amp block: the chain effect that plays one amp preset. Its sound comes
// from its inner block list of amp stages (each a chain block around one
// effect of the library); its parameters are its controls' parameters laid
// end to end. Parameter calls take the inner list's lock, so they never
// meet a pass of the audio thread.
#include "core/AudioSDKImpl/AmpPresetSource.h"
#include "core/AudioSDKImpl/TarnAmpModel.h"

#include "QvAudioSDK/AudioProcessorManager/SigPathImpl.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include <memory>
#include <string>

// One amp preset of the catalogue: named with the preset id, product
// "TarnOneAmp".
class TarnAmpDescriptor : public FxDescriptor {
public:
    // presets must outlive the descriptor and the amps it makes.
    TarnAmpDescriptor(std::wstring presetId, const AmpPresetSource& presets);
    // A new amp block loaded from the preset; never empty, whatever the
    // loading found.
    std::unique_ptr<CFx> createFx() override;
    std::wstring productId() const override { return L"TarnOneAmp"; }

private:
    const AmpPresetSource& m_presets;
};

class TarnAmp : public CFx {
public:
    TarnAmp(const IFxDescriptor* descriptor, const AmpPresetSource& presets);
    ~TarnAmp() override;

    // The inner list's pass; no lock of its own beyond the list's.
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    // The wrapper's switch, then the inner list, whatever the argument.
    void Activate(bool unused) override;
    using CFx::Activate;
    void Deactivate() override;
    // Brings the inner list to the settings (what differs only).
    void onSystemParamChanged(const qv::audioprocessor::SystemParam& p) override;
    // The rate truncated to whole Hz; nothing when it is the inner list's.
    void setSampleRate(double rate) override;
    int getNumParameters() const override;
    float getParameter(int index) const override;
    std::wstring getParameterText(int index) const override;
    void setParameter(int index, float value) override;

    TarnAmpModel& model() { return m_model; }
    qv::tarn::SigPathImpl& sigPath() { return m_sigPath; }

private:
    // The inner list goes first on destruction, so it no longer refers to
    // the chain blocks the model owns.
    TarnAmpModel m_model;
    mutable qv::tarn::SigPathImpl m_sigPath;
};
